// The uninstall mode, started from the Windows list of installed apps or by hand.
#pragma once

#include <string>

// Both questions first, then the service, the firewall rules, the uninstall entry, the data
// when asked for, and last the hidden command that deletes the program folder. Always 0.
int RunUninstall();

// An answer is yes when its first byte is y or Y; anything else, the empty answer too, is no.
bool IsYesAnswer(const std::string& answer);
