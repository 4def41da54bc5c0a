// The server's data folder holds its secrets as soon as its setup command has run, and it lives
// under ProgramData, where every user may create folders and read what is created below. So it
// is made private to the local system, the administrators and the service's account from the
// start, rather than only after the server has written into it. The service's account is known
// from the service's name alone, so the grant needs no service to exist yet. That account may
// change everything inside but not the folder itself, and a run holds the folder open from its
// check to its end, so the folder that was checked is the one the server's setup command writes
// into.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "setup/data_folder_trust.h"
#include "sys/folder_entry.h"
#include "sys/handles.h"
#include "sys/system_error.h"

struct DataFolderOutcome {
  DataFolderResult result = DataFolderResult::Failed;
  SystemError error;  // for Failed: what Windows refused, when it refused something
};

struct PreparedDataFolder {
  DataFolderOutcome outcome;
  // When ready: the folder itself, open without sharing delete, so that nobody can delete or
  // rename it while the run holds it. The run keeps it to its end.
  UniqueFileHandle root;
};

// Creates the folder with the data folder's descriptor, or, when it exists already (an update,
// or a folder kept by an uninstall), checks through the handle that then holds it that it may be
// trusted, and gives it that descriptor. The first time a folder is met (one that setup did not
// make, nor take over before) everything inside it that is neither a link nor a file with other
// names elsewhere is owned by the administrators and keeps only what it inherits; each object
// gets its descriptor through its own handle, so the grant reaches nothing outside the folder even
// while the tree is being changed. The folder that setup made or took over is remembered (its
// identity, in the program's key), and a later run leaves what is inside it as it is.
[[nodiscard]] PreparedDataFolder PrepareDataFolder(const std::wstring& dataFolder);

// The check right before the server's setup command writes its settings into the folder held by
// root (a PreparedDataFolder's, at dataFolder): the folder is judged again through that handle, and
// neither settings file there may be a link or have another name. Nothing is changed or deleted.
[[nodiscard]] DataFolderOutcome CheckBeforeRegistration(HANDLE root, const std::wstring& dataFolder);

// What the check before the registration found of one settings file: what the folder's listing
// shows of it, and how its open as itself and the read of its facts went.
struct SettingsFileLook {
  bool listed = false;
  DWORD listedAttributes = 0;
  EntryOpen open = EntryOpen::Vanished;
  SystemError error = {};  // of a failed open or read
  bool read = false;       // its facts were read
  DWORD attributes = 0;
  DWORD links = 0;
};

// The refusal one settings file gives, nothing when it may be written. A file that cannot be
// opened is refused, not taken for absent; a link shows in the listing even where the open
// reaches what it points to.
std::optional<DataFolderOutcome> SettingsFileRefusal(const SettingsFileLook& look);

// Holds the logs folder of the data folder held by root, made through root when it is missing:
// opened as itself for listing, without sharing delete, so that the root can be neither emptied
// nor turned into a mount point while held. Something of that name that is not a folder is held
// as it is. Ready, or Failed with what Windows refused.
[[nodiscard]] DataFolderOutcome HoldLogsFolder(HANDLE root, UniqueFileHandle& held);
