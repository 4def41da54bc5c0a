// Why a call into Windows failed, kept from the moment it failed, before a cleanup can overwrite
// the thread's error: a thread error code (GetLastError, which file, process, registry and
// service manager calls set) or an HRESULT (the URL download's). Zero is no error.
#pragma once

#include <windows.h>

#include <string>

struct SystemError {
  DWORD code = 0;
  bool isHresult = false;

  explicit operator bool() const noexcept { return code != 0; }
  friend bool operator==(const SystemError&, const SystemError&) = default;
};

// A thread error code that a call returned or that the caller knows, such as ERROR_FILE_NOT_FOUND.
inline SystemError Win32Error(DWORD code) { return {code, false}; }

// The calling thread's last error, read now.
inline SystemError LastSystemError() { return Win32Error(GetLastError()); }

inline SystemError HresultError(HRESULT result) { return {static_cast<DWORD>(result), true}; }

// "Windows error 32: The process cannot access the file because it is being used by another
// process." with the system's own text; the number alone ("Windows error 0x800C0019") where the
// system has none. A thread error code is written in decimal, an HRESULT in hexadecimal.
std::wstring SystemErrorText(const SystemError& error);

// What a helper that changes something reports: whether it did, and the error when Windows
// refused. A failure may carry no error when Windows did not refuse anything (a tool that ran and
// said no, a path that is still there afterwards).
struct Result {
  bool ok = false;
  SystemError error;

  explicit operator bool() const noexcept { return ok; }
};

inline Result Succeeded() { return {true, {}}; }
inline Result Failed(SystemError error = {}) { return {false, error}; }
// Success, or the calling thread's last error, read now.
inline Result ResultOf(BOOL succeeded) { return succeeded ? Succeeded() : Failed(LastSystemError()); }
