// Setup and the uninstall change the services, the firewall and Program Files, so they run only
// for an elevated administrator. The program's manifest asks Windows for the highest rights the
// user has, not for an administrator, because the service runs a copy of this program under an
// account that is none; an administrator still gets the elevation prompt, and anyone else this
// message, before anything is taken or changed.
#pragma once

#include "sys/process_token.h"

inline constexpr wchar_t NotAdministratorMessage[] = L"Run KorvaleServerSetup.exe as an administrator.";

// True only when the token is known to be elevated and known to be in the Administrators group.
bool RunsAsAdministrator(const TokenStanding& token);
