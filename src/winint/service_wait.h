// The bounded waits of the service's stop and start, apart from the service control manager so
// that their counting can be tested on its own. The pause between status checks is short, so a
// wait ends within a few hundredths of a second of the state it waits for.
//
// The service reports STOPPED as its last act, and its process (with the program mapped from the
// program folder) lives on for a moment after that; Windows refuses to rename a folder while a
// program from it runs. So the stop also waits, on a handle opened before the stop was asked
// for, until that process has ended, for at most 10 s.
#pragma once

#include <windows.h>

#include <optional>

struct ServicePoll {
  DWORD limitMs;         // no further check once this long has passed since the first
  DWORD pauseMs;         // sleep after every check that did not end the wait
  DWORD wantedState;     // the state that ends the wait successfully
  bool failedQueryEnds;  // a failed query ends the wait (stop) or counts as "not yet" (start)
};

inline constexpr ServicePoll StopPoll = {30000, 20, SERVICE_STOPPED, true};
inline constexpr ServicePoll StartPoll = {20000, 20, SERVICE_RUNNING, false};

// How long the stop waits for the service's process once STOPPED was seen.
inline constexpr DWORD ProcessEndLimitMs = 10000;

// The calls of the state wait: the current state (or nothing when the query failed), a sleep,
// and the time in milliseconds. Any callables: the system's and the tests' fakes alike are lambdas,
// which the wait takes in whole, with no call through a pointer or a wrapper.
template <typename Query, typename SleepFor, typename Now>
struct PollCalls {
  Query query;
  SleepFor sleep;
  Now now;
};
template <typename Query, typename SleepFor, typename Now>
PollCalls(Query, SleepFor, Now) -> PollCalls<Query, SleepFor, Now>;

// True once the wanted state was seen.
template <typename Calls>
bool PollServiceState(const ServicePoll& poll, const Calls& calls) {
  const ULONGLONG start = calls.now();
  for (;;) {
    const std::optional<DWORD> state = calls.query();
    if (state && *state == poll.wantedState) {
      return true;
    }
    if ((!state && poll.failedQueryEnds) || calls.now() - start >= poll.limitMs) {
      return false;
    }
    calls.sleep(poll.pauseMs);
  }
}

// The service as the extended status query shows it.
struct ServiceProcess {
  DWORD state;
  DWORD processId;  // 0 when the service has no process (it is not running)
};

// The calls of the stop: the service's process as the status shows it (nothing when the query
// failed), its opening for synchronisation by id (false when it cannot be opened), the stop
// request, the state wait's calls, and the wait on the process that was opened.
template <typename QueryProcess, typename OpenProcess, typename SendStop, typename Poll, typename WaitForProcess>
struct StopCalls {
  QueryProcess queryProcess;
  OpenProcess openProcess;
  SendStop sendStop;
  Poll poll;
  WaitForProcess waitForProcess;
};
template <typename QueryProcess, typename OpenProcess, typename SendStop, typename Poll, typename WaitForProcess>
StopCalls(QueryProcess, OpenProcess, SendStop, Poll, WaitForProcess)
    -> StopCalls<QueryProcess, OpenProcess, SendStop, Poll, WaitForProcess>;

struct ServiceStopReport {
  bool wasRunning = false;  // the service was in any state but stopped when the stop was asked for
};

// Opens the service's process, asks the service to stop, waits for STOPPED (StopPoll) and then
// for that process to end (ProcessEndLimitMs). Without a process to wait on, only the state wait.
template <typename Calls>
ServiceStopReport StopAndWaitForProcess(const Calls& calls) {
  const std::optional<ServiceProcess> before = calls.queryProcess();
  // Opened before the stop is asked for, so the wait cannot meet another process that was given
  // the same id after this one ended.
  const bool watching = before && before->processId != 0 && calls.openProcess(before->processId);
  calls.sendStop();
  if (PollServiceState(StopPoll, calls.poll) && watching) {
    // Ended or not, the caller goes on; a rename that the process still blocks is tried again.
    calls.waitForProcess(ProcessEndLimitMs);
  }
  return {before && before->state != SERVICE_STOPPED};
}
