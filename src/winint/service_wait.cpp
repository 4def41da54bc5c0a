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

ServiceStopReport StopAndWaitForProcess(const ServiceStopCalls& calls) {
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
