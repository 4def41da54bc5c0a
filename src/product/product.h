// The product's fixed names, shared by every mode of the program: what Windows knows it by, and
// the files it places, runs and reads inside its folders.
#pragma once

#include <string>

inline constexpr wchar_t ServiceName[] = L"KorvaleServer";
inline constexpr wchar_t UninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KorvaleServer";
// The program's own key (under HKEY_LOCAL_MACHINE), where only administrators may write.
inline constexpr wchar_t ProductKey[] = L"Software\\Korvale Server";

// The leaf of both the program folder (in Program Files) and the data folder (in ProgramData).
inline constexpr wchar_t ProductFolderName[] = L"Korvale Server";

// The copy of this program that the service runs, in the program folder.
inline constexpr wchar_t ServiceProgramFile[] = L"KorvaleServer.exe";

// The server, inside the program folder: its runtime and its script.
inline constexpr wchar_t ServerRuntimeFile[] = L"bin\\node.exe";
inline constexpr wchar_t ServerScriptFile[] = L"app\\server.mjs";

// Inside the data folder: the server's settings, which it writes, and its log.
inline constexpr wchar_t ServerSettingsFile[] = L"config.json";
// What the server's setup command writes first, and renames over the settings once it is whole.
inline constexpr wchar_t ServerSettingsTempFile[] = L"config.json.tmp";
inline constexpr wchar_t ServerLogsFolder[] = L"logs";
inline constexpr wchar_t ServerLogFile[] = L"server.log";

// The service's virtual account, which Windows derives from the service's name.
inline std::wstring ServiceAccount() {
  std::wstring account = L"NT SERVICE\\";
  account += ServiceName;
  return account;
}

// The process's exit codes, which deployment tools act on: another run held the lock is Windows'
// installer code for another installation in progress, which those tools retry later.
inline constexpr int SuccessExitCode = 0;
inline constexpr int FailureExitCode = 1;
inline constexpr int AnotherRunExitCode = 1618;
