// A stretch of a run that the console must not cut short: the swap of the program folders, which
// has no program folder in place between its two renames. While the window is open, Ctrl+C and
// Ctrl+Break are swallowed, and closing the console window (or a logoff or shutdown) holds the
// system's handler thread until the window has ended, for at most 4 s of the 5 s the system
// allows, before the process is let end. Outside the window every event goes on to the default
// handler, which ends the process as it always did.
//
// The system calls the handler on a thread of its own, so the window's one piece of state is a
// Win32 event, set while the window is shut and reset while it is open; the handler is
// registered once, on the first opening, and stays.
#pragma once

#include <windows.h>

#include "sys/system_error.h"

enum class ControlAction {
  PassOn,          // to the default handler, which ends the process
  Swallow,         // the run goes on
  HoldThenPassOn,  // wait until the window has ended, then pass on
};

inline constexpr DWORD CloseHoldLimitMs = 4000;

// What the handler does with a console control event while the window is open or shut.
ControlAction ControlEventAction(DWORD controlType, bool windowOpen);

// Opens the window; the error when its event or the handler could not be set up, in which case
// the run goes on without the window, as it did before there was one.
[[nodiscard]] Result OpenInterruptionWindow();

// Ends the window and lets a held close go on. Does nothing when it is not open.
void CloseInterruptionWindow();

// The handler that OpenInterruptionWindow registers; the tests call it directly.
BOOL WINAPI InterruptionWindowHandler(DWORD controlType);
