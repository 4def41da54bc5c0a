#include "setup/undo_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const Failure Cause = {L"the swap failed", RunStep::Install, {}};

}  // namespace

TEST(UndoList, TakesBackNewestFirstAndStopsAtAStepThatFails) {
  const struct {
    const char* name;
    std::vector<bool> stepFails;  // in the order the changes were made
    std::vector<int> ran;         // which steps ran, in order
    std::wstring reported;
  } cases[] = {
      {"every step", {false, false, false}, {2, 1, 0}, L"the swap failed"},
      {"the newest fails", {false, false, true}, {2}, L"step 2 failed"},
      {"the middle one fails", {false, true, false}, {2, 1}, L"step 1 failed"},
      {"nothing to take back", {}, {}, L"the swap failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UndoList undo;
    std::vector<int> ran;
    for (int i = 0; i < static_cast<int>(c.stepFails.size()); ++i) {
      undo.Add([&ran, i, fails = c.stepFails[static_cast<size_t>(i)]]() -> PhaseResult {
        ran.push_back(i);
        if (fails) return Failure{L"step " + std::to_wstring(i) + L" failed", RunStep::Install, {}};
        return std::nullopt;
      });
    }
    EXPECT_EQ(undo.RollBack(Cause).message, c.reported);
    EXPECT_EQ(ran, c.ran);
    // Taken back once: a second roll-back has nothing left.
    ran.clear();
    EXPECT_EQ(undo.RollBack(Cause).message, L"the swap failed");
    EXPECT_TRUE(ran.empty());
  }
}

TEST(UndoList, NothingIsTakenBackOnceCommitted) {
  UndoList undo;
  bool ran = false;
  undo.Add([&ran]() -> PhaseResult {
    ran = true;
    return std::nullopt;
  });
  undo.Commit();
  EXPECT_EQ(undo.RollBack(Cause), Cause);
  EXPECT_FALSE(ran);
}
