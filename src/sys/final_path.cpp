#include "sys/final_path.h"

#include <climits>

#include "sys/handles.h"

std::wstring FinalPathOfHandle(HANDLE object) {
  const DWORD needed = GetFinalPathNameByHandleW(object, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (needed == 0) {
    return {};
  }
  std::wstring path(needed, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(object, path.data(), needed, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= needed) {
    return {};
  }
  path.resize(length);
  return path;
}

std::wstring FinalPathOf(const std::wstring& path) {
  // No access asked and every kind of sharing given, so that the open disturbs nobody; backup
  // semantics, so that a folder opens too.
  const UniqueFileHandle object(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return object ? FinalPathOfHandle(object.get()) : std::wstring();
}

bool IsBelowFolder(const std::wstring& path, const std::wstring& folder) {
  if (folder.empty()) {
    return false;
  }
  // The folder with a backslash after it, unless it ends in one, must begin path, with more after.
  const bool endsInBackslash = folder.back() == L'\\';
  const size_t prefixSize = folder.size() + (endsInBackslash ? 0 : 1);
  if (path.size() <= prefixSize || prefixSize > static_cast<size_t>(INT_MAX)) {
    return false;
  }
  return (endsInBackslash || path[folder.size()] == L'\\') &&
         CompareStringOrdinal(path.data(), static_cast<int>(folder.size()), folder.data(),
                              static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
}
