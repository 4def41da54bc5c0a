// Runs the program named by its arguments in this console, waits for it, and writes the
// program's exit code in full, in decimal, to C:\helper_programs\exitcode.last; then exits with
// the same code. A Unix exit status keeps only the low byte of a Windows exit code (1618 shows as
// 82), so the tests read the whole code from that file. Each argument is passed on as it came, in
// quotes when it holds a blank or is empty.
// Exit 16 without arguments, 17 when the program cannot be started.
#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

int wmain() {
  int argc = 0;
  const std::unique_ptr<LPWSTR, decltype(&LocalFree)> argv(CommandLineToArgvW(GetCommandLineW(), &argc), LocalFree);
  if (!argv || argc < 2) {
    return 16;
  }
  std::wstring commandLine;
  for (int i = 1; i < argc; ++i) {
    const std::wstring argument = argv.get()[i];
    const bool quoted = argument.empty() || argument.find_first_of(L" \t") != std::wstring::npos;
    commandLine += (i > 1 ? L" " : L"") + (quoted ? L"\"" + argument + L"\"" : argument);
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION child = {};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child)) {
    return 17;
  }
  CloseHandle(child.hThread);
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hProcess);
  const std::filesystem::path folder = L"C:\\helper_programs";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  std::ofstream(folder / L"exitcode.last", std::ios::binary | std::ios::trunc) << code;
  return static_cast<int>(code);
}
