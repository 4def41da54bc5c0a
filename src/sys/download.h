// Fetching a URL into a file, always from the server rather than from the URL cache.
#pragma once

#include <string>

// True when the system's URL download reports success, that is when the resource is at path.
bool DownloadToFile(const std::wstring& url, const std::wstring& path);
