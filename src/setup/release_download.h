// Fetching a release: empty staging folders, the vendor's release manifest, and every package
// it lists staged into the new program folder, which is then checked for completeness.
#pragma once

#include <string>

#include "setup/staging.h"

// Why a run ends before its download: a staging folder that could not be emptied (still there
// after its removal), or one that could not be made afresh for another reason.
std::wstring CouldNotClearMessage(const std::wstring& folder);
std::wstring CouldNotCreateMessage(const std::wstring& folder);

// Where the manifest is published on the vendor site.
std::wstring ManifestUrl();

// Runs the whole phase and returns the folders it filled; ends the run through Fail otherwise.
StagingFolders DownloadRelease();
