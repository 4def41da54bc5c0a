// The child of the launcher's unit tests: it records what it was started with, so a test can check
// each of the launcher's options from the child's side.
//   launchprobe.exe RECORD CODE HANDLE
// First it writes "inherited" through HANDLE (a handle value of its caller's, in hexadecimal), which
// lands in the caller's file only if the handle was inherited. Then it writes RECORD, UTF-8 lines of
// "NAME<TAB>VALUE": cmdline, cwd, env (KORVALE_PROBE, or "(unset)"), console ("none", "own" when it
// is alone in its console, "shared"), console-pids (the console's processes, blank-separated),
// window ("yes" or "no"), job ("yes" when it is in a job, its first act after its records of the
// command line), and stdin (what it read from its input when that is a pipe or a file; the line is
// written once the input has ended). Last it writes "to stdout" and "to stderr" with line feeds to
// its standard output and error where they are pipes, and ends with exit code CODE.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "calls_log.h"

namespace {

bool InJob() {
  BOOL inJob = FALSE;
  return IsProcessInJob(GetCurrentProcess(), nullptr, &inJob) && inJob;
}

void WriteThrough(HANDLE handle, const std::string& bytes) {
  DWORD written = 0;
  WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void WriteToPipe(DWORD which, const std::string& bytes) {
  const HANDLE handle = GetStdHandle(which);
  if (GetFileType(handle) == FILE_TYPE_PIPE) {
    WriteThrough(handle, bytes);
  }
}

std::wstring Variable(const wchar_t* name) {
  std::vector<wchar_t> value(32768, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  return length == 0 ? L"(unset)" : std::wstring(value.data(), length);
}

std::wstring Console() {
  DWORD pids[64] = {};
  const DWORD count = GetConsoleProcessList(pids, 64);
  if (count == 0) {
    return L"none";
  }
  return count == 1 && pids[0] == GetCurrentProcessId() ? L"own" : L"shared";
}

std::wstring ConsolePids() {
  DWORD pids[64] = {};
  const DWORD count = GetConsoleProcessList(pids, 64);
  std::wstring text;
  for (DWORD i = 0; i < count && i < 64; ++i) {
    text += (i == 0 ? L"" : L" ") + std::to_wstring(pids[i]);
  }
  return text;
}

// What the input holds until its end, when it is a pipe or a file; a console is not read.
std::string ReadInput() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const DWORD type = GetFileType(input);
  if (type != FILE_TYPE_PIPE && type != FILE_TYPE_DISK) {
    return "(not read)";
  }
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(input, chunk, sizeof(chunk), &got, nullptr) && got > 0) {
    bytes.append(chunk, got);
  }
  return bytes;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  const bool inJob = InJob();
  if (argc != 4) {
    return 16;
  }
  const ULONG_PTR handleValue = std::wcstoull(argv[3], nullptr, 16);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the caller's handle comes as a number, as inherited handles do
  WriteThrough(reinterpret_cast<HANDLE>(handleValue), "inherited");
  std::ofstream record(argv[1], std::ios::binary);
  const auto line = [&record](const char* name, const std::wstring& value) {
    record << name << '\t' << ToUtf8(value) << '\n';
    record.flush();
  };
  line("cmdline", GetCommandLineW());
  line("job", inJob ? L"yes" : L"no");
  wchar_t cwd[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, cwd);
  line("cwd", cwd);
  line("env", Variable(L"KORVALE_PROBE"));
  line("console", Console());
  line("console-pids", ConsolePids());
  line("window", GetConsoleWindow() != nullptr ? L"yes" : L"no");
  const std::string input = ReadInput();
  record << "stdin\t" << input << '\n';
  record.close();
  WriteToPipe(STD_OUTPUT_HANDLE, "to stdout\n");
  WriteToPipe(STD_ERROR_HANDLE, "to stderr\n");
  return static_cast<int>(std::wcstol(argv[2], nullptr, 10));
}
