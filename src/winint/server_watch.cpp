#include "winint/server_watch.h"

#include <utility>

#include "winint/service_control.h"

namespace {

OpenedProcess Hold(DWORD processId, UniqueHandle& held) {
  WatchedProcess watched = OpenForWatching(processId);
  held = std::move(watched.handle);
  return {watched.outcome, watched.createdMs, std::move(watched.image)};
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

// What the real calls hold: the host and the server once they are opened, for as long as the
// proof runs.
struct Watched {
  UniqueHandle host;
  UniqueHandle server;
};

Watched& WatchedOf(void* context) { return *static_cast<Watched*>(context); }

ProofCalls SystemProofCalls(Watched& watched) {
  return {&watched,
          [](void*) { return QueryServiceProcess(); },
          [](void* context, DWORD processId) { return Hold(processId, WatchedOf(context).host); },
          [](void*) { return ListProcesses(); },
          [](void* context, DWORD processId) { return Hold(processId, WatchedOf(context).server); },
          [](void* context, DWORD ms) {
            return WaitOn(WatchedOf(context).host.get(), WatchedOf(context).server.get(), ms);
          },
          [](void* context, DWORD ms) { return ExitCodeOf(WatchedOf(context).server.get(), ms); },
          [](void*) { return SystemTimeMs(); }};
}

}  // namespace

ProofOutcome WatchNewServer(const std::wstring& serverImage) {
  Watched watched;
  return ProveServerRuns(serverImage, SystemProofCalls(watched));
}
