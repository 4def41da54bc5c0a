// Other processes as a watcher sees them: a snapshot of every process with its parent, and one
// process opened for waiting on it, with when it was created and from which program file.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "sys/handles.h"

struct ListedProcess {
  DWORD processId = 0;
  DWORD parentId = 0;    // the id its creator had; that process may have ended, and its id be reused
  std::wstring exeName;  // the program file's name, without its folder
};

// Every process of the machine; nothing when the snapshot cannot be taken.
std::optional<std::vector<ListedProcess>> ListProcesses();

enum class ProcessOpen {
  Opened,
  Gone,    // no process has that id (any more)
  Denied,  // it is there, and refused to this program
};

struct WatchedProcess {
  ProcessOpen outcome = ProcessOpen::Gone;
  UniqueHandle handle;     // for waiting on it and reading its exit code
  LONGLONG createdMs = 0;  // system time, in milliseconds since 1601
  std::wstring image;      // the program file's full path
};

// Opens the process for waiting on it and reading what it is.
WatchedProcess OpenForWatching(DWORD processId);

// The system time, in milliseconds since 1601, as process creation times are given.
LONGLONG SystemTimeMs();
