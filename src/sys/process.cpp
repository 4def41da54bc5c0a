#include "sys/process.h"

#include <windows.h>

#include "sys/launch.h"
#include "sys/system_paths.h"
#include "sys/text_join.h"

std::wstring Quote(const std::wstring& text) {
  std::wstring quoted = L"\"";
  quoted += text;
  quoted += L'"';
  return quoted;
}

namespace {

// Starts the command line with these standard handles (none: the defaults) and waits for it to end.
CommandResult RunAndWait(const std::wstring& commandLine, const wchar_t* workingDir, bool hidden, HANDLE input,
                         HANDLE output, HANDLE error) {
  LaunchOptions options;
  options.commandLine = commandLine;
  options.workingDir = workingDir;
  options.hidden = hidden;
  options.input = input;
  options.output = output;
  options.error = error;
  options.wait = true;
  const Launched child = Launch(options);
  return child.started ? CommandResult{static_cast<int>(child.exitCode), {}} : CommandResult{-1, child.error};
}

}  // namespace

CommandResult RunCommand(const std::wstring& commandLine, const wchar_t* workingDir, bool hidden) {
  return RunAndWait(commandLine, workingDir, hidden, nullptr, nullptr, nullptr);
}

namespace {

// An inheritable copy of one of the caller's standard handles, for a child that is handed its own;
// empty when the caller has none.
UniqueHandle InheritableStandardHandle(DWORD which) {
  const HANDLE own = GetStdHandle(which);
  HANDLE copy = nullptr;
  if (own == nullptr || own == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
    return UniqueHandle();
  }
  return UniqueHandle(copy);
}

}  // namespace

CommandResult RunCommandWithoutInput(const std::wstring& commandLine, const wchar_t* workingDir) {
  SECURITY_ATTRIBUTES inheritable = InheritableAttributes();
  const UniqueFileHandle nothing(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!nothing) {
    return {-1, LastSystemError()};
  }
  const UniqueHandle output = InheritableStandardHandle(STD_OUTPUT_HANDLE);
  const UniqueHandle error = InheritableStandardHandle(STD_ERROR_HANDLE);
  return RunAndWait(commandLine, workingDir, false, nothing.get(), output.get(), error.get());
}

std::wstring RemoveTreeCommandLine(const std::wstring& path) {
  // /d: no AutoRun command of the registry runs first, with this program's rights.
  return Join({Quote(SystemToolPath(L"cmd.exe")), L" /d /c rmdir /s /q ", Quote(path)});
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
