// Every child process of the program starts here: the system tools and the server's own setup
// command (waited for), the server in its job (not waited for), and the uninstaller's deferred
// removal of the program folder (neither waited for nor kept).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "sys/handles.h"
#include "sys/system_error.h"

struct LaunchOptions {
  std::wstring commandLine;  // its first token is the program
  std::wstring workingDir;   // empty: the caller's current folder
  bool hidden = true;        // no console window; false shares the caller's console
  // When set, the child is created suspended, put into the job and only then let run, so that
  // everything it starts is in the job too. A child that cannot be put into it never runs.
  HANDLE job = nullptr;
  // When any is set, the child gets these three as its standard handles and inherits the
  // caller's inheritable handles; otherwise it gets the defaults and inherits nothing.
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  HANDLE error = nullptr;
  std::wstring environment;  // a block of NUL-ended strings ending in an empty one; empty: the caller's
  bool wait = false;         // wait, without a time-out, until the child has ended
  // The child leaves the caller's job, so that it outlives a job that ends with the caller; the
  // start fails (access denied) where the job does not allow that.
  bool breakawayFromJob = false;
};

struct Launched {
  bool started = false;
  DWORD exitCode = 1;    // once waited for; 1 when the code could not be read
  UniqueHandle process;  // of a child that was not waited for
  SystemError error;     // why a child that did not start could not be (created, or put into its job)
};

[[nodiscard]] Launched Launch(const LaunchOptions& options);

// A NUL-terminated private copy of a command line: CreateProcessW may write into its
// command-line argument, so the caller's string is never passed directly.
std::vector<wchar_t> WritableCommandLine(const std::wstring& commandLine);
