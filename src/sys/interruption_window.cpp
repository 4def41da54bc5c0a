#include "sys/interruption_window.h"

namespace {

// Set while the window is shut. Made on first use, and kept for the life of the process, since
// the handler thread may look at it at any time after that.
HANDLE WindowShut() {
  static const HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  return event;
}

bool WindowIsOpen(HANDLE shut) { return shut != nullptr && WaitForSingleObject(shut, 0) == WAIT_TIMEOUT; }

}  // namespace

ControlAction ControlEventAction(DWORD controlType, bool windowOpen) {
  if (!windowOpen) {
    return ControlAction::PassOn;
  }
  switch (controlType) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return ControlAction::Swallow;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends once the handler returns, whatever it answers: it can only be delayed.
      return ControlAction::HoldThenPassOn;
    default:
      return ControlAction::PassOn;
  }
}

Result OpenInterruptionWindow() {
  static bool registered = false;
  const HANDLE shut = WindowShut();
  if (shut == nullptr) {
    return Failed(LastSystemError());
  }
  if (!registered) {
    if (!SetConsoleCtrlHandler(InterruptionWindowHandler, TRUE)) {
      return Failed(LastSystemError());
    }
    registered = true;
  }
  return ResultOf(ResetEvent(shut));
}

void CloseInterruptionWindow() {
  if (const HANDLE shut = WindowShut()) {
    SetEvent(shut);
  }
}

BOOL WINAPI InterruptionWindowHandler(DWORD controlType) {
  const HANDLE shut = WindowShut();
  switch (ControlEventAction(controlType, WindowIsOpen(shut))) {
    case ControlAction::Swallow:
      return TRUE;
    case ControlAction::HoldThenPassOn:
      WaitForSingleObject(shut, CloseHoldLimitMs);
      return FALSE;
    case ControlAction::PassOn:
      break;
  }
  return FALSE;
}
