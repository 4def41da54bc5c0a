// One run of setup or of the uninstall at a time. Each run takes the lock file beside the program
// folder before it changes or shows anything (only the check of its rights comes first), where
// only administrators can create files, so no other account can make the file first; a run that
// finds it held ends at once, changing nothing. Only a sharing violation means another run; any
// other refusal is a failure of its own.
#pragma once

#include <string>

#include "product/failure.h"
#include "sys/lock_file.h"

inline constexpr wchar_t AlreadyRunningMessage[] =
    L"Korvale Server setup is already running on this computer. Wait for it to finish and try again.";

// The failure that ends a run whose lock (at lockFile) could not be had; nothing once it is held.
// Held by another run: AlreadyRunningMessage with AnotherRunExitCode; otherwise "Couldn't create
// <lockFile>." with exit code 1. Both carry the Windows error.
PhaseResult RunLockFailure(const FileLock& lock, const std::wstring& lockFile, RunStep step);
