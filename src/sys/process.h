// The interactive modes' commands: quoting, run-and-wait, and folder-tree removal.
#pragma once

#include <windows.h>

#include <string>

#include "sys/system_error.h"

// Attributes for a handle that a child process is to inherit (default security): only the
// handles a child is handed are made with them, so that nothing else leaks into the child.
inline SECURITY_ATTRIBUTES InheritableAttributes() { return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

// Wraps text in double quotes and escapes nothing.
std::wstring Quote(const std::wstring& text);

struct CommandResult {
  int exitCode = -1;       // the child's exit code as a signed number; -1 when it could not be started
  SystemError startError;  // why it could not be started; a child's own exit code is never one
};

// Starts commandLine (its first token is the program) and waits for it without a time-out. An
// empty workingDir means the caller's current folder; hidden runs the child without a console
// window.
[[nodiscard]] CommandResult RunCommand(const std::wstring& commandLine, const wchar_t* workingDir, bool hidden);

// As RunCommand with the caller's console, but the child's standard input is the null device, so
// that it can never wait for an answer; its output and error go where the caller's go.
[[nodiscard]] CommandResult RunCommandWithoutInput(const std::wstring& commandLine, const wchar_t* workingDir);

// "cmd.exe /d /c rmdir /s /q" with cmd.exe named by its full path in the system folder.
std::wstring RemoveTreeCommandLine(const std::wstring& path);

// Deletes a folder and everything in it; succeeds only when nothing is left at path afterwards.
// The error is that of the tool's start; a tool that ran and left something has none.
[[nodiscard]] Result RemoveTree(const std::wstring& path);
