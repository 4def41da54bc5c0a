// Shared by the stand-ins: each appends its full command line, UTF-8, one a line, to
// C:\helper_programs\NAME.calls, where the tests read what ran.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

inline std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) {
    return {};
  }
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
  return bytes;
}

inline void RecordCall(const wchar_t* name) {
  const std::filesystem::path folder = L"C:\\helper_programs";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  std::ofstream calls(folder / (std::wstring(name) + L".calls"), std::ios::binary | std::ios::app);
  calls << ToUtf8(GetCommandLineW()) << '\n';
}
