#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "winint/service_control.h"
#include "winint/service_wait.h"

namespace {

constexpr DWORD Fails = 0;  // a failed status query in a script of answers

struct Outcome {
  bool result;
  int queries;
  std::vector<DWORD> sleeps;
};

// Answers the scripted states in turn, repeating the last one for ever.
Outcome RunPoll(const ServicePoll& poll, const std::vector<DWORD>& answers) {
  Outcome outcome{false, 0, {}};
  outcome.result = PollServiceState(
      poll,
      [&]() -> std::optional<DWORD> {
        const DWORD answer = answers[std::min<size_t>(static_cast<size_t>(outcome.queries), answers.size() - 1)];
        ++outcome.queries;
        return answer == Fails ? std::nullopt : std::optional<DWORD>(answer);
      },
      [&](DWORD ms) { outcome.sleeps.push_back(ms); });
  return outcome;
}

}  // namespace

TEST(PollServiceState, StopAndStartWaitsCountChecksAndPauses) {
  struct Case {
    const char* name;
    const ServicePoll& poll;
    std::vector<DWORD> answers;
    bool result;
    int queries;
    size_t pauses;  // one after every check that did not end the wait, the last check included
  };
  const Case cases[] = {
      {"stop: already stopped", StopPoll, {SERVICE_STOPPED}, true, 1, 0},
      {"stop: stops after two pending checks", StopPoll, {SERVICE_STOP_PENDING, SERVICE_STOP_PENDING, SERVICE_STOPPED}, true, 3, 2},
      {"stop: a failed query ends it at once", StopPoll, {Fails}, false, 1, 0},
      {"stop: a later failed query ends it", StopPoll, {SERVICE_RUNNING, Fails, SERVICE_STOPPED}, false, 2, 1},
      {"stop: never stops", StopPoll, {SERVICE_STOP_PENDING}, false, 60, 60},
      {"start: already running", StartPoll, {SERVICE_RUNNING}, true, 1, 0},
      {"start: failed queries count as not yet", StartPoll, {Fails, Fails, SERVICE_START_PENDING, SERVICE_RUNNING}, true, 4, 3},
      {"start: never runs", StartPoll, {SERVICE_START_PENDING}, false, 40, 40},
      {"start: a stopped service is not yet running", StartPoll, {SERVICE_STOPPED}, false, 40, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = RunPoll(c.poll, c.answers);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.queries, c.queries);
    EXPECT_EQ(outcome.sleeps, std::vector<DWORD>(c.pauses, 500));
  }
}

TEST(ServiceCommandLine, QuotedPathThenTheWordService) {
  EXPECT_EQ(ServiceCommandLine(L"C:\\Program Files\\Korvale Server\\KorvaleServer.exe"),
            L"\"C:\\Program Files\\Korvale Server\\KorvaleServer.exe\" service");
}
