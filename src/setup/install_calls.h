// The install phase's calls on this machine: the service, the folders' renames, the data folder,
// the firewall, the registry and the server's own setup command.
#pragma once

#include <windows.h>

#include "product/layout.h"
#include "setup/install.h"
#include "setup/opening.h"
#include "sys/handles.h"

// image is this program, held unchanged for the run, from which the service program is written;
// quiet gives the server's setup command the null device as its input.
InstallCalls SystemInstallCalls(const RunLayout& layout, const SetupInputs& inputs, HANDLE image, bool quiet);
