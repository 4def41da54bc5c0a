// The Windows service KorvaleServer as the interactive modes see it: create or reconfigure it,
// start and stop it with bounded waits, delete it. Nothing here prints.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "sys/handles.h"
#include "sys/system_error.h"
#include "winint/service_wait.h"

// The service's command line: the quoted program path, a blank, the word service.
std::wstring ServiceCommandLine(const std::wstring& serviceProgramPath);

// The SID of the service's virtual account, which Windows derives from the service's name, so
// it is known before the service exists.
std::wstring ServiceAccountSid();

// The service control manager and the KorvaleServer service, opened with the rights asked for;
// the service is closed before the manager. The error is that of the first open that failed: the
// manager's, or the service's, with the manager kept open (a creation goes through it).
struct ProductService {
  UniqueServiceHandle manager;
  UniqueServiceHandle service;
  SystemError error;
};
[[nodiscard]] ProductService OpenProductService(DWORD managerAccess, DWORD serviceAccess);

// Creates the service, or brings an existing one's configuration up to date (its account is
// kept); then sets the description, the restart actions and the pre-shutdown timeout (30 s).
// Fails when the service control manager cannot be opened with create rights, when the creation
// fails, or with ERROR_SERVICE_MARKED_FOR_DELETE when the service is still being removed.
[[nodiscard]] Result RegisterService(const std::wstring& serviceProgramPath);

// Fails with ERROR_SERVICE_MARKED_FOR_DELETE when the service is deleted but still held open
// somewhere (the Services window, say), so that no service of that name can be made until then;
// succeeds otherwise, with no service too. Changes nothing.
[[nodiscard]] Result ProbeServiceRemoval();

// Asks the service to stop, waits up to about 30 seconds until it reports STOPPED and then up to
// 10 seconds until its process has ended; does nothing without a service. Whether it found the
// service running, so that an undo starts only a service that ran.
[[nodiscard]] ServiceStopReport StopServiceAndWait();

// The service's state and its host's process id, as the extended status query gives them;
// nothing when the service cannot be opened or queried.
std::optional<ServiceProcess> QueryServiceProcess();

// Whether the service is registered: it can be opened.
bool ServiceIsRegistered();

// Starts the service and waits up to about 20 seconds; succeeds once it was seen running. The
// error is the service manager's, when it refused to open or to start the service.
[[nodiscard]] Result StartServiceAndWait();

// Asks the service to start and returns at once; does nothing without a service.
void StartServiceNoWait();

// Deletes the service's registration when it can be opened for deletion.
void UnregisterService();
