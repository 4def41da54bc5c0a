// The server's data folder holds its secrets as soon as its setup command has run, and it lives
// under ProgramData, where every user may create folders and read what is created below. So it
// is made private to the local system and the administrators from the start (and the service's
// account, once that exists) rather than only after the server has written into it.
#pragma once

#include <string>

// The security descriptor, as SDDL, that the data folder gets: owned by the administrators, not
// inheriting from ProgramData, full control for the local system and the administrators, and
// modify rights for the service's account when its SID is known (empty: not yet).
std::wstring DataDirSecurityDescriptor(const std::wstring& serviceAccountSid);

// Creates the folder with that descriptor, or, when it exists already (an update, or a folder
// that someone made beforehand), takes it over: owner and permissions of the whole tree are
// reset to the descriptor's. False when that cannot be done, or when the path is not a plain
// folder (a link could send the server's secrets elsewhere).
bool PrepareDataDir(const std::wstring& dataDir);
