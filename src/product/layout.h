// Where the installation lives. The folder functions ask the system again on every call; the
// paths inside a folder are formed from the product's names alone.
#pragma once

#include <string>

std::wstring InstallDir();  // Program Files\Korvale Server
std::wstring DataFolder();  // ProgramData\Korvale Server
std::wstring TarPath();     // the system's tar.exe

// The folders of one run of setup or of the uninstall, worked out once at its start and handed
// to every phase. The new, old and staging folders lie beside the program folder, in a parent
// that only administrators may change, and on its volume, so each move between them is a rename.
struct RunLayout {
  std::wstring installDir;   // the installed program
  std::wstring newDir;       // Korvale Server.new: the new version being assembled
  std::wstring oldDir;       // Korvale Server.old: the installed version while the new one takes its place
  std::wstring stagingDir;   // Korvale Server.staging: this run's downloads and unpacked packages
  std::wstring dataFolder;   // the server's data
  std::wstring lockFile;     // Korvale Server.lock: held by one run of setup or the uninstall at a time
  std::wstring packagesDir;  // Korvale Server.packages: verified package archives, named by their digest
  std::wstring removedDir;   // Korvale Server.removed: an uninstalled program, until it has ended
};

RunLayout RunLayoutOf(const std::wstring& installDir, const std::wstring& dataFolder);

// RunLayoutOf(InstallDir(), DataFolder()).
RunLayout SystemRunLayout();

// Inside a program folder (the installed one, or the new one being assembled).
std::wstring ServiceProgramPath(const std::wstring& programDir);  // KorvaleServer.exe
std::wstring ServerRuntimePath(const std::wstring& programDir);   // bin\node.exe
std::wstring ServerScriptPath(const std::wstring& programDir);    // app\server.mjs

// Inside the data folder.
std::wstring ServerSettingsPath(const std::wstring& dataFolder);  // config.json
std::wstring ServerLogsDir(const std::wstring& dataFolder);       // logs
std::wstring ServerLogPath(const std::wstring& dataFolder);       // logs\server.log

// The vendor's guide to hosting a server, shown in the first installation's dialogue and named
// in the uninstall entry.
std::wstring GuideUrl();

// Inside the staging folder of a setup run: the downloaded release manifest.
std::wstring ManifestFilePath(const std::wstring& stagingDir);  // manifest.txt

// The package cache's file for a digest: "<digest>.zip".
std::wstring CachedArchivePath(const std::wstring& packagesDir, const std::wstring& digest);

// Where the manifest is published on the vendor site.
std::wstring ManifestUrl();

// Where a release folder (the folder that holds downloads, as the web root does) holds it.
std::wstring ReleaseFolderManifestPath(const std::wstring& releaseFolder);
