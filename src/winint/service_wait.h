// The bounded status polls of the service's stop and start waits, apart from the service
// control manager so that the counting can be tested on its own.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>

struct ServicePoll {
  int checks;            // status queries at most
  DWORD pauseMs;         // sleep after every check that did not end the wait
  DWORD wantedState;     // the state that ends the wait successfully
  bool failedQueryEnds;  // a failed query ends the wait (stop) or counts as "not yet" (start)
};

inline constexpr ServicePoll StopPoll = {60, 500, SERVICE_STOPPED, true};
inline constexpr ServicePoll StartPoll = {40, 500, SERVICE_RUNNING, false};

// query gives the current state, or nothing when the status query failed. True once the wanted
// state was seen.
bool PollServiceState(const ServicePoll& poll, const std::function<std::optional<DWORD>()>& query,
                      const std::function<void(DWORD)>& sleep);
