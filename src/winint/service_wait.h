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

#include <functional>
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

struct ServicePollCalls {
  std::function<std::optional<DWORD>()> query;  // the current state, or nothing when the query failed
  std::function<void(DWORD)> sleep;
  std::function<ULONGLONG()> now;  // milliseconds
};

// True once the wanted state was seen.
bool PollServiceState(const ServicePoll& poll, const ServicePollCalls& calls);

// The service as the extended status query shows it.
struct ServiceProcess {
  DWORD state;
  DWORD processId;  // 0 when the service has no process (it is not running)
};

struct ServiceStopCalls {
  std::function<std::optional<ServiceProcess>()> queryProcess;  // nothing when the query failed
  std::function<bool(DWORD processId)> openProcess;             // for synchronisation; false when it cannot be opened
  std::function<void()> sendStop;
  ServicePollCalls poll;
  std::function<void(DWORD ms)> waitForProcess;  // on the process that openProcess opened
};

struct ServiceStopReport {
  bool wasRunning = false;  // the service was in any state but stopped when the stop was asked for
};

// Opens the service's process, asks the service to stop, waits for STOPPED (StopPoll) and then
// for that process to end (ProcessEndLimitMs). Without a process to wait on, only the state wait.
ServiceStopReport StopAndWaitForProcess(const ServiceStopCalls& calls);
