#include "sys/folder_walk.h"

#include <string>
#include <utility>
#include <vector>

#include "sys/folder_entry.h"
#include "sys/handles.h"

namespace {

// "." and "..", the folder itself and its parent, which every listing but a root's shows.
bool IsDotEntry(const wchar_t* name, size_t length) {
  return (length == 1 || length == 2) && name[0] == L'.' && name[length - 1] == L'.';
}

}  // namespace

Result ListFolder(HANDLE folder, std::vector<ListedEntry>& entries) {
  // 8-byte units keep the entries aligned; 16 KB holds at least one entry of the longest name.
  // On the stack: the walk lists one folder at a time.
  LONGLONG buffer[2048];
  FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(folder, request, buffer, sizeof buffer)) {
    request = FileIdBothDirectoryInfo;
    const BYTE* position = reinterpret_cast<const BYTE*>(buffer);
    for (;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(position);
      const size_t length = entry->FileNameLength / sizeof(wchar_t);
      if (!IsDotEntry(entry->FileName, length)) {
        entries.push_back({std::wstring(entry->FileName, length), static_cast<ULONGLONG>(entry->FileId.QuadPart),
                           entry->FileAttributes});
      }
      if (entry->NextEntryOffset == 0) {
        break;
      }
      position += entry->NextEntryOffset;
    }
  }
  const DWORD error = GetLastError();
  return error == ERROR_NO_MORE_FILES ? Succeeded() : Failed(Win32Error(error));
}

namespace {

// Opens one listed entry, checks that it is what was listed and hands it to the visitor; a
// folder to walk into comes back in inner, still open.
Result VisitEntry(HANDLE folder, const ListedEntry& listed, DWORD access, const WalkVisitor& visit,
                  UniqueFileHandle& inner) {
  const bool listedAsFolder = (listed.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  UniqueFileHandle entry;
  const EntryOpenResult opened = OpenFolderEntry(
      folder, listed.name, access | FILE_READ_ATTRIBUTES | (listedAsFolder ? FILE_LIST_DIRECTORY : 0), entry);
  if (opened.outcome != EntryOpen::Opened) {
    return opened.outcome == EntryOpen::Vanished ? Succeeded() : Failed(opened.error);
  }
  EntryFacts facts;
  if (const Result read = ReadEntryFacts(entry.get(), facts); !read) {
    return read;
  }
  const EntryCourse course = CourseOfEntry(listed.fileId, listed.attributes, facts.fileId, facts.attributes);
  if (course == EntryCourse::PassOver) {
    return Succeeded();
  }
  // Either view may be the one that shows a link: the listing shows what the name is, the handle
  // what the object is.
  const DWORD attributes = listed.attributes | facts.attributes;
  LARGE_INTEGER fileId = {};
  fileId.QuadPart = static_cast<LONGLONG>(facts.fileId);
  bool descend = false;
  if (const Result visited = visit.visit(
          visit.context, {entry.get(), fileId, attributes, facts.links, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0},
          descend);
      !visited) {
    return visited;
  }
  if (descend && course == EntryCourse::VisitFolder) {
    inner = std::move(entry);
  }
  return Succeeded();
}

// A folder on the way down: its handle (owned, except for the root's), its entries, and how far
// the walk has come through them.
struct Level {
  UniqueFileHandle owned;
  HANDLE folder = INVALID_HANDLE_VALUE;
  std::vector<ListedEntry> entries;
  size_t next = 0;
};

}  // namespace

EntryCourse CourseOfEntry(ULONGLONG listedId, DWORD listedAttributes, ULONGLONG openedId, DWORD openedAttributes) {
  const bool listedAsFolder = (listedAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool isFolder = (openedAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (openedId != listedId || isFolder != listedAsFolder) {
    return EntryCourse::PassOver;
  }
  if (((listedAttributes | openedAttributes) & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return EntryCourse::Visit;
  }
  return isFolder ? EntryCourse::VisitFolder : EntryCourse::Visit;
}

Result WalkFolderTree(HANDLE root, DWORD access, const WalkVisitor& visit) {
  std::vector<Level> levels(1);
  levels.back().folder = root;
  if (const Result listed = ListFolder(root, levels.back().entries); !listed) {
    return listed;
  }
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.entries.size()) {
      levels.pop_back();
      continue;
    }
    UniqueFileHandle inner;
    if (const Result visited = VisitEntry(level.folder, level.entries[level.next++], access, visit, inner); !visited) {
      return visited;
    }
    if (inner) {
      // Made in its place on the stack of levels, so that no level is ever moved but by the
      // vector itself; level is not used again.
      Level& below = levels.emplace_back();
      below.folder = inner.get();
      below.owned = std::move(inner);
      if (const Result listed = ListFolder(below.folder, below.entries); !listed) {
        return listed;
      }
    }
  }
  return Succeeded();
}
