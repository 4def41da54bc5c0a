// The uninstall mode, started from the Windows list of installed apps or by hand.
#pragma once

#include <string>

#include "rules/command_line.h"

// The check of the rights and the run lock, then both questions before anything changes (quiet:
// removal yes, the data as deleteData says); then the service, the firewall rules, the uninstall
// entry and the program's key, the folders beside the program folder, the program folder, the data
// when asked for, the record of the removal and then its event source, the lock file, and last,
// when this program ran from the program folder, the hidden command that deletes the removed
// folder it moved itself into. 0 when it ran to its end (what it could not remove is passed over)
// or the removal was declined; else the refusal's exit code (1, or 1618 when another run holds
// the lock).
int RunUninstall(const CommandLineOptions& options);

// An answer is yes when its first byte is y or Y; anything else, the empty answer too, is no.
bool IsYesAnswer(const std::string& answer);
