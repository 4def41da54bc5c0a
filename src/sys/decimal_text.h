// Numbers as decimal text, written by hand: the library's conversions bring a whole
// formatted-output engine into the executable.
#pragma once

#include <cstdint>
#include <string>

inline std::wstring DecimalText(std::uint64_t number) {
  // Written from the last digit back, into room for the longest number, and copied out once.
  wchar_t digits[20];
  wchar_t* first = digits + 20;
  do {
    *--first = static_cast<wchar_t>(L'0' + number % 10);
    number /= 10;
  } while (number != 0);
  return std::wstring(first, digits + 20);
}
