#include "winint/uninstall_entry.h"

#include <cstring>

#include "product/build_config.h"
#include "product/layout.h"
#include "product/product.h"
#include "sys/handles.h"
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

std::vector<BYTE> RegistryValueData(const RegistryValue& value) {
  if (value.type == REG_DWORD) {
    std::vector<BYTE> data(sizeof(DWORD));
    std::memcpy(data.data(), &value.number, sizeof(DWORD));
    return data;
  }
  std::vector<BYTE> data((value.text.size() + 1) * sizeof(wchar_t), 0);
  std::memcpy(data.data(), value.text.c_str(), value.text.size() * sizeof(wchar_t));
  return data;
}

void WriteUninstallEntry(const std::wstring& installDir) {
  UniqueRegistryKey key;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, UninstallKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                      key.put(), nullptr) != ERROR_SUCCESS) {
    return;
  }
  for (const RegistryValue& value : UninstallEntryValues(installDir)) {
    const std::vector<BYTE> data = RegistryValueData(value);
    RegSetValueExW(key.get(), value.name.c_str(), 0, value.type, data.data(), static_cast<DWORD>(data.size()));
  }
}

void DeleteUninstallEntry() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, UninstallKey); }
