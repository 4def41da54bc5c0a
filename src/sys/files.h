// Small file questions: whether anything is at a path, whole-file reads (the release manifest and
// the server's settings file), and a file copied from a handle that holds it unchanged.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "sys/handles.h"
#include "sys/system_error.h"

// Whether anything (a file or a folder) exists at path.
bool PathExists(const std::wstring& path);

// The file's bytes exactly as stored; empty when it is missing or unreadable.
std::string ReadWholeFile(const std::wstring& path);

struct BoundedRead {
  std::string bytes;     // all of the file when it is no longer than the limit; else empty
  bool tooLong = false;  // the file holds more than the limit
  SystemError error;     // why it could not be opened or read
};

// The file's bytes when it holds at most limit of them; a longer file is not read into memory.
[[nodiscard]] BoundedRead ReadFileUpTo(const std::wstring& path, std::size_t limit);

struct FileStart {
  bool read = false;  // the file was opened and read
  std::string bytes;  // its first bytes
  SystemError error;  // why it could not be opened or read; none for a path that is no plain file
};

// The first limit bytes (or fewer, when it holds fewer) of the file at path, opened as itself
// rather than what a link there points at, and only when it is a file on a disk with a single
// name: a folder, a link, a device or a pipe, or a file that another name also reaches, is not read.
[[nodiscard]] FileStart ReadPlainFileStart(const std::wstring& path, std::size_t limit);

// Opens path for reading and lets others read it too, but not write, rename or delete it while
// the handle is open; empty when it cannot be opened so.
UniqueFileHandle OpenUnchangeable(const std::wstring& path);

// Opens path for reading, letting others only read it meanwhile, when it is a file on a disk
// itself: a link there is not followed but refused, as are a folder, a pipe and a device
// (ERROR_BAD_FILE_TYPE). Empty, with the error, otherwise.
[[nodiscard]] Result OpenDiskFile(const std::wstring& path, UniqueFileHandle& file);

// Told, as a copy goes on, how many bytes are copied so far out of how many the file holds.
using CopyProgress = void (*)(void* context, std::uint64_t copied, std::uint64_t total);

// Writes everything the file of source holds, from its start, into a new file at destination
// (an existing one is replaced).
[[nodiscard]] Result CopyFromHandle(HANDLE source, const std::wstring& destination, CopyProgress progress = nullptr,
                                    void* context = nullptr);

// Opens the object at path itself, never what a link there points to; empty when it cannot.
UniqueFileHandle OpenObjectItself(const std::wstring& path, DWORD access);
