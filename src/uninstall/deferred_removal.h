// Deleting the program folder that the running uninstaller may itself live in: a hidden command
// prompt waits about two seconds, so that this program has ended, then removes the folder.
#pragma once

#include <string>

// cmd.exe (by its full path) running "ping -n 3 127.0.0.1 >nul & rmdir /s /q" on installDir.
std::wstring DeferredRemovalCommandLine(const std::wstring& installDir);

// Starts that command without a window in C:\ and does not wait for it; true when it started.
[[nodiscard]] bool StartDeferredRemoval(const std::wstring& installDir);
