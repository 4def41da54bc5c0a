// The service mode: reports the service's status to the service control manager and keeps the
// chat server running in a job object, with its output in the server log, restarting it with
// back-off and stopping it by closing its input. The control handler only signals; all work
// happens on the service thread, which sleeps in kernel waits and never polls.
#include "service/service_host.h"

#include <vector>

#include "app/layout.h"
#include "app/product.h"
#include "service/server_log.h"
#include "service/supervision.h"
#include "sys/handles.h"
#include "sys/process.h"

namespace {

// Shared with the control handler without a lock: the handler acts only once the running report
// has gone out, writes the status before it sets the event, and the service thread writes the
// status again only after it has seen the event.
SERVICE_STATUS_HANDLE StatusHandle = nullptr;
SERVICE_STATUS ServiceStatus = {};
HANDLE StopEvent = nullptr;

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
    SetEvent(StopEvent);
  }
  return NO_ERROR;
}

bool StopRequested(DWORD waitMs) { return WaitForSingleObject(StopEvent, waitMs) == WAIT_OBJECT_0; }

UniqueHandle CreateServerJob() {
  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  if (job) {
    // Closing the last handle ends everything the server started, even what outlived it.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits));
  }
  return job;
}

enum class PassEnd { StopRequested, ServerEnded, StartFailed };

// One start attempt: the server runs until it ends or a stop is requested. startTick is taken
// just before the process is created.
PassEnd RunServerOnce(const std::wstring& programDir, const std::wstring& dataDir, DWORD& startTick) {
  UniqueHandle job = CreateServerJob();

  SECURITY_ATTRIBUTES inheritable = {};
  inheritable.nLength = sizeof(inheritable);
  inheritable.bInheritHandle = TRUE;
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  CreatePipe(&readEnd, &writeEnd, &inheritable, 0);
  UniqueHandle inputRead(readEnd);
  UniqueHandle inputWrite(writeEnd);
  // The host keeps the write end to itself: a server holding a copy would never see its input end.
  if (inputWrite) {
    SetHandleInformation(inputWrite.get(), HANDLE_FLAG_INHERIT, 0);
  }
  UniqueHandle log = OpenServerLog(dataDir);

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inputRead.get();
  startup.hStdOutput = log ? log.get() : INVALID_HANDLE_VALUE;
  startup.hStdError = startup.hStdOutput;

  std::vector<wchar_t> commandBuffer = WritableCommandLine(ServerCommandLine(programDir, dataDir));

  std::wstring environment;
  if (wchar_t* inherited = GetEnvironmentStringsW()) {
    environment = ServerEnvironmentBlock(inherited);
    FreeEnvironmentStringsW(inherited);
  } else {
    environment = ServerEnvironmentBlock(nullptr);
  }

  startTick = GetTickCount();
  PROCESS_INFORMATION info = {};
  const BOOL created = CreateProcessW(nullptr, commandBuffer.data(), nullptr, nullptr, TRUE,
                                      CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                                      environment.data(), programDir.c_str(), &startup, &info);
  // From here on only the server holds its ends of the pipe and the log.
  inputRead.reset();
  log.reset();
  if (!created) {
    inputWrite.reset();
    job.reset();
    return PassEnd::StartFailed;
  }

  OwnedProcess server = OwnedProcess::Adopt(info);
  // Assigned while suspended, so everything the server starts is in the job too.
  AssignProcessToJobObject(job.get(), server.process.get());
  ResumeThread(server.thread.get());
  server.thread.reset();

  // The stop event comes first, so it wins when both are signalled.
  const HANDLE waitOn[] = {StopEvent, server.process.get()};
  const DWORD woken = WaitForMultipleObjects(2, waitOn, FALSE, INFINITE);
  const bool stopping = woken == WAIT_OBJECT_0;
  if (stopping) {
    // End of input asks the server to end by itself; the job is the last resort.
    inputWrite.reset();
    if (WaitForSingleObject(server.process.get(), StopGraceMs) != WAIT_OBJECT_0) {
      TerminateJobObject(job.get(), 1);
    }
  }
  inputWrite.reset();
  server.process.reset();
  // Ends whatever is still in the job, such as a process that outlived the server.
  job.reset();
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
  StopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (StopEvent == nullptr) {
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
