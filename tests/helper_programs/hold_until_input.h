// Shared by the helpers that hold something open for a test: the test reads "held" once the hold
// is in place, and ends it with a line (or the end) of input.
#pragma once

#include <windows.h>

#include <cstdio>

#include "sys/handles.h"

// Exit code 2 when there is nothing to hold (the open failed); 0 once the hold has ended. Any of
// the handle owners: a file, a folder, a service.
template <typename Handle>
int HoldUntilInput(const Handle& held) {
  if (!held) {
    return 2;
  }
  std::printf("held\n");
  std::fflush(stdout);
  char line[16];
  std::fgets(line, sizeof(line), stdin);
  return 0;
}
