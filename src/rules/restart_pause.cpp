#include "rules/restart_pause.h"

#include <algorithm>
#include <climits>

std::uint32_t ElapsedMs(std::uint32_t startTick, std::uint32_t nowTick) { return nowTick - startTick; }

RestartPause PauseAfterExit(int quickExits, std::uint32_t elapsedMs) {
  if (elapsedMs > QuickRunLimitMs) {
    return {0, LongRunPauseMs};
  }
  // Saturates rather than overflow after an absurd number of restarts; the pause is capped anyway.
  const int count = quickExits < INT_MAX ? quickExits + 1 : INT_MAX;
  const std::uint32_t pause = 1000u << std::min(count, 6);
  return {count, std::min(pause, MaxPauseMs)};
}
