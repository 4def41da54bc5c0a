#include "winint/server_watch.h"

#include <utility>

#include "winint/service_control.h"

namespace {

OpenedProcess Hold(DWORD processId, UniqueHandle& held) {
  WatchedProcess watched = OpenForWatching(processId);
  held = std::move(watched.handle);
  return {watched.outcome, watched.createdMs, watched.image};
}

ProofWake WaitOn(HANDLE host, HANDLE server, DWORD ms) {
  // The server first: when both have ended, its end is the one to tell.
  HANDLE handles[2] = {server, host};
  const DWORD count = server != nullptr ? 2 : 1;
  const DWORD woken = WaitForMultipleObjects(count, server != nullptr ? handles : handles + 1, FALSE, ms);
  if (woken == WAIT_OBJECT_0 && server != nullptr) {
    return ProofWake::ServerEnded;
  }
  if (woken == WAIT_OBJECT_0 + count - 1) {
    return ProofWake::HostEnded;
  }
  if (woken == WAIT_FAILED) {
    // Nothing to wait on any more: the time passes as if it was waited.
    Sleep(ms);
  }
  return ProofWake::TimedOut;
}

std::optional<DWORD> ExitCodeOf(HANDLE server, DWORD ms) {
  DWORD code = 0;
  if (server == nullptr || WaitForSingleObject(server, ms) != WAIT_OBJECT_0 || !GetExitCodeProcess(server, &code)) {
    return std::nullopt;
  }
  return code;
}

}  // namespace

ProofOutcome WatchNewServer(const std::wstring& serverImage) {
  UniqueHandle host;
  UniqueHandle server;
  ProofCalls calls;
  calls.queryService = QueryServiceProcess;
  calls.openHost = [&host](DWORD processId) { return Hold(processId, host); };
  calls.listProcesses = ListProcesses;
  calls.openServer = [&server](DWORD processId) { return Hold(processId, server); };
  calls.wait = [&host, &server](DWORD ms) { return WaitOn(host.get(), server.get(), ms); };
  calls.serverExitCode = [&server](DWORD ms) { return ExitCodeOf(server.get(), ms); };
  calls.now = SystemTimeMs;
  return ProveServerRuns(serverImage, calls);
}
