#include "service/server_start.h"

#include <utility>

#include "service/server_job.h"
#include "sys/launch.h"
#include "sys/process.h"

namespace {

UniqueHandle CreateJob(void*) { return CreateServerJob(); }

bool CreateInputPipe(void*, UniqueHandle& readEnd, UniqueHandle& writeEnd) {
  SECURITY_ATTRIBUTES inheritable = InheritableAttributes();
  if (!CreatePipe(readEnd.put(), writeEnd.put(), &inheritable, 0)) {
    return false;
  }
  // The host keeps the write end to itself: a server holding a copy would never see its input end.
  return SetHandleInformation(writeEnd.get(), HANDLE_FLAG_INHERIT, 0) != FALSE;
}

}  // namespace

ServerStartCalls SystemServerStartCalls() { return {nullptr, CreateJob, CreateInputPipe}; }

StartedServer StartServerInJob(LaunchOptions& launch, const ServerStartCalls& calls) {
  StartedServer started;
  UniqueHandle job = calls.createJob(calls.context);
  UniqueHandle inputRead;
  UniqueHandle inputWrite;
  if (!job || !calls.createInputPipe(calls.context, inputRead, inputWrite)) {
    started.error = LastSystemError();
    return started;
  }
  launch.job = job.get();
  launch.input = inputRead.get();
  // The tick count's low 32 bits, as the host's elapsed times count them, read through the one
  // tick function the host imports.
  started.startTick = static_cast<DWORD>(GetTickCount64());
  Launched server = Launch(launch);
  if (!server.started) {
    started.error = server.error;
    return started;
  }
  started.job = std::move(job);
  started.inputWrite = std::move(inputWrite);
  started.process = std::move(server.process);
  return started;
}
