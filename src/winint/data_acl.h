// The data folder's permissions, set with the system's icacls: only the local system, the
// administrators and the service's own account may use it.
#pragma once

#include <string>

// The icacls command line that stops dataDir inheriting from its parent and grants full control
// to SYSTEM and Administrators and modify rights to the service account, over the whole tree.
std::wstring DataDirAclCommandLine(const std::wstring& dataDir);
