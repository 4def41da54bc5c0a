#include "service/stop_reports.h"

#include <algorithm>

bool BeginsStop(DWORD control, bool stopBegun) {
  const bool stopControl =
      control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN || control == SERVICE_CONTROL_PRESHUTDOWN;
  return stopControl && !stopBegun;
}

bool WaitReporting(DWORD limitMs, bool stopping, const ReportingWaitCalls& calls) {
  if (!stopping) {
    return calls.wait(limitMs);
  }
  const ULONGLONG start = calls.now();
  ULONGLONG nextReport = CheckPointEveryMs;  // since the start
  for (;;) {
    const ULONGLONG elapsed = calls.now() - start;
    if (elapsed >= nextReport) {
      calls.raiseCheckPoint();
      nextReport = elapsed + CheckPointEveryMs;
    }
    ULONGLONG slice = nextReport - elapsed;
    if (limitMs != INFINITE) {
      slice = std::min<ULONGLONG>(slice, limitMs - std::min<ULONGLONG>(elapsed, limitMs));
    }
    if (calls.wait(static_cast<DWORD>(slice))) {
      return true;
    }
    if (limitMs != INFINITE && calls.now() - start >= limitMs) {
      return false;
    }
  }
}
