// The decisions of the server's supervision, free of system state: where the program folder
// is, the server's command line and environment block; the pause before a restart is a rule of
// its own (rules/restart_pause.h).
#pragma once

#include <windows.h>

#include <string>

#include "rules/restart_pause.h"

inline constexpr wchar_t StopOnStdinVariable[] = L"KORVALE_STOP_ON_STDIN";
inline constexpr DWORD StopGraceMs = 15000;           // the server's time to end after its input closes
inline constexpr DWORD JobEmptyWaitMs = 5000;         // for the job's processes to end once terminated
inline constexpr DWORD CreateFailurePauseMs = 30000;  // retry pause when the server cannot be started

// modulePath up to its last backslash; the whole of it when it holds none.
std::wstring ProgramDirOf(const std::wstring& modulePath);

// "PROGRAM\bin\node.exe" "PROGRAM\app\server.mjs" run --data "DATA"
std::wstring ServerCommandLine(const std::wstring& programDir, const std::wstring& dataFolder);

// The server's environment block, NUL-separated and ending in an empty string: every inherited
// string in its order, then KORVALE_STOP_ON_STDIN=1. An inherited variable of that name is
// left out, because Windows reads a name's first occurrence and an inherited value would win.
// inherited is a block as GetEnvironmentStringsW gives it, or null.
std::wstring ServerEnvironmentBlock(const wchar_t* inherited);
