// Messages and paths are built by joining their parts in one call: a chain of operator+ expands
// into a temporary string, an allocation and a copy for every part at every call site.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// The parts one after the other, in one allocation.
[[nodiscard]] std::wstring Join(std::initializer_list<std::wstring_view> parts);

// The same for bytes (UTF-8 text, manifest lines, URLs).
[[nodiscard]] std::string JoinBytes(std::initializer_list<std::string_view> parts);
