// Setup started from inside the installation: the installed KorvaleServer.exe, run without
// arguments, is setup too, but its own image holds the program folder, so its swap could never
// succeed. It is refused before the banner, by the final paths that the system knows the program
// and the folders by, so that no name, short name, link or case can hide it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "product/layout.h"
#include "winint/run_record.h"

inline constexpr wchar_t InstalledCopyMessage[] =
    L"This is the installed copy of Korvale Server. To update it, run the KorvaleServerSetup.exe you downloaded.";

// The folders that setup replaces or removes: the program folder and the new, old, staging and
// package folders beside it.
std::vector<std::wstring> ReplacedFolders(const RunLayout& layout);

// Whether the program's final path lies below one of the folders' final paths; an empty one (a
// folder that is not there) holds nothing.
bool RunsFromInside(const std::wstring& programPath, const std::vector<std::wstring>& folderPaths);

// The failure (step opening) when this program, held open by image, lies inside one of
// ReplacedFolders; nothing otherwise, and nothing when the program's final path cannot be had.
PhaseResult InstalledCopyFailure(HANDLE image, const RunLayout& layout);
