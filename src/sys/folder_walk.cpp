#include "sys/folder_walk.h"

#include <deque>
#include <string>
#include <vector>

#include "sys/handles.h"
#include "sys/system_dlls.h"

namespace {

constexpr LONG StatusDeletePending = static_cast<LONG>(0xC0000056);
const DWORD EverySharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

using LastNtStatusFunction = LONG(WINAPI*)();

// What gives the status behind the last failed call, which the thread's error code folds many
// ways into one. ntdll is in every process from its start, so nothing is loaded here.
LastNtStatusFunction LastNtStatus() {
  static const auto function =
      SystemDll::Lookup<LastNtStatusFunction>(GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus");
  return function;
}

struct ObjectFacts {
  DWORD attributes = 0;
  DWORD links = 0;
  bool isFolder = false;
  bool deletePending = false;
};

bool ReadFacts(HANDLE object, ObjectFacts& facts) {
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  FILE_STANDARD_INFO standard = {};
  if (!GetFileInformationByHandleEx(object, FileAttributeTagInfo, &tag, sizeof(tag)) ||
      !GetFileInformationByHandleEx(object, FileStandardInfo, &standard, sizeof(standard))) {
    return false;
  }
  facts.attributes = tag.FileAttributes;
  facts.links = standard.NumberOfLinks;
  facts.isFolder = (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.deletePending = standard.DeletePending != FALSE;
  return true;
}

enum class Opened { Yes, Vanished, Failed };

// Opens the object of a file ID on the volume of anyOnVolume as itself, never what it links to.
Opened OpenById(HANDLE anyOnVolume, LARGE_INTEGER fileId, DWORD access, UniqueFileHandle& object) {
  const LastNtStatusFunction lastStatus = LastNtStatus();  // looked up before the call it explains
  FILE_ID_DESCRIPTOR id = {};
  id.dwSize = sizeof(id);
  id.Type = FileIdType;
  id.FileId = fileId;
  const HANDLE opened = OpenFileById(anyOnVolume, &id, access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, EverySharing,
                                     nullptr, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  const DWORD error = GetLastError();
  const LONG status = lastStatus != nullptr ? lastStatus() : 0;
  object.reset(opened);
  if (object) {
    return Opened::Yes;
  }
  return IsVanishedEntry(error, status) ? Opened::Vanished : Opened::Failed;
}

// Lists one folder through its handle and hands each entry, opened by ID, to the visitor; the
// folders to walk next are queued by ID.
bool WalkEntries(HANDLE folder, DWORD access, const WalkVisitor& visit, std::deque<LARGE_INTEGER>& pending) {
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
      if (name != L"." && name != L"..") {
        const bool listedAsFolder = (entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        UniqueFileHandle child;
        ObjectFacts facts;
        switch (OpenById(folder, entry->FileId, access | (listedAsFolder ? FILE_LIST_DIRECTORY : 0), child)) {
          case Opened::Failed:
            return false;
          case Opened::Vanished:
            break;
          case Opened::Yes:
            if (!ReadFacts(child.get(), facts)) {
              return false;
            }
            // An object on its way out is passed over, and so is one that is not what the listing
            // showed: its ID now names something else.
            if (!facts.deletePending && facts.isFolder == listedAsFolder) {
              bool descend = false;
              if (!visit({child.get(), entry->FileId, facts.attributes, facts.links, facts.isFolder}, descend)) {
                return false;
              }
              if (descend && facts.isFolder && (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                pending.push_back(entry->FileId);
              }
            }
            break;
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

bool IsVanishedEntry(DWORD error, LONG status) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_INVALID_PARAMETER || error == ERROR_DELETE_PENDING ||
         (error == ERROR_ACCESS_DENIED && status == StatusDeletePending);
}

bool WalkFolderTree(HANDLE root, DWORD access, const WalkVisitor& visit) {
  std::deque<LARGE_INTEGER> pending;
  if (!WalkEntries(root, access, visit, pending)) {
    return false;
  }
  while (!pending.empty()) {
    const LARGE_INTEGER next = pending.front();
    pending.pop_front();
    UniqueFileHandle folder;
    switch (OpenById(root, next, FILE_LIST_DIRECTORY, folder)) {
      case Opened::Failed:
        return false;
      case Opened::Vanished:
        continue;
      case Opened::Yes:
        break;
    }
    // Made a link since it was visited: not walked into.
    ObjectFacts facts;
    if (!ReadFacts(folder.get(), facts)) {
      return false;
    }
    if (!facts.isFolder || (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || facts.deletePending) {
      continue;
    }
    if (!WalkEntries(folder.get(), access, visit, pending)) {
      return false;
    }
  }
  return true;
}

namespace {

bool MarkDeleted(HANDLE object) {
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return SetFileInformationByHandle(object, FileDispositionInfo, &disposition, sizeof(disposition)) != FALSE;
}

}  // namespace

bool DeleteFolderTree(HANDLE root) {
  // Files and links go as they are met; folders once everything in them has gone, deepest first
  // (a breadth-first walk meets every folder after its parent).
  std::vector<LARGE_INTEGER> folders;
  const bool walked = WalkFolderTree(root, DELETE, [&](const WalkedObject& object, bool& descend) {
    if (object.isFolder && (object.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      folders.push_back(object.fileId);
      descend = true;
      return true;
    }
    return MarkDeleted(object.handle);
  });
  if (!walked) {
    return false;
  }
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
    UniqueFileHandle handle;
    switch (OpenById(root, *folder, DELETE, handle)) {
      case Opened::Failed:
        return false;
      case Opened::Vanished:
        continue;
      case Opened::Yes:
        if (!MarkDeleted(handle.get())) {
          return false;
        }
    }
  }
  return MarkDeleted(root);
}
