#include "rules/host_record.h"

#include "rules/exit_code_text.h"

namespace {

// Written by hand, as the exit code is: the library's conversions bring a formatted-output engine.
std::wstring Decimal(std::uint32_t number) {
  std::wstring digits;
  do {
    digits.insert(digits.begin(), static_cast<wchar_t>(L'0' + number % 10));
    number /= 10;
  } while (number != 0);
  return digits;
}

}  // namespace

std::wstring ServerEndedText(std::uint32_t exitCode, std::uint32_t ranMs, std::uint32_t pauseMs) {
  return L"The server ended by itself with exit code " + ExitCodeText(exitCode) + L" after " + Decimal(ranMs / 1000) +
         L" s. It will be started again in " + Decimal(pauseMs / 1000) + L" s.";
}

std::wstring StartFailedText(std::uint32_t pauseMs) {
  return L"Couldn't start the server. It will be tried again in " + Decimal(pauseMs / 1000) + L" s.";
}

std::wstring EndsSinceRecordText(std::uint32_t ends) {
  return L"It ended " + Decimal(ends) + L" times since the last record.";
}

RecordDecision DecideRecord(int inARow, std::uint64_t nowMs, RecordRate& rate) {
  if (inARow < HourlyRecordsFrom) {
    rate = {nowMs, 0};
    return {true, std::nullopt};
  }
  if (rate.lastRecordMs && nowMs - *rate.lastRecordMs < RecordIntervalMs) {
    ++rate.heldBack;
    return {};
  }
  const std::uint32_t ends = rate.heldBack + 1;
  rate = {nowMs, 0};
  return {true, ends};
}
