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
#include "sys/launch.h"
#include "sys/process.h"
#include "sys/system_paths.h"
#include "unit/scratch.h"

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A server that reads one line of its input, then leaves a mark: it can only finish once its
// input has ended, and the mark shows that it ran at all.
LaunchOptions MarkingServer(const std::wstring& folder) {
  LaunchOptions launch;
  launch.commandLine = Quote(SystemToolPath(L"cmd.exe")) + L" /c \"set /p line=& echo ran> ran.txt\"";
  launch.workingDir = folder;
  if (wchar_t* inherited = GetEnvironmentStringsW()) {
    launch.environment = ServerEnvironmentBlock(inherited);
    FreeEnvironmentStringsW(inherited);
  }
  launch.output = launch.error = INVALID_HANDLE_VALUE;
  return launch;
}

UniqueHandle NoJob(void*) { return {}; }

// A handle of another kind where the job should be: putting the server into it fails.
UniqueHandle NotAJob(void*) { return UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr)); }

bool NoPipe(void*, UniqueHandle&, UniqueHandle&) { return false; }

}  // namespace

TEST(StartServerInJob, RunsTheServerInsideItsJobUntilItsInputEnds) {
  ScratchFolder dir;
  LaunchOptions launch = MarkingServer(dir.Path());
  const DWORD before = GetTickCount();
  StartedServer server = StartServerInJob(launch, SystemServerStartCalls());
  ASSERT_TRUE(server.process && server.job && server.inputWrite);
  EXPECT_FALSE(server.error);
  EXPECT_LE(server.startTick - before, 5000u);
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
  const ServerStartCalls system = SystemServerStartCalls();
  const struct {
    const char* failing;
    ServerStartCalls calls;
    bool windowsRefused;  // the failing call is Windows' own, which says why
  } cases[] = {
      {"job", {nullptr, NoJob, system.createInputPipe}, false},
      {"pipe", {nullptr, system.createJob, NoPipe}, false},
      {"assignment", {nullptr, NotAJob, system.createInputPipe}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    ScratchFolder dir;
    LaunchOptions launch = MarkingServer(dir.Path());
    const StartedServer server = StartServerInJob(launch, c.calls);
    EXPECT_FALSE(server.process);
    EXPECT_FALSE(server.job);
    EXPECT_FALSE(server.inputWrite);
    if (c.windowsRefused) {
      EXPECT_TRUE(server.error);
    }
    // Long enough for cmd.exe to have left its mark had it run.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(Exists(dir.Path() + L"\\ran.txt"));
  }
}
