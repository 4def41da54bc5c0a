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

// An account that may own the folder and change it: the administrators, the local system or the
// account setup runs as. An empty SID is none of them.
bool IsSetupSide(const std::wstring& sid, const std::wstring& setupAccountSid) {
  return !sid.empty() && (sid == AdministratorsSid || sid == LocalSystemSid || sid == setupAccountSid);
}

}  // namespace

DataFolderResult JudgeDataFolder(DWORD attributes, const ObjectSecurity& security, const std::wstring& setupAccountSid,
                                 const std::wstring& serviceSid) {
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !security.read) {
    return DataFolderResult::NotAnAdministratorsFolder;
  }
  if (!IsSetupSide(security.owner, setupAccountSid)) {
    return DataFolderResult::NotAnAdministratorsFolder;
  }
  if (!security.hasDacl) {
    return DataFolderResult::OthersMayChangeIt;
  }
  for (const AccessEntry& entry : security.entries) {
    if (!IsAllowEntry(entry.type) || !Counts(entry.flags) || (entry.mask & ChangingRights) == 0) {
      continue;
    }
    const std::wstring& sid = entry.sid;
    const bool mayChange =
        IsSetupSide(sid, setupAccountSid) || (!sid.empty() && !serviceSid.empty() && sid == serviceSid);
    if (!mayChange) {
      return DataFolderResult::OthersMayChangeIt;
    }
  }
  return DataFolderResult::Ready;
}

bool IsResettableObject(DWORD attributes, DWORD linkCount) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return false;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || linkCount == 1;
}

bool MayLeaveContentsAsTheyAre(const std::optional<FileIdentity>& remembered, const std::optional<FileIdentity>& found,
                               DataFolderResult verdict) {
  return verdict == DataFolderResult::Ready && remembered.has_value() && found.has_value() && *remembered == *found;
}

bool IsLinkedSettingsFile(DWORD attributes, DWORD linkCount) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || linkCount > 1;
}

DataFolderResult JudgeDataFolderHandle(HANDLE folder, const std::wstring& path, const std::wstring& serviceSid) {
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  if (!GetFileInformationByHandleEx(folder, FileAttributeTagInfo, &tag, sizeof(tag))) {
    return DataFolderResult::NotAnAdministratorsFolder;
  }
  // The handle's view is the one that cannot change under us; the path's view, as the parent
  // folder lists it, must show a plain folder as well.
  const DWORD listed = GetFileAttributesW(path.c_str());
  const DWORD attributes = listed == INVALID_FILE_ATTRIBUTES ? listed : (tag.FileAttributes | listed);
  return JudgeDataFolder(attributes, ReadObjectSecurity(folder), ProcessAccountSid(), serviceSid);
}

DataFolderLook LookAtDataFolder(const std::wstring& dataFolder, const std::wstring& serviceSid) {
  const UniqueFileHandle folder = OpenObjectItself(dataFolder, READ_CONTROL | FILE_READ_ATTRIBUTES);
  if (!folder) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return {DataFolderState::Absent, DataFolderResult::Ready};
    }
    return {DataFolderState::Present, DataFolderResult::NotAnAdministratorsFolder};
  }
  return {DataFolderState::Present, JudgeDataFolderHandle(folder.get(), dataFolder, serviceSid)};
}

std::wstring DataFolderRefusalMessage(DataFolderResult result, const std::wstring& dataFolder) {
  switch (result) {
    case DataFolderResult::Ready:
      break;
    case DataFolderResult::NotAnAdministratorsFolder:
      return L"The folder " + dataFolder +
             L" wasn't made by an administrator, so it wasn't used. Move it out of the way and run this again.";
    case DataFolderResult::OthersMayChangeIt:
      return L"The folder " + dataFolder +
             L" can be changed by other users, so it wasn't used. Make it private to administrators or move it out "
             L"of the way, and run this again.";
    case DataFolderResult::SettingsAreLinks:
      return L"The server's settings in " + dataFolder +
             L" are a link, so they weren't used. Move them out of the way and run this again.";
    case DataFolderResult::Failed:
      return L"Couldn't make the server's data folder private: " + dataFolder;
  }
  return {};
}
