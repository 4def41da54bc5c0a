#include "sys/files.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "sys/handles.h"
#include "unit/scratch.h"

TEST(ReadWholeFile, KeepsEveryByteAndGivesEmptyForMissingOrFolders) {
  ScratchFolder dir;
  const std::string bytes = std::string(
                                "\xEF\xBB\xBF"
                                "a\r\nb\0c\n",
                                10) +
                            std::string(70000, 'x');
  const std::wstring file = dir.Write(L"content.bin", bytes);
  EXPECT_EQ(ReadWholeFile(file), bytes);
  EXPECT_EQ(ReadWholeFile(dir.Write(L"empty.txt", "")), "");
  EXPECT_EQ(ReadWholeFile(dir.Path() + L"\\missing.txt"), "");
  EXPECT_EQ(ReadWholeFile(dir.Path()), "");
}

TEST(ReadFileUpTo, ReadsUpToTheLimitAndNothingOfALongerFile) {
  ScratchFolder dir;
  const struct {
    const char* why;
    size_t size;
    bool tooLong;
  } cases[] = {
      {"empty", 0, false},
      {"one short of the limit", 39999, false},
      {"at the limit", 40000, false},
      {"one over", 40001, true},
      {"far over", 200000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string bytes(c.size, 'm');
    const BoundedRead read = ReadFileUpTo(dir.Write(L"manifest.txt", bytes), 40000);
    EXPECT_EQ(read.tooLong, c.tooLong);
    EXPECT_EQ(read.bytes, c.tooLong ? "" : bytes);
    EXPECT_FALSE(read.error);
  }
  const BoundedRead missing = ReadFileUpTo(dir.Path() + L"\\missing.txt", 40000);
  EXPECT_EQ(missing.error, Win32Error(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(missing.tooLong);
}

TEST(OpenUnchangeable, KeepsOthersFromChangingRenamingOrDeletingTheFileAndCopiesFromItsStart) {
  ScratchFolder dir;
  const std::string program = std::string(200000, 'p') + "end";
  const std::wstring setup = dir.Write(L"KorvaleServerSetup.exe", program);
  UniqueFileHandle image = OpenUnchangeable(setup);
  ASSERT_TRUE(image);
  // Others may still read it, as the system does to start it.
  EXPECT_TRUE(
      UniqueFileHandle(CreateFileW(setup.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)));
  EXPECT_FALSE(UniqueFileHandle(CreateFileW(setup.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, 0, nullptr)));
  EXPECT_FALSE(MoveFileExW(setup.c_str(), (dir.Path() + L"\\renamed.exe").c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeleteFileW(setup.c_str()));

  // Wherever the handle was left, the copy is the whole file.
  char first[10];
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(image.get(), first, sizeof first, &got, nullptr));
  const std::wstring copy = dir.Path() + L"\\KorvaleServer.exe";
  ASSERT_TRUE(CopyFromHandle(image.get(), copy));
  EXPECT_EQ(ReadWholeFile(copy), program);
  EXPECT_TRUE(CopyFromHandle(image.get(), copy)) << "an existing copy is replaced";
  EXPECT_EQ(ReadWholeFile(copy), program);

  const Result nowhere = CopyFromHandle(image.get(), dir.Path() + L"\\no such folder\\KorvaleServer.exe");
  EXPECT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error, Win32Error(ERROR_PATH_NOT_FOUND));
  image.reset();
  EXPECT_TRUE(MoveFileExW(setup.c_str(), (dir.Path() + L"\\renamed.exe").c_str(), 0)) << "free once let go";
}

TEST(ReadPlainFileStart, OnlyAFileWithOneNameAndOnlyItsStart) {
  ScratchFolder dir;
  const std::string bytes = "\xEF\xBB\xBF" + std::string(5000, 'k');
  const std::wstring file = dir.Write(L"code.txt", bytes);
  const FileStart start = ReadPlainFileStart(file, 4096);
  EXPECT_TRUE(start.read);
  EXPECT_EQ(start.bytes, bytes.substr(0, 4096));
  const FileStart small = ReadPlainFileStart(dir.Write(L"small.txt", "abc\r\n"), 4096);
  EXPECT_TRUE(small.read);
  EXPECT_EQ(small.bytes, "abc\r\n");
  EXPECT_TRUE(ReadPlainFileStart(dir.Write(L"empty.txt", ""), 4096).read);

  // A file another name also reaches could be changed through that name.
  const std::wstring linked = dir.Write(L"linked.txt", "abc");
  ASSERT_TRUE(CreateHardLinkW((dir.Path() + L"\\other.txt").c_str(), linked.c_str(), nullptr));
  const FileStart twoNames = ReadPlainFileStart(linked, 4096);
  EXPECT_FALSE(twoNames.read);
  EXPECT_EQ(twoNames.bytes, "");

  const FileStart folder = ReadPlainFileStart(dir.Path(), 4096);
  EXPECT_FALSE(folder.read);
  const FileStart missing = ReadPlainFileStart(dir.Path() + L"\\missing.txt", 4096);
  EXPECT_FALSE(missing.read);
  EXPECT_EQ(missing.error.code, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(ReadPlainFileStart(L"NUL", 4096).read);
}
