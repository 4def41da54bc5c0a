// What makes a file or folder the same one from one run to the next, whatever its name: the
// serial number of its volume and its file ID there, read through a handle on the object itself.
// A folder renamed keeps it; a folder deleted and made again under the same name, or put back
// from a backup, has another.
#pragma once

#include <windows.h>

#include <array>

#include "sys/system_error.h"

struct FileIdentity {
  ULONGLONG volume = 0;
  std::array<BYTE, 16> fileId = {};  // the file system's full ID, 128 bits wide

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the object of the handle (opened with FILE_READ_ATTRIBUTES at least).
[[nodiscard]] Result ReadFileIdentity(HANDLE object, FileIdentity& identity);
