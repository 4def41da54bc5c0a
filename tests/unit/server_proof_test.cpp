/*
 * Drives ProveServerRuns through a fake machine whose clock moves only when the proof waits, so
 * windows of many seconds pass instantly and end at exact times. The proof asks for the service,
 * opens its host process, searches the process list for the host's server, then watches that
 * server until it ends or the window is over. FakeProcesses answers each of these calls from a
 * table row, and ProofCalls carries them together with a context pointer. The last test checks the
 * lines that ProofRecord writes for each outcome.
 */
#include "winint/server_proof.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// The full image path a process must have to count as the server. One row shows that letter case
// makes no difference.
const std::wstring Runtime = L"C:\\Program Files\\Korvale Server\\bin\\node.exe";
constexpr DWORD HostId = 400;
constexpr LONGLONG Running = 5'000'000;  // when the start saw the service running
// Earlier than Running, as the host must exist before the service runs. It is also the lower bound
// for a server's creation: one millisecond earlier is refused, since such a process cannot be the
// host's child.
constexpr LONGLONG HostCreated = Running - 300;
// Far beyond any time the clock reaches, yet small enough to add a wait to it without overflow.
constexpr LONGLONG Never = 1LL << 60;

// A process of the fake machine: it shows in the list from appears on, and has ended from ends on.
struct Process {
  DWORD id;
  DWORD parent;
  LONGLONG appears;
  LONGLONG ends = Never;
  std::wstring image = Runtime;
  // Any value from 0 up is taken as it stands, which lets a row claim a creation time before the
  // host's.
  LONGLONG created = -1;  // appears, unless set
  ProcessOpen open = ProcessOpen::Opened;
  DWORD exitCode = 3;
};

// The machine the proof watches, with a clock that only its waits move on.
struct FakeProcesses {
  LONGLONG clock = Running;
  bool snapshotFails = false;
  ProcessOpen hostOpen = ProcessOpen::Opened;
  LONGLONG hostEnds = Never;
  // The service at the window's end, when it is no longer the one that was started.
  std::optional<ServiceProcess> serviceLater;
  std::vector<Process> processes;
  // Points into processes, so that list must not change once the proof has begun.
  const Process* server = nullptr;  // the one opened last
  // Counts the service queries, because the first and the later ones can differ.
  int queries = 0;

  LONGLONG CreatedOf(const Process& p) const { return p.created >= 0 ? p.created : p.appears; }

  std::optional<ServiceProcess> QueryService() {
    // The first query always shows the started host. From the second on, a row can put another
    // host or state in its place, as at the window's end.
    if (++queries > 1 && serviceLater) return serviceLater;
    return ServiceProcess{SERVICE_RUNNING, HostId};
  }

  OpenedProcess OpenHost(DWORD id) const {
    // The proof must open the process the service query named, not one it found by name.
    EXPECT_EQ(id, HostId);
    return OpenedProcess{hostOpen, HostCreated, L"C:\\Program Files\\Korvale Server\\KorvaleServer.exe"};
  }

  std::optional<std::vector<ListedProcess>> List() const {
    if (snapshotFails) return std::nullopt;
    // The host is listed too, so the search has to tell it from its children.
    std::vector<ListedProcess> listed = {{HostId, 4, L"KorvaleServer.exe"}};
    for (const Process& p : processes) {
      // Only the appearance is looked at: a process that has ended stays in the list. The proof
      // therefore learns of an end by opening or waiting, as in the row where the server ends the
      // moment it appears.
      if (p.appears <= clock) {
        const size_t slash = p.image.rfind(L'\\');
        // The list gives the bare file name, as a Windows snapshot does. The full path is known
        // only after opening, so a node.exe from another folder is opened before it can be ruled
        // out.
        listed.push_back({p.id, p.parent, p.image.substr(slash + 1)});
      }
    }
    return listed;
  }

  OpenedProcess OpenServer(DWORD id) {
    for (const Process& p : processes) {
      if (p.id == id) {
        // Set whatever the result of the opening, and replaced by the next one. In the row with
        // two node.exe processes, the waits follow 500 once it has been opened after 499.
        server = &p;
        return OpenedProcess{p.open, CreatedOf(p), p.image};
      }
    }
    return OpenedProcess{ProcessOpen::Gone, 0, L""};
  }

  ProofWake Wait(DWORD ms) {
    const LONGLONG serverEnds = server != nullptr ? server->ends : Never;
    // The wait ends at the earliest of its time limit, the server's end and the host's end.
    const LONGLONG until = std::min({clock + ms, serverEnds, hostEnds});
    // An end that already lies in the past must not turn the clock back.
    clock = std::max(clock, until);
    // Asked before the host, so when both end in the same millisecond the server's end is
    // reported. The row where the host ends with its server depends on this order to get exit code
    // 3.
    if (serverEnds <= clock) return ProofWake::ServerEnded;
    if (hostEnds <= clock) return ProofWake::HostEnded;
    return ProofWake::TimedOut;
  }

  std::optional<DWORD> ServerExitCode(DWORD ms) {
    // A process that does not end in time costs the full wait and gives no code. Otherwise the
    // clock moves just to its end.
    if (server == nullptr || server->ends > clock + ms) {
      clock += ms;
      return std::nullopt;
    }
    clock = std::max(clock, server->ends);
    return server->exitCode;
  }

  static FakeProcesses& Of(void* context) { return *static_cast<FakeProcesses*>(context); }

  ProofCalls Calls() {
    // The entries are matched by position, so their order must follow the members of ProofCalls.
    // The lambdas capture nothing and come back here through the context, so the machine must
    // outlive the calls.
    return {this,
            [](void* context) { return Of(context).QueryService(); },
            [](void* context, DWORD id) { return Of(context).OpenHost(id); },
            [](void* context) { return Of(context).List(); },
            [](void* context, DWORD id) { return Of(context).OpenServer(id); },
            [](void* context, DWORD ms) { return Of(context).Wait(ms); },
            [](void* context, DWORD ms) { return Of(context).ServerExitCode(ms); },
            [](void* context) { return Of(context).clock; }};
  }
};

// What a row leaves out stays unset: no creation time, no exit code and a life of 0 ms.
ProofOutcome Outcome(ProofVerdict verdict, std::optional<LONGLONG> created = std::nullopt,
                     std::optional<DWORD> exitCode = std::nullopt, LONGLONG lived = 0) {
  ProofOutcome outcome;
  outcome.verdict = verdict;
  outcome.serverCreatedMs = created;
  outcome.exitCode = exitCode;
  outcome.livedMs = lived;
  return outcome;
}

// A field added to ProofOutcome must be added here as well, or a wrong value in it would go
// unnoticed.
bool operator==(const ProofOutcome& a, const ProofOutcome& b) {
  return a.verdict == b.verdict && a.serverCreatedMs == b.serverCreatedMs && a.exitCode == b.exitCode &&
         a.livedMs == b.livedMs;
}

}  // namespace

TEST(ProveServerRuns, OnlyAServerOfTheHostThatLivesThroughTheWindowPasses) {
  const LONGLONG at = Running + 200;  // when the host's server appears
  // Same file name in another folder, so only the comparison of full paths can rule it out.
  const std::wstring other = L"C:\\Program Files\\Korvale Server.old\\bin\\node.exe";
  const struct {
    const char* name;
    std::vector<Process> processes;
    ProofOutcome outcome;
    LONGLONG endsBy;  // the proof's end on the fake clock, within 100 ms after
    // This and the members below have defaults, so most rows stop after endsBy. A row that sets a
    // later one must spell out those before it.
    LONGLONG hostEnds = Never;
    bool snapshotFails = false;
    ProcessOpen hostOpen = ProcessOpen::Opened;
    std::optional<ServiceProcess> serviceLater = std::nullopt;
  } cases[] = {
      {"a server that lives through the window",
       {{500, HostId, at}},
       Outcome(ProofVerdict::Passed, at),
       at + ProofWindowMs},
      {"its image named in another case",
       {{500, HostId, at, Never, L"c:\\program files\\KORVALE SERVER\\BIN\\NODE.EXE"}},
       Outcome(ProofVerdict::Passed, at),
       at + ProofWindowMs},
      {"a server that appears at 4.9 s",
       {{500, HostId, Running + 4900}},
       Outcome(ProofVerdict::Passed, Running + 4900),
       Running + 4900 + ProofWindowMs},
      {"one that ends at once", {{500, HostId, at, at}}, Outcome(ProofVerdict::Ended, at, 3, 0), at},
      {"one that ends 3 s after its creation",
       {{500, HostId, at, at + 3000}},
       Outcome(ProofVerdict::Ended, at, 3, 3000),
       at + 3000},
      {"one that ends 9.9 s after its creation",
       {{500, HostId, at, at + 9900}},
       Outcome(ProofVerdict::Ended, at, 3, 9900),
       at + 9900},
      {"one that appears at 3 s and ends 9.9 s after its creation",
       {{500, HostId, Running + 3000, Running + 12900}},
       Outcome(ProofVerdict::Ended, Running + 3000, 3, 9900),
       Running + 12900},
      {"an exit code in Windows's range",
       {{500, HostId, at, at + 100, Runtime, -1, ProcessOpen::Opened, 0xC0000005}},
       Outcome(ProofVerdict::Ended, at, 0xC0000005, 100),
       at + 100},
      {"none within 5 s", {}, Outcome(ProofVerdict::NoServer), Running + ServerAppearLimitMs},
      {"one at 5.1 s is too late",
       {{500, HostId, Running + 5100}},
       Outcome(ProofVerdict::NoServer),
       Running + ServerAppearLimitMs},
      {"a host that ends with its server",
       {{500, HostId, at, at + 4000}},
       Outcome(ProofVerdict::Ended, at, 3, 4000),
       at + 4000,
       at + 4000},
      {"a host that ends before its server appears",
       {{500, HostId, at}},
       Outcome(ProofVerdict::NoServer),
       Running + 100,
       Running + 100},
      {"a node.exe whose parent is not the host",
       {{500, HostId + 4, at}},
       Outcome(ProofVerdict::NoServer),
       Running + ServerAppearLimitMs},
      {"one created before the host",
       {{500, HostId, at, Never, Runtime, HostCreated - 1}},
       Outcome(ProofVerdict::NoServer),
       Running + ServerAppearLimitMs},
      {"one with another image path",
       {{500, HostId, at, Never, other}},
       Outcome(ProofVerdict::NoServer),
       Running + ServerAppearLimitMs},
      {"the host's server beside another node.exe of the host",
       {{499, HostId, at, Never, other}, {500, HostId, at + 1000}},
       Outcome(ProofVerdict::Passed, at + 1000),
       at + 1000 + ProofWindowMs},
      {"a host that cannot be opened",
       {{500, HostId, at}},
       Outcome(ProofVerdict::NotWatched),
       Running,
       Never,
       false,
       ProcessOpen::Denied},
      {"a host gone by the time it is opened",
       {{500, HostId, at}},
       Outcome(ProofVerdict::NoServer),
       Running,
       Never,
       false,
       ProcessOpen::Gone},
      {"a server that cannot be opened",
       {{500, HostId, at, Never, Runtime, -1, ProcessOpen::Denied}},
       Outcome(ProofVerdict::NotWatched),
       at},
      {"a server gone by the time it is opened",
       {{500, HostId, at, Never, Runtime, -1, ProcessOpen::Gone}},
       Outcome(ProofVerdict::Ended),
       at},
      {"no snapshot", {{500, HostId, at}}, Outcome(ProofVerdict::NotWatched), Running, Never, true},
      {"another host at the window's end",
       {{500, HostId, at}},
       Outcome(ProofVerdict::Ended, at),
       at + ProofWindowMs,
       Never,
       false,
       ProcessOpen::Opened,
       ServiceProcess{SERVICE_RUNNING, HostId + 8}},
      {"the service stopping at the window's end",
       {{500, HostId, at}},
       Outcome(ProofVerdict::Ended, at),
       at + ProofWindowMs,
       Never,
       false,
       ProcessOpen::Opened,
       ServiceProcess{SERVICE_STOP_PENDING, HostId}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh machine for each row, so the clock, the query count and the opened server start
    // over.
    FakeProcesses machine;
    machine.processes = c.processes;
    machine.hostEnds = c.hostEnds;
    machine.snapshotFails = c.snapshotFails;
    machine.hostOpen = c.hostOpen;
    machine.serviceLater = c.serviceLater;
    const ProofOutcome outcome = ProveServerRuns(Runtime, machine.Calls());
    // The window runs from the server's creation, not from the service's start. The server that
    // appears at 3 s and ends at 12.9 s lived 9900 ms, so it counts as ended although 12.9 s have
    // passed since Running.
    EXPECT_TRUE(outcome == c.outcome) << static_cast<int>(outcome.verdict) << " " << outcome.livedMs;
    // The proof may not decide early, and the next line allows it less than 100 ms of delay. Where
    // endsBy is Running, as with a host that cannot be opened, it must give up almost at once.
    EXPECT_GE(machine.clock, c.endsBy);
    EXPECT_LT(machine.clock, c.endsBy + 100);
  }
}

TEST(ProveServerRuns, AServiceThatIsNotRunningHasNoServer) {
  FakeProcesses machine;
  // A copy with one entry replaced; the others still lead to the machine.
  ProofCalls calls = machine.Calls();
  calls.queryService = [](void*) { return std::optional<ServiceProcess>(ServiceProcess{SERVICE_STOPPED, 0}); };
  EXPECT_TRUE(ProveServerRuns(Runtime, calls) == Outcome(ProofVerdict::NoServer));
  // A query that fails is treated like a stopped service.
  calls.queryService = [](void*) { return std::optional<ServiceProcess>(); };
  EXPECT_TRUE(ProveServerRuns(Runtime, calls) == Outcome(ProofVerdict::NoServer));
}

TEST(ProofRecord, WhatTheRecordSaysOfEachProof) {
  // A passed proof adds no line, so the record speaks only of what went wrong or could not be
  // seen.
  EXPECT_EQ(ProofRecord(Outcome(ProofVerdict::Passed, 1)), std::vector<std::wstring>{});
  EXPECT_EQ(ProofRecord(Outcome(ProofVerdict::NotWatched)),
            std::vector<std::wstring>{L"The new version could not be watched."});
  EXPECT_EQ(ProofRecord(Outcome(ProofVerdict::NoServer)), std::vector<std::wstring>{L"No server process appeared."});
  EXPECT_EQ(ProofRecord(Outcome(ProofVerdict::Ended, 1, 3, 2950)),
            std::vector<std::wstring>{L"The server ended with exit code 3 after 2950 ms."});
  // Small codes are written in decimal, as 3 above, while a code in this high range is written in
  // hexadecimal.
  EXPECT_EQ(ProofRecord(Outcome(ProofVerdict::Ended, 1, 0xC0000005, 0)),
            std::vector<std::wstring>{L"The server ended with exit code 0xC0000005 after 0 ms."});
  // Not being able to watch is no sign of a broken server, so it passes, though it still leaves
  // its line in the record.
  EXPECT_TRUE(ProofPassed(Outcome(ProofVerdict::NotWatched)));
  EXPECT_FALSE(ProofPassed(Outcome(ProofVerdict::Ended)));
}
