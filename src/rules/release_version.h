// A release's version as its manifest states it, and the rule that keeps setup from going back to
// an older release. Plain standard C++ over bytes, like the manifest's line rules, so that the
// release tool's checker applies the very same rule.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// Up to four numbers, compared one by one; the numbers a version leaves out are 0.
using ReleaseVersion = std::array<std::uint32_t, 4>;

// The bytes after "version " of the manifest's first version line (its carriage return
// dropped, nothing trimmed); empty when the manifest has none.
std::string ManifestVersionText(const std::string& manifest);

// The numbers of a comparable version: one to four decimal numbers of at most nine digits each,
// separated by single dots. Nothing for any other text.
std::optional<ReleaseVersion> ParseReleaseVersion(const std::string& text);

// Whether a manifest of version manifestText is refused where lowest is the oldest version
// accepted (the version last installed here, or the floor a build was made with): when lowest is
// comparable, the manifest's version must be comparable and no older than it. An empty or
// incomparable lowest accepts any.
bool IsOlderThan(const std::string& manifestText, const std::string& lowest);
