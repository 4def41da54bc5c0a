#include "winint/registry_values.h"

#include <cstring>

#include "sys/handles.h"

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

void WriteKeyValues(const wchar_t* subkey, const std::vector<RegistryValue>& values) {
  UniqueRegistryKey key;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, key.put(),
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  for (const RegistryValue& value : values) {
    const std::vector<BYTE> data = RegistryValueData(value);
    // Each outcome is passed over: a missing value shows where the system reads the key.
    static_cast<void>(
        RegSetValueExW(key.get(), value.name, 0, value.type, data.data(), static_cast<DWORD>(data.size())));
  }
}
