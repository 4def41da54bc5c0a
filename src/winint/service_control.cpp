// Registration and control of the KorvaleServer service through the service control manager,
// on the local machine's active database. Every handle is owned, so each path closes what it
// opened, the service before the manager.
#include "winint/service_control.h"

#include <windows.h>

#include <optional>
#include <string>

#include "product/build_config.h"
#include "product/product.h"
#include "sys/handles.h"
#include "sys/process.h"
#include "sys/service_sid.h"
#include "winint/service_wait.h"

namespace {

constexpr DWORD FailureResetSeconds = 86400;
// Time Windows gives the host after a pre-shutdown notice: the server's 15 s of grace and the
// job's 5 s, with room to spare.
constexpr DWORD PreshutdownTimeoutMs = 30000;

void SetDescription(SC_HANDLE service) {
  // The structure takes a writable pointer; the call only reads it, from this copy.
  wchar_t text[] = L"Runs your Korvale server: chat, voice and its secure web address.";
  SERVICE_DESCRIPTIONW description = {};
  description.lpDescription = text;
  // The description is for people; the service runs without it.
  static_cast<void>(ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &description));
}

void SetFailureActions(SC_HANDLE service) {
  SC_ACTION actions[] = {{SC_ACTION_RESTART, 10000}, {SC_ACTION_RESTART, 30000}, {SC_ACTION_RESTART, 60000}};
  // Empty texts, not null: null would keep a reboot message or command set earlier by hand,
  // and the configuration is meant to converge to having neither.
  wchar_t noRebootMessage[] = L"";
  wchar_t noCommand[] = L"";
  SERVICE_FAILURE_ACTIONSW failure = {};
  failure.dwResetPeriod = FailureResetSeconds;
  failure.lpRebootMsg = noRebootMessage;
  failure.lpCommand = noCommand;
  failure.cActions = static_cast<DWORD>(sizeof(actions) / sizeof(actions[0]));
  failure.lpsaActions = actions;
  // Restarts after a crash are a second line of defence; setup goes on without them.
  static_cast<void>(ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failure));
}

void SetPreshutdownTimeout(SC_HANDLE service) {
  SERVICE_PRESHUTDOWN_INFO info = {};
  info.dwPreshutdownTimeout = PreshutdownTimeoutMs;
  // Without it a reboot gives the server less time to stop cleanly; the service runs all the same.
  static_cast<void>(ChangeServiceConfig2W(service, SERVICE_CONFIG_PRESHUTDOWN_INFO, &info));
}

std::optional<ServiceProcess> QueryProcess(SC_HANDLE service) {
  SERVICE_STATUS_PROCESS status = {};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                            &needed)) {
    return std::nullopt;
  }
  return ServiceProcess{status.dwCurrentState, status.dwProcessId};
}

// The state as the extended query gives it, the one query the waits and the stop share.
std::optional<DWORD> QueryState(SC_HANDLE service) {
  const std::optional<ServiceProcess> process = QueryProcess(service);
  return process ? std::optional<DWORD>(process->state) : std::nullopt;
}

// What the real calls of the waits work on: the opened service and, for the stop, the service's
// process once it was opened. The caller owns it, and it outlives the wait.
struct ControlledService {
  SC_HANDLE service = nullptr;
  UniqueHandle process;
};

ControlledService& Controlled(void* context) { return *static_cast<ControlledService*>(context); }

ServicePollCalls SystemPollCalls(ControlledService& controlled) {
  return {&controlled, [](void* context) { return QueryState(Controlled(context).service); },
          [](void*, DWORD ms) { Sleep(ms); }, [](void*) { return GetTickCount64(); }};
}

bool OpenServiceProcess(void* context, DWORD processId) {
  UniqueHandle& process = Controlled(context).process;
  process.reset(OpenProcess(SYNCHRONIZE, FALSE, processId));
  return static_cast<bool>(process);
}

void SendStop(void* context) {
  // Refused by a service that is already stopped; the poll then sees it stopped at once.
  SERVICE_STATUS ignored = {};
  ControlService(Controlled(context).service, SERVICE_CONTROL_STOP, &ignored);
}

ServiceStopCalls SystemStopCalls(ControlledService& controlled) {
  return {&controlled,
          [](void* context) { return QueryProcess(Controlled(context).service); },
          OpenServiceProcess,
          SendStop,
          [](void* context, DWORD ms) { WaitForSingleObject(Controlled(context).process.get(), ms); },
          SystemPollCalls(controlled)};
}

}  // namespace

ProductService OpenProductService(DWORD managerAccess, DWORD serviceAccess) {
  ProductService opened;
  opened.manager.reset(OpenSCManagerW(nullptr, nullptr, managerAccess));
  if (opened.manager) {
    opened.service.reset(OpenServiceW(opened.manager.get(), ServiceName, serviceAccess));
  }
  // The error of whichever open failed: nothing was called after it.
  if (!opened.service) {
    opened.error = LastSystemError();
  }
  return opened;
}

std::wstring ServiceAccountSid() { return ServiceSid(ServiceName); }

std::wstring ServiceCommandLine(const std::wstring& serviceProgramPath) {
  return Quote(serviceProgramPath) + L" service";
}

Result RegisterService(const std::wstring& serviceProgramPath) {
  ProductService opened = OpenProductService(SC_MANAGER_CREATE_SERVICE, SERVICE_ALL_ACCESS);
  if (!opened.manager) {
    return Failed(opened.error);
  }
  const std::wstring commandLine = ServiceCommandLine(serviceProgramPath);
  const std::wstring account = ServiceAccount();
  UniqueServiceHandle& service = opened.service;
  if (service) {
    // Null account, password, group and dependencies keep what the existing service has. A
    // configuration that cannot be changed shows at the start, which needs it; only a service
    // that is being removed fails here, since no change can reach it.
    if (!ChangeServiceConfigW(service.get(), SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                              commandLine.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, DisplayName) &&
        GetLastError() == ERROR_SERVICE_MARKED_FOR_DELETE) {
      return Failed(LastSystemError());
    }
  } else {
    service.reset(CreateServiceW(opened.manager.get(), ServiceName, DisplayName, SERVICE_ALL_ACCESS,
                                 SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                 commandLine.c_str(), nullptr, nullptr, nullptr, account.c_str(), nullptr));
    if (!service) {
      return Failed(LastSystemError());
    }
  }
  SetDescription(service.get());
  SetFailureActions(service.get());
  SetPreshutdownTimeout(service.get());
  return Succeeded();
}

Result ProbeServiceRemoval() {
  const ProductService opened = OpenProductService(SC_MANAGER_CONNECT, SERVICE_CHANGE_CONFIG);
  if (!opened.service) {
    // No service to be removed; a creation that meets one all the same says so itself.
    return opened.error.code == ERROR_SERVICE_MARKED_FOR_DELETE ? Failed(opened.error) : Succeeded();
  }
  // A change of nothing: refused only by a service marked for deletion, which keeps its name
  // until the last handle on it is closed.
  if (!ChangeServiceConfigW(opened.service.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) &&
      GetLastError() == ERROR_SERVICE_MARKED_FOR_DELETE) {
    return Failed(LastSystemError());
  }
  return Succeeded();
}

ServiceStopReport StopServiceAndWait() {
  const ProductService opened = OpenProductService(SC_MANAGER_CONNECT, SERVICE_STOP | SERVICE_QUERY_STATUS);
  if (!opened.service) {
    return {};
  }
  ControlledService controlled;
  controlled.service = opened.service.get();
  return StopAndWaitForProcess(SystemStopCalls(controlled));
}

std::optional<ServiceProcess> QueryServiceProcess() {
  const ProductService opened = OpenProductService(SC_MANAGER_CONNECT, SERVICE_QUERY_STATUS);
  return opened.service ? QueryProcess(opened.service.get()) : std::nullopt;
}

bool ServiceIsRegistered() {
  return static_cast<bool>(OpenProductService(SC_MANAGER_CONNECT, SERVICE_QUERY_STATUS).service);
}

Result StartServiceAndWait() {
  const ProductService opened = OpenProductService(SC_MANAGER_CONNECT, SERVICE_START | SERVICE_QUERY_STATUS);
  if (!opened.service) {
    return Failed(opened.error);
  }
  // A service that is already running or starting refuses; the poll decides, and the refusal is
  // the reason only when the service never ran.
  const SystemError refused = StartServiceW(opened.service.get(), 0, nullptr) ? SystemError{} : LastSystemError();
  ControlledService controlled;
  controlled.service = opened.service.get();
  if (PollServiceState(StartPoll, SystemPollCalls(controlled))) {
    return Succeeded();
  }
  return Failed(refused.code == ERROR_SERVICE_ALREADY_RUNNING ? SystemError{} : refused);
}

void StartServiceNoWait() {
  const ProductService opened = OpenProductService(SC_MANAGER_CONNECT, SERVICE_START);
  if (opened.service) {
    StartServiceW(opened.service.get(), 0, nullptr);
  }
}

void UnregisterService() {
  const ProductService opened = OpenProductService(SC_MANAGER_CONNECT, DELETE);
  if (opened.service) {
    DeleteService(opened.service.get());
  }
}
