// The program's own registry key, HKLM\Software\Korvale Server. It remembers the version of the
// release that setup last put in place, so that a later run never goes back to an older one;
// the uninstall removes it with the uninstall entry.
#pragma once

#include <string>

// The value ReleaseVersion as ASCII bytes; empty when it is missing, not a REG_SZ, longer than any
// comparable version, or holds anything but ASCII.
std::string ReadRememberedReleaseVersion();

// Creates the key when needed and writes the value, when it is a comparable version; every
// failure is passed over.
void RememberReleaseVersionValue(const std::string& version);

// Deletes the key with all its values; a missing key is passed over.
void DeleteProductKey();
