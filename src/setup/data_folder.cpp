#include "setup/data_folder.h"

#include <windows.h>

#include <vector>

#include "app/layout.h"
#include "app/product.h"
#include "setup/data_folder_trust.h"
#include "sys/handles.h"
#include "sys/private_folder.h"
#include "sys/process.h"

namespace {

// The service's virtual account resolves only once the service exists (an update); on a first
// installation the permission step after registration grants it.
std::wstring ServiceAccountSid() { return AccountSid(ServiceAccount()); }

const DWORD ResetAccess = READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// Walks the folder of the handle by handle: each entry is listed through the folder's handle
// and opened by its file ID, so no name is looked up again on the way down and nothing that an
// account with write access inside swaps in between can redirect the walk.
bool ResetChildren(HANDLE folder, const std::wstring& serviceSid) {
  // 8-byte units keep the entries aligned; 16 KB holds at least one entry of the longest name.
  std::vector<LONGLONG> buffer(2048);
  const DWORD bufferSize = static_cast<DWORD>(buffer.size() * sizeof(LONGLONG));
  FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(folder, request, buffer.data(), bufferSize)) {
    request = FileIdBothDirectoryInfo;
    const BYTE* position = reinterpret_cast<const BYTE*>(buffer.data());
    for (;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(position);
      const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      const bool listedAsFolder = (entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      if (name != L"." && name != L".." && (entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        FILE_ID_DESCRIPTOR id = {};
        id.dwSize = sizeof(id);
        id.Type = FileIdType;
        id.FileId = entry->FileId;
        const UniqueHandle child =
            AdoptFileHandle(OpenFileById(folder, &id, ResetAccess | (listedAsFolder ? FILE_LIST_DIRECTORY : 0),
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
        FILE_ATTRIBUTE_TAG_INFO tag = {};
        BY_HANDLE_FILE_INFORMATION info = {};
        if (!child || !GetFileInformationByHandleEx(child.get(), FileAttributeTagInfo, &tag, sizeof(tag)) ||
            !GetFileInformationByHandle(child.get(), &info)) {
          return false;
        }
        // What the listing showed must be what was opened; a difference means the tree is
        // being changed while it is walked.
        const bool isFolder = (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isFolder != listedAsFolder) {
          return false;
        }
        if (IsResettableObject(tag.FileAttributes, info.nNumberOfLinks)) {
          if (!SetObjectSddl(child.get(), PrivateChildSddl(serviceSid, isFolder)) ||
              (isFolder && !ResetChildren(child.get(), serviceSid))) {
            return false;
          }
        }
      }
      if (entry->NextEntryOffset == 0) {
        break;
      }
      position += entry->NextEntryOffset;
    }
  }
  return GetLastError() == ERROR_NO_MORE_FILES;
}

}  // namespace

DataDirResult PrepareDataDir(const std::wstring& dataDir) {
  const std::wstring serviceSid = ServiceAccountSid();
  if (CreateFolderWithSddl(dataDir, PrivateFolderSddl(serviceSid))) {
    return DataDirResult::Ready;
  }
  if (GetLastError() != ERROR_ALREADY_EXISTS) {
    return DataDirResult::Failed;
  }
  // The folder may have appeared since the opening looked (on a first installation, at any time
  // during the download), so it is judged again through the handle that then changes it.
  const UniqueHandle root = OpenObjectItself(dataDir, ResetAccess | FILE_LIST_DIRECTORY);
  if (!root) {
    return ClassifyDataFolder(dataDir) == DataFolderState::Untrusted ? DataDirResult::Untrusted : DataDirResult::Failed;
  }
  if (!IsTrustedDataFolderHandle(root.get(), dataDir)) {
    return DataDirResult::Untrusted;
  }
  if (!SetObjectSddl(root.get(), PrivateFolderSddl(serviceSid)) || !ResetChildren(root.get(), serviceSid)) {
    return DataDirResult::Failed;
  }
  return DataDirResult::Ready;
}

std::wstring DataDirAclCommandLine(const std::wstring& dataDir) {
  return Quote(SystemToolPath(L"icacls.exe")) + L" " + Quote(dataDir) +
         L" /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F " + Quote(ServiceAccount()) +
         L":(OI)(CI)M /T /Q";
}
