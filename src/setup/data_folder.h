// The server's data folder holds its secrets as soon as its setup command has run, and it lives
// under ProgramData, where every user may create folders and read what is created below. So it
// is made private to the local system, the administrators and the service's account from the
// start, rather than only after the server has written into it. The service's account is known
// from the service's name alone, so the grant needs no service to exist yet.
#pragma once

#include <optional>
#include <string>

enum class DataDirResult {
  Ready,                      // made private, or an administrator's folder brought back in line
  NotAnAdministratorsFolder,  // there already, and not a plain folder that an administrator made
  OthersMayChangeIt,          // there already, and other accounts may add, change or delete in it
  Failed,                     // could not be made, or its permissions could not be set
};

// Creates the folder with the private descriptor, or, when it exists already (an update, or a
// folder kept by an uninstall), checks that it may be trusted and takes it over through its
// handle: the folder gets the private descriptor, and everything inside it that is neither a
// link nor a file with other names elsewhere is owned by the administrators and keeps only what
// it inherits. Each object gets its descriptor through its own handle, so the grant reaches
// nothing outside the folder even while the tree is being changed.
DataDirResult PrepareDataDir(const std::wstring& dataDir);

// What the administrator is told when the data folder could not be prepared; nothing when it is
// ready.
std::optional<std::wstring> DataDirProblem(DataDirResult result, const std::wstring& dataDir);
