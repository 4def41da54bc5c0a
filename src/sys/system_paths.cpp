#include "sys/system_paths.h"

#include <shlobj.h>

#include "sys/handles.h"

std::wstring KnownFolderPath(REFKNOWNFOLDERID folderId) {
  // The block is the caller's to free even when the call fails.
  UniqueCoTaskMemory<wchar_t> path;
  if (FAILED(SHGetKnownFolderPath(folderId, 0, nullptr, path.put())) || !path) {
    return {};
  }
  return path.get();
}

std::wstring ModulePath() {
  // Long-path aware: 32768 characters is the longest path Windows can report.
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

std::wstring SystemToolPath(const wchar_t* fileName) {
  wchar_t buffer[MAX_PATH] = {};
  GetSystemDirectoryW(buffer, MAX_PATH);
  std::wstring path = buffer;
  path += L'\\';
  path += fileName;
  return path;
}
