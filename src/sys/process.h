// The interactive modes' commands: quoting, run-and-wait, and folder-tree removal.
#pragma once

#include <string>

// Wraps text in double quotes and escapes nothing.
std::wstring Quote(const std::wstring& text);

// Starts commandLine (its first token is the program), waits for it without a time-out and
// returns its exit code, or -1 when it cannot be started. An empty workingDir means the caller's
// current folder; hidden runs the child without a console window.
int RunCommand(const std::wstring& commandLine, const std::wstring& workingDir, bool hidden);

// "cmd.exe /c rmdir /s /q" with cmd.exe named by its full path in the system folder.
std::wstring RemoveTreeCommandLine(const std::wstring& path);

// Deletes a folder and everything in it; true only when nothing is left at path afterwards.
bool RemoveTree(const std::wstring& path);
