// Setup started from inside the installation: the installed KorvaleServer.exe, run without
// arguments, is setup too, but its own image holds the program folder, so its swap could never
// succeed. It is refused before the banner, by the final paths that the system knows the program
// and the folders by, so that no name, short name, link or case can hide it.
#pragma once

#include <windows.h>

#include "product/failure.h"
#include "product/layout.h"

inline constexpr wchar_t InstalledCopyMessage[] =
    L"This is the installed copy of Korvale Server. To update it, run the KorvaleServerSetup.exe you downloaded.";

// The failure (step opening) when this program, held open by image, lies below the program
// folder or the old, new, staging or package folder beside it; nothing otherwise, and nothing
// when the program's final path cannot be had.
PhaseResult InstalledCopyFailure(HANDLE image, const RunLayout& layout);
