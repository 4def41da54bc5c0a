// The decisions of the server's supervision, free of system state: where the program folder
// is, the server's command line and environment block, and the pause before a restart.
#pragma once

#include <windows.h>

#include <string>

inline constexpr wchar_t StopOnStdinVariable[] = L"KORVALE_STOP_ON_STDIN";
inline constexpr DWORD StopGraceMs = 15000;           // the server's time to end after its input closes
inline constexpr DWORD JobEmptyWaitMs = 5000;         // for the job's processes to end once terminated
inline constexpr DWORD CreateFailurePauseMs = 30000;  // retry pause when the server cannot be started
inline constexpr DWORD QuickRunLimitMs = 60000;       // a run this long or shorter counts as quick
inline constexpr DWORD LongRunPauseMs = 1000;
inline constexpr DWORD MaxPauseMs = 60000;

// modulePath up to its last backslash; the whole of it when it holds none.
std::wstring ProgramDirOf(const std::wstring& modulePath);

// "PROGRAM\bin\node.exe" "PROGRAM\app\server.mjs" run --data "DATA"
std::wstring ServerCommandLine(const std::wstring& programDir, const std::wstring& dataDir);

// The server's environment block, NUL-separated and ending in an empty string: every inherited
// string in its order, then KORVALE_STOP_ON_STDIN=1. An inherited variable of that name is
// left out, because Windows reads a name's first occurrence and an inherited value would win.
// inherited is a block as GetEnvironmentStringsW gives it, or null.
std::wstring ServerEnvironmentBlock(const wchar_t* inherited);

// Milliseconds between two tick counts, right across the counter's wrap.
DWORD ElapsedMs(DWORD startTick, DWORD nowTick);

struct RestartPause {
  int quickExits;  // quick runs in a row, this one included
  DWORD pauseMs;
};

// After a server run of elapsedMs that ended by itself: a long run resets the count and pauses
// a second; a quick one doubles the pause with each quick run in a row, up to a minute.
RestartPause PauseAfterExit(int quickExits, DWORD elapsedMs);
