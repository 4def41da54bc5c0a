/*
 * Writes an exit code digit by digit, taking the base from the code's top bit.
 */
#include "rules/exit_code_text.h"

std::wstring ExitCodeText(std::uint32_t exitCode) {
  if (exitCode >= 0x80000000U) {
    std::wstring text = L"0x";
    for (int shift = 28; shift >= 0; shift -= 4) {
      text.push_back(L"0123456789ABCDEF"[(exitCode >> shift) & 0xFU]);
    }
    return text;
  }
  std::wstring digits;
  // Runs at least once, so 0 gives "0".
  do {
    digits.insert(digits.begin(), static_cast<wchar_t>(L'0' + exitCode % 10));
    exitCode /= 10;
  } while (exitCode != 0);
  return digits;
}
