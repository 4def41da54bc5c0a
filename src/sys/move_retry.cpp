#include "sys/move_retry.h"

#include <algorithm>

bool IsMomentaryRefusal(const SystemError& error) {
  return !error.isHresult && (error.code == ERROR_SHARING_VIOLATION || error.code == ERROR_LOCK_VIOLATION ||
                              error.code == ERROR_ACCESS_DENIED);
}

std::optional<DWORD> MoveRetryPause(unsigned failures, ULONGLONG elapsedMs, ULONGLONG limitMs) {
  // 20 ms doubled for each failure before this one, up to 320; from the sixth on, 500.
  const DWORD pause = failures >= 6 ? 500 : 20u << (std::max(failures, 1u) - 1);
  if (elapsedMs + pause > limitMs) {
    return std::nullopt;
  }
  return pause;
}

Result RetryWhileRefused(Result (*attempt)(void* context), void (*sleep)(void* context, DWORD ms),
                         ULONGLONG (*now)(void* context), void* context, ULONGLONG limitMs) {
  const ULONGLONG start = now(context);
  for (unsigned failures = 1;; ++failures) {
    const Result tried = attempt(context);
    if (tried || !IsMomentaryRefusal(tried.error)) {
      return tried;
    }
    const std::optional<DWORD> pause = MoveRetryPause(failures, now(context) - start, limitMs);
    if (!pause) {
      return tried;
    }
    sleep(context, *pause);
  }
}

namespace {

struct MoveAttempt {
  const std::wstring& from;
  const std::wstring& to;
  const MoveCalls& calls;
};

}  // namespace

Result MoveWithRetry(const std::wstring& from, const std::wstring& to, const MoveCalls& calls, ULONGLONG limitMs) {
  MoveAttempt move{from, to, calls};
  return RetryWhileRefused(
      [](void* context) {
        const auto& each = *static_cast<MoveAttempt*>(context);
        return each.calls.move(each.from, each.to);
      },
      [](void* context, DWORD ms) { static_cast<MoveAttempt*>(context)->calls.sleep(ms); },
      [](void* context) { return static_cast<MoveAttempt*>(context)->calls.now(); }, &move, limitMs);
}

MoveCalls SystemMoveCalls() {
  return {[](const std::wstring& source, const std::wstring& target) {
            return ResultOf(MoveFileExW(source.c_str(), target.c_str(), 0));
          },
          [](DWORD ms) { Sleep(ms); }, [] { return GetTickCount64(); }};
}
