#include "winint/uninstall_entry.h"

#include "product/build_config.h"
#include "product/layout.h"
#include "product/product.h"
#include "sys/process.h"

std::vector<RegistryValue> UninstallEntryValues(const std::wstring& installDir) {
  const std::wstring serviceProgram = ServiceProgramPath(installDir);
  return {
      {L"DisplayName", REG_SZ, DisplayName, 0},
      {L"DisplayVersion", REG_SZ, ProductVersion, 0},
      {L"Publisher", REG_SZ, Publisher, 0},
      {L"URLInfoAbout", REG_SZ, GuideUrl(), 0},
      {L"InstallLocation", REG_SZ, installDir, 0},
      {L"DisplayIcon", REG_SZ, serviceProgram, 0},
      {L"UninstallString", REG_SZ, Quote(serviceProgram) + L" uninstall", 0},
      {L"NoModify", REG_DWORD, L"", 1},
      {L"NoRepair", REG_DWORD, L"", 1},
  };
}

void WriteUninstallEntry(const std::wstring& installDir) {
  WriteKeyValues(UninstallKey, UninstallEntryValues(installDir));
}

// A key that is not there is what the deletion wants.
void DeleteUninstallEntry() { static_cast<void>(RegDeleteTreeW(HKEY_LOCAL_MACHINE, UninstallKey)); }
