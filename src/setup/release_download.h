// Fetching a release: empty staging folders, the vendor's release manifest and its checks, and
// every package it lists staged into the new program folder, which is then checked for
// completeness. Every step that touches the machine is a call of ReleaseCalls.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "product/layout.h"
#include "setup/staging.h"
#include "setup/staging_folders.h"
#include "sys/files.h"
#include "winint/run_record.h"

// A manifest longer than this is refused before its signature is looked at.
inline constexpr std::size_t ManifestSizeLimit = 1048576;

// Where the manifest is published on the vendor site.
std::wstring ManifestUrl();

struct ReleaseCalls {
  StagingFolderCalls folders;
  StagingCalls staging;
  std::function<Result(const std::wstring& url, const std::wstring& path)> downloadManifest;
  std::function<BoundedRead(const std::wstring& path)> readManifest;      // at most ManifestSizeLimit bytes
  std::function<PhaseResult(const std::string& manifest)> checkManifest;  // signature, floor, version
};

ReleaseCalls SystemReleaseCalls();

// What a staged release is: the version its verified manifest states (empty when it states none).
struct StagedRelease {
  std::string version;
};

// Runs the whole phase into layout.stagingDir and layout.newDir.
[[nodiscard]] PhaseResult DownloadRelease(const RunLayout& layout, const ReleaseCalls& calls, StagedRelease& release);
