// A claim that only one process at a time can hold: a file opened without sharing, which the
// system deletes when its handle closes, so the claim ends with its owner or with the process
// that held it, however that ends. The lock is only as good as the folder it lies in: a folder
// where only the owner's peers can create files, so that nobody else can hold the name first.
#pragma once

#include <string>

#include "sys/handles.h"
#include "sys/system_error.h"

struct FileLock {
  UniqueFileHandle file;  // held while set; reset() lets it go
  SystemError error;      // why it could not be had

  explicit operator bool() const noexcept { return static_cast<bool>(file); }
};

// Creates or opens the file at path without sharing, to be deleted when it is closed.
[[nodiscard]] FileLock TakeFileLock(const std::wstring& path);

// Whether the lock could not be had because another handle holds the file.
bool IsHeldElsewhere(const SystemError& error);
