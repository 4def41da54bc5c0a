#include "product/failure.h"

#include <utility>

Failure StepFailure(std::wstring message, RunStep step, SystemError error) { return {std::move(message), step, error}; }
