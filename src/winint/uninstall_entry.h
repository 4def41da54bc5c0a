// The program's entry in the Windows list of installed apps: written by every setup run, deleted
// by the uninstaller.
#pragma once

#include <string>
#include <vector>

#include "winint/registry_values.h"

// The nine values, in the order they are written.
std::vector<RegistryValue> UninstallEntryValues(const std::wstring& installDir);

// Creates or opens the key and writes the values; every failure is passed over.
void WriteUninstallEntry(const std::wstring& installDir);

// Deletes the key with all its values; a missing key is passed over.
void DeleteUninstallEntry();
