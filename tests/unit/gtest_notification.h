// googletest's Notification for a C++ library without std::mutex and std::condition_variable (the
// MinGW-w64 win32 thread model). googletest builds its own with those two, and uses it only to let
// the threads of its own tests start; the unit tests here never do. A flag that the waiting thread
// polls, as googletest's Notification was before it had those two.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

class Notification {
 public:
  void Notify() { notified_ = true; }
  void WaitForNotification() {
    while (!notified_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  std::atomic<bool> notified_{false};
};

}  // namespace testing::internal
