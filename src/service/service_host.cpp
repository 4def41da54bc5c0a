// The service mode: reports the service's status to the service control manager and keeps the
// chat server running in a job object, with its output in the server log, restarting it with
// back-off and stopping it by closing its input. The control handler only signals; all work
// happens on the service thread, which sleeps in kernel waits and never polls.
#include "service/service_host.h"

#include <utility>

#include "product/layout.h"
#include "product/product.h"
#include "service/server_job.h"
#include "service/server_log.h"
#include "service/server_start.h"
#include "service/supervision.h"
#include "sys/handles.h"
#include "sys/system_paths.h"

namespace {

// Shared with the control handler without a lock: the handler acts only once the running report
// has gone out, writes the status before it sets the event, and the service thread writes the
// status again only after it has seen the event.
SERVICE_STATUS_HANDLE StatusHandle = nullptr;
SERVICE_STATUS ServiceStatus = {};
// The event outlives ServiceMain: the handler may still be called until the process ends.
UniqueHandle StopEvent;

void Report(DWORD state, DWORD controls, DWORD checkPoint, DWORD waitHint) {
  ServiceStatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  ServiceStatus.dwCurrentState = state;
  ServiceStatus.dwControlsAccepted = controls;
  ServiceStatus.dwCheckPoint = checkPoint;
  ServiceStatus.dwWaitHint = waitHint;
  SetServiceStatus(StatusHandle, &ServiceStatus);
}

DWORD WINAPI ServiceControlHandler(DWORD control, DWORD, LPVOID, LPVOID) {
  if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
    Report(SERVICE_STOP_PENDING, 0, ServiceStatus.dwCheckPoint + 1, 20000);
    SetEvent(StopEvent.get());
  }
  return NO_ERROR;
}

bool StopRequested(DWORD waitMs) { return WaitForSingleObject(StopEvent.get(), waitMs) == WAIT_OBJECT_0; }

enum class PassEnd { StopRequested, ServerEnded, StartFailed };

// One start attempt: the server runs until it ends or a stop is requested. startTick is taken
// just before the process is created.
PassEnd RunServerOnce(const std::wstring& programDir, const std::wstring& dataDir, DWORD& startTick) {
  // Opened for every attempt, a failed one too, so an oversized log is rotated before each.
  UniqueFileHandle log = OpenServerLog(dataDir);

  const UniqueEnvironmentStrings inherited(GetEnvironmentStringsW());
  LaunchOptions launch;
  launch.commandLine = ServerCommandLine(programDir, dataDir);
  launch.workingDir = programDir;
  launch.environment = ServerEnvironmentBlock(inherited.get());
  // Its output and errors go to the log; without one they go nowhere, and the server runs all the same.
  launch.output = launch.error = log.get();
  StartedServer server = StartServerInJob(launch, SystemServerStartCalls(), startTick);
  // From here on only the server holds the log.
  log.reset();
  if (!server.process) {
    return PassEnd::StartFailed;
  }

  // The stop event comes first, so it wins when both are signalled.
  const HANDLE waitOn[] = {StopEvent.get(), server.process.get()};
  const DWORD woken = WaitForMultipleObjects(2, waitOn, FALSE, INFINITE);
  const bool stopping = woken == WAIT_OBJECT_0;
  if (stopping) {
    // End of input asks the server to end by itself; the job is the last resort.
    server.inputWrite.reset();
    WaitForSingleObject(server.process.get(), StopGraceMs);
  }
  server.inputWrite.reset();
  server.process.reset();
  // Whatever is still in the job, such as a process that outlived the server, is ended and
  // waited for: after a stop, the service counts as stopped only once none of it runs.
  EmptyServerJob(server.job.get(), JobEmptyWaitMs);
  server.job.reset();
  return stopping ? PassEnd::StopRequested : PassEnd::ServerEnded;
}

void Supervise(const std::wstring& programDir, const std::wstring& dataDir) {
  int quickExits = 0;
  // A stop that came right after the running report starts no server at all.
  while (!StopRequested(0)) {
    DWORD startTick = 0;
    const PassEnd end = RunServerOnce(programDir, dataDir, startTick);
    if (end == PassEnd::StopRequested) {
      return;
    }
    DWORD pauseMs = CreateFailurePauseMs;
    if (end == PassEnd::ServerEnded) {
      const RestartPause next = PauseAfterExit(quickExits, ElapsedMs(startTick, GetTickCount()));
      quickExits = next.quickExits;
      pauseMs = next.pauseMs;
    }
    if (StopRequested(pauseMs)) {
      return;
    }
  }
}

}  // namespace

void WINAPI ServiceMain(DWORD, LPWSTR*) {
  StatusHandle = RegisterServiceCtrlHandlerExW(ServiceName, ServiceControlHandler, nullptr);
  if (StatusHandle == nullptr) {
    return;
  }
  StopEvent.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!StopEvent) {
    // Every pause and every stop rests on this event: without it the loop could only spin or
    // hang, so the service ends at once and says why.
    ServiceStatus.dwWin32ExitCode = GetLastError();
    Report(SERVICE_STOPPED, 0, 0, 0);
    return;
  }
  Report(SERVICE_START_PENDING, 0, ServiceStatus.dwCheckPoint + 1, 10000);
  const std::wstring programDir = ProgramDirOf(ModulePath());
  const std::wstring dataDir = DataDir();
  Report(SERVICE_RUNNING, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN, 0, 0);

  Supervise(programDir, dataDir);

  Report(SERVICE_STOPPED, 0, 0, 0);
}
