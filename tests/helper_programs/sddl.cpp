// Prints the owner and the access list of a file or folder as SDDL, one line, so the tests can
// see what a folder grants. Exit 2 when its security cannot be read.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>

int wmain(int argc, wchar_t* argv[]) {
  if (argc != 2) {
    return 16;
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  if (GetNamedSecurityInfoW(argv[1], SE_FILE_OBJECT, what, nullptr, nullptr, nullptr, nullptr, &descriptor) !=
      ERROR_SUCCESS) {
    return 2;
  }
  LPWSTR text = nullptr;
  const BOOL converted =
      ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, what, &text, nullptr);
  LocalFree(descriptor);
  if (!converted) {
    return 2;
  }
  std::printf("%ls\n", text);
  LocalFree(text);
  return 0;
}
