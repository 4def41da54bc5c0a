/*
 * A fixed array used as a stack: count_ marks the live entries, so forgetting them means only
 * zeroing it.
 */
#include "setup/undo_list.h"

void UndoList::Add(Step step) {
  if (count_ < Capacity) {
    steps_[count_++] = step;
  }
}

PhaseResult UndoList::RollBack() {
  while (count_ > 0) {
    const Step& step = steps_[--count_];
    if (PhaseResult failure = step.undo(step.context)) {
      count_ = 0;
      return failure;
    }
  }
  return std::nullopt;
}

void UndoList::Commit() { count_ = 0; }
