#include "winint/uninstall_entry.h"

#include "product/build_config.h"
#include "product/layout.h"
#include "product/product.h"
#include "rules/release_version.h"
#include "sys/process.h"
#include "sys/utf8.h"

std::wstring InstalledVersionText(const std::string& releaseVersion) {
  return ParseReleaseVersion(releaseVersion) ? Utf8ToWide(releaseVersion) : std::wstring(ProductVersion);
}

std::array<RegistryValue, 10> UninstallEntryValues(const std::wstring& installDir, const std::string& releaseVersion) {
  const std::wstring serviceProgram = ServiceProgramPath(installDir);
  const std::wstring uninstall = Quote(serviceProgram) + L" uninstall";
  return {{
      {L"DisplayName", REG_SZ, DisplayName, 0},
      {L"DisplayVersion", REG_SZ, InstalledVersionText(releaseVersion), 0},
      {L"Publisher", REG_SZ, Publisher, 0},
      {L"URLInfoAbout", REG_SZ, GuideUrl(), 0},
      {L"InstallLocation", REG_SZ, installDir, 0},
      {L"DisplayIcon", REG_SZ, serviceProgram, 0},
      {L"UninstallString", REG_SZ, uninstall, 0},
      {L"QuietUninstallString", REG_SZ, uninstall + L" --quiet", 0},
      {L"NoModify", REG_DWORD, L"", 1},
      {L"NoRepair", REG_DWORD, L"", 1},
  }};
}

void WriteUninstallEntry(const std::wstring& installDir, const std::string& releaseVersion) {
  WriteKeyValues(UninstallKey, UninstallEntryValues(installDir, releaseVersion));
}

// A key that is not there is what the deletion wants.
void DeleteUninstallEntry() { static_cast<void>(RegDeleteTreeW(HKEY_LOCAL_MACHINE, UninstallKey)); }
