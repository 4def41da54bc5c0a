#include "product/failure.h"

#include <utility>

PhaseResult StepFailure(std::wstring message, RunStep step, SystemError error) {
  return Failure{std::move(message), step, error};
}

PhaseResult StepFailure(const wchar_t* message, RunStep step, SystemError error) {
  return StepFailure(std::wstring(message), step, error);
}
