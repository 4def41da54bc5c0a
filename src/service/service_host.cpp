#include "service/service_host.h"

#include "app/product.h"

namespace {

SERVICE_STATUS_HANDLE StatusHandle = nullptr;
SERVICE_STATUS ServiceStatus = {};
HANDLE StopEvent = nullptr;

void Report(DWORD state, DWORD controls) {
  ServiceStatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  ServiceStatus.dwCurrentState = state;
  ServiceStatus.dwControlsAccepted = controls;
  SetServiceStatus(StatusHandle, &ServiceStatus);
}

DWORD WINAPI ServiceControlHandler(DWORD control, DWORD, LPVOID, LPVOID) {
  if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
    Report(SERVICE_STOP_PENDING, 0);
    SetEvent(StopEvent);
  }
  return NO_ERROR;
}

}  // namespace

void WINAPI ServiceMain(DWORD, LPWSTR*) {
  StatusHandle = RegisterServiceCtrlHandlerExW(ServiceName, ServiceControlHandler, nullptr);
  if (StatusHandle == nullptr) {
    return;
  }
  StopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Report(SERVICE_RUNNING, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN);
  WaitForSingleObject(StopEvent, INFINITE);
  Report(SERVICE_STOPPED, 0);
}
