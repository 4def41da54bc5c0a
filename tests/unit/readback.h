// Security descriptors in the tests: an object's owner and access list as the system reports
// them, as SDDL, and descriptors written as SDDL. The test
// Windows keeps no access lists of its own: it derives them from the Linux permission bits, so
// what it can show is whether the world may read an object, as the entry "(...;;;WD)".
#pragma once

#include <windows.h>
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <string>

#include "setup/data_folder_trust.h"
#include "sys/handles.h"
#include "sys/private_folder.h"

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

// The owner and access list of a descriptor written as SDDL, as the program reads an object's.
inline ObjectSecurity SecurityOfSddl(const std::wstring& sddl) {
  UniqueLocalMemory<void> descriptor;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, descriptor.put(), nullptr)) {
    ADD_FAILURE() << "not SDDL: " << std::string(sddl.begin(), sddl.end());
    return {};
  }
  return SecurityOfDescriptor(descriptor.get());
}

// Gives the world full control of a folder and what it inherits, through its handle; the test
// Windows shows it as the world's right to change the folder.
inline void OpenToEveryone(const std::wstring& folder) {
  const UniqueFileHandle handle = OpenObjectItself(folder, READ_CONTROL | WRITE_DAC);
  UniqueLocalMemory<void> descriptor;
  ASSERT_TRUE(handle && ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;FA;;;WD)", SDDL_REVISION_1,
                                                                             descriptor.put(), nullptr));
  ASSERT_TRUE(SetKernelObjectSecurity(handle.get(), DACL_SECURITY_INFORMATION, descriptor.get()));
}
