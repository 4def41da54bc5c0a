// The program's entry in the Windows list of installed apps: written by every setup run, deleted
// by the uninstaller.
#pragma once

#include <array>
#include <string>

#include "winint/registry_values.h"

// The version the machine shows as installed: the staged release's when it is a comparable one,
// else this program's own.
std::wstring InstalledVersionText(const std::string& releaseVersion);

// The ten values, in the order they are written; releaseVersion is the installed release's. A
// fixed array: the values are made in place, with no list to copy them from.
std::array<RegistryValue, 10> UninstallEntryValues(const std::wstring& installDir, const std::string& releaseVersion);

// Creates or opens the key and writes the values; every failure is passed over.
void WriteUninstallEntry(const std::wstring& installDir, const std::string& releaseVersion);

// Deletes the key with all its values; a missing key is passed over.
void DeleteUninstallEntry();
