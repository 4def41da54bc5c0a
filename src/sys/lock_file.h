// A claim that only one process at a time can hold: a file opened without sharing, so the claim
// ends with its owner or with the process that held it, however that ends. The file stays
// between claims; it is made private to the local system and the administrators, and one that is
// there already is used as it is. The lock is only as good as the folder it lies in: a folder
// where only the owner's peers can create files, so that nobody else can make the file first.
//
// Anyone who can see the file can still open it for its attributes alone, but such an open takes
// no part in sharing: it neither holds the claim nor keeps the next owner from taking it.
#pragma once

#include <string>

#include "sys/handles.h"
#include "sys/system_error.h"

struct FileLock {
  UniqueFileHandle file;  // held while set; reset() lets it go
  SystemError error;      // why it could not be had

  explicit operator bool() const noexcept { return static_cast<bool>(file); }
};

// Creates (private, as above) or opens the file at path without sharing.
[[nodiscard]] FileLock TakeFileLock(const std::wstring& path);

// Whether the lock could not be had because another handle holds the file.
bool IsHeldElsewhere(const SystemError& error);
