// The program's own registry key, HKLM\Software\Korvale Server, where only administrators may
// write. It remembers the version of the release that setup last put in place, so that a later
// run never goes back to an older one, and which folder is the data folder that setup made or
// took over, so that a later run need not look inside it again, and an update that has swapped
// the versions but not yet committed, so that a run cut off in between is taken back; the uninstall removes the key
// with the uninstall entry.
#pragma once

#include <optional>
#include <string>

#include "sys/file_identity.h"
#include "sys/system_error.h"

// The value ReleaseVersion as ASCII bytes; empty when it is missing, not a REG_SZ, longer than any
// comparable version, or holds anything but ASCII.
std::string ReadRememberedReleaseVersion();

// Creates the key when needed and writes the value, when it is a comparable version; every
// failure is passed over.
void RememberReleaseVersionValue(const std::string& version);

// The value DataFolderId: the identity of the data folder that setup made or took over last.
// Nothing when it is missing or not the 24 bytes of one.
std::optional<FileIdentity> ReadRememberedDataFolder();

// Creates the key when needed and writes the value, as REG_BINARY: the volume's serial number in
// 8 bytes, then the file ID in 16, each with its lowest byte first.
[[nodiscard]] Result RememberDataFolder(const FileIdentity& identity);

// The value UpdatePending: an update between its swap and its commit. It holds the version of the
// release the update replaces; a run that finds it set takes that release back.
void WriteUpdatePending(const std::string& previousVersion);

// Whether UpdatePending is there, whatever it holds.
bool UpdatePendingIsSet();

// Deletes UpdatePending; true once it is gone (or was never there).
[[nodiscard]] bool ClearUpdatePending();

// Deletes the key with all its values; a missing key is passed over.
void DeleteProductKey();
