#include "setup/data_folder_trust.h"

#include "sys/private_folder.h"

bool IsTrustedDataFolder(DWORD attributes, const std::wstring& ownerSid, const std::wstring& setupAccountSid) {
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return false;
  }
  const wchar_t administrators[] = L"S-1-5-32-544";
  const wchar_t localSystem[] = L"S-1-5-18";
  return !ownerSid.empty() && (ownerSid == administrators || ownerSid == localSystem || ownerSid == setupAccountSid);
}

bool IsResettableObject(DWORD attributes, DWORD linkCount) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return false;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || linkCount == 1;
}

UniqueHandle OpenObjectItself(const std::wstring& path, DWORD access) {
  return AdoptFileHandle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr));
}

bool IsTrustedDataFolderHandle(HANDLE folder, const std::wstring& path) {
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  if (!GetFileInformationByHandleEx(folder, FileAttributeTagInfo, &tag, sizeof(tag))) {
    return false;
  }
  // The handle's view is the one that cannot change under us; the path's view, as the parent
  // folder lists it, must show a plain folder as well.
  const DWORD listed = GetFileAttributesW(path.c_str());
  const DWORD attributes = listed == INVALID_FILE_ATTRIBUTES ? listed : (tag.FileAttributes | listed);
  return IsTrustedDataFolder(attributes, ObjectOwnerSid(folder), ProcessAccountSid());
}

DataFolderState ClassifyDataFolder(const std::wstring& dataDir) {
  const UniqueHandle folder = OpenObjectItself(dataDir, READ_CONTROL | FILE_READ_ATTRIBUTES);
  if (!folder) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? DataFolderState::Absent
                                                                          : DataFolderState::Untrusted;
  }
  return IsTrustedDataFolderHandle(folder.get(), dataDir) ? DataFolderState::Trusted : DataFolderState::Untrusted;
}

std::wstring UntrustedDataFolderMessage(const std::wstring& dataDir) {
  return L"The folder " + dataDir +
         L" wasn't made by an administrator, so it wasn't used. Move it out of the way and run this again.";
}
