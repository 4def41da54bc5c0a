// Bytes from the console, files and the network are UTF-8; paths and messages are UTF-16.
#pragma once

#include <string>

// Malformed sequences become U+FFFD; the conversion itself never fails visibly.
std::wstring Utf8ToWide(const std::string& bytes);

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string WideToUtf8(const std::wstring& text);
