#include "service/server_start.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "product/layout.h"
#include "service/server_job.h"
#include "service/supervision.h"
#include "sys/handles.h"
#include "sys/process.h"
#include "sys/system_paths.h"
#include "unit/scratch.h"

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A server that reads one line of its input, then leaves a mark: it can only finish once its
// input has ended, and the mark shows that it ran at all.
ServerLaunch MarkingServer(const std::wstring& folder) {
  std::wstring environment;
  if (wchar_t* inherited = GetEnvironmentStringsW()) {
    environment = ServerEnvironmentBlock(inherited);
    FreeEnvironmentStringsW(inherited);
  }
  return {Quote(SystemToolPath(L"cmd.exe")) + L" /c \"set /p line=& echo ran> ran.txt\"", environment, folder,
          INVALID_HANDLE_VALUE};
}

// What the failing calls below saw: whether the start got as far as assigning the process, and
// a handle of the process it was asked to assign.
bool assignCalled = false;
UniqueHandle assignedProcess;

bool RecordingAssign(HANDLE job, HANDLE process) {
  assignCalled = true;
  return AssignProcessToJobObject(job, process) != FALSE;
}

bool RefusingAssign(HANDLE, HANDLE process) {
  assignCalled = true;
  HANDLE copy = nullptr;
  DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
  assignedProcess.reset(copy);
  return false;
}

UniqueHandle NoJob() { return {}; }

bool NoPipe(UniqueHandle&, UniqueHandle&) { return false; }

}  // namespace

TEST(StartServerInJob, RunsTheServerInsideItsJobUntilItsInputEnds) {
  ScratchFolder dir;
  assignCalled = false;
  const ServerStartCalls calls = {SystemServerStartCalls().createJob, SystemServerStartCalls().createInputPipe,
                                  RecordingAssign};
  DWORD startTick = 0;
  const DWORD before = GetTickCount();
  StartedServer server = StartServerInJob(MarkingServer(dir.Path()), calls, JobEmptyWaitMs, startTick);
  ASSERT_TRUE(server.process && server.job && server.inputWrite);
  EXPECT_TRUE(assignCalled);
  EXPECT_LE(startTick - before, 5000u);
  BOOL inJob = FALSE;
  ASSERT_TRUE(IsProcessInJob(server.process.get(), server.job.get(), &inJob));
  EXPECT_TRUE(inJob);
  DWORD flags = 0;
  ASSERT_TRUE(GetHandleInformation(server.inputWrite.get(), &flags));
  EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u) << "a server holding the write end would never see its end";

  // Waiting on its input, until the host closes the write end.
  EXPECT_EQ(WaitForSingleObject(server.process.get(), 1000), static_cast<DWORD>(WAIT_TIMEOUT));
  server.inputWrite.reset();
  ASSERT_EQ(WaitForSingleObject(server.process.get(), 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(Exists(dir.Path() + L"\\ran.txt"));
}

TEST(StartServerInJob, WithoutJobPipeOrAssignmentTheServerNeverRuns) {
  const ServerStartCalls& system = SystemServerStartCalls();
  const struct {
    const char* failing;
    ServerStartCalls calls;
    bool processCreated;
  } cases[] = {
      {"job", {NoJob, system.createInputPipe, RefusingAssign}, false},
      {"pipe", {system.createJob, NoPipe, RefusingAssign}, false},
      {"assignment", {system.createJob, system.createInputPipe, RefusingAssign}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    ScratchFolder dir;
    assignCalled = false;
    assignedProcess.reset();
    DWORD startTick = 0;
    const StartedServer server = StartServerInJob(MarkingServer(dir.Path()), c.calls, JobEmptyWaitMs, startTick);
    EXPECT_FALSE(server.process);
    EXPECT_FALSE(server.job);
    EXPECT_FALSE(server.inputWrite);
    EXPECT_EQ(assignCalled, c.processCreated);
    if (c.processCreated) {
      // Ended by the host, not by itself: it was terminated while still suspended.
      ASSERT_TRUE(assignedProcess);
      EXPECT_EQ(WaitForSingleObject(assignedProcess.get(), 0), WAIT_OBJECT_0);
      DWORD code = 0;
      ASSERT_TRUE(GetExitCodeProcess(assignedProcess.get(), &code));
      EXPECT_EQ(code, 1u);
    }
    // Long enough for cmd.exe to have left its mark had it run.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(Exists(dir.Path() + L"\\ran.txt"));
  }
  assignedProcess.reset();
}
