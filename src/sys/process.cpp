#include "sys/process.h"

#include <windows.h>

#include "sys/launch.h"
#include "sys/system_paths.h"

std::wstring Quote(const std::wstring& text) { return L"\"" + text + L"\""; }

int RunCommand(const std::wstring& commandLine, const std::wstring& workingDir, bool hidden) {
  LaunchOptions options;
  options.commandLine = commandLine;
  options.workingDir = workingDir;
  options.hidden = hidden;
  options.wait = true;
  const Launched child = Launch(options);
  return child.started ? static_cast<int>(child.exitCode) : -1;
}

std::wstring RemoveTreeCommandLine(const std::wstring& path) {
  return Quote(SystemToolPath(L"cmd.exe")) + L" /c rmdir /s /q " + Quote(path);
}

bool RemoveTree(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return true;
  }
  // rmdir is for folders: some cmd.exe builds delete a plain file given to it, others refuse.
  // A file is never a tree to remove, so it stays and the answer is false either way.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return false;
  }
  if (RunCommand(RemoveTreeCommandLine(path), L"", true) != 0) {
    return false;
  }
  return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}
