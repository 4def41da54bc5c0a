#include "sys/move_retry.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sys/handles.h"
#include "unit/scratch.h"

namespace {

const SystemError Sharing = {ERROR_SHARING_VIOLATION, false};
const SystemError Locked = {ERROR_LOCK_VIOLATION, false};
const SystemError Denied = {ERROR_ACCESS_DENIED, false};
const SystemError Missing = {ERROR_PATH_NOT_FOUND, false};
const SystemError Taken = {ERROR_ALREADY_EXISTS, false};

struct Outcome {
  Result result;
  int attempts = 0;
  ULONGLONG elapsedMs = 0;  // on the fake clock, from the first attempt to the end
  std::vector<DWORD> pauses;
};

// Answers each attempt with the scripted error in turn (no error: the move succeeds), repeating
// the last for ever. The fake clock moves by each pause and by attemptMs for each attempt.
struct FakeMove {
  std::vector<SystemError> answers;
  ULONGLONG attemptMs = 0;
  ULONGLONG clock = 7000000;
  Outcome outcome = {};

  static FakeMove& Of(void* context) { return *static_cast<FakeMove*>(context); }

  MoveCalls Calls() {
    return {this,
            [](void* context, const std::wstring& from, const std::wstring& to) {
              FakeMove& fake = Of(context);
              EXPECT_EQ(from, L"C:\\a");
              EXPECT_EQ(to, L"C:\\b");
              const size_t last = fake.answers.size() - 1;
              const SystemError answer =
                  fake.answers[std::min<size_t>(static_cast<size_t>(fake.outcome.attempts), last)];
              ++fake.outcome.attempts;
              fake.clock += fake.attemptMs;
              return answer ? Failed(answer) : Succeeded();
            },
            [](void* context, DWORD ms) {
              Of(context).outcome.pauses.push_back(ms);
              Of(context).clock += ms;
            },
            [](void* context) { return Of(context).clock; }};
  }
};

Outcome RunMove(const std::vector<SystemError>& answers, ULONGLONG attemptMs = 0) {
  FakeMove fake{answers, attemptMs};
  const ULONGLONG start = fake.clock;
  fake.outcome.result = MoveWithRetry(L"C:\\a", L"C:\\b", fake.Calls());
  fake.outcome.elapsedMs = fake.clock - start;
  return fake.outcome;
}

}  // namespace

TEST(MoveRetryPause, GrowsTo500AndStopsAtFiveSeconds) {
  const struct {
    unsigned failures;
    ULONGLONG elapsedMs;
    std::optional<DWORD> pause;
  } cases[] = {
      {1, 0, 20},
      {2, 20, 40},
      {3, 60, 80},
      {4, 140, 160},
      {5, 300, 320},
      {6, 620, 500},
      {40, 620, 500},
      {9, 4500, 500},
      {9, 4501, std::nullopt},
      {1, 4980, 20},
      {1, 4981, std::nullopt},
      {2, 9000, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.failures << " failures after " << c.elapsedMs << " ms");
    EXPECT_EQ(MoveRetryPause(c.failures, c.elapsedMs), c.pause);
  }
}

TEST(MoveWithRetry, TriesAMomentaryRefusalAgainAndFailsAnythingElseAtOnce) {
  const std::vector<DWORD> upTo500 = {20, 40, 80, 160, 320, 500, 500, 500, 500, 500, 500, 500, 500};
  const struct {
    const char* name;
    std::vector<SystemError> answers;
    ULONGLONG attemptMs;
    bool ok;
    SystemError error;
    std::vector<DWORD> pauses;
  } cases[] = {
      {"moves at once", {{}}, 0, true, {}, {}},
      {"a sharing violation once", {Sharing, {}}, 0, true, {}, {20}},
      {"a lock violation, then access denied", {Locked, Denied, {}}, 0, true, {}, {20, 40}},
      {"refused for a second",
       {Sharing, Sharing, Sharing, Sharing, Sharing, Sharing, Sharing, {}},
       0,
       true,
       {},
       {20, 40, 80, 160, 320, 500, 500}},
      // The last attempt begins 4.62 s after the first; another 500 ms would pass 5 s.
      {"refused past five seconds", {Sharing}, 0, false, Sharing, upTo500},
      {"refused past five seconds, each attempt slow",
       {Denied},
       300,
       false,
       Denied,
       {20, 40, 80, 160, 320, 500, 500, 500}},
      {"a missing folder fails at once", {Missing}, 0, false, Missing, {}},
      {"a taken name fails at once", {Taken}, 0, false, Taken, {}},
      {"a refusal, then another error", {Sharing, Missing}, 0, false, Missing, {20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = RunMove(c.answers, c.attemptMs);
    EXPECT_EQ(outcome.result.ok, c.ok);
    EXPECT_EQ(outcome.result.error, c.error);
    EXPECT_EQ(outcome.pauses, c.pauses);
    EXPECT_EQ(outcome.attempts, static_cast<int>(c.pauses.size()) + 1);
    EXPECT_LE(outcome.elapsedMs, MoveRetryLimitMs + c.attemptMs);
  }
}

namespace {

DWORD WINAPI CloseAfterAMoment(void* handle) {
  Sleep(150);
  CloseHandle(static_cast<HANDLE>(handle));
  return 0;
}

}  // namespace

TEST(MoveWithRetry, WaitsForAFolderThatWindowsRefusesForAMoment) {
  const ScratchFolder scratch;
  const std::wstring held = scratch.Path() + L"\\held";
  const std::wstring moved = scratch.Path() + L"\\moved";
  ASSERT_TRUE(CreateDirectoryW(held.c_str(), nullptr));
  // A handle on the folder itself that does not share delete: the system refuses its rename.
  const HANDLE hold =
      CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(hold, INVALID_HANDLE_VALUE);
  const UniqueHandle closer(CreateThread(nullptr, 0, CloseAfterAMoment, hold, 0, nullptr));
  ASSERT_TRUE(closer);
  const ULONGLONG start = GetTickCount64();
  const Result result = MoveWithRetry(held, moved, SystemMoveCalls());
  const ULONGLONG took = GetTickCount64() - start;
  WaitForSingleObject(closer.get(), INFINITE);
  EXPECT_TRUE(result.ok) << SystemErrorText(result.error);
  EXPECT_EQ(GetFileAttributesW(held.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(moved.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_GE(took, 100u);

  const ULONGLONG again = GetTickCount64();
  const Result missing = MoveWithRetry(held, scratch.Path() + L"\\other", SystemMoveCalls());
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, (SystemError{ERROR_FILE_NOT_FOUND, false}));
  EXPECT_LT(GetTickCount64() - again, 1000u);
}
