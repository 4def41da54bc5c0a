// Fetching a release: empty staging folders, the vendor's release manifest, and every package
// it lists staged into the new program folder, which is then checked for completeness.
#pragma once

#include <string>

#include "setup/staging.h"

// Where the manifest is published on the vendor site.
std::wstring ManifestUrl();

// Runs the whole phase and returns the folders it filled; ends the run through Fail otherwise.
StagingFolders DownloadRelease();
