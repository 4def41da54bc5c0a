#include "product/failure.h"

#include <utility>

PhaseResult StepFailure(std::wstring message, RunStep step, SystemError error) {
  return Failure{std::move(message), step, error};
}
