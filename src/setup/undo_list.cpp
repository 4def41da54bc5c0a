#include "setup/undo_list.h"

#include <utility>

void UndoList::Add(Step step) {
  if (count_ < Capacity) {
    steps_[count_++] = step;
  }
}

Failure UndoList::RollBack(Failure cause) {
  while (count_ > 0) {
    const Step& step = steps_[--count_];
    if (auto failure = step.undo(step.context)) {
      count_ = 0;
      return std::move(*failure);
    }
  }
  return cause;
}

void UndoList::Commit() { count_ = 0; }
