// The server's log under the data folder: logs\server.log, moved aside to server.log.1 when it
// has grown past 10 MiB, opened append-only for the server process to inherit.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "sys/handles.h"

inline constexpr std::uint64_t ServerLogRotateAbove = 10485760;

// A log of this size is moved aside before the next server start.
bool ServerLogNeedsRotation(std::uint64_t size);

// Creates dataFolder\logs when missing, rotates an oversized server.log, and opens server.log with
// FILE_APPEND_DATA only and an inheritable handle. Empty when the log cannot be opened.
UniqueFileHandle OpenServerLog(const std::wstring& dataFolder);
