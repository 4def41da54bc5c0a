#include "sys/process.h"

#include <windows.h>

#include "sys/launch.h"
#include "sys/system_paths.h"

std::wstring Quote(const std::wstring& text) { return L"\"" + text + L"\""; }

CommandResult RunCommand(const std::wstring& commandLine, const std::wstring& workingDir, bool hidden) {
  LaunchOptions options;
  options.commandLine = commandLine;
  options.workingDir = workingDir;
  options.hidden = hidden;
  options.wait = true;
  const Launched child = Launch(options);
  return child.started ? CommandResult{static_cast<int>(child.exitCode), {}} : CommandResult{-1, child.error};
}

std::wstring RemoveTreeCommandLine(const std::wstring& path) {
  // /d: no AutoRun command of the registry runs first, with this program's rights.
  return Quote(SystemToolPath(L"cmd.exe")) + L" /d /c rmdir /s /q " + Quote(path);
}

Result RemoveTree(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return Succeeded();
  }
  // rmdir is for folders: some cmd.exe builds delete a plain file given to it, others refuse.
  // A file is never a tree to remove, so it stays and the answer is a failure either way.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return Failed();
  }
  const CommandResult removal = RunCommand(RemoveTreeCommandLine(path), L"", true);
  if (removal.exitCode != 0) {
    return Failed(removal.startError);
  }
  return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? Succeeded() : Failed();
}
