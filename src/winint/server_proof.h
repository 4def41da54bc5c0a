// Whether a newly started server has shown that it runs. The service manager reports the service
// running as soon as its host is up, before the host has even started the server, so that alone
// says nothing of the server. The server is the process that the host started from the installed
// runtime: its parent is the host, it was created no earlier than the host, and its program file
// is the runtime (compared without regard to case). It must appear soon after the service was
// seen running, and must not end within the proof window from its creation; at the window's end
// the service must still run in the same host. This is a health check, not a security check: a
// process that this program may not watch lets the check pass unwatched.
//
// The decisions are apart from the system, over the calls below, so that they can be tested with
// a fake clock and a fake process list.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "sys/process_watch.h"
#include "winint/service_wait.h"

// How long the new server must run from its creation before an update counts.
inline constexpr LONGLONG ProofWindowMs = 10000;
// How soon after the service was seen running the server must appear.
inline constexpr LONGLONG ServerAppearLimitMs = 5000;
// How long the host is waited on between two looks for the server.
inline constexpr DWORD ServerLookPauseMs = 50;
// How long a server is given to end after its host ended, for its exit code.
inline constexpr DWORD ServerEndAfterHostMs = 2000;

// A process as the proof opened it; the calls hold it open while the proof runs.
struct OpenedProcess {
  ProcessOpen outcome = ProcessOpen::Gone;
  LONGLONG createdMs = 0;  // system time
  std::wstring image;
};

enum class ProofWake { TimedOut, ServerEnded, HostEnded };

// The calls of the proof. The context is the caller's: WatchNewServer's holds the host and the
// server once they are opened and lives until the proof has ended; a test's fake passes itself and
// outlives the proof.
struct ProofCalls {
  void* context;
  std::optional<ServiceProcess> (*queryService)(void* context);  // nothing when the query failed
  OpenedProcess (*openHost)(void* context, DWORD processId);
  std::optional<std::vector<ListedProcess>> (*listProcesses)(void* context);
  OpenedProcess (*openServer)(void* context, DWORD processId);  // in place of any opened before
  // Waits for at most ms on the host and, once one is opened, the server; a server that ended
  // is told before a host that ended.
  ProofWake (*wait)(void* context, DWORD ms);
  // Waits for at most ms for the opened server to end; its exit code when it has.
  std::optional<DWORD> (*serverExitCode)(void* context, DWORD ms);
  LONGLONG (*now)(void* context);  // system time, milliseconds
};

enum class ProofVerdict {
  Passed,
  NotWatched,  // passed: the processes could not be listed, or one was refused to this program
  Ended,       // the server, or its host, ended within the window
  NoServer,    // no server appeared in time
};

struct ProofOutcome {
  ProofVerdict verdict = ProofVerdict::NoServer;
  std::optional<LONGLONG> serverCreatedMs;  // system time, when the server was found
  std::optional<DWORD> exitCode;            // of a server seen ending
  LONGLONG livedMs = 0;                     // from its creation to its end, for one seen ending
};

inline bool ProofPassed(const ProofOutcome& outcome) {
  return outcome.verdict == ProofVerdict::Passed || outcome.verdict == ProofVerdict::NotWatched;
}

// Watches the service that the start has just seen running, whose server runs serverImage.
ProofOutcome ProveServerRuns(const std::wstring& serverImage, const ProofCalls& calls);

// What the run's record says of a proof: how the server ended, that none appeared, or that it
// could not be watched; nothing for one that passed watched.
std::vector<std::wstring> ProofRecord(const ProofOutcome& outcome);
