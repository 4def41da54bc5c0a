// The install phase's calls on this machine: the service, the folders' renames, the data folder,
// the firewall, the registry and the server's own setup command.
#pragma once

#include <windows.h>

#include "product/layout.h"
#include "setup/inputs.h"
#include "setup/install.h"
#include "sys/handles.h"

// What the calls work from, owned by the setup driver and outliving the calls: the run's folders,
// the answers with the setup code, and image, this program held unchanged for the run, from
// which the service program is written; quiet gives the server's setup command the null device
// as its input. The calls hold the data folder's logs folder in logs from before the check until
// the registration has ended.
struct SystemInstallContext {
  const RunLayout& layout;
  const SetupInputs& inputs;
  HANDLE image;
  bool quiet;
  UniqueFileHandle logs;
};

InstallCalls SystemInstallCalls(SystemInstallContext& run);

// The server's own setup command; the code and the address go unquoted because the dialogue
// admitted only letters, digits, '_', '-' and '.' into them.
std::wstring ServerSetupCommandLine(const std::wstring& installDir, const std::wstring& dataFolder,
                                    const SetupInputs& inputs);
