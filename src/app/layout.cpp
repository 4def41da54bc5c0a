#include "app/layout.h"

#include <shlobj.h>

#include <vector>

#include "app/product.h"
#include "sys/handles.h"

namespace {

std::wstring SystemDirectory() {
  wchar_t buffer[MAX_PATH] = {};
  GetSystemDirectoryW(buffer, MAX_PATH);
  return buffer;
}

}  // namespace

std::wstring KnownFolderPath(REFKNOWNFOLDERID folderId) {
  // The block is the caller's to free even when the call fails.
  UniqueCoTaskMemory<wchar_t> path;
  if (FAILED(SHGetKnownFolderPath(folderId, 0, nullptr, path.put())) || !path) {
    return {};
  }
  return path.get();
}

std::wstring InstallDir() { return KnownFolderPath(FOLDERID_ProgramFiles) + L"\\Korvale Server"; }

std::wstring DataDir() { return KnownFolderPath(FOLDERID_ProgramData) + L"\\Korvale Server"; }

std::wstring ModulePath() {
  // Long-path aware: 32768 characters is the longest path Windows can report.
  std::vector<wchar_t> buffer(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  return std::wstring(buffer.data(), length);
}

std::wstring TarPath() { return SystemDirectory() + L"\\tar.exe"; }

std::wstring SystemToolPath(const std::wstring& fileName) { return SystemDirectory() + L"\\" + fileName; }

std::wstring ServiceProgramPath(const std::wstring& programDir) { return programDir + L"\\" + ServiceProgramFile; }

std::wstring ServerRuntimePath(const std::wstring& programDir) { return programDir + L"\\" + ServerRuntimeFile; }

std::wstring ServerScriptPath(const std::wstring& programDir) { return programDir + L"\\" + ServerScriptFile; }

std::wstring ServerSettingsPath(const std::wstring& dataDir) { return dataDir + L"\\" + ServerSettingsFile; }

std::wstring ServerLogsDir(const std::wstring& dataDir) { return dataDir + L"\\" + ServerLogsFolder; }

std::wstring ServerLogPath(const std::wstring& dataDir) { return ServerLogsDir(dataDir) + L"\\" + ServerLogFile; }

std::wstring ManifestFilePath(const std::wstring& stagingDir) { return stagingDir + L"\\manifest.txt"; }
