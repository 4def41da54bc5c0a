#include "service/stop_reports.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(BeginsStop, TheFirstStopShutdownOrPreshutdownOnly) {
  struct Case {
    const char* name;
    std::vector<DWORD> controls;
    std::vector<bool> begins;  // for each control in turn
  };
  const Case cases[] = {
      {"a stop", {SERVICE_CONTROL_STOP}, {true}},
      {"a shutdown", {SERVICE_CONTROL_SHUTDOWN}, {true}},
      {"a pre-shutdown", {SERVICE_CONTROL_PRESHUTDOWN}, {true}},
      {"a reboot: pre-shutdown, then shutdown, then stop",
       {SERVICE_CONTROL_PRESHUTDOWN, SERVICE_CONTROL_SHUTDOWN, SERVICE_CONTROL_STOP},
       {true, false, false}},
      {"a second stop", {SERVICE_CONTROL_STOP, SERVICE_CONTROL_STOP}, {true, false}},
      {"interrogations around a stop",
       {SERVICE_CONTROL_INTERROGATE, SERVICE_CONTROL_STOP, SERVICE_CONTROL_INTERROGATE},
       {false, true, false}},
      {"other controls",
       {SERVICE_CONTROL_PAUSE, SERVICE_CONTROL_CONTINUE, SERVICE_CONTROL_PARAMCHANGE},
       {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool begun = false;
    std::vector<bool> begins;
    for (const DWORD control : c.controls) {
      const bool starts = BeginsStop(control, begun);
      begun = begun || starts;
      begins.push_back(starts);
    }
    EXPECT_EQ(begins, c.begins);
  }
  EXPECT_EQ(AcceptedControls, DWORD{SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_PRESHUTDOWN});
  EXPECT_EQ(StopWaitHintMs, DWORD{3000});
}

namespace {

constexpr ULONGLONG Never = ~0ULL;

// What is waited for happens endsAt ms after the wait begins; each wait takes what it was given
// (or less, when the end comes first) times slowdown, as a busy machine oversleeps.
struct FakeWait {
  ULONGLONG endsAt = Never;
  ULONGLONG slowdown = 1;
  ULONGLONG clock = 0;
  std::vector<DWORD> waits;
  std::vector<ULONGLONG> checkPoints;  // when each was raised

  bool Run(DWORD limitMs, bool stopping) {
    const auto wait = [this](DWORD ms) {
      waits.push_back(ms);
      const ULONGLONG wanted = ms == INFINITE ? Never : clock + ms * slowdown;
      if (endsAt <= wanted) {
        clock = endsAt;
        return true;
      }
      clock = wanted;
      return false;
    };
    return WaitReporting(
        limitMs, stopping, wait, [this] { return clock; }, [this] { checkPoints.push_back(clock); });
  }
};

}  // namespace

TEST(WaitReporting, RaisesTheCheckPointAboutOnceASecondWhileStoppingAndNeverWakesOtherwise) {
  struct Case {
    const char* name;
    DWORD limitMs;
    bool stopping;
    ULONGLONG endsAt;
    ULONGLONG slowdown;
    bool result;
    std::vector<DWORD> waits;
    std::vector<ULONGLONG> checkPoints;
    ULONGLONG tookMs;
  };
  const std::vector<DWORD> graceWaits(15, 1000);
  const std::vector<ULONGLONG> graceCheckPoints = {1000, 2000, 3000,  4000,  5000,  6000,  7000,
                                                   8000, 9000, 10000, 11000, 12000, 13000, 14000};
  const Case cases[] = {
      {"idle: the server runs a day, one wait", INFINITE, false, 86400000, 1, true, {INFINITE}, {}, 86400000},
      {"a pause: one wait of it all", 60000, false, Never, 1, false, {60000}, {}, 60000},
      {"the job's wait outside a stop: one wait", 5000, false, 300, 1, true, {5000}, {}, 300},
      {"the grace, the server never ends: a checkpoint a second", 15000, true, Never, 1, false, graceWaits,
       graceCheckPoints, 15000},
      {"the grace, the server ends after 2.5 s", 15000, true, 2500, 1, true, {1000, 1000, 1000}, {1000, 2000}, 2500},
      {"the job's wait while stopping, emptied at once", 5000, true, 0, 1, true, {1000}, {}, 0},
      {"the job's wait while stopping, never empty",
       5000,
       true,
       Never,
       1,
       false,
       {1000, 1000, 1000, 1000, 1000},
       {1000, 2000, 3000, 4000},
       5000},
      {"a limit that is no whole number of seconds",
       2300,
       true,
       Never,
       1,
       false,
       {1000, 1000, 300},
       {1000, 2000},
       2300},
      {"a machine that oversleeps: still a checkpoint each time round",
       5000,
       true,
       Never,
       3,
       false,
       {1000, 1000},
       {3000},
       6000},
      {"no limit while stopping", INFINITE, true, 3500, 1, true, {1000, 1000, 1000, 1000}, {1000, 2000, 3000}, 3500},
      {"a wait of nothing", 0, true, Never, 1, false, {0}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWait fake;
    fake.endsAt = c.endsAt;
    fake.slowdown = c.slowdown;
    EXPECT_EQ(fake.Run(c.limitMs, c.stopping), c.result);
    EXPECT_EQ(fake.waits, c.waits);
    EXPECT_EQ(fake.checkPoints, c.checkPoints);
    EXPECT_EQ(fake.clock, c.tookMs);
  }
}
