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

// The calls of the state wait. The context is the caller's: the service control's real calls
// pass the opened service, held by the caller for the whole wait; a test's fake passes itself
// and outlives the wait.
struct ServicePollCalls {
  void* context;
  std::optional<DWORD> (*query)(void* context);  // the current state; nothing when the query failed
  void (*sleep)(void* context, DWORD ms);
  ULONGLONG (*now)(void* context);  // milliseconds
};

// True once the wanted state was seen.
inline bool PollServiceState(const ServicePoll& poll, const ServicePollCalls& calls) {
  const ULONGLONG start = calls.now(calls.context);
  for (;;) {
    const std::optional<DWORD> state = calls.query(calls.context);
    if (state && *state == poll.wantedState) {
      return true;
    }
    if ((!state && poll.failedQueryEnds) || calls.now(calls.context) - start >= poll.limitMs) {
      return false;
    }
    calls.sleep(calls.context, poll.pauseMs);
  }
}

// The service as the extended status query shows it.
struct ServiceProcess {
  DWORD state;
  DWORD processId;  // 0 when the service has no process (it is not running)
};

// The calls of the stop. The context is the caller's and outlives the stop: the service control's
// real calls pass one that holds the opened service and the service's process once opened, and
// the state wait's calls share it; a test's fake passes itself.
struct ServiceStopCalls {
  void* context;
  // The service's process as the status shows it; nothing when the query failed.
  std::optional<ServiceProcess> (*queryProcess)(void* context);
  // Opens that process for synchronisation by id; false when it cannot be opened.
  bool (*openProcess)(void* context, DWORD processId);
  void (*sendStop)(void* context);
  // Waits for at most ms on the process that was opened.
  void (*waitForProcess)(void* context, DWORD ms);
  ServicePollCalls poll;
};

struct ServiceStopReport {
  bool wasRunning = false;  // the service was in any state but stopped when the stop was asked for
};

// Opens the service's process, asks the service to stop, waits for STOPPED (StopPoll) and then
// for that process to end (ProcessEndLimitMs). Without a process to wait on, only the state wait.
inline ServiceStopReport StopAndWaitForProcess(const ServiceStopCalls& calls) {
  const std::optional<ServiceProcess> before = calls.queryProcess(calls.context);
  // Opened before the stop is asked for, so the wait cannot meet another process that was given
  // the same id after this one ended.
  const bool watching = before && before->processId != 0 && calls.openProcess(calls.context, before->processId);
  calls.sendStop(calls.context);
  if (PollServiceState(StopPoll, calls.poll) && watching) {
    // Ended or not, the caller goes on; a rename that the process still blocks is tried again.
    calls.waitForProcess(calls.context, ProcessEndLimitMs);
  }
  return {before && before->state != SERVICE_STOPPED};
}
