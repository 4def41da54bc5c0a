// Where the installation lives. The folder functions ask the system again on every call; the
// paths inside a folder are formed from the product's names alone.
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

// Inside a program folder (the installed one, or the new one being assembled).
std::wstring ServiceProgramPath(const std::wstring& programDir);  // KorvaleServer.exe
std::wstring ServerRuntimePath(const std::wstring& programDir);   // bin\node.exe
std::wstring ServerScriptPath(const std::wstring& programDir);    // app\server.mjs

// Inside the data folder.
std::wstring ServerSettingsPath(const std::wstring& dataDir);  // config.json
std::wstring ServerLogsDir(const std::wstring& dataDir);       // logs
std::wstring ServerLogPath(const std::wstring& dataDir);       // logs\server.log

// Inside the staging folder of a setup run.
std::wstring ManifestFilePath(const std::wstring& stagingDir);  // manifest.txt, the downloaded release manifest
