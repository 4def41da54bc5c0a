// Renames that wait out a momentary refusal. On a real server a virus scanner, an indexer or a
// backup agent may have a file of a folder open for a second, and a program that has just ended
// may still be mapped from it; Windows then refuses the rename with a sharing violation, a lock
// violation or access denied, and would allow it a moment later. Such a refusal is tried again
// after pauses that grow from 20 ms to 500 ms, for at most 5 s per move unless the caller gives a
// budget of its own; any other error fails at once, so nothing waits when Windows did not refuse.
// The same schedule serves any other open or rename that such a program can refuse for a moment.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "sys/system_error.h"

inline constexpr ULONGLONG MoveRetryLimitMs = 5000;

// Whether the error is one of the refusals that a moment can end.
bool IsMomentaryRefusal(const SystemError& error);

// The pause before the next attempt, after `failures` refused attempts (1 for the first) and
// elapsedMs since the first attempt began: 20, 40, 80, 160, 320, then 500 ms. Nothing when the
// next attempt would begin more than limitMs after the first: the move has failed.
std::optional<DWORD> MoveRetryPause(unsigned failures, ULONGLONG elapsedMs, ULONGLONG limitMs = MoveRetryLimitMs);

// Makes attempt until it succeeds, fails otherwise than momentarily, or MoveRetryPause gives no
// more pause within limitMs; the last attempt's result. Each call is given context.
[[nodiscard]] Result RetryWhileRefused(Result (*attempt)(void* context), void (*sleep)(void* context, DWORD ms),
                                       ULONGLONG (*now)(void* context), void* context, ULONGLONG limitMs);

struct MoveCalls {
  std::function<Result(const std::wstring& from, const std::wstring& to)> move;  // one attempt
  std::function<void(DWORD ms)> sleep;
  std::function<ULONGLONG()> now;  // milliseconds
};

// Moves from to to, trying a momentarily refused move again on MoveRetryPause's schedule for at
// most limitMs. The result of the last attempt, with its Windows error.
[[nodiscard]] Result MoveWithRetry(const std::wstring& from, const std::wstring& to, const MoveCalls& calls,
                                   ULONGLONG limitMs = MoveRetryLimitMs);

// This machine's calls: MoveFileExW (no flags: a rename on one volume, never onto an existing
// path), Sleep and the tick count.
MoveCalls SystemMoveCalls();
