// The service host's back-off: how long it waits before it starts the server again after the
// server ended by itself. Plain arithmetic over milliseconds, like the other rules here.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t QuickRunLimitMs = 60000;  // a run this long or shorter counts as quick
inline constexpr std::uint32_t LongRunPauseMs = 1000;
inline constexpr std::uint32_t MaxPauseMs = 60000;

// Milliseconds between two 32-bit tick counts, right across the counter's wrap.
std::uint32_t ElapsedMs(std::uint32_t startTick, std::uint32_t nowTick);

struct RestartPause {
  int quickExits;  // quick runs in a row, this one included
  std::uint32_t pauseMs;
};

// After a server run of elapsedMs that ended by itself: a long run resets the count and pauses
// a second; a quick one doubles the pause with each quick run in a row, up to a minute.
RestartPause PauseAfterExit(int quickExits, std::uint32_t elapsedMs);
