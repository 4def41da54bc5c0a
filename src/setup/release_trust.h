// Whether a downloaded release manifest may be used: signed with a key this build trusts, no
// older than the floor the build was made with, and no older than the release last put in place
// here. A build without keys checks neither signature nor remembered version, and remembers
// nothing; a floor holds in every build that has one.
#pragma once

#include <string>
#include <string_view>

#include "product/failure.h"

enum class ReleaseVerdict { Accepted, Unsigned, BelowFloor, OlderThanInstalled };

struct ReleaseFacts {
  bool checksSignatures;  // the build trusts release keys
  bool signedByTrustedKey;
  std::string version;     // as the manifest states it
  std::string floor;       // the build's oldest accepted release; empty for none
  std::string remembered;  // the release last installed here; empty for none
};

// The decision, in this order: the signature, then the floor, then the remembered release.
ReleaseVerdict JudgeRelease(const ReleaseFacts& facts);

// What the administrator is told, a constant text; empty for an accepted release.
std::wstring_view ReleaseRefusalMessage(ReleaseVerdict verdict);

// Whether this build remembers the release versions it installs, and checks them.
bool RemembersReleases();

// The manifest's verdict with this build's keys and floor, against the remembered release.
[[nodiscard]] PhaseResult CheckReleaseManifest(const std::string& manifest, const std::string& remembered);
