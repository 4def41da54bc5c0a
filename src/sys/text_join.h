// Long messages and command lines are built by joining their parts in one call: a chain of
// operator+ makes a temporary string and a copy for every part at every call site. For two or
// three parts the chain is smaller, so it stays there.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// The parts one after the other, in one allocation.
[[nodiscard]] std::wstring Join(std::initializer_list<std::wstring_view> parts);
