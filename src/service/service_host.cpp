// The service mode: reports the service's status to the service control manager and keeps the
// chat server running in a job object, with its output in the server log, restarting it with
// back-off and stopping it by closing its input, and recording in the event log when the server
// ends by itself or cannot be started. The control handler only signals; all work happens on the
// service thread, which sleeps in kernel waits: one wait outside a stop, and during a stop waits
// that wake about once a second to raise the checkpoint.
#include "service/service_host.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "product/layout.h"
#include "product/product.h"
#include "rules/host_record.h"
#include "service/server_job.h"
#include "service/server_log.h"
#include "service/server_start.h"
#include "service/stop_reports.h"
#include "service/supervision.h"
#include "sys/handles.h"
#include "sys/system_paths.h"
#include "winint/event_log.h"
#include "winint/host_events.h"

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

// The handler's first report of the stop, and each later one of the service thread.
void ReportStopPending() { Report(SERVICE_STOP_PENDING, 0, ServiceStatus.dwCheckPoint + 1, StopWaitHintMs); }

bool StopRequested(DWORD waitMs) { return WaitForSingleObject(StopEvent.get(), waitMs) == WAIT_OBJECT_0; }

// The dispatcher calls the handler on one thread, one control after the other, so the event tells
// it whether a stop has begun: it set the event itself, after the stop's first report.
DWORD WINAPI ServiceControlHandler(DWORD control, DWORD, LPVOID, LPVOID) {
  if (BeginsStop(control, StopRequested(0))) {
    ReportStopPending();
    SetEvent(StopEvent.get());
  }
  return NO_ERROR;
}

// Up to limitMs for the handle, raising the stop's checkpoint about once a second.
bool WaitWhileStopping(HANDLE handle, DWORD limitMs) {
  return WaitReporting(
      limitMs, true, [handle](DWORD ms) { return WaitForSingleObject(handle, ms) == WAIT_OBJECT_0; }, GetTickCount64,
      ReportStopPending);
}

enum class PassEnd { StopRequested, ServerEnded, StartFailed };

struct Pass {
  PassEnd end;
  DWORD exitCode;     // of a server that ended by itself
  SystemError error;  // why a start failed
  DWORD startTick;    // taken just before the server's process was created
};

// One start attempt: the server runs until it ends or a stop is requested.
Pass RunServerOnce(const std::wstring& programDir, const std::wstring& dataFolder) {
  // Opened for every attempt, a failed one too, so an oversized log is rotated before each.
  UniqueFileHandle log = OpenServerLog(dataFolder);

  const UniqueEnvironmentStrings inherited(GetEnvironmentStringsW());
  LaunchOptions launch;
  launch.commandLine = ServerCommandLine(programDir, dataFolder);
  launch.workingDir = programDir;
  launch.environment = ServerEnvironmentBlock(inherited.get());
  // Its output and errors go to the log; without one they go nowhere, and the server runs all the same.
  launch.output = launch.error = log.get();
  StartedServer server = StartServerInJob(launch, SystemServerStartCalls());
  // From here on only the server holds the log.
  log.reset();
  if (!server.process) {
    return {PassEnd::StartFailed, 0, server.error, server.startTick};
  }

  // The stop event comes first, so it wins when both are signalled. Outside a stop this is the
  // host's one wait, however long the server runs.
  const HANDLE waitOn[] = {StopEvent.get(), server.process.get()};
  const DWORD woken = WaitForMultipleObjects(2, waitOn, FALSE, INFINITE);
  const bool stopping = woken == WAIT_OBJECT_0;
  if (stopping) {
    // End of input asks the server to end by itself; the job is the last resort.
    server.inputWrite.reset();
    WaitWhileStopping(server.process.get(), StopGraceMs);
  }
  DWORD exitCode = 0;
  if (!GetExitCodeProcess(server.process.get(), &exitCode)) {
    exitCode = 1;
  }
  server.inputWrite.reset();
  server.process.reset();
  // Whatever is still in the job, such as a process that outlived the server, is ended and
  // waited for: after a stop, the service counts as stopped only once none of it runs.
  EmptyServerJob(server.job.get(), JobEmptyWaitMs, stopping || StopRequested(0) ? ReportStopPending : nullptr);
  server.job.reset();
  return {stopping ? PassEnd::StopRequested : PassEnd::ServerEnded, exitCode, {}, server.startTick};
}

// The host's records of the server's ends and failed starts, each kind at its own rate.
struct HostRecords {
  RecordRate ends;
  RecordRate failedStarts;
  int failedStartsInARow = 0;
};

// Nothing is recorded once a stop has begun: an end then is the stop's own.
void RecordPass(const Pass& pass, std::uint32_t ranMs, const RestartPause& next, HostRecords& records) {
  if (StopRequested(0)) {
    return;
  }
  if (pass.end == PassEnd::ServerEnded) {
    records.failedStartsInARow = 0;
    const RecordDecision decision = DecideRecord(next.quickExits, GetTickCount64(), records.ends);
    if (decision.write) {
      ReportHostEvent(ServerEndedEvent(pass.exitCode, ranMs, next.pauseMs, decision.endsSinceRecord));
    }
    return;
  }
  // Saturates, like the quick-exit count; from HourlyRecordsFrom on the count no longer matters.
  records.failedStartsInARow = std::min(records.failedStartsInARow + 1, HourlyRecordsFrom);
  if (DecideRecord(records.failedStartsInARow, GetTickCount64(), records.failedStarts).write) {
    ReportHostEvent(StartFailedEvent(next.pauseMs, pass.error));
  }
}

void Supervise(const std::wstring& programDir, const std::wstring& dataFolder) {
  int quickExits = 0;
  HostRecords records;
  // A stop that came right after the running report starts no server at all.
  while (!StopRequested(0)) {
    const Pass pass = RunServerOnce(programDir, dataFolder);
    if (pass.end == PassEnd::StopRequested) {
      return;
    }
    RestartPause next = {quickExits, CreateFailurePauseMs};
    std::uint32_t ranMs = 0;
    if (pass.end == PassEnd::ServerEnded) {
      ranMs = ElapsedMs(pass.startTick, static_cast<DWORD>(GetTickCount64()));
      next = PauseAfterExit(quickExits, ranMs);
      quickExits = next.quickExits;
    }
    RecordPass(pass, ranMs, next, records);
    if (StopRequested(next.pauseMs)) {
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
  const std::wstring dataFolder = DataFolder();
  Report(SERVICE_RUNNING, AcceptedControls, 0, 0);

  Supervise(programDir, dataFolder);

  Report(SERVICE_STOPPED, 0, 0, 0);
}
