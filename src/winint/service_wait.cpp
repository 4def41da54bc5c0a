#include "winint/service_wait.h"

bool PollServiceState(const ServicePoll& poll, const std::function<std::optional<DWORD>()>& query,
                      const std::function<void(DWORD)>& sleep) {
  for (int check = 0; check < poll.checks; ++check) {
    const std::optional<DWORD> state = query();
    if (state && *state == poll.wantedState) {
      return true;
    }
    if (!state && poll.failedQueryEnds) {
      return false;
    }
    sleep(poll.pauseMs);
  }
  return false;
}
