// Stand-in for the system's tar.exe, for "tar -xf ARCHIVE -C DIR" only, on top of the 7za.exe
// that lies beside it. Like the real tool it needs DIR to exist, unpacks zip archives with
// their empty folders, ends with exit code 1 on a damaged or missing archive, and refuses an
// archive with an entry that would land outside DIR (an absolute path or a ".." part); it
// refuses such an archive before unpacking anything. Other arguments: exit code 1.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "calls_log.h"
#include "sys/handles.h"
#include "sys/launch.h"

namespace {

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

std::wstring SevenZipPath() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  return path.substr(0, path.find_last_of(L'\\') + 1) + L"7za.exe";
}

// Runs a command line without a window; returns its exit code (or -1) and, when output is
// given, what it wrote to standard output.
int Run(const std::wstring& commandLine, std::string* output) {
  UniqueHandle readEnd;
  UniqueHandle writeEnd;
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  if (output != nullptr && !CreatePipe(readEnd.put(), writeEnd.put(), &inherit, 0)) {
    return -1;
  }
  LaunchOptions options;
  options.commandLine = commandLine;
  if (writeEnd) {
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
    options.input = GetStdHandle(STD_INPUT_HANDLE);
    options.output = options.error = writeEnd.get();
  }
  const Launched child = Launch(options);
  // Our copy of the write end must go, or the read below never sees the end of the output.
  writeEnd.reset();
  if (!child.started) {
    return -1;
  }
  if (output != nullptr) {
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(readEnd.get(), chunk, sizeof(chunk), &got, nullptr) && got > 0) {
      output->append(chunk, got);
    }
  }
  WaitForSingleObject(child.process.get(), INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(child.process.get(), &code);
  return static_cast<int>(code);
}

bool LeavesTarget(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.empty() || path[0] == '/' || (path.size() > 1 && path[1] == ':')) {
    return true;
  }
  std::stringstream parts(path);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part == "..") return true;
  }
  return false;
}

int Refuse(const char* why) {
  std::fprintf(stderr, "tar: %s\n", why);
  return 1;
}

}  // namespace

int wmain() {
  RecordCall(L"tar");
  int argc = 0;
  const std::unique_ptr<LPWSTR, decltype(&LocalFree)> argv(CommandLineToArgvW(GetCommandLineW(), &argc), LocalFree);
  if (!argv || argc != 5 || std::wstring(argv.get()[1]) != L"-xf" || std::wstring(argv.get()[3]) != L"-C") {
    return Refuse("only -xf ARCHIVE -C DIR is supported here");
  }
  const std::wstring archive = argv.get()[2];
  std::wstring dir = argv.get()[4];
  const DWORD dirAttributes = GetFileAttributesW(dir.c_str());
  if (dirAttributes == INVALID_FILE_ATTRIBUTES || (dirAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return Refuse("could not chdir to the target folder");
  }
  const DWORD archiveAttributes = GetFileAttributesW(archive.c_str());
  if (archiveAttributes == INVALID_FILE_ATTRIBUTES || (archiveAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Refuse("cannot open the archive");
  }

  const std::wstring sevenZip = Quoted(SevenZipPath());
  std::string listing;
  if (Run(sevenZip + L" l -ba -slt -sccUTF-8 " + Quoted(archive), &listing) != 0) {
    return Refuse("damaged archive");
  }
  std::stringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("Path = ", 0) == 0 && LeavesTarget(line.substr(7))) {
      return Refuse("an entry would land outside the target folder");
    }
  }

  while (dir.size() > 3 && dir.back() == L'\\') dir.pop_back();
  if (Run(sevenZip + L" x -y -bso0 -bsp0 -bse0 " + Quoted(L"-o" + dir) + L" " + Quoted(archive), nullptr) != 0) {
    return Refuse("damaged archive");
  }
  return 0;
}
