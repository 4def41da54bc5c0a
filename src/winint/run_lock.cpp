#include "winint/run_lock.h"

#include "product/product.h"

PhaseResult RunLockFailure(const FileLock& lock, const std::wstring& lockFile, RunStep step) {
  if (lock) {
    return std::nullopt;
  }
  if (IsHeldElsewhere(lock.error)) {
    // Deployment tools try again later on this code.
    Failure held{AlreadyRunningMessage, step, lock.error};
    held.exitCode = AnotherRunExitCode;
    return held;
  }
  // Not held by a run, but not to be had either: the run would not be alone, so it ends too.
  return Failure{L"Couldn't create " + lockFile + L".", step, lock.error};
}
