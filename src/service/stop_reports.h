// How the service host answers the service manager's controls and keeps its stop visible: the
// first of a stop, a shutdown or a pre-shutdown begins the stop, and from then on the host raises
// its checkpoint about once a second until it reports the service stopped, so that Windows sees a
// stop that is still going and gives the server its grace. Outside a stop every wait is a single
// one, however long: an idle host never wakes up.
#pragma once

#include <windows.h>

#include <functional>

inline constexpr DWORD AcceptedControls = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_PRESHUTDOWN;
inline constexpr DWORD StopWaitHintMs = 3000;  // each stop-pending report's promise of the next
inline constexpr DWORD CheckPointEveryMs = 1000;

// Whether the control begins the stop: the first stop, shutdown or pre-shutdown does; any other
// control, and every one after the stop has begun, is answered without a report.
bool BeginsStop(DWORD control, bool stopBegun);

struct ReportingWaitCalls {
  std::function<bool(DWORD ms)> wait;  // up to ms for what is waited for; true once it happened
  std::function<ULONGLONG()> now;      // milliseconds
  std::function<void()> raiseCheckPoint;
};

// Waits up to limitMs (INFINITE: without end) for what calls.wait waits for; true once it
// happened. While stopping the wait goes in slices that end about every CheckPointEveryMs, each
// raising the checkpoint first; otherwise it is one wait of the whole limit.
bool WaitReporting(DWORD limitMs, bool stopping, const ReportingWaitCalls& calls);
