#include "winint/run_lock.h"

#include "product/product.h"

PhaseResult RunLockFailure(const FileLock& lock, const std::wstring& lockFile, RunStep step) {
  if (lock) {
    return std::nullopt;
  }
  if (!IsHeldElsewhere(lock.error)) {
    // Not held by a run, but not to be had either: the run would not be alone, so it ends too.
    return StepFailure(L"Couldn't create " + lockFile + L".", step, lock.error);
  }
  PhaseResult held = StepFailure(AlreadyRunningMessage, step, lock.error);
  // Deployment tools try again later on this code.
  held->exitCode = AnotherRunExitCode;
  return held;
}
