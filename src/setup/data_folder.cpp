#include "setup/data_folder.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

#include "app/product.h"

namespace {

struct LocalFreeCloser {
  void operator()(void* memory) const noexcept { LocalFree(memory); }
};
using LocalMemory = std::unique_ptr<void, LocalFreeCloser>;

// The service's virtual account resolves only once the service exists (an update); on a first
// installation the permission step after registration grants it.
std::wstring ServiceAccountSid() {
  const std::wstring account = std::wstring(L"NT SERVICE\\") + ServiceName;
  DWORD sidSize = 0;
  DWORD domainSize = 0;
  SID_NAME_USE use;
  LookupAccountNameW(nullptr, account.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use);
  if (sidSize == 0) {
    return {};
  }
  std::vector<BYTE> sid(sidSize);
  std::vector<wchar_t> domain(domainSize + 1);
  if (!LookupAccountNameW(nullptr, account.c_str(), sid.data(), &sidSize, domain.data(), &domainSize, &use)) {
    return {};
  }
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid.data(), &text)) {
    return {};
  }
  const LocalMemory owned(text);
  return text;
}

}  // namespace

std::wstring DataDirSecurityDescriptor(const std::wstring& serviceAccountSid) {
  std::wstring sddl = L"O:BAG:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  if (!serviceAccountSid.empty()) {
    sddl += L"(A;OICI;0x1301bf;;;" + serviceAccountSid + L")";  // modify
  }
  return sddl;
}

bool PrepareDataDir(const std::wstring& dataDir) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(DataDirSecurityDescriptor(ServiceAccountSid()).c_str(),
                                                            SDDL_REVISION_1, &descriptor, nullptr)) {
    return false;
  }
  const LocalMemory ownedDescriptor(descriptor);
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
  if (CreateDirectoryW(dataDir.c_str(), &attributes)) {
    return true;
  }
  if (GetLastError() != ERROR_ALREADY_EXISTS) {
    return false;
  }
  const DWORD kind = GetFileAttributesW(dataDir.c_str());
  if (kind == INVALID_FILE_ATTRIBUTES || (kind & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (kind & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return false;
  }

  PSID owner = nullptr;
  PACL dacl = nullptr;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
      !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) {
    return false;
  }
  // Every object in the tree gets the administrators as owner and only the inherited entries of
  // the new list: whatever a previous owner granted inside the folder goes.
  std::wstring path = dataDir;
  return TreeResetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                     OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                         PROTECTED_DACL_SECURITY_INFORMATION,
                                     owner, nullptr, dacl, nullptr, FALSE, nullptr, ProgressInvokeNever,
                                     nullptr) == ERROR_SUCCESS;
}
