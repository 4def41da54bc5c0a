// The product's fixed names, shared by every mode of the program.
#pragma once

inline constexpr wchar_t ServiceName[] = L"KorvaleServer";
inline constexpr wchar_t DisplayName[] = L"Korvale Server";
inline constexpr wchar_t ProductVersion[] = L"1.0.0";
inline constexpr wchar_t UninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KorvaleServer";
