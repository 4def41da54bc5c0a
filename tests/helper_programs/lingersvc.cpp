// A service whose process outlives its STOPPED report, as a real service's process does for a
// moment while Windows unloads it: on a stop it reports STOPPED at once, and the process ends
// 4 s later. Registered under the product's service name (its arguments are ignored), it shows
// whether a stop waits for the service's process and not only for its state.
#include <windows.h>

namespace {

constexpr DWORD LingerMs = 4000;

SERVICE_STATUS_HANDLE StatusHandle = nullptr;
HANDLE StopEvent = nullptr;

void Report(DWORD state, DWORD controls) {
  SERVICE_STATUS status = {};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = controls;
  SetServiceStatus(StatusHandle, &status);
}

DWORD WINAPI Handler(DWORD control, DWORD, LPVOID, LPVOID) {
  if (control == SERVICE_CONTROL_STOP) {
    SetEvent(StopEvent);
  }
  return NO_ERROR;
}

void WINAPI Main(DWORD, LPWSTR*) {
  StatusHandle = RegisterServiceCtrlHandlerExW(L"KorvaleServer", Handler, nullptr);
  StopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (StatusHandle == nullptr || StopEvent == nullptr) {
    return;
  }
  Report(SERVICE_RUNNING, SERVICE_ACCEPT_STOP);
  WaitForSingleObject(StopEvent, INFINITE);
  Report(SERVICE_STOPPED, 0);
}

}  // namespace

int wmain() {
  wchar_t name[] = L"KorvaleServer";
  const SERVICE_TABLE_ENTRYW table[] = {{name, Main}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherW(table)) {
    return 1;
  }
  Sleep(LingerMs);
  return 0;
}
