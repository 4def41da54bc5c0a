// Values written into a key of HKEY_LOCAL_MACHINE, the way the uninstall entry and the event
// source's registration are: text values with their terminating NUL, and numbers.
#pragma once

#include <windows.h>

#include <span>
#include <string>

struct RegistryValue {
  const wchar_t* name;  // one of the program's constant names
  DWORD type;           // REG_SZ, REG_EXPAND_SZ or REG_DWORD
  std::wstring text;    // for the text types
  DWORD number;         // for REG_DWORD
};

// The data and its size as RegSetValueExW takes them: a text value with its terminating NUL. The
// bytes are the value's own, so they live as long as it does.
std::span<const BYTE> RegistryValueData(const RegistryValue& value);

// Creates or opens the key under HKEY_LOCAL_MACHINE and writes the values in order. Nothing
// decides on the outcome: a value that cannot be written shows where it is read.
void WriteKeyValues(const wchar_t* subkey, std::span<const RegistryValue> values);
