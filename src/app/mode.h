// Which driver a first command-line argument selects. Only exact, case-sensitive matches count.
#pragma once

#include <string_view>

enum class Mode { Setup, Service, Uninstall };

inline Mode SelectMode(std::wstring_view firstArgument) {
  if (firstArgument == L"service") return Mode::Service;
  if (firstArgument == L"uninstall") return Mode::Uninstall;
  return Mode::Setup;
}
