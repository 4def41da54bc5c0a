// Whether anything (a file or a folder) exists at a path.
#pragma once

#include <windows.h>

#include <string>

inline bool PathExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
