#include "service/server_start.h"

#include <utility>

#include "service/server_job.h"
#include "sys/launch.h"
#include "sys/process.h"

namespace {

bool CreateInputPipe(UniqueHandle& readEnd, UniqueHandle& writeEnd) {
  SECURITY_ATTRIBUTES inheritable = InheritableAttributes();
  if (!CreatePipe(readEnd.put(), writeEnd.put(), &inheritable, 0)) {
    return false;
  }
  // The host keeps the write end to itself: a server holding a copy would never see its input end.
  return SetHandleInformation(writeEnd.get(), HANDLE_FLAG_INHERIT, 0) != FALSE;
}

}  // namespace

const ServerStartCalls& SystemServerStartCalls() {
  static const ServerStartCalls calls = {CreateServerJob, CreateInputPipe};
  return calls;
}

StartedServer StartServerInJob(LaunchOptions launch, const ServerStartCalls& calls, DWORD& startTick) {
  UniqueHandle job = calls.createJob();
  UniqueHandle inputRead;
  UniqueHandle inputWrite;
  if (!job || !calls.createInputPipe(inputRead, inputWrite)) {
    StartedServer failed;
    failed.error = LastSystemError();
    return failed;
  }
  launch.job = job.get();
  launch.input = inputRead.get();
  startTick = GetTickCount();
  Launched server = Launch(launch);
  if (!server.started) {
    StartedServer failed;
    failed.error = server.error;
    return failed;
  }
  return {std::move(job), std::move(inputWrite), std::move(server.process), {}};
}
