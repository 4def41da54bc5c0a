// Everything below a folder, reached through handles alone: each folder's entries are listed
// through that folder's own handle and opened by name relative to it, never by a path from
// above, and links are opened as themselves. Each opened entry is checked to be the object the
// listing showed, and a folder is opened without sharing delete, so it stays in its place while
// the walk is inside it. Nothing that an account with write access inside does meanwhile (a
// sub-folder swapped for a junction, a name changed, a second name deleted) can steer the walk
// onto objects elsewhere. The walk goes depth first without recursion, holding open only the
// folders on the way down to the one it lists; entries that vanish while it runs are passed over.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "sys/system_error.h"

struct ListedEntry {
  std::wstring name;
  ULONGLONG fileId;
  DWORD attributes;  // as the listing gives them: a link shows as a reparse point here
};

// Lists one folder whole through its handle (opened with FILE_LIST_DIRECTORY), so that a walk can
// go down into its sub-folders before it has finished with it.
[[nodiscard]] Result ListFolder(HANDLE folder, std::vector<ListedEntry>& entries);

struct WalkedObject {
  HANDLE handle;         // the object itself, opened with the walk's access
  LARGE_INTEGER fileId;  // names it on its volume
  DWORD attributes;      // as the listing and the object itself report them, together
  DWORD links;           // how many names the object has
  bool isFolder;
};

// Called for every object below the root, each folder before what is inside it. A failure ends
// the walk with that result. A folder's entries are walked when descend is set to true; links
// are never walked into, whatever the visitor says. The context is the caller's (what the visit
// works on or gathers) and outlives the walk.
struct WalkVisitor {
  void* context;
  Result (*visit)(void* context, const WalkedObject& object, bool& descend);
};

// Walks the tree below root (a folder opened with FILE_LIST_DIRECTORY and SYNCHRONIZE, for
// synchronous calls), opening each entry with access. Success when every entry was visited or
// had vanished; otherwise the first failure, with the error of the call that failed.
[[nodiscard]] Result WalkFolderTree(HANDLE root, DWORD access, const WalkVisitor& visit);

// What the walk does with an entry it has opened, from what the listing showed and what the
// opened object says of itself.
enum class EntryCourse {
  PassOver,     // not the object that was listed (its name now leads elsewhere): left alone
  Visit,        // handed to the visitor; a link is one of these, never walked into
  VisitFolder,  // handed to the visitor, and walked into when the visitor asks
};
EntryCourse CourseOfEntry(ULONGLONG listedId, DWORD listedAttributes, ULONGLONG openedId, DWORD openedAttributes);
