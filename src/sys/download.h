// Fetching a URL into a file, always from the server rather than from the URL cache.
#pragma once

#include <cstdint>
#include <string>

#include "sys/system_error.h"

// Told, while data arrives, how many bytes are in so far and how many the server announced (0
// when it announced no size), with the context the caller gave. It runs on the downloading
// thread, inside the download call.
using DownloadProgress = void (*)(void* context, std::uint64_t received, std::uint64_t total);

// Succeeds when the system's URL download reports success, that is when the resource is at path;
// otherwise the download's HRESULT is the error.
[[nodiscard]] Result DownloadToFile(const std::wstring& url, const std::wstring& path,
                                    DownloadProgress progress = nullptr, void* context = nullptr);
