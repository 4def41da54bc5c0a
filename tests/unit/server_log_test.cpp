/*
 * Exercises OpenServerLog on real files in a scratch folder: creating the log, moving an oversized
 * one aside to server.log.1, appending beside other writers and handing the handle to a child
 * process. ServerLogNeedsRotation, the size rule behind the move, has its own table. Handles are
 * declared after their scratch folder, so they close before it is removed.
 */
#include "service/server_log.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "sys/files.h"
#include "sys/launch.h"
#include "sys/process.h"
#include "sys/system_paths.h"
#include "unit/scratch.h"

namespace {

// A file that cannot be measured gives the largest possible number, so a missing log does not pass
// for an empty one.
std::uintmax_t SizeOf(const std::wstring& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? static_cast<std::uintmax_t>(-1) : size;
}

// True for folders as well. An error of any kind counts as absent.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A failed ASSERT leaves only this helper: the calling test is marked as failed but goes on.
void Append(HANDLE file, const std::string& bytes) {
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  ASSERT_EQ(written, bytes.size());
}

}  // namespace

TEST(ServerLogNeedsRotation, StrictlyAboveTenMebibytes) {
  struct Case {
    std::uint64_t size;
    bool rotate;
  };
  // 10485760 is 10 * 1024 * 1024 and still stays. The last two sizes need more than 32 bits: cut
  // to 32 bits, 0x100000005 would be 5 and no rotation would follow.
  const Case cases[] = {
      {0, false},
      {10485759, false},
      {10485760, false},
      {10485761, true},
      {0xFFFFFFFFull, true},
      {0x100000000ull, true},
      {0x100000005ull, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size);
    EXPECT_EQ(ServerLogNeedsRotation(c.size), c.rotate);
  }
}

TEST(OpenServerLog, CreatesTheLogsFolderAndAnEmptyLog) {
  ScratchFolder data;
  const UniqueFileHandle log = OpenServerLog(data.Path());
  ASSERT_TRUE(log);
  EXPECT_EQ(SizeOf(data.Path() + L"\\logs\\server.log"), 0u);
  EXPECT_FALSE(Exists(data.Path() + L"\\logs\\server.log.1"));
  DWORD flags = 0;
  ASSERT_TRUE(GetHandleInformation(log.get(), &flags));
  // Without this flag, a child could not inherit the handle as its output.
  EXPECT_NE(flags & HANDLE_FLAG_INHERIT, 0u);
}

TEST(OpenServerLog, WithoutTheDataFolderGivesNoHandle) {
  ScratchFolder parent;
  // Only the logs folder is created on demand. A missing data folder is left missing, which the
  // next line checks.
  EXPECT_FALSE(OpenServerLog(parent.Path() + L"\\missing"));
  EXPECT_FALSE(Exists(parent.Path() + L"\\missing"));
}

TEST(OpenServerLog, RotatesOnlyALogAboveTheThreshold) {
  // The two sizes on either side of the limit, one byte apart.
  for (const std::uintmax_t size : {std::uintmax_t{10485760}, std::uintmax_t{10485761}}) {
    SCOPED_TRACE(testing::Message() << "size " << size);
    ScratchFolder data;
    const std::wstring log = data.Path() + L"\\logs\\server.log";
    data.Write(L"logs\\server.log.1", "older generation");
    data.Write(L"logs\\server.log", "");
    // Sets the length directly, so no 10 MiB have to be written.
    std::filesystem::resize_file(log, size);
    const bool rotates = size > 10485760;
    {
      // The inner block closes the handle before the files are measured and read.
      const UniqueFileHandle handle = OpenServerLog(data.Path());
      ASSERT_TRUE(handle);
      Append(handle.get(), "next run\n");
    }
    if (rotates) {
      EXPECT_EQ(SizeOf(log + L".1"), size);  // the old .1 was replaced
      EXPECT_EQ(ReadWholeFile(log), "next run\n");
    } else {
      // The 9 bytes of "next run\n" were added to the old content.
      EXPECT_EQ(SizeOf(log), size + 9);
      EXPECT_EQ(ReadWholeFile(log + L".1"), "older generation");
    }
  }
}

TEST(OpenServerLog, WritesLandAtTheEndEvenAfterAnotherWriter) {
  ScratchFolder data;
  data.Write(L"logs\\server.log", "kept\n");
  const UniqueFileHandle log = OpenServerLog(data.Path());
  ASSERT_TRUE(log);
  Append(log.get(), "one\n");
  {
    // Opens only if both handles share writing, so this also checks the sharing mode of the log.
    const UniqueFileHandle other(CreateFileW((data.Path() + L"\\logs\\server.log").c_str(), FILE_APPEND_DATA,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(other);
    Append(other.get(), "other\n");
  }
  // Even a handle positioned at the start cannot overwrite: the handle has no write right.
  LARGE_INTEGER zero = {};
  SetFilePointerEx(log.get(), zero, nullptr, FILE_BEGIN);
  Append(log.get(), "two\n");
  EXPECT_EQ(ReadWholeFile(data.Path() + L"\\logs\\server.log"), "kept\none\nother\ntwo\n");
}

TEST(OpenServerLog, AChildStartedWithInheritanceWritesIntoIt) {
  ScratchFolder data;
  UniqueFileHandle log = OpenServerLog(data.Path());
  ASSERT_TRUE(log);
  LaunchOptions options;
  options.commandLine = Quote(SystemToolPath(L"cmd.exe")) + L" /c echo from the child";
  // Both streams go to one handle, so output and errors land in the same file.
  options.output = options.error = log.get();
  const Launched child = Launch(options);
  ASSERT_TRUE(child.started);
  // The child has its own inherited copy by now, so closing this one does not cut off its output.
  log.reset();
  ASSERT_EQ(WaitForSingleObject(child.process.get(), 30000), WAIT_OBJECT_0);
  EXPECT_EQ(ReadWholeFile(data.Path() + L"\\logs\\server.log"), "from the child\r\n");
}

TEST(OpenServerLog, AnOversizedLogHeldOpenIsAppendedToInstead) {
  ScratchFolder data;
  const std::wstring log = data.Path() + L"\\logs\\server.log";
  data.Write(L"logs\\server.log", "");
  std::filesystem::resize_file(log, 10485761);
  // Another program reading the log without delete sharing keeps it from being moved.
  const UniqueFileHandle reader(CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(reader);
  const UniqueFileHandle handle = OpenServerLog(data.Path());
  ASSERT_TRUE(handle);
  Append(handle.get(), "next run\n");
  // The move failed, so no older generation exists and the log grows past the limit: 10485761 + 9
  // bytes. Losing the rotation is accepted so that the run still has a log.
  EXPECT_FALSE(Exists(log + L".1"));
  EXPECT_EQ(SizeOf(log), 10485761u + 9);
}
