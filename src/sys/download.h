// Fetching a URL into a file, always from the server rather than from the URL cache.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Told, while data arrives, how many bytes are in so far and how many the server announced (0
// when it announced no size). It runs on the downloading thread, inside the download call.
using DownloadProgress = std::function<void(std::uint64_t received, std::uint64_t total)>;

// True when the system's URL download reports success, that is when the resource is at path.
bool DownloadToFile(const std::wstring& url, const std::wstring& path, const DownloadProgress& progress = {});
