// How a run of setup or of the uninstall ends when it cannot go on: the message the
// administrator is shown, the step it stopped in and the Windows error behind it. Phases hand
// this back to their driver, which alone shows it and ends the run; the Application event log
// keeps all three.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sys/system_error.h"

enum class RunStep { Opening, Download, Staging, Install, Registration, Start, Uninstall };

struct Failure {
  std::wstring message;  // shown as it stands, and recorded so
  RunStep step;
  SystemError error;  // the Windows error that caused it; none when Windows refused nothing
  // What else the record tells of the cause, after the step and before the Windows error (an exit
  // code of a tool or of the server); never shown on the console.
  std::vector<std::wstring> details = {};
  int exitCode = 1;  // the process's, when this failure ends the run

  friend bool operator==(const Failure&, const Failure&) = default;
};

// What a phase gives back: nothing when the run goes on, else why it ends.
using PhaseResult = std::optional<Failure>;

// The one way a phase builds its failure, handed back as the phase's result so that the move
// into the optional is made here once rather than at every return.
[[nodiscard]] PhaseResult StepFailure(std::wstring message, RunStep step, SystemError error = {});
// The same for one of the program's constant texts, made into its string here rather than at
// every call.
[[nodiscard]] PhaseResult StepFailure(const wchar_t* message, RunStep step, SystemError error = {});
