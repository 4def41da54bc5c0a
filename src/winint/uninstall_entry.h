// The program's entry in the Windows list of installed apps: written by every setup run, deleted
// by the uninstaller.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct RegistryValue {
  std::wstring name;
  DWORD type;         // REG_SZ or REG_DWORD
  std::wstring text;  // for REG_SZ
  DWORD number;       // for REG_DWORD
};

// The nine values, in the order they are written.
std::vector<RegistryValue> UninstallEntryValues(const std::wstring& installDir);

// The data and its size as RegSetValueExW takes them: a REG_SZ value with its terminating NUL.
std::vector<BYTE> RegistryValueData(const RegistryValue& value);

// Creates or opens the key and writes the values; every failure is passed over.
void WriteUninstallEntry(const std::wstring& installDir);

// Deletes the key with all its values; a missing key is passed over.
void DeleteUninstallEntry();
