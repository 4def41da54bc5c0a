// Entry point: the command line picks setup, the service host or the uninstaller, and a command
// line the program does not take is refused before anything else happens.
#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "product/build_config.h"
#include "product/product.h"
#include "rules/command_line.h"
#include "service/service_host.h"
#include "setup/setup.h"
#include "uninstall/uninstall.h"

namespace {

int RunServiceDispatcher() {
  // The table takes a writable name that must stay alive for the whole dispatcher call.
  std::wstring name = ServiceName;
  SERVICE_TABLE_ENTRYW table[] = {{name.data(), ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  // From here on, whatever a system DLL loads on the program's behalf comes from System32, never
  // from the folder the program was started from.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  const ParsedCommandLine command = ParseCommandLine(std::vector<std::wstring>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (command.mode == Mode::Service) {
    return RunServiceDispatcher();
  }
  // Before the lock, the banner and the record: a command line that is not taken changes nothing,
  // and a deployment tool that gave it waits for no Enter.
  if (!command.refusal.empty()) {
    return Fail(command.refusal, FailureExitCode, {}, false);
  }

  // Downloads run on this thread through the URL moniker, which wants an apartment; a failure
  // here shows up later as a failed download, so it is not reported.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  SetConsoleTitleW(DisplayName);
  const int result = command.mode == Mode::Uninstall ? RunUninstall(command.options) : RunSetup(command.options);
  CoUninitialize();
  return result;
}
