// What a run that installed and started the server hands the administrator: where to find it.
#pragma once

#include <optional>
#include <string>

// The summary's lines, the address among them when the server's settings name one, and the
// installed version as the uninstall entry shows it.
void PrintSummary(const std::wstring& dataFolder, const std::optional<std::string>& domain,
                  const std::string& releaseVersion);
