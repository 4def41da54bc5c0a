// How the service host answers the service manager's controls and keeps its stop visible: the
// first of a stop, a shutdown or a pre-shutdown begins the stop, and from then on the host raises
// its checkpoint about once a second until it reports the service stopped, so that Windows sees a
// stop that is still going and gives the server its grace. Outside a stop every wait is a single
// one, however long: an idle host never wakes up.
#pragma once

#include <windows.h>

inline constexpr DWORD AcceptedControls = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_PRESHUTDOWN;
inline constexpr DWORD StopWaitHintMs = 3000;  // each stop-pending report's promise of the next
inline constexpr DWORD CheckPointEveryMs = 1000;

// Whether the control begins the stop: the first stop, shutdown or pre-shutdown does; any other
// control, and every one after the stop has begun, is answered without a report.
bool BeginsStop(DWORD control, bool stopBegun);

// Waits up to limitMs (INFINITE: without end) for what wait waits for: wait(ms) waits up to ms
// and is true once it happened, now() gives milliseconds. While stopping the wait goes in slices
// that end about every CheckPointEveryMs, each raising the checkpoint first; otherwise it is one
// wait of the whole limit. A template, so that the host's waits cost no call wrappers.
template <typename Wait, typename Now, typename RaiseCheckPoint>
bool WaitReporting(DWORD limitMs, bool stopping, Wait&& wait, Now&& now, RaiseCheckPoint&& raiseCheckPoint) {
  if (!stopping) {
    return wait(limitMs);
  }
  const ULONGLONG start = now();
  ULONGLONG nextReport = CheckPointEveryMs;  // since the start
  for (;;) {
    const ULONGLONG elapsed = now() - start;
    if (elapsed >= nextReport) {
      raiseCheckPoint();
      nextReport = elapsed + CheckPointEveryMs;
    }
    ULONGLONG slice = nextReport - elapsed;
    if (limitMs != INFINITE) {
      const ULONGLONG left = elapsed < limitMs ? limitMs - elapsed : 0;
      slice = slice < left ? slice : left;
    }
    if (wait(static_cast<DWORD>(slice))) {
      return true;
    }
    if (limitMs != INFINITE && now() - start >= limitMs) {
      return false;
    }
  }
}
