// What a run that installed and started the server hands the administrator: where to find it.
#pragma once

#include <optional>
#include <string>

#include "setup/opening.h"

// The server's own setup command; the code and the address go unquoted because the dialogue
// admitted only letters, digits, '_', '-' and '.' into them.
std::wstring ServerSetupCommandLine(const std::wstring& installDir, const std::wstring& dataFolder,
                                    const SetupInputs& inputs);

// The summary's lines, the address among them when the server's settings name one, and the
// installed version as the uninstall entry shows it.
void PrintSummary(const std::wstring& dataFolder, const std::optional<std::string>& domain,
                  const std::string& releaseVersion);
