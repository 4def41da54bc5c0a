// Numbers as decimal text, written by hand: the library's conversions bring a whole
// formatted-output engine into the executable.
#pragma once

#include <cstdint>
#include <string>

inline std::wstring DecimalText(std::uint64_t number) {
  std::wstring digits;
  do {
    digits.insert(digits.begin(), static_cast<wchar_t>(L'0' + number % 10));
    number /= 10;
  } while (number != 0);
  return digits;
}
