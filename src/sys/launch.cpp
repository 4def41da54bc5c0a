#include "sys/launch.h"

namespace {

// How long a child that could not be put into its job is given to end once terminated.
constexpr DWORD AbandonedChildWaitMs = 5000;

}  // namespace

std::vector<wchar_t> WritableCommandLine(const std::wstring& commandLine) {
  // The string's own terminator is copied with it.
  const wchar_t* const text = commandLine.c_str();
  return std::vector<wchar_t>(text, text + commandLine.size() + 1);
}

Launched Launch(const LaunchOptions& options) {
  std::vector<wchar_t> commandLine = WritableCommandLine(options.commandLine);
  // The environment block is only read (copied into the child), unlike the command line, so it
  // is passed as it is rather than copied.
  const std::wstring& environment = options.environment;

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  const bool ownHandles = options.input != nullptr || options.output != nullptr || options.error != nullptr;
  if (ownHandles) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = options.input;
    startup.hStdOutput = options.output;
    startup.hStdError = options.error;
  }
  const DWORD flags = (options.hidden ? CREATE_NO_WINDOW : 0) | (options.job != nullptr ? CREATE_SUSPENDED : 0) |
                      (environment.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT) |
                      (options.breakawayFromJob ? CREATE_BREAKAWAY_FROM_JOB : 0);
  UniqueProcessInformation child;
  Launched launched;
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, ownHandles ? TRUE : FALSE, flags,
                      environment.empty() ? nullptr : const_cast<wchar_t*>(environment.data()),
                      options.workingDir.empty() ? nullptr : options.workingDir.c_str(), &startup, child.put())) {
    launched.error = LastSystemError();
    return launched;
  }
  if (options.job != nullptr) {
    // Still suspended: a child that cannot be put into its job never runs an instruction of its own.
    if (!AssignProcessToJobObject(options.job, child.get().hProcess)) {
      launched.error = LastSystemError();
      TerminateProcess(child.get().hProcess, 1);
      WaitForSingleObject(child.get().hProcess, AbandonedChildWaitMs);
      return launched;
    }
    ResumeThread(child.get().hThread);
  }
  launched.started = true;
  UniqueHandle process = TakeProcessHandle(child);
  if (options.wait) {
    WaitForSingleObject(process.get(), INFINITE);
    GetExitCodeProcess(process.get(), &launched.exitCode);
  } else {
    launched.process = std::move(process);
  }
  return launched;
}
