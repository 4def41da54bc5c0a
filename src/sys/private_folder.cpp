#include "sys/private_folder.h"

#include <sddl.h>

#include <vector>

#include "sys/handles.h"

namespace {

const wchar_t ModifyRights[] = L"0x1301bf";  // modify: read, write, execute and delete
const wchar_t ModifyRightsButDelete[] = L"0x1201bf";

// One allowing entry: its inheritance flags, its rights and the account's SID.
void AppendAce(std::wstring& aces, const wchar_t* flags, const wchar_t* rights, const wchar_t* sid) {
  aces.append(L"(A;").append(flags).append(L";").append(rights).append(L";;;").append(sid).append(L")");
}

// head, then full control for the system and the administrators, and modify rights for
// modifySid when there is one (not empty), each with the same flags.
std::wstring PrivateSddl(const wchar_t* head, const wchar_t* modifySid, const wchar_t* flags) {
  std::wstring sddl = head;
  AppendAce(sddl, flags, L"FA", L"SY");
  AppendAce(sddl, flags, L"FA", L"BA");
  if (*modifySid != L'\0') {
    AppendAce(sddl, flags, ModifyRights, modifySid);
  }
  return sddl;
}

std::wstring SidText(PSID sid) {
  UniqueLocalMemory<wchar_t> text;
  if (sid == nullptr || !ConvertSidToStringSidW(sid, text.put())) {
    return {};
  }
  return text.get();
}

}  // namespace

UniqueLocalMemory<void> DescriptorFromSddl(const std::wstring& sddl) {
  UniqueLocalMemory<void> descriptor;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, descriptor.put(), nullptr)) {
    return {};
  }
  return descriptor;
}

std::wstring PrivateFileSddl() { return PrivateSddl(L"O:BAG:SYD:P", L"", L""); }

std::wstring PrivateFolderSddl(const wchar_t* modifySid) { return PrivateSddl(L"O:BAG:SYD:PAI", modifySid, L"OICI"); }

std::wstring DataFolderRootSddl(const std::wstring& modifySid) {
  std::wstring sddl = PrivateFolderSddl(L"");
  AppendAce(sddl, L"OICIIO", ModifyRights, modifySid.c_str());
  AppendAce(sddl, L"", ModifyRightsButDelete, modifySid.c_str());
  return sddl;
}

std::wstring PrivateChildSddl(const std::wstring& modifySid, bool isFolder) {
  return PrivateSddl(L"O:BAD:AI", modifySid.c_str(), isFolder ? L"OICIID" : L"ID");
}

Result CreateFolderWithSddl(const std::wstring& path, const std::wstring& sddl) {
  const UniqueLocalMemory<void> descriptor = DescriptorFromSddl(sddl);
  if (!descriptor) {
    return Failed(LastSystemError());
  }
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor.get(), FALSE};
  return ResultOf(CreateDirectoryW(path.c_str(), &attributes));
}

Result SetObjectSddl(HANDLE object, const std::wstring& sddl) {
  const UniqueLocalMemory<void> descriptor = DescriptorFromSddl(sddl);
  if (!descriptor) {
    return Failed(LastSystemError());
  }
  return ResultOf(
      SetKernelObjectSecurity(object, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, descriptor.get()));
}

ObjectSecurity SecurityOfDescriptor(PSECURITY_DESCRIPTOR descriptor) {
  ObjectSecurity security;
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (descriptor == nullptr || !GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
      !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) {
    return security;
  }
  security.owner = SidText(owner);
  security.hasDacl = present && dacl != nullptr;
  // Made at its size and filled in place: no entry is ever moved.
  security.entries = std::vector<AccessEntry>(security.hasDacl ? dacl->AceCount : 0);
  for (DWORD i = 0; i < security.entries.size(); ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) {
      return {};
    }
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    // Every kind has its mask right after the header; the plain allowed and denied kinds have
    // the SID after it, where the object kinds have their object types first.
    const auto* plain = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    AccessEntry& entry = security.entries[i];
    entry.type = header->AceType;
    entry.flags = header->AceFlags;
    entry.mask = plain->Mask;
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE || header->AceType == ACCESS_DENIED_ACE_TYPE) {
      entry.sid = SidText(const_cast<DWORD*>(&plain->SidStart));
    }
  }
  security.read = true;
  return security;
}

ObjectSecurity ReadObjectSecurity(HANDLE object) {
  const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD size = 0;
  GetKernelObjectSecurity(object, what, nullptr, 0, &size);
  if (size == 0) {
    return {};
  }
  std::vector<BYTE> descriptor(size);
  if (!GetKernelObjectSecurity(object, what, descriptor.data(), size, &size)) {
    return {};
  }
  return SecurityOfDescriptor(descriptor.data());
}

std::wstring ProcessAccountSid() {
  UniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) {
    return {};
  }
  // Room for the largest SID there is, so one call reads it.
  struct {
    TOKEN_USER user;
    BYTE sid[SECURITY_MAX_SID_SIZE];
  } read = {};
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenUser, &read, sizeof(read), &size)) {
    return {};
  }
  return SidText(read.user.User.Sid);
}
