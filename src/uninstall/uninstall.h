// The uninstall mode, started from the Windows list of installed apps or by hand.
#pragma once

#include <string>

#include "rules/command_line.h"

// Both questions first (quiet: removal yes, the data as deleteData says), then the service, the
// firewall rules, the uninstall entry, the data when asked for, and last the hidden command that
// deletes the program folder. 0, or the exit code of the failure to take the run lock.
int RunUninstall(const CommandLineOptions& options);

// An answer is yes when its first byte is y or Y; anything else, the empty answer too, is no.
bool IsYesAnswer(const std::string& answer);
