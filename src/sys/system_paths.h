// Where Windows keeps things: its known folders, this program's own file, and the tools in the
// system folder. Each call asks the system again.
#pragma once

#include <windows.h>
#include <shtypes.h>

#include <string>

// The known folder's path for the calling user; empty when the system cannot give it.
std::wstring KnownFolderPath(REFKNOWNFOLDERID folderId);

// The full path of the running executable; empty when it cannot be read.
std::wstring ModulePath();

// A tool that ships in the system folder, by its full path. Programs are never started by bare
// name: the process-creation search looks in the executable's own folder first, and an installer
// usually runs from a Downloads folder where anything can lie beside it.
std::wstring SystemToolPath(const wchar_t* fileName);
