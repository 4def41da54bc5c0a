// The guards of the program's function-local statics: the first thread to reach one runs its
// initialisation while any other waits for it, since in service mode the control handler's thread
// and the service's own thread run side by side.
#include <cstdlib>

#if defined(__GLIBCXX__)
#include <windows.h>
#include <cxxabi.h>

#include <atomic>
#include <cstring>

// libstdc++'s guard functions throw when a static's initialisation re-enters itself, which brings
// the runtime's exception machinery into a program that never throws; these take their place and
// end the process there instead, as every other failure inside the library does
// (library_failures.cpp).
//
// A guard is 64 bits. The compiler's own code reads its first byte, and skips the call once it is
// set; the second byte says that a thread is running the initialisation, and the last four which
// thread. One lock for all guards is enough: it is held only while a guard changes state, never
// during an initialisation, which may reach other statics.
namespace {

SRWLOCK GuardLock = SRWLOCK_INIT;
CONDITION_VARIABLE GuardChanged = CONDITION_VARIABLE_INIT;

constexpr std::size_t RunnerOffset = 4;

unsigned char* Bytes(__cxxabiv1::__guard* guard) { return reinterpret_cast<unsigned char*>(guard); }

bool Done(__cxxabiv1::__guard* guard) {
  return std::atomic_ref<unsigned char>(Bytes(guard)[0]).load(std::memory_order_acquire) != 0;
}

DWORD Runner(__cxxabiv1::__guard* guard) {
  DWORD thread = 0;
  std::memcpy(&thread, Bytes(guard) + RunnerOffset, sizeof thread);
  return thread;
}

void SetRunner(__cxxabiv1::__guard* guard, bool running) {
  const DWORD thread = running ? GetCurrentThreadId() : 0;
  Bytes(guard)[1] = running ? 1 : 0;
  std::memcpy(Bytes(guard) + RunnerOffset, &thread, sizeof thread);
}

// The guard's state changes under the lock; every waiter then looks again.
void Finish(__cxxabiv1::__guard* guard, bool done) {
  AcquireSRWLockExclusive(&GuardLock);
  SetRunner(guard, false);
  if (done) {
    std::atomic_ref<unsigned char>(Bytes(guard)[0]).store(1, std::memory_order_release);
  }
  ReleaseSRWLockExclusive(&GuardLock);
  WakeAllConditionVariable(&GuardChanged);
}

}  // namespace

// The names are the runtime's own, reserved to it, and that is the point.
// NOLINTBEGIN(bugprone-reserved-identifier)
namespace __cxxabiv1 {

// 1: the caller runs the initialisation and then releases the guard (or aborts it); 0: done.
extern "C" int __cxa_guard_acquire(__guard* guard) {
  if (Done(guard)) {
    return 0;
  }
  AcquireSRWLockExclusive(&GuardLock);
  while (!Done(guard) && Bytes(guard)[1] != 0) {
    if (Runner(guard) == GetCurrentThreadId()) {
      std::abort();  // the initialisation reached its own static again
    }
    SleepConditionVariableSRW(&GuardChanged, &GuardLock, INFINITE, 0);
  }
  const bool done = Done(guard);
  if (!done) {
    SetRunner(guard, true);
  }
  ReleaseSRWLockExclusive(&GuardLock);
  return done ? 0 : 1;
}

extern "C" void __cxa_guard_release(__guard* guard) noexcept { Finish(guard, true); }

extern "C" void __cxa_guard_abort(__guard* guard) noexcept { Finish(guard, false); }

}  // namespace __cxxabiv1
// NOLINTEND(bugprone-reserved-identifier)
#endif
