#include "sys/move_retry.h"

#include <algorithm>

bool IsMomentaryRefusal(const SystemError& error) {
  return !error.isHresult && (error.code == ERROR_SHARING_VIOLATION || error.code == ERROR_LOCK_VIOLATION ||
                              error.code == ERROR_ACCESS_DENIED);
}

std::optional<DWORD> MoveRetryPause(unsigned failures, ULONGLONG elapsedMs) {
  // 20 ms doubled for each failure before this one, up to 320; from the sixth on, 500.
  const DWORD pause = failures >= 6 ? 500 : 20u << (std::max(failures, 1u) - 1);
  if (elapsedMs + pause > MoveRetryLimitMs) {
    return std::nullopt;
  }
  return pause;
}

Result MoveWithRetry(const std::wstring& from, const std::wstring& to, const MoveCalls& calls) {
  const ULONGLONG start = calls.now();
  for (unsigned failures = 1;; ++failures) {
    const Result moved = calls.move(from, to);
    if (moved || !IsMomentaryRefusal(moved.error)) {
      return moved;
    }
    const std::optional<DWORD> pause = MoveRetryPause(failures, calls.now() - start);
    if (!pause) {
      return moved;
    }
    calls.sleep(*pause);
  }
}

MoveCalls SystemMoveCalls() {
  return {[](const std::wstring& source, const std::wstring& target) {
            return ResultOf(MoveFileExW(source.c_str(), target.c_str(), 0));
          },
          [](DWORD ms) { Sleep(ms); }, [] { return GetTickCount64(); }};
}
