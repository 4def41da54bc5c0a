// Where a package of a release folder lies: a release folder holds the vendor site's downloads
// folder as the web root holds it, so a package's URL path, read as a path under that folder,
// names its file. The path comes from the manifest, so only plain names may make it up.
#pragma once

#include <optional>
#include <string>

// The URL's path (from the first "/" after origin, up to any "?" or "#") with "/" made "\", to
// be put under the release folder; nothing for a URL on another origin or a path that is unsafe
// there: one with "%", "\", ":", a control character or one of *"<>|, an empty, "." or ".."
// segment, or a segment ending in "." or a blank.
std::optional<std::string> ReleaseFolderPath(const std::string& url, const std::string& origin);
