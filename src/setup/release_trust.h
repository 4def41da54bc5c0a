// Whether a downloaded release manifest may be used: signed with a key this build trusts, and
// not older than the release last put in place here. A build without keys checks neither and
// remembers nothing.
#pragma once

#include <string>

// Ends the run through Fail when the manifest is not validly signed, or is older than the
// remembered release (or states no comparable version while one is remembered).
void CheckReleaseManifest(const std::string& manifest);

// Remembers the version of the signed manifest in the staging folder, when it is comparable.
void RememberReleaseVersion(const std::wstring& stagingDir);
