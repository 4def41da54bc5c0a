#include "setup/undo_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const Failure Cause = {L"the swap failed", RunStep::Install, {}};

// A change whose undo notes its index in ran and fails when told to.
struct FakeChange {
  std::vector<int>* ran;
  int index;
  bool fails;

  UndoList::Step Step() {
    return {[](void* context) -> PhaseResult {
              const FakeChange& change = *static_cast<FakeChange*>(context);
              change.ran->push_back(change.index);
              if (change.fails)
                return Failure{L"step " + std::to_wstring(change.index) + L" failed", RunStep::Install, {}};
              return std::nullopt;
            },
            this};
  }
};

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
    std::vector<FakeChange> changes;
    changes.reserve(c.stepFails.size());
    for (int i = 0; i < static_cast<int>(c.stepFails.size()); ++i) {
      changes.push_back({&ran, i, c.stepFails[static_cast<size_t>(i)]});
    }
    for (FakeChange& change : changes) {
      undo.Add(change.Step());
    }
    EXPECT_EQ(undo.RollBack().value_or(Cause).message, c.reported);
    EXPECT_EQ(ran, c.ran);
    // Taken back once: a second roll-back has nothing left.
    ran.clear();
    EXPECT_EQ(undo.RollBack().value_or(Cause).message, L"the swap failed");
    EXPECT_TRUE(ran.empty());
  }
}

TEST(UndoList, NothingIsTakenBackOnceCommitted) {
  UndoList undo;
  std::vector<int> ran;
  FakeChange change{&ran, 0, false};
  undo.Add(change.Step());
  undo.Commit();
  EXPECT_EQ(undo.RollBack(), std::nullopt);
  EXPECT_TRUE(ran.empty());
}
