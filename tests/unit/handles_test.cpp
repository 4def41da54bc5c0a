#include "sys/handles.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "product/layout.h"
#include "sys/launch.h"
#include "sys/process.h"
#include "sys/system_paths.h"
#include "unit/scratch.h"

namespace {

// Whether the pipe's write end has been closed everywhere, asked without blocking.
bool WriterGone(HANDLE readEnd) {
  DWORD available = 0;
  return !PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && GetLastError() == ERROR_BROKEN_PIPE;
}

bool IsOpenHandle(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != FALSE;
}

}  // namespace

TEST(UniqueAny, PutClosesWhatItHeldAndOwnsWhatTheCallWrites) {
  UniqueHandle read;
  UniqueHandle write;
  ASSERT_TRUE(CreatePipe(read.put(), write.put(), nullptr, 0));
  ASSERT_TRUE(read);
  ASSERT_TRUE(write);
  EXPECT_FALSE(WriterGone(read.get()));

  const UniqueHandle event(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  ASSERT_TRUE(event);
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event.get(), GetCurrentProcess(), write.put(), 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  EXPECT_TRUE(WriterGone(read.get())) << "put() closes the write end it held before the call";
  EXPECT_EQ(WaitForSingleObject(write.get(), 0), WAIT_OBJECT_0) << "it now owns the duplicated event";
}

TEST(UniqueAny, AMoveHandsOverAndReleaseGivesUpWithoutClosing) {
  UniqueHandle read;
  UniqueHandle write;
  ASSERT_TRUE(CreatePipe(read.put(), write.put(), nullptr, 0));
  {
    const UniqueHandle moved(std::move(write));
    EXPECT_FALSE(write);  // NOLINT(bugprone-use-after-move): what a move leaves behind is the point
    EXPECT_FALSE(WriterGone(read.get()));
  }
  EXPECT_TRUE(WriterGone(read.get())) << "the new owner closes it when it ends";

  UniqueHandle read2;
  UniqueHandle write2;
  ASSERT_TRUE(CreatePipe(read2.put(), write2.put(), nullptr, 0));
  HANDLE raw = write2.release();
  EXPECT_FALSE(write2);
  write2.reset();
  EXPECT_FALSE(WriterGone(read2.get())) << "a released handle stays open";
  CloseHandle(raw);
  EXPECT_TRUE(WriterGone(read2.get()));
}

TEST(UniqueAny, ClosingKeepsTheLastErrorOfTheCallBefore) {
  UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event);
  // What a failed call left, read after its owners have let go of their handles.
  SetLastError(ERROR_SHARING_VIOLATION);
  event.reset();
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  ScratchFolder dir;
  UniqueFileHandle file(CreateFileW((dir.Path() + L"\\f").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  ASSERT_TRUE(file);
  SetLastError(ERROR_FILE_NOT_FOUND);
  file.reset();
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(UniqueAny, EachKindIsEmptyWhereItsCallsFail) {
  // A failed open gives INVALID_HANDLE_VALUE, which a file owner holds as empty.
  const UniqueFileHandle missing(
      CreateFileW(L"C:\\no such folder\\x", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.get(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(UniqueFileHandle().get(), INVALID_HANDLE_VALUE);

  WIN32_FIND_DATAW found = {};
  const UniqueFindHandle none(
      FindFirstFileExW(L"C:\\no such folder\\*", FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
  EXPECT_FALSE(none);

  // A failed creation of any other kind gives null.
  const UniqueHandle noEvent(OpenEventW(EVENT_ALL_ACCESS, FALSE, L"no such event of the tests"));
  EXPECT_FALSE(noEvent);
  EXPECT_EQ(UniqueHandle().get(), nullptr);
}

TEST(UniqueProcessInformation, OwnsBothHandlesAndHandsTheProcessOn) {
  // A process and a thread handle as CreateProcessW hands them back: the launcher's child, and a
  // handle to this thread.
  const auto fill = [](UniqueProcessInformation& owner, int exitCode) {
    LaunchOptions options;
    options.commandLine = Quote(SystemToolPath(L"cmd.exe")) + L" /c exit " + std::to_wstring(exitCode);
    Launched child = Launch(options);
    PROCESS_INFORMATION* info = owner.put();
    info->hProcess = child.process.release();
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &info->hThread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
  };

  UniqueProcessInformation first;
  fill(first, 1);
  const PROCESS_INFORMATION firstInfo = first.get();
  ASSERT_TRUE(IsOpenHandle(firstInfo.hProcess));
  ASSERT_TRUE(IsOpenHandle(firstInfo.hThread));
  first.reset();
  EXPECT_FALSE(first);
  EXPECT_FALSE(IsOpenHandle(firstInfo.hProcess));
  EXPECT_FALSE(IsOpenHandle(firstInfo.hThread));

  UniqueProcessInformation second;
  fill(second, 7);
  const PROCESS_INFORMATION secondInfo = second.get();
  const UniqueHandle process = TakeProcessHandle(second);
  EXPECT_FALSE(second);
  EXPECT_EQ(process.get(), secondInfo.hProcess);
  EXPECT_FALSE(IsOpenHandle(secondInfo.hThread)) << "the thread handle is closed on the way";
  ASSERT_EQ(WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(process.get(), &code));
  EXPECT_EQ(code, 7u);
}
