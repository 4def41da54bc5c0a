// The end of a run that installed and started the server: the staging folder goes, and the
// administrator is told where to find the server.
#pragma once

#include <string>

#include "setup/opening.h"

// The server's own setup command; the code and the address go unquoted because the dialogue
// admitted only letters, digits, '_', '-' and '.' into them.
std::wstring ServerSetupCommandLine(const std::wstring& installDir, const std::wstring& dataDir,
                                    const SetupInputs& inputs);

// Removes the staging folder, prints the summary and waits for Enter; returns 0.
int FinishSetup(const std::wstring& dataDir, const std::wstring& stagingDir);
