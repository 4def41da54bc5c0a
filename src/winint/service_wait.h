// The bounded status polls of the service's stop and start waits, apart from the service
// control manager so that the counting can be tested on its own. The pause between checks is
// short, so a wait ends within a few hundredths of a second of the state it waits for.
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

struct ServicePollCalls {
  std::function<std::optional<DWORD>()> query;  // the current state, or nothing when the query failed
  std::function<void(DWORD)> sleep;
  std::function<ULONGLONG()> now;  // milliseconds
};

// True once the wanted state was seen.
bool PollServiceState(const ServicePoll& poll, const ServicePollCalls& calls);
