#include "setup/data_folder_trust.h"

namespace {

bool IsAllowEntry(BYTE type) {
  return type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_ALLOWED_OBJECT_ACE_TYPE ||
         type == ACCESS_ALLOWED_CALLBACK_ACE_TYPE || type == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE ||
         type == ACCESS_ALLOWED_COMPOUND_ACE_TYPE;
}

// An entry counts when it applies to the folder itself or is passed on to what is made inside.
bool Counts(BYTE flags) {
  return (flags & INHERIT_ONLY_ACE) == 0 || (flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) != 0;
}

}  // namespace

DataFolderVerdict JudgeDataFolder(DWORD attributes, const ObjectSecurity& security, const std::wstring& setupAccountSid,
                                  const std::wstring& serviceSid) {
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !security.read) {
    return DataFolderVerdict::NotAnAdministratorsFolder;
  }
  const std::wstring& owner = security.owner;
  if (owner.empty() || (owner != AdministratorsSid && owner != LocalSystemSid && owner != setupAccountSid)) {
    return DataFolderVerdict::NotAnAdministratorsFolder;
  }
  if (!security.hasDacl) {
    return DataFolderVerdict::OthersMayChangeIt;
  }
  for (const AccessEntry& entry : security.entries) {
    if (!IsAllowEntry(entry.type) || !Counts(entry.flags) || (entry.mask & ChangingRights) == 0) {
      continue;
    }
    const std::wstring& sid = entry.sid;
    const bool mayChange = !sid.empty() && (sid == AdministratorsSid || sid == LocalSystemSid ||
                                            sid == setupAccountSid || (!serviceSid.empty() && sid == serviceSid));
    if (!mayChange) {
      return DataFolderVerdict::OthersMayChangeIt;
    }
  }
  return DataFolderVerdict::Trusted;
}

bool IsResettableObject(DWORD attributes, DWORD linkCount) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return false;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || linkCount == 1;
}

bool MayLeaveContentsAsTheyAre(const std::optional<FileIdentity>& remembered, const std::optional<FileIdentity>& found,
                               DataFolderVerdict verdict) {
  return verdict == DataFolderVerdict::Trusted && remembered.has_value() && found.has_value() && *remembered == *found;
}

bool IsLinkedSettingsFile(DWORD attributes, DWORD linkCount) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || linkCount > 1;
}

UniqueFileHandle OpenObjectItself(const std::wstring& path, DWORD access) {
  return UniqueFileHandle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr));
}

DataFolderVerdict JudgeDataFolderHandle(HANDLE folder, const std::wstring& path, const std::wstring& serviceSid) {
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  if (!GetFileInformationByHandleEx(folder, FileAttributeTagInfo, &tag, sizeof(tag))) {
    return DataFolderVerdict::NotAnAdministratorsFolder;
  }
  // The handle's view is the one that cannot change under us; the path's view, as the parent
  // folder lists it, must show a plain folder as well.
  const DWORD listed = GetFileAttributesW(path.c_str());
  const DWORD attributes = listed == INVALID_FILE_ATTRIBUTES ? listed : (tag.FileAttributes | listed);
  return JudgeDataFolder(attributes, ReadObjectSecurity(folder), ProcessAccountSid(), serviceSid);
}

DataFolderLook LookAtDataFolder(const std::wstring& dataDir, const std::wstring& serviceSid) {
  const UniqueFileHandle folder = OpenObjectItself(dataDir, READ_CONTROL | FILE_READ_ATTRIBUTES);
  if (!folder) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return {DataFolderState::Absent, DataFolderVerdict::Trusted};
    }
    return {DataFolderState::Present, DataFolderVerdict::NotAnAdministratorsFolder};
  }
  return {DataFolderState::Present, JudgeDataFolderHandle(folder.get(), dataDir, serviceSid)};
}

std::wstring UntrustedDataFolderMessage(DataFolderVerdict verdict, const std::wstring& dataDir) {
  if (verdict == DataFolderVerdict::OthersMayChangeIt) {
    return L"The folder " + dataDir +
           L" can be changed by other users, so it wasn't used. Make it private to administrators or move it out of "
           L"the way, and run this again.";
  }
  return L"The folder " + dataDir +
         L" wasn't made by an administrator, so it wasn't used. Move it out of the way and run this again.";
}
