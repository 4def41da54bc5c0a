#include "sys/lock_file.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "unit/scratch.h"

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Content(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Another program's open of the lock file, sharing everything it can.
UniqueFileHandle OpenElsewhere(const std::wstring& path, DWORD access) {
  return UniqueFileHandle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
}

}  // namespace

TEST(TakeFileLock, OneHolderAtATimeAndTheFileStaysForTheNext) {
  const ScratchFolder scratch;
  const std::wstring path = scratch.Path() + L"\\run.lock";

  FileLock first = TakeFileLock(path);
  ASSERT_TRUE(first) << SystemErrorText(first.error);
  EXPECT_TRUE(Exists(path));

  // A held lock file: the second claim is refused as held, and changes nothing.
  const FileLock second = TakeFileLock(path);
  EXPECT_FALSE(second);
  EXPECT_EQ(second.error, Win32Error(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(IsHeldElsewhere(second.error));
  EXPECT_TRUE(first);
  // Nobody reads, writes or deletes it meanwhile.
  EXPECT_FALSE(OpenElsewhere(path, GENERIC_READ));
  EXPECT_FALSE(OpenElsewhere(path, DELETE));

  first.file.reset();
  EXPECT_TRUE(Exists(path)) << "the file stays between runs";
  FileLock again = TakeFileLock(path);
  EXPECT_TRUE(again) << SystemErrorText(again.error);
}

TEST(TakeFileLock, AnOpenForAttributesAloneBlocksNothing) {
  const ScratchFolder scratch;
  const std::wstring path = scratch.Path() + L"\\run.lock";
  FileLock first = TakeFileLock(path);
  ASSERT_TRUE(first);
  first.file.reset();

  // Opened for its attributes before a run and kept through it: the run takes the lock, a
  // second run is still refused as held, and the next run after it takes the lock again.
  const UniqueFileHandle looker = OpenElsewhere(path, FILE_READ_ATTRIBUTES);
  ASSERT_TRUE(looker);
  FileLock run = TakeFileLock(path);
  ASSERT_TRUE(run) << SystemErrorText(run.error);
  EXPECT_TRUE(IsHeldElsewhere(TakeFileLock(path).error));
  EXPECT_TRUE(OpenElsewhere(path, FILE_READ_ATTRIBUTES)) << "looking at it while held";
  run.file.reset();
  EXPECT_TRUE(TakeFileLock(path));
}

TEST(TakeFileLock, AFileThereAlreadyIsUsedAsItIsAndAMissingFolderIsNotAHeldLock) {
  const ScratchFolder scratch;
  const std::wstring left = scratch.Write(L"left.lock", "from a copy by hand");
  FileLock lock = TakeFileLock(left);
  EXPECT_TRUE(lock) << SystemErrorText(lock.error);
  lock.file.reset();
  EXPECT_EQ(Content(left), "from a copy by hand");

  const FileLock nowhere = TakeFileLock(scratch.Path() + L"\\missing\\run.lock");
  EXPECT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error, Win32Error(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(IsHeldElsewhere(nowhere.error));
}
