#include "winint/service_wait.h"

bool PollServiceState(const ServicePoll& poll, const ServicePollCalls& calls) {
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
