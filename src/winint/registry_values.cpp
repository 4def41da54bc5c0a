#include "winint/registry_values.h"

std::span<const BYTE> RegistryValueData(const RegistryValue& value) {
  if (value.type == REG_DWORD) {
    return {reinterpret_cast<const BYTE*>(&value.number), sizeof(DWORD)};
  }
  // c_str() ends in the NUL the text types store.
  return {reinterpret_cast<const BYTE*>(value.text.c_str()), (value.text.size() + 1) * sizeof(wchar_t)};
}

void WriteKeyValues(const wchar_t* subkey, std::span<const RegistryValue> values) {
  for (const RegistryValue& value : values) {
    const std::span<const BYTE> data = RegistryValueData(value);
    // Each call creates the key when it is missing, and each outcome is passed over: a missing
    // value shows where the system reads the key.
    static_cast<void>(RegSetKeyValueW(HKEY_LOCAL_MACHINE, subkey, value.name, value.type, data.data(),
                                      static_cast<DWORD>(data.size())));
  }
}
