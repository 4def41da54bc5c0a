#include "service/server_start.h"

#include <utility>
#include <vector>

#include "service/server_job.h"
#include "sys/process.h"

namespace {

bool CreateInputPipe(UniqueHandle& readEnd, UniqueHandle& writeEnd) {
  SECURITY_ATTRIBUTES inheritable = {};
  inheritable.nLength = sizeof(inheritable);
  inheritable.bInheritHandle = TRUE;
  if (!CreatePipe(readEnd.put(), writeEnd.put(), &inheritable, 0)) {
    return false;
  }
  // The host keeps the write end to itself: a server holding a copy would never see its input end.
  return SetHandleInformation(writeEnd.get(), HANDLE_FLAG_INHERIT, 0) != FALSE;
}

bool AssignToJob(HANDLE job, HANDLE process) { return AssignProcessToJobObject(job, process) != FALSE; }

}  // namespace

const ServerStartCalls& SystemServerStartCalls() {
  static const ServerStartCalls calls = {CreateServerJob, CreateInputPipe, AssignToJob};
  return calls;
}

StartedServer StartServerInJob(const ServerLaunch& launch, const ServerStartCalls& calls, DWORD waitMs,
                               DWORD& startTick) {
  UniqueHandle job = calls.createJob();
  UniqueHandle inputRead;
  UniqueHandle inputWrite;
  if (!job || !calls.createInputPipe(inputRead, inputWrite)) {
    return {};
  }

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inputRead.get();
  startup.hStdOutput = launch.output;
  startup.hStdError = launch.output;

  std::vector<wchar_t> commandBuffer = WritableCommandLine(launch.commandLine);
  std::wstring environment = launch.environment;

  startTick = GetTickCount();
  UniqueProcessInformation server;
  if (!CreateProcessW(nullptr, commandBuffer.data(), nullptr, nullptr, TRUE,
                      CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
                      launch.workingFolder.c_str(), &startup, server.put())) {
    return {};
  }
  // Assigned while suspended, so everything the server starts is in the job too; a server that
  // cannot be assigned never runs a single instruction of its own.
  if (!calls.assignToJob(job.get(), server.get().hProcess)) {
    TerminateProcess(server.get().hProcess, 1);
    WaitForSingleObject(server.get().hProcess, waitMs);
    return {};
  }
  ResumeThread(server.get().hThread);
  return {std::move(job), std::move(inputWrite), TakeProcessHandle(server)};
}
