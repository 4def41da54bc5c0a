// A scriptable stand-in for the chat server, installed as bin\node.exe, so that the service
// host's hard paths are tested without the real runtime. Its first argument is the script
// (app\server.mjs), read as one option a line ("#" starts a comment):
//   exit CODE      end at once with CODE (after the options below have run)
//   ignore-stdin   do not end when the input reaches its end
//   grandchild     start a copy of this program that runs until it is killed
//   output BYTES   write that many bytes of output ("x" lines) to standard output
//   stderr TEXT    write TEXT and a line feed to standard error
//   run-ms MS      end by itself after MS milliseconds
// Without "exit" it ends, like the real server, once its input reaches end-of-file when
// KORVALE_STOP_ON_STDIN is 1, and otherwise runs until killed. Every run appends
// tab-separated records "EVENT<TAB>PID<TAB>DATA" to C:\helper_programs\fakenode.runs: start (the tick
// count), cmdline, cwd, env (one record per variable, in block order), described (once those
// are all written, so a reader knows the environment it read is whole), grandchild (its pid),
// eof and exit (tick counts); a grandchild records "grandchild-start". Its command line also
// goes to C:\helper_programs\fakenode.calls like every stand-in's.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calls_log.h"
#include "sys/launch.h"

namespace {

const wchar_t RunsFile[] = L"C:\\helper_programs\\fakenode.runs";

// One WriteFile per record on an append-only handle, so records of the server and of its
// grandchild never interleave inside a line.
void Record(const std::string& event, const std::wstring& data) {
  CreateDirectoryW(L"C:\\helper_programs", nullptr);
  const HANDLE file = CreateFileW(RunsFile, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return;
  }
  const std::string line = event + "\t" + std::to_string(GetCurrentProcessId()) + "\t" + ToUtf8(data) + "\n";
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

std::wstring Tick() { return std::to_wstring(GetTickCount64()); }

void WriteTo(DWORD which, const std::string& bytes) {
  const HANDLE out = GetStdHandle(which);
  DWORD written = 0;
  if (out != nullptr && out != INVALID_HANDLE_VALUE) {
    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
}

void WriteOutput(unsigned long long bytes) {
  const std::string line(99, 'x');
  std::string chunk;
  while (bytes > 0) {
    chunk = bytes >= 100 ? line + "\n" : std::string(static_cast<size_t>(bytes), 'x');
    WriteTo(STD_OUTPUT_HANDLE, chunk);
    bytes -= chunk.size();
  }
}

struct Script {
  bool exitAtOnce = false;
  int exitCode = 0;
  bool ignoreStdin = false;
  bool grandchild = false;
  unsigned long long outputBytes = 0;
  std::vector<std::string> stderrLines;
  DWORD runMs = INFINITE;
};

Script ReadScript(const std::wstring& path) {
  Script script;
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    std::istringstream words(line);
    std::string option;
    words >> option;
    if (option == "exit") {
      script.exitAtOnce = true;
      words >> script.exitCode;
    } else if (option == "ignore-stdin") {
      script.ignoreStdin = true;
    } else if (option == "grandchild") {
      script.grandchild = true;
    } else if (option == "output") {
      words >> script.outputBytes;
    } else if (option == "stderr") {
      std::string rest;
      std::getline(words >> std::ws, rest);
      script.stderrLines.push_back(rest);
    } else if (option == "run-ms") {
      unsigned long ms = 0;
      words >> ms;
      script.runMs = static_cast<DWORD>(ms);
    }
  }
  return script;
}

std::wstring OwnPath() {
  std::vector<wchar_t> buffer(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  return std::wstring(buffer.data(), length);
}

std::wstring ReadyEventName(DWORD parentPid) { return L"fakenode-grandchild-ready-" + std::to_wstring(parentPid); }

// Returns once the grandchild runs and has recorded its start, so that a server which ends at
// once really leaves a live grandchild behind.
void StartGrandchild() {
  const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, ReadyEventName(GetCurrentProcessId()).c_str());
  LaunchOptions options;
  options.commandLine = L"\"" + OwnPath() + L"\" --grandchild " + std::to_wstring(GetCurrentProcessId());
  const Launched grandchild = Launch(options);
  if (grandchild.started) {
    Record("grandchild", std::to_wstring(GetProcessId(grandchild.process.get())));
    if (ready != nullptr) {
      WaitForSingleObject(ready, 10000);
    }
  } else {
    Record("grandchild-failed", std::to_wstring(GetLastError()));
  }
  if (ready != nullptr) {
    CloseHandle(ready);
  }
}

void RecordEnvironment() {
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* entry = block; entry != nullptr && *entry != L'\0'; entry += wcslen(entry) + 1) {
    Record("env", entry);
  }
  if (block != nullptr) {
    FreeEnvironmentStringsW(block);
  }
}

bool StopOnStdin() {
  wchar_t value[16] = {};
  const DWORD length = GetEnvironmentVariableW(L"KORVALE_STOP_ON_STDIN", value, 16);
  return length == 1 && value[0] == L'1';
}

DWORD WINAPI ReadUntilEnd(LPVOID) {
  char buffer[4096];
  DWORD read = 0;
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  while (ReadFile(in, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
  }
  return 0;
}

int Finish(int code) {
  Record("exit", Tick());
  return code;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  if (argc >= 3 && std::wstring(argv[1]) == L"--grandchild") {
    Record("grandchild-start", Tick());
    const HANDLE ready =
        OpenEventW(EVENT_MODIFY_STATE, FALSE, ReadyEventName(std::wcstoul(argv[2], nullptr, 10)).c_str());
    if (ready != nullptr) {
      SetEvent(ready);
      CloseHandle(ready);
    }
    Sleep(INFINITE);
    return 0;
  }
  RecordCall(L"fakenode");
  Record("start", Tick());
  Record("cmdline", GetCommandLineW());
  wchar_t cwd[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, cwd);
  Record("cwd", cwd);
  RecordEnvironment();
  Record("described", Tick());

  const Script script = argc >= 2 ? ReadScript(argv[1]) : Script{};
  WriteTo(STD_OUTPUT_HANDLE, "fake server started\n");
  for (const std::string& line : script.stderrLines) {
    WriteTo(STD_ERROR_HANDLE, line + "\n");
  }
  WriteOutput(script.outputBytes);
  if (script.grandchild) {
    StartGrandchild();
  }
  if (script.exitAtOnce) {
    return Finish(script.exitCode);
  }

  // Input is read on a thread of its own so that run-ms can end the run while it blocks.
  const bool watchInput = !script.ignoreStdin && StopOnStdin();
  const HANDLE reader = watchInput ? CreateThread(nullptr, 0, ReadUntilEnd, nullptr, 0, nullptr) : nullptr;
  if (reader == nullptr) {
    Sleep(script.runMs);
    return Finish(0);
  }
  if (WaitForSingleObject(reader, script.runMs) == WAIT_OBJECT_0) {
    Record("eof", Tick());
    WriteTo(STD_OUTPUT_HANDLE, "fake server stopping\n");
  }
  CloseHandle(reader);
  return Finish(0);
}
