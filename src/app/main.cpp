// Entry point: the first argument picks setup, the service host or the uninstaller.
#include <windows.h>
#include <objbase.h>

#include <string>
#include <string_view>

#include "app/mode.h"
#include "product/build_config.h"
#include "product/product.h"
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
  const Mode mode = SelectMode(argc > 1 ? std::wstring_view(argv[1]) : std::wstring_view());
  if (mode == Mode::Service) {
    return RunServiceDispatcher();
  }

  // Downloads run on this thread through the URL moniker, which wants an apartment; a failure
  // here shows up later as a failed download, so it is not reported.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  SetConsoleTitleW(DisplayName);
  const int result = mode == Mode::Uninstall ? RunUninstall() : RunSetup();
  CoUninitialize();
  return result;
}
