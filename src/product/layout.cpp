#include "product/layout.h"

#include <shlobj.h>

#include "product/build_config.h"
#include "product/product.h"
#include "sys/system_paths.h"

namespace {

// name inside folder: one call at each path function, where a chain of operator+ expands into two.
std::wstring Inside(const std::wstring& folder, const wchar_t* name) {
  std::wstring path = folder;
  path += L'\\';
  path += name;
  return path;
}

// The address of path on the vendor's site.
std::wstring OnVendorSite(const wchar_t* path) {
  std::wstring url = VendorOrigin;
  url += path;
  return url;
}

}  // namespace

std::wstring InstallDir() { return Inside(KnownFolderPath(FOLDERID_ProgramFiles), ProductFolderName); }

std::wstring DataFolder() { return Inside(KnownFolderPath(FOLDERID_ProgramData), ProductFolderName); }

std::wstring TarPath() { return SystemToolPath(L"tar.exe"); }

RunLayout RunLayoutOf(const std::wstring& installDir, const std::wstring& dataFolder) {
  return {installDir, installDir + L".new",  installDir + L".old",      installDir + L".staging",
          dataFolder, installDir + L".lock", installDir + L".packages", installDir + L".removed"};
}

RunLayout SystemRunLayout() { return RunLayoutOf(InstallDir(), DataFolder()); }

std::wstring ServiceProgramPath(const std::wstring& programDir) { return Inside(programDir, ServiceProgramFile); }

std::wstring ServerRuntimePath(const std::wstring& programDir) { return Inside(programDir, ServerRuntimeFile); }

std::wstring ServerScriptPath(const std::wstring& programDir) { return Inside(programDir, ServerScriptFile); }

std::wstring ServerSettingsPath(const std::wstring& dataFolder) { return Inside(dataFolder, ServerSettingsFile); }

std::wstring ServerLogsDir(const std::wstring& dataFolder) { return Inside(dataFolder, ServerLogsFolder); }

std::wstring ServerLogPath(const std::wstring& dataFolder) { return Inside(ServerLogsDir(dataFolder), ServerLogFile); }

std::wstring GuideUrl() { return OnVendorSite(L"/hosting"); }

std::wstring ManifestFilePath(const std::wstring& stagingDir) { return Inside(stagingDir, L"manifest.txt"); }

std::wstring CachedArchivePath(const std::wstring& packagesDir, const std::wstring& digest) {
  std::wstring path = Inside(packagesDir, digest.c_str());
  path += L".zip";
  return path;
}

std::wstring ManifestUrl() { return OnVendorSite(L"/downloads/server/manifest-win-x64.txt"); }

std::wstring ReleaseFolderManifestPath(const std::wstring& releaseFolder) {
  return Inside(releaseFolder, L"downloads\\server\\manifest-win-x64.txt");
}
