// The guards of function-local statics (src/app/static_guards.cpp): the first thread to reach a
// static runs its initialisation, and a second one waits until that has ended, then either finds
// it done or, after an abandoned one, runs it itself.
#include <windows.h>
#include <gtest/gtest.h>

#if defined(__GLIBCXX__)
#include <cxxabi.h>

#include "sys/handles.h"

namespace {

struct Racer {
  __cxxabiv1::__guard* guard = nullptr;
  int acquired = -1;
};

DWORD WINAPI Acquire(void* context) {
  auto* racer = static_cast<Racer*>(context);
  racer->acquired = __cxxabiv1::__cxa_guard_acquire(racer->guard);
  return 0;
}

struct Ending {
  const char* name;
  bool done;           // released, or abandoned (the initialisation did not end normally)
  int secondAcquires;  // what the waiting thread's acquire then gives
};

}  // namespace

TEST(StaticGuards, ASecondThreadWaitsForTheFirstsInitialisation) {
  const Ending endings[] = {{"released", true, 0}, {"abandoned", false, 1}};
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    __cxxabiv1::__guard guard = 0;
    ASSERT_EQ(__cxxabiv1::__cxa_guard_acquire(&guard), 1);
    Racer second{&guard};
    UniqueHandle thread(CreateThread(nullptr, 0, Acquire, &second, 0, nullptr));
    ASSERT_TRUE(thread);
    // However long the first one takes, the second is still waiting for it.
    EXPECT_EQ(WaitForSingleObject(thread.get(), 200), static_cast<DWORD>(WAIT_TIMEOUT));
    if (ending.done) {
      __cxxabiv1::__cxa_guard_release(&guard);
    } else {
      __cxxabiv1::__cxa_guard_abort(&guard);
    }
    ASSERT_EQ(WaitForSingleObject(thread.get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(second.acquired, ending.secondAcquires);
    if (second.acquired == 1) {
      __cxxabiv1::__cxa_guard_release(&guard);
    }
    EXPECT_EQ(__cxxabiv1::__cxa_guard_acquire(&guard), 0) << "the static is initialised once";
  }
}
#endif
