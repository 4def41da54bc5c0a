// Small whole-file reads: the release manifest and the server's settings file.
#pragma once

#include <string>

// The file's bytes exactly as stored; empty when it is missing or unreadable.
std::string ReadWholeFile(const std::wstring& path);
