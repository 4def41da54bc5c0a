// What a failed swap takes back: the changes made so far, each with the step that undoes it,
// taken back newest first. Committing the list is the point of no return: from then on nothing
// is taken back.
#pragma once

#include <array>
#include <cstddef>

#include "product/failure.h"

class UndoList {
 public:
  // Undoes one change; its failure stops the steps after it (a version that could not be moved
  // back is not started) and is what the run reports instead. The context is the adder's own
  // state (the install's, or a test's), which outlives the list.
  struct Step {
    PhaseResult (*undo)(void* context);
    void* context;
  };

  // A swap makes at most four changes to take back: the previous version's service stopped, the
  // previous version moved aside, the new one moved in, and the new one's service started.
  static constexpr std::size_t Capacity = 4;

  // A change beyond Capacity is not kept: no swap makes one.
  void Add(Step step);

  // Takes back every change newest first, until a step fails; returns that step's failure, which
  // the run ends with in place of its cause, or nothing when every step succeeded. Nothing is left
  // to take back afterwards.
  [[nodiscard]] PhaseResult RollBack();

  // Keeps every change: nothing is taken back any more.
  void Commit();

 private:
  std::array<Step, Capacity> steps_;  // the first count_ of them
  std::size_t count_ = 0;
};
