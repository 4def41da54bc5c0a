// Where the installation lives. Each function asks the system again on every call.
#pragma once

#include <windows.h>
#include <shtypes.h>

#include <string>

std::wstring KnownFolderPath(REFKNOWNFOLDERID folderId);
std::wstring InstallDir();  // Program Files\Korvale Server
std::wstring DataDir();     // ProgramData\Korvale Server
std::wstring ModulePath();  // full path of the running executable
std::wstring TarPath();     // the system's tar.exe

// A tool that ships in the system folder, by its full path. Programs are never started by bare
// name: the process-creation search looks in the executable's own folder first, and an installer
// usually runs from a Downloads folder where anything can lie beside it.
std::wstring SystemToolPath(const std::wstring& fileName);
