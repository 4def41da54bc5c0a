// The path by which the system itself knows an open file or folder, whatever name, short name,
// link or case it was opened by, and the one comparison of such paths that Windows' own names
// allow: ordinal, without regard to case.
#pragma once

#include <windows.h>

#include <string>

// The final path of the object of the handle (\\?\C:\... for a drive); empty when it cannot be had.
std::wstring FinalPathOfHandle(HANDLE object);

// The final path of the file or folder at path, opened for nothing but that; empty when there is
// nothing at path or it cannot be opened.
std::wstring FinalPathOf(const std::wstring& path);

// Whether path lies below folder: folder followed by "\" begins path, compared without regard to
// case. A path that only begins with the folder's name ("Korvale Server2\...") does not.
bool IsBelowFolder(const std::wstring& path, const std::wstring& folder);
