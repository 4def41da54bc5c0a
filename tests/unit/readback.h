// The owner and access list of a file or folder as the system reports them, as SDDL. The test
// Windows keeps no access lists of its own: it derives them from the Linux permission bits, so
// what it can show is whether the world may read an object, as the entry "(...;;;WD)".
#pragma once

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>

inline std::wstring SddlOf(const std::wstring& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, what, nullptr, nullptr, nullptr, nullptr, &descriptor) !=
      ERROR_SUCCESS) {
    return {};
  }
  LPWSTR text = nullptr;
  std::wstring result;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, what, &text, nullptr)) {
    result = text;
    LocalFree(text);
  }
  LocalFree(descriptor);
  return result;
}

inline bool GrantsEveryone(const std::wstring& path) { return SddlOf(path).find(L";;;WD)") != std::wstring::npos; }
