// A package's download (or copy from a release folder) with its progress in the console window's title, so that a long
// download shows it is moving without a line of the output changing. Without a console nothing is shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sys/system_error.h"

// The title changes at most four times a second: this many milliseconds apart.
inline constexpr std::uint64_t TitleInterval = 250;

// "Korvale Server - downloading NAME (41%)", or the whole megabytes so far, "(12 MB)", while the
// size is unknown; "copying" in place of "downloading" for a package taken from a release folder.
std::wstring DownloadTitle(const std::wstring& name, std::uint64_t received, std::uint64_t total,
                           const wchar_t* doing = L"downloading");

// Whether a progress report at now (milliseconds) may change the title that last changed at
// lastChange (nothing when it has not changed yet).
bool IsTitleDue(std::optional<std::uint64_t> lastChange, std::uint64_t now);

// DownloadToFile, with the title showing its progress meanwhile and the product's name again
// once it has ended.
[[nodiscard]] Result DownloadPackage(const std::wstring& url, const std::wstring& path, const std::wstring& name);

// A package of a release folder, opened as a disk file only and copied from that handle to path,
// with "copying" in the title meanwhile.
[[nodiscard]] Result CopyPackage(const std::wstring& file, const std::wstring& path, const std::wstring& name);
