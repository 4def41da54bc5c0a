/*
 * Words the host's records and decides whether an end gets one or is only counted. DecideRecord
 * keeps its state in the caller's RecordRate, so the same object must come back for the next event
 * of that kind.
 */
#include "rules/host_record.h"

#include "rules/exit_code_text.h"

namespace {

// Written by hand, as the exit code is: the library's conversions bring a formatted-output engine.
void AppendDecimal(std::wstring& text, std::uint32_t number) {
  // Ten digits hold the largest 32-bit number, 4294967295; they are filled from the back because
  // the lowest digit comes first.
  wchar_t digits[10];
  wchar_t* first = digits + 10;
  do {
    *--first = static_cast<wchar_t>(L'0' + number % 10);
    number /= 10;
  } while (number != 0);
  text.append(first, digits + 10);
}

}  // namespace

std::wstring ServerEndedText(std::uint32_t exitCode, std::uint32_t ranMs, std::uint32_t pauseMs) {
  std::wstring text = L"The server ended by itself with exit code ";
  text += ExitCodeText(exitCode);
  text += L" after ";
  // Cut, not rounded: 1999 ms reads as 1 s.
  AppendDecimal(text, ranMs / 1000);
  text += L" s. It will be started again in ";
  AppendDecimal(text, pauseMs / 1000);
  text += L" s.";
  return text;
}

std::wstring StartFailedText(std::uint32_t pauseMs) {
  std::wstring text = L"Couldn't start the server. It will be tried again in ";
  AppendDecimal(text, pauseMs / 1000);
  text += L" s.";
  return text;
}

std::wstring EndsSinceRecordText(std::uint32_t ends) {
  std::wstring text = L"It ended ";
  AppendDecimal(text, ends);
  text += L" times since the last record.";
  return text;
}

RecordDecision DecideRecord(int inARow, std::uint64_t nowMs, RecordRate& rate) {
  if (inARow < HourlyRecordsFrom) {
    rate = {nowMs, 0};
    return {true, std::nullopt};
  }
  // After a record for the fifth quick end, a sixth within the hour is only counted; at exactly
  // 3600000 ms a record is due again.
  if (rate.lastRecordMs && nowMs - *rate.lastRecordMs < RecordIntervalMs) {
    ++rate.heldBack;
    return {};
  }
  const std::uint32_t ends = rate.heldBack + 1;
  rate = {nowMs, 0};
  return {true, ends};
}
