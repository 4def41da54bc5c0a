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
Outcome RunPoll(const ServicePoll& poll, const std::vector<DWORD>& answers, ULONGLONG slowdown = 1) {
  Outcome outcome{false, 0, 0};
  ServicePollCalls calls;
  calls.query = [&]() -> std::optional<DWORD> {
    const DWORD answer = answers[std::min<size_t>(static_cast<size_t>(outcome.queries), answers.size() - 1)];
    ++outcome.queries;
    return answer == Fails ? std::nullopt : std::optional<DWORD>(answer);
  };
  calls.sleep = [&](DWORD ms) { outcome.waitedMs += ms * slowdown; };
  calls.now = [&] { return 1000000 + outcome.waitedMs; };
  outcome.result = PollServiceState(poll, calls);
  return outcome;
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
