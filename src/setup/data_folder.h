// The server's data folder holds its secrets as soon as its setup command has run, and it lives
// under ProgramData, where every user may create folders and read what is created below. So it
// is made private to the local system and the administrators from the start (and the service's
// account, once that exists) rather than only after the server has written into it.
//
// Its permissions are set in two steps, both here: PrepareDataDir before the server's setup
// command runs, when on a first installation the service and so its account do not exist yet;
// and DataDirAclCommandLine, run once the service is registered, which grants that account
// its rights.
#pragma once

#include <string>

enum class DataDirResult {
  Ready,      // made private, or an administrator's folder brought back in line
  Untrusted,  // there already, and not a plain folder that an administrator made
  Failed,     // could not be made, or its permissions could not be set
};

// Creates the folder with the private descriptor, or, when it exists already (an update, or a
// folder kept by an uninstall), checks that it may be trusted and takes it over: the folder gets
// the private descriptor, and everything inside it that is neither a link nor a file with
// other names elsewhere is owned by the administrators and keeps only what it inherits.
DataDirResult PrepareDataDir(const std::wstring& dataDir);

// The icacls command line that stops dataDir inheriting from its parent and grants full control
// to SYSTEM and Administrators and modify rights to the service account, over the whole tree.
std::wstring DataDirAclCommandLine(const std::wstring& dataDir);
