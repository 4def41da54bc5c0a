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

Result RetryWhileRefused(const std::function<Result()>& attempt, const std::function<void(DWORD ms)>& sleep,
                         const std::function<ULONGLONG()>& now, ULONGLONG limitMs) {
  const ULONGLONG start = now();
  for (unsigned failures = 1;; ++failures) {
    const Result tried = attempt();
    if (tried || !IsMomentaryRefusal(tried.error)) {
      return tried;
    }
    const std::optional<DWORD> pause = MoveRetryPause(failures, now() - start, limitMs);
    if (!pause) {
      return tried;
    }
    sleep(*pause);
  }
}

Result MoveWithRetry(const std::wstring& from, const std::wstring& to, const MoveCalls& calls, ULONGLONG limitMs) {
  return RetryWhileRefused([&] { return calls.move(from, to); }, calls.sleep, calls.now, limitMs);
}

MoveCalls SystemMoveCalls() {
  return {[](const std::wstring& source, const std::wstring& target) {
            return ResultOf(MoveFileExW(source.c_str(), target.c_str(), 0));
          },
          [](DWORD ms) { Sleep(ms); }, [] { return GetTickCount64(); }};
}
