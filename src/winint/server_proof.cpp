/*
 * Decides from the service's state, the process list and the clock whether a new server stays up.
 * ProveServerRuns opens the host first, because its ID and creation time are what a server is
 * recognised by. FindServer then repeats its look until it has a server or a final verdict, and
 * waits on the opened processes cover the rest of the window. The opened processes stay behind the
 * calls' context, so the calls have to run in this order.
 */
#include "winint/server_proof.h"

#include <string_view>

#include "rules/exit_code_text.h"
#include "sys/decimal_text.h"
#include "sys/text_join.h"

namespace {

// The lengths are passed because a view need not end in a NUL; the ordinal comparison does not
// depend on the locale.
bool SamePath(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

struct Host {
  DWORD processId;
  LONGLONG createdMs;
};

struct Search {
  std::optional<ProofVerdict> verdict;  // the proof's end, when the search decided it
  LONGLONG createdMs = 0;               // the server's, when found
};

ProofOutcome Verdict(ProofVerdict verdict, std::optional<LONGLONG> createdMs = std::nullopt) {
  ProofOutcome outcome;
  outcome.verdict = verdict;
  outcome.serverCreatedMs = createdMs;
  return outcome;
}

// The clock is read after the exit code was fetched, so the lifetime includes up to waitMs of
// waiting. Without a creation time it stays 0.
ProofOutcome Ended(const ProofCalls& calls, std::optional<LONGLONG> createdMs, DWORD waitMs) {
  ProofOutcome outcome = Verdict(ProofVerdict::Ended, createdMs);
  outcome.exitCode = calls.serverExitCode(calls.context, waitMs);
  if (outcome.exitCode && createdMs) {
    outcome.livedMs = calls.now(calls.context) - *createdMs;
  }
  return outcome;
}

// One look through the processes for a server of the host; nothing when none is there yet.
std::optional<Search> LookForServer(const std::wstring& serverImage, const Host& host, const ProofCalls& calls) {
  const auto processes = calls.listProcesses(calls.context);
  if (!processes) {
    return Search{ProofVerdict::NotWatched};
  }
  for (const ListedProcess& listed : *processes) {
    if (listed.parentId != host.processId || listed.processId == host.processId ||
        !SamePath(listed.exeName, L"node.exe")) {
      continue;
    }
    const OpenedProcess server = calls.openServer(calls.context, listed.processId);
    if (server.outcome == ProcessOpen::Denied) {
      return Search{ProofVerdict::NotWatched};
    }
    // Listed a moment ago but ended before it could be opened, so its path and creation time stay
    // unknown.
    if (server.outcome == ProcessOpen::Gone) {
      return Search{ProofVerdict::Ended};
    }
    // Windows reuses process IDs: a process older than the host can carry the host's ID as its
    // parent's, left by an earlier process, and is no child of this host.
    if (server.createdMs >= host.createdMs && SamePath(server.image, serverImage)) {
      return Search{std::nullopt, server.createdMs};
    }
  }
  return std::nullopt;
}

// Looks for the server until it appears, the host ends or the time to appear has passed.
Search FindServer(const std::wstring& serverImage, const Host& host, LONGLONG runningMs, const ProofCalls& calls) {
  for (;;) {
    if (auto found = LookForServer(serverImage, host, calls)) {
      return *found;
    }
    // The limit is tested after a look, so at least one look is made however late it is. At 4990
    // ms there is one more pause and look; at 5000 ms the search ends without waiting.
    if (calls.now(calls.context) - runningMs >= ServerAppearLimitMs ||
        calls.wait(calls.context, ServerLookPauseMs) == ProofWake::HostEnded) {
      return Search{ProofVerdict::NoServer};
    }
  }
}

// The ID is compared as well as the state, since a service restarted in the meantime also reports
// running, but in another process.
bool RunsInHost(const ProofCalls& calls, DWORD hostId) {
  const std::optional<ServiceProcess> service = calls.queryService(calls.context);
  return service && service->state == SERVICE_RUNNING && service->processId == hostId;
}

}  // namespace

ProofOutcome ProveServerRuns(const std::wstring& serverImage, const ProofCalls& calls) {
  const LONGLONG runningMs = calls.now(calls.context);
  const std::optional<ServiceProcess> service = calls.queryService(calls.context);
  if (!service || service->state != SERVICE_RUNNING || service->processId == 0) {
    return Verdict(ProofVerdict::NoServer);
  }
  const OpenedProcess opened = calls.openHost(calls.context, service->processId);
  if (opened.outcome != ProcessOpen::Opened) {
    return Verdict(opened.outcome == ProcessOpen::Denied ? ProofVerdict::NotWatched : ProofVerdict::NoServer);
  }
  const Host host{service->processId, opened.createdMs};
  const Search search = FindServer(serverImage, host, runningMs, calls);
  if (search.verdict) {
    return *search.verdict == ProofVerdict::Ended ? Ended(calls, std::nullopt, 0) : Verdict(*search.verdict);
  }
  // The window counts from the server's creation, not from its discovery: created at 1000 and
  // found at 1200, it has 9800 ms left. The rest is worked out anew after each wait, so a wait
  // that returns early does not shorten the window.
  for (LONGLONG left = search.createdMs + ProofWindowMs - calls.now(calls.context); left > 0;
       left = search.createdMs + ProofWindowMs - calls.now(calls.context)) {
    const ProofWake wake = calls.wait(calls.context, static_cast<DWORD>(left));
    if (wake == ProofWake::ServerEnded) {
      return Ended(calls, search.createdMs, 0);
    }
    if (wake == ProofWake::HostEnded) {
      // The server may outlast its host briefly, so its exit code is waited for; the verdict is
      // the same without it.
      return Ended(calls, search.createdMs, ServerEndAfterHostMs);
    }
  }
  return Verdict(RunsInHost(calls, host.processId) ? ProofVerdict::Passed : ProofVerdict::Ended, search.createdMs);
}

std::vector<std::wstring> ProofRecord(const ProofOutcome& outcome) {
  switch (outcome.verdict) {
    case ProofVerdict::Passed:
      break;
    case ProofVerdict::NotWatched:
      return {L"The new version could not be watched."};
    case ProofVerdict::Ended:
      // A clock set back during the proof can make the lifetime negative; it is recorded as 0.
      if (outcome.exitCode) {
        return {Join({L"The server ended with exit code ", ExitCodeText(*outcome.exitCode), L" after ",
                      DecimalText(static_cast<std::uint64_t>(outcome.livedMs < 0 ? 0 : outcome.livedMs)), L" ms."})};
      }
      break;
    case ProofVerdict::NoServer:
      return {L"No server process appeared."};
  }
  return {};
}
