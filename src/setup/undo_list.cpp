#include "setup/undo_list.h"

#include <utility>

void UndoList::Add(Step step) { steps_.push_back(step); }

Failure UndoList::RollBack(Failure cause) {
  std::vector<Step> steps = std::move(steps_);
  steps_.clear();
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    if (auto failure = step->undo(step->context)) {
      return std::move(*failure);
    }
  }
  return cause;
}

void UndoList::Commit() { steps_.clear(); }
