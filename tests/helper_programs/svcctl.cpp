// Drives the service through the product's own calls, so scenarios control it exactly as
// setup and uninstall do. One command per run; "start" and "stop" print how long the call
// took ("ms N"):
//   register PATH       RegisterService(PATH); exit 0 when it returned true, else 1
//   start               StartServiceAndWait(); exit 0 when it returned true, else 1
//   stop                StopServiceAndWait(); then "running 1" when it found the service running
//                       (else "running 0"), and "host gone", "host alive" or "host none" for the
//                       service's process as the status showed it before the call; exit 0
//   registered          exit 0 when ServiceIsRegistered(), else 1
//   restart             StopServiceAndWait() then StartServiceAndWait(), in one process, the way
//                       an administrator restarts a service; exit 0 when the start returned true
//   unregister          UnregisterService(); exit 0
//   state               prints "state N", the service's current state; exit 2 without a service
//   tamper ACCOUNT      changes the service's whole configuration by hand, as an administrator
//                       might: share-process type, demand start, errors ignored, another command
//                       line, display name and description, a pre-shutdown timeout of 5 s, and
//                       ACCOUNT with no password
//   alive PID...        prints "PID alive" or "PID gone" for each process id
//   stop-watch PID...   asks the service to stop and watches its state closely; at the first
//                       sight of SERVICE_STOPPED prints "ms N" (since the request) and "PID
//                       alive" or "PID gone" for each process, opened before the request so that
//                       a reused id cannot mislead; exit 0, or 1 when STOPPED was not seen in 60 s
//   config              prints "preshutdown N" (the pre-shutdown timeout in ms) and "controls N"
//                       (the controls the service accepts now), as the service manager reports
//                       them; exit 2 without a service
//   hold                opens the service, prints "held" and keeps it open until a line of input,
//                       as the Services window does; exit 2 when it cannot be opened
#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "hold_until_input.h"
#include "product/product.h"
#include "sys/handles.h"
#include "winint/service_control.h"

namespace {

int Timed(bool (*call)()) {
  const ULONGLONG start = GetTickCount64();
  const bool result = call();
  std::printf("ms %llu\n", GetTickCount64() - start);
  return result ? 0 : 1;
}

int State() {
  const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  const UniqueServiceHandle service(manager ? OpenServiceW(manager.get(), ServiceName, SERVICE_QUERY_STATUS) : nullptr);
  SERVICE_STATUS status = {};
  if (!service || !QueryServiceStatus(service.get(), &status)) {
    return 2;
  }
  std::printf("state %lu\n", status.dwCurrentState);
  return 0;
}

int Tamper(const wchar_t* account) {
  const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  const UniqueServiceHandle service(manager ? OpenServiceW(manager.get(), ServiceName, SERVICE_CHANGE_CONFIG)
                                            : nullptr);
  if (!service) {
    return 2;
  }
  if (!ChangeServiceConfigW(service.get(), SERVICE_WIN32_SHARE_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                            L"\"C:\\Elsewhere\\other.exe\" run", nullptr, nullptr, nullptr, account, L"",
                            L"Changed by hand")) {
    return 1;
  }
  std::wstring text = L"Changed by hand";
  SERVICE_DESCRIPTIONW description = {text.data()};
  SERVICE_PRESHUTDOWN_INFO preshutdown = {5000};
  return ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &description) &&
                 ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_PRESHUTDOWN_INFO, &preshutdown)
             ? 0
             : 1;
}

// Stops the service the way setup does, and looks at its process the moment the call returns.
int Stop() {
  DWORD pid = 0;
  {
    const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    const UniqueServiceHandle service(manager ? OpenServiceW(manager.get(), ServiceName, SERVICE_QUERY_STATUS)
                                              : nullptr);
    SERVICE_STATUS_PROCESS status = {};
    DWORD needed = 0;
    if (service && QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                        sizeof status, &needed)) {
      pid = status.dwProcessId;
    }
  }
  const UniqueHandle host(pid != 0 ? OpenProcess(SYNCHRONIZE, FALSE, pid) : nullptr);
  const ULONGLONG start = GetTickCount64();
  const ServiceStopReport report = StopServiceAndWait();
  const bool hostAlive = host && WaitForSingleObject(host.get(), 0) == WAIT_TIMEOUT;
  std::printf("ms %llu\nrunning %d\nhost %s\n", GetTickCount64() - start, report.wasRunning ? 1 : 0,
              !host       ? "none"
              : hostAlive ? "alive"
                          : "gone");
  return 0;
}

bool Alive(DWORD pid) {
  const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
  return process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

int StopWatch(int count, wchar_t* pids[]) {
  std::vector<std::pair<DWORD, UniqueHandle>> processes;
  for (int i = 0; i < count; ++i) {
    const DWORD pid = static_cast<DWORD>(std::wcstoul(pids[i], nullptr, 10));
    processes.emplace_back(pid, UniqueHandle(OpenProcess(SYNCHRONIZE, FALSE, pid)));
  }
  const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  const UniqueServiceHandle service(
      manager ? OpenServiceW(manager.get(), ServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS) : nullptr);
  if (!service) {
    return 2;
  }
  const ULONGLONG start = GetTickCount64();
  SERVICE_STATUS status = {};
  ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
  // A test helper may poll: the point is to look the moment the state changes.
  while (GetTickCount64() - start < 60000) {
    if (QueryServiceStatus(service.get(), &status) && status.dwCurrentState == SERVICE_STOPPED) {
      std::vector<bool> alive;
      alive.reserve(processes.size());
      for (const auto& process : processes) {
        alive.push_back(process.second && WaitForSingleObject(process.second.get(), 0) == WAIT_TIMEOUT);
      }
      std::printf("ms %llu\n", GetTickCount64() - start);
      for (size_t i = 0; i < processes.size(); ++i) {
        std::printf("%lu %s\n", processes[i].first, alive[i] ? "alive" : "gone");
      }
      return 0;
    }
    Sleep(2);
  }
  return 1;
}

int Config() {
  const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  const UniqueServiceHandle service(
      manager ? OpenServiceW(manager.get(), ServiceName, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS) : nullptr);
  SERVICE_PRESHUTDOWN_INFO info = {};
  DWORD needed = 0;
  SERVICE_STATUS status = {};
  if (!service ||
      !QueryServiceConfig2W(service.get(), SERVICE_CONFIG_PRESHUTDOWN_INFO, reinterpret_cast<BYTE*>(&info), sizeof info,
                            &needed) ||
      !QueryServiceStatus(service.get(), &status)) {
    return 2;
  }
  std::printf("preshutdown %lu\ncontrols %lu\n", info.dwPreshutdownTimeout, status.dwControlsAccepted);
  return 0;
}

int Hold() {
  const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  const UniqueServiceHandle service(manager ? OpenServiceW(manager.get(), ServiceName, SERVICE_QUERY_STATUS) : nullptr);
  return HoldUntilInput(service);
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"register" && argc == 3) {
    return RegisterService(argv[2]) ? 0 : 1;
  }
  if (command == L"start") {
    return Timed([] { return StartServiceAndWait().ok; });
  }
  if (command == L"stop") {
    return Stop();
  }
  if (command == L"registered") {
    return ServiceIsRegistered() ? 0 : 1;
  }
  if (command == L"restart") {
    return Timed([] {
      static_cast<void>(StopServiceAndWait());  // started again either way
      return StartServiceAndWait().ok;
    });
  }
  if (command == L"unregister") {
    UnregisterService();
    return 0;
  }
  if (command == L"state") {
    return State();
  }
  if (command == L"tamper" && argc == 3) {
    return Tamper(argv[2]);
  }
  if (command == L"alive") {
    for (int i = 2; i < argc; ++i) {
      const DWORD pid = static_cast<DWORD>(std::wcstoul(argv[i], nullptr, 10));
      std::printf("%lu %s\n", pid, Alive(pid) ? "alive" : "gone");
    }
    return 0;
  }
  if (command == L"stop-watch") {
    return StopWatch(argc - 2, argv + 2);
  }
  if (command == L"config") {
    return Config();
  }
  if (command == L"hold") {
    return Hold();
  }
  std::fprintf(
      stderr,
      "usage: svcctl register PATH | start | stop | registered | restart | unregister | state | tamper ACCOUNT | "
      "alive PID... | "
      "stop-watch PID... | config | hold\n");
  return 16;
}
