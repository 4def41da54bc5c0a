// Everything below a folder, reached through handles alone: each folder's entries are listed
// through that folder's own handle and opened by their file IDs, never by name, and links are
// opened as themselves. So nothing that an account with write access inside does meanwhile (a
// sub-folder swapped for a junction, a name changed) can steer the walk onto objects elsewhere.
// The walk is iterative, with one folder open for listing at a time, so no depth of the tree can
// overflow it; entries that vanish while it runs are passed over.
#pragma once

#include <windows.h>

#include <functional>

struct WalkedObject {
  HANDLE handle;         // the object itself, opened with the walk's access
  LARGE_INTEGER fileId;  // names it on its volume
  DWORD attributes;      // as the object itself reports them
  DWORD links;           // how many names the object has
  bool isFolder;
};

// Called for every object below the root, parents before what is inside them. Returning false
// ends the walk as a failure. A folder's entries are walked when descend is set to true; links
// are never walked into, whatever the visitor says.
using WalkVisitor = std::function<bool(const WalkedObject& object, bool& descend)>;

// Walks the tree below root (a folder opened with FILE_LIST_DIRECTORY), opening each entry with
// access. True when every entry was visited or had vanished; false at the first other failure.
bool WalkFolderTree(HANDLE root, DWORD access, const WalkVisitor& visit);

// Whether an open by file ID failed because the entry went away after it was listed: the ID no
// longer names anything, or the object is waiting to be deleted (which the open reports as an
// access denial, told apart by the status of the underlying call).
bool IsVanishedEntry(DWORD error, LONG status);

// Deletes everything below root and root itself through handles (root opened with DELETE and
// FILE_LIST_DIRECTORY). A link inside is deleted as a link; what it points to is not touched.
// True when all of it is gone or marked for deletion.
bool DeleteFolderTree(HANDLE root);
