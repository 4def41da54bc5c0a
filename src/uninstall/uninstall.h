// The uninstall mode, started from the Windows list of installed apps or by hand.
#pragma once

#include <string>

#include "rules/command_line.h"

// Both questions first (quiet: removal yes, the data as deleteData says), then the service, the
// firewall rules, the uninstall entry, the program folder, the data when asked for, the lock
// file, and last, when this program ran from the program folder, the hidden command that deletes
// the removed folder it moved itself into. 0, or the refusal's exit code.
int RunUninstall(const CommandLineOptions& options);

// An answer is yes when its first byte is y or Y; anything else, the empty answer too, is no.
bool IsYesAnswer(const std::string& answer);
