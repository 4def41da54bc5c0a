#include "product/layout.h"

#include <shlobj.h>

#include "product/build_config.h"
#include "product/product.h"
#include "sys/system_paths.h"

std::wstring InstallDir() { return KnownFolderPath(FOLDERID_ProgramFiles) + L"\\" + ProductFolderName; }

std::wstring DataDir() { return KnownFolderPath(FOLDERID_ProgramData) + L"\\" + ProductFolderName; }

std::wstring TarPath() { return SystemToolPath(L"tar.exe"); }

RunLayout RunLayoutOf(const std::wstring& installDir, const std::wstring& dataDir) {
  return {installDir, installDir + L".new",  installDir + L".old",      installDir + L".staging",
          dataDir,    installDir + L".lock", installDir + L".packages", installDir + L".removed"};
}

RunLayout SystemRunLayout() { return RunLayoutOf(InstallDir(), DataDir()); }

std::wstring ServiceProgramPath(const std::wstring& programDir) { return programDir + L"\\" + ServiceProgramFile; }

std::wstring ServerRuntimePath(const std::wstring& programDir) { return programDir + L"\\" + ServerRuntimeFile; }

std::wstring ServerScriptPath(const std::wstring& programDir) { return programDir + L"\\" + ServerScriptFile; }

std::wstring ServerSettingsPath(const std::wstring& dataDir) { return dataDir + L"\\" + ServerSettingsFile; }

std::wstring ServerLogsDir(const std::wstring& dataDir) { return dataDir + L"\\" + ServerLogsFolder; }

std::wstring ServerLogPath(const std::wstring& dataDir) { return ServerLogsDir(dataDir) + L"\\" + ServerLogFile; }

std::wstring GuideUrl() { return std::wstring(VendorOrigin) + L"/hosting"; }

std::wstring ManifestFilePath(const std::wstring& stagingDir) { return stagingDir + L"\\manifest.txt"; }
