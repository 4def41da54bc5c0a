#include "sys/process.h"

#include <windows.h>

#include <vector>

#include "sys/handles.h"
#include "sys/system_paths.h"

std::vector<wchar_t> WritableCommandLine(const std::wstring& commandLine) {
  std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back(L'\0');
  return buffer;
}

std::wstring Quote(const std::wstring& text) { return L"\"" + text + L"\""; }

int RunCommand(const std::wstring& commandLine, const std::wstring& workingDir, bool hidden) {
  std::vector<wchar_t> buffer = WritableCommandLine(commandLine);

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  UniqueProcessInformation child;
  if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, hidden ? CREATE_NO_WINDOW : 0, nullptr,
                      workingDir.empty() ? nullptr : workingDir.c_str(), &startup, child.put())) {
    return -1;
  }
  WaitForSingleObject(child.get().hProcess, INFINITE);
  DWORD exitCode = 1;
  GetExitCodeProcess(child.get().hProcess, &exitCode);
  return static_cast<int>(exitCode);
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
