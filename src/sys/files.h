// Small file questions: whether anything is at a path, and whole-file reads (the release
// manifest and the server's settings file).
#pragma once

#include <string>

// Whether anything (a file or a folder) exists at path.
bool PathExists(const std::wstring& path);

// The file's bytes exactly as stored; empty when it is missing or unreadable.
std::string ReadWholeFile(const std::wstring& path);
