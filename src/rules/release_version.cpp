/*
 * Finds a manifest's version and compares versions as numbers, so that 1.10 ranks above 1.9.
 * IsOlderThan takes the version text, not the whole manifest, which ManifestVersionText reads
 * first.
 */
#include "rules/release_version.h"

#include "rules/manifest.h"

namespace {

// Keeps the first version line's text and ends the walk there.
bool TakeVersion(void* context, const ManifestLine& line) {
  if (line.kind != ManifestLineKind::Version) {
    return true;
  }
  *static_cast<std::string*>(context) = line.version;
  return false;
}

}  // namespace

std::string ManifestVersionText(const std::string& manifest) {
  std::string version;
  ForEachManifestLine(manifest, TakeVersion, &version);
  return version;
}

std::optional<ReleaseVersion> ParseReleaseVersion(const std::string& text) {
  ReleaseVersion numbers{};
  std::size_t index = 0;
  std::size_t digits = 0;
  for (const char c : text) {
    if (c == '.') {
      // Refuses a dot with no digit before it and a dot that would open a fifth number.
      if (digits == 0 || ++index == numbers.size()) {
        return std::nullopt;
      }
      digits = 0;
    } else if (c >= '0' && c <= '9' && ++digits <= 9) {
      // At most nine digits get here, so the number stays within 999999999 and fits 32 bits.
      numbers[index] = numbers[index] * 10 + static_cast<std::uint32_t>(c - '0');
    } else {
      return std::nullopt;
    }
  }
  // Catches empty text and a trailing dot, as in "1.2.".
  if (digits == 0) {
    return std::nullopt;
  }
  return numbers;
}

bool IsOlderThan(const std::string& manifestText, const std::string& lowest) {
  const std::optional<ReleaseVersion> oldest = ParseReleaseVersion(lowest);
  if (!oldest) {
    return false;
  }
  const std::optional<ReleaseVersion> offered = ParseReleaseVersion(manifestText);
  return !offered || *offered < *oldest;
}
