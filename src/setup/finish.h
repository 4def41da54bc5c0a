// The last phase of setup: the server registers itself, the Windows side is made ready, the
// service starts and the administrator is told where to find the server.
#pragma once

#include <string>

#include "setup/opening.h"

// The server's own setup command; the code and the address go unquoted because the dialogue
// admitted only letters, digits, '_', '-' and '.' into them.
std::wstring ServerSetupCommandLine(const std::wstring& installDir, const std::wstring& dataDir,
                                    const SetupInputs& inputs);

// Runs the phase and returns 0 after the summary and the final Enter; ends through Fail.
int FinishSetup(const SetupInputs& inputs, const std::wstring& installDir, const std::wstring& dataDir,
                const std::wstring& stagingDir);
