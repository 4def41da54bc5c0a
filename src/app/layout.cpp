#include "app/layout.h"

#include <shlobj.h>

#include <vector>

namespace {

std::wstring SystemDirectory() {
  wchar_t buffer[MAX_PATH] = {};
  GetSystemDirectoryW(buffer, MAX_PATH);
  return buffer;
}

}  // namespace

std::wstring KnownFolderPath(REFKNOWNFOLDERID folderId) {
  std::wstring result;
  PWSTR path = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(folderId, 0, nullptr, &path)) && path != nullptr) {
    result = path;
  }
  CoTaskMemFree(path);
  return result;
}

std::wstring InstallDir() { return KnownFolderPath(FOLDERID_ProgramFiles) + L"\\Korvale Server"; }

std::wstring DataDir() { return KnownFolderPath(FOLDERID_ProgramData) + L"\\Korvale Server"; }

std::wstring ModulePath() {
  // Long-path aware: 32768 characters is the longest path Windows can report.
  std::vector<wchar_t> buffer(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  return std::wstring(buffer.data(), length);
}

std::wstring TarPath() { return SystemDirectory() + L"\\tar.exe"; }

std::wstring SystemToolPath(const std::wstring& fileName) { return SystemDirectory() + L"\\" + fileName; }
