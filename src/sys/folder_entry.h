// One entry of a folder, reached through the folder's own handle: opened by its name relative to
// that handle, so no change to the path above the folder can redirect the open, and opened as
// itself, never as what a link there points to. What the entry is (its file ID, attributes and
// number of names) is then read through the entry's own handle, which no rename can move onto
// another object.
#pragma once

#include <windows.h>

#include <string_view>

#include "sys/handles.h"
#include "sys/system_error.h"

enum class EntryOpen {
  Opened,
  Vanished,  // nothing of that name (any more), or it is on its way out
  Failed,
};

struct EntryOpenResult {
  EntryOpen outcome = EntryOpen::Failed;
  SystemError error;  // for Failed
};

// Opens the entry name (one name, as the folder lists it) of the folder of the handle with
// access and SYNCHRONIZE, for synchronous calls. Others may go on reading and writing it, but not
// delete or rename it while the handle is open; Windows holds them to that only when access
// includes reading or writing its data (FILE_LIST_DIRECTORY for a folder).
[[nodiscard]] EntryOpenResult OpenFolderEntry(HANDLE folder, std::wstring_view name, DWORD access,
                                              UniqueFileHandle& entry);

// Makes the folder name in the folder of the handle, with what that folder passes on to what is
// made in it, and opens it as OpenFolderEntry does; Failed (ERROR_ALREADY_EXISTS) when something
// of that name is there.
[[nodiscard]] EntryOpenResult MakeFolderEntry(HANDLE folder, std::wstring_view name, DWORD access,
                                              UniqueFileHandle& entry);

// Whether an open by name failed because the entry is not there (any more): the status of the
// underlying call says so, or that it waits to be deleted.
bool IsVanishedStatus(LONG status);

struct EntryFacts {
  ULONGLONG fileId = 0;  // the 64-bit ID that a folder's listing gives
  DWORD attributes = 0;
  DWORD links = 0;  // how many names it has
};

// What the object of the handle (opened with FILE_READ_ATTRIBUTES at least) is.
[[nodiscard]] Result ReadEntryFacts(HANDLE object, EntryFacts& facts);
