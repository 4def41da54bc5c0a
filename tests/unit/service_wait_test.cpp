#include "winint/service_wait.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "winint/service_control.h"

namespace {

constexpr DWORD Fails = 0;  // a failed status query in a script of answers

struct Outcome {
  bool result;
  int queries;
  ULONGLONG waitedMs;  // on the fake clock
};

// Answers the scripted states in turn, repeating the last one for ever. The fake clock moves
// only when the poll sleeps, by the pause times slowdown: a busy machine oversleeps.
struct FakePoll {
  const std::vector<DWORD>& answers;
  ULONGLONG slowdown;
  Outcome outcome{false, 0, 0};

  ServicePollCalls Calls() {
    return {this,
            [](void* context) -> std::optional<DWORD> {
              FakePoll& fake = *static_cast<FakePoll*>(context);
              const DWORD answer =
                  fake.answers[std::min<size_t>(static_cast<size_t>(fake.outcome.queries), fake.answers.size() - 1)];
              ++fake.outcome.queries;
              return answer == Fails ? std::nullopt : std::optional<DWORD>(answer);
            },
            [](void* context, DWORD ms) {
              FakePoll& fake = *static_cast<FakePoll*>(context);
              fake.outcome.waitedMs += ms * fake.slowdown;
            },
            [](void* context) { return 1000000 + static_cast<FakePoll*>(context)->outcome.waitedMs; }};
  }
};

Outcome RunPoll(const ServicePoll& poll, const std::vector<DWORD>& answers, ULONGLONG slowdown = 1) {
  FakePoll fake{answers, slowdown};
  fake.outcome.result = PollServiceState(poll, fake.Calls());
  return fake.outcome;
}

}  // namespace

TEST(PollServiceState, StopAndStartWaitsEndAtTheirStateOrTheirLimit) {
  struct Case {
    const char* name;
    const ServicePoll& poll;
    std::vector<DWORD> answers;
    ULONGLONG slowdown;
    bool result;
    int queries;
    ULONGLONG waitedMs;
  };
  const Case cases[] = {
      {"stop: already stopped", StopPoll, {SERVICE_STOPPED}, 1, true, 1, 0},
      {"stop: stops after two pending checks",
       StopPoll,
       {SERVICE_STOP_PENDING, SERVICE_STOP_PENDING, SERVICE_STOPPED},
       1,
       true,
       3,
       40},
      {"stop: a failed query ends it at once", StopPoll, {Fails}, 1, false, 1, 0},
      {"stop: a later failed query ends it", StopPoll, {SERVICE_RUNNING, Fails, SERVICE_STOPPED}, 1, false, 2, 20},
      {"stop: never stops", StopPoll, {SERVICE_STOP_PENDING}, 1, false, 1501, 30000},
      {"stop: never stops, on a machine that oversleeps", StopPoll, {SERVICE_STOP_PENDING}, 7, false, 216, 30100},
      {"start: already running", StartPoll, {SERVICE_RUNNING}, 1, true, 1, 0},
      {"start: failed queries count as not yet",
       StartPoll,
       {Fails, Fails, SERVICE_START_PENDING, SERVICE_RUNNING},
       1,
       true,
       4,
       60},
      {"start: never runs", StartPoll, {SERVICE_START_PENDING}, 1, false, 1001, 20000},
      {"start: a stopped service is not yet running", StartPoll, {SERVICE_STOPPED}, 1, false, 1001, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = RunPoll(c.poll, c.answers, c.slowdown);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.queries, c.queries);
    EXPECT_EQ(outcome.waitedMs, c.waitedMs);
  }
}

namespace {

constexpr ULONGLONG Never = ~0ULL;

// A service that reports STOPPED stoppedAt ms after the stop was asked for, and whose process
// ends processEndsAt ms after it; the fake clock moves with the poll's pauses and the process wait.
struct FakeStop {
  std::optional<ServiceProcess> before;
  bool openable = true;
  ULONGLONG stoppedAt = 0;
  ULONGLONG processEndsAt = 0;

  std::vector<std::string> log;
  ULONGLONG clock = 0;
  ULONGLONG stopSentAt = Never;

  bool ProcessEnded() const { return stopSentAt != Never && clock - stopSentAt >= processEndsAt; }

  static FakeStop& Of(void* context) { return *static_cast<FakeStop*>(context); }

  ServiceStopReport Run() {
    ServiceStopCalls calls = {
        this,
        [](void* context) { return Of(context).before; },
        [](void* context, DWORD id) {
          Of(context).log.push_back("open " + std::to_string(id));
          return Of(context).openable;
        },
        [](void* context) {
          Of(context).log.push_back("stop");
          Of(context).stopSentAt = Of(context).clock;
        },
        [](void* context, DWORD ms) {
          FakeStop& fake = Of(context);
          fake.log.push_back("wait " + std::to_string(ms));
          const ULONGLONG left = fake.ProcessEnded() ? 0 : fake.processEndsAt - (fake.clock - fake.stopSentAt);
          fake.clock += std::min<ULONGLONG>(left, ms);
        },
        {this,
         [](void* context) -> std::optional<DWORD> {
           return Of(context).clock - Of(context).stopSentAt >= Of(context).stoppedAt ? SERVICE_STOPPED
                                                                                      : SERVICE_STOP_PENDING;
         },
         [](void* context, DWORD ms) { Of(context).clock += ms; }, [](void* context) { return Of(context).clock; }}};
    return StopAndWaitForProcess(calls);
  }
};

}  // namespace

TEST(StopAndWaitForProcess, WaitsForTheServicesProcessOnceItReportsStopped) {
  const ServiceProcess running = {SERVICE_RUNNING, 4242};
  const std::vector<std::string> watched = {"open 4242", "stop", "wait 10000"};
  struct Case {
    const char* name;
    std::optional<ServiceProcess> before;
    bool openable;
    ULONGLONG stoppedAt;
    ULONGLONG processEndsAt;
    bool wasRunning;
    std::vector<std::string> log;
    ULONGLONG tookMs;
    bool processEnded;  // when the stop returned
  };
  const Case cases[] = {
      {"a process that outlives STOPPED", running, true, 100, 700, true, watched, 700, true},
      {"a process gone before STOPPED", running, true, 100, 40, true, watched, 100, true},
      {"a process that does not end: 10 s at most", running, true, 100, Never, true, watched, 10100, false},
      {"a process that cannot be opened: the state wait alone",
       running,
       false,
       100,
       700,
       true,
       {"open 4242", "stop"},
       100,
       false},
      {"a service that was not running (id 0)",
       ServiceProcess{SERVICE_STOPPED, 0},
       true,
       0,
       0,
       false,
       {"stop"},
       0,
       true},
      {"a service still starting counts as running",
       ServiceProcess{SERVICE_START_PENDING, 77},
       true,
       60,
       60,
       true,
       {"open 77", "stop", "wait 10000"},
       60,
       true},
      // Found running by its state: a service on its way down may report no process any more.
      {"a service already stopping without a process id counts as running",
       ServiceProcess{SERVICE_STOP_PENDING, 0},
       true,
       60,
       0,
       true,
       {"stop"},
       60,
       true},
      {"the status query fails: the state wait alone", std::nullopt, true, 40, 700, false, {"stop"}, 40, false},
      {"STOPPED never comes: no wait for the process",
       running,
       true,
       Never,
       Never,
       true,
       {"open 4242", "stop"},
       30000,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeStop fake;
    fake.before = c.before;
    fake.openable = c.openable;
    fake.stoppedAt = c.stoppedAt;
    fake.processEndsAt = c.processEndsAt;
    const ServiceStopReport report = fake.Run();
    EXPECT_EQ(report.wasRunning, c.wasRunning);
    EXPECT_EQ(fake.log, c.log);
    EXPECT_EQ(fake.clock, c.tookMs);
    EXPECT_EQ(fake.ProcessEnded(), c.processEnded);
  }
}
