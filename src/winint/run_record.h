// How a run of setup or of the uninstall ends when it cannot go on: the message the
// administrator is shown, the step it stopped in and the Windows error behind it. Phases hand
// this back to their driver, which alone shows it and ends the run; the Application event log
// keeps all three.
#pragma once

#include <optional>
#include <string>

#include "sys/system_error.h"

enum class RunStep { Opening, Download, Staging, Install, Registration, Start, Uninstall };

struct Failure {
  std::wstring message;  // shown as it stands, and recorded so
  RunStep step;
  SystemError error;  // the Windows error that caused it; none when Windows refused nothing

  friend bool operator==(const Failure&, const Failure&) = default;
};

// What a phase gives back: nothing when the run goes on, else why it ends.
using PhaseResult = std::optional<Failure>;

// The step's name as the event log records it: "opening", "download", ...
const wchar_t* RunStepName(RunStep step);
