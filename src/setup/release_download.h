// Fetching a release: empty staging folders, the vendor's release manifest and its checks, and
// every package it lists staged into the new program folder, which is then checked for
// completeness. Every step that touches the machine is a call of ReleaseCalls.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "product/failure.h"
#include "product/layout.h"
#include "setup/staging.h"
#include "setup/staging_folders.h"
#include "sys/files.h"

// A manifest longer than this is refused before its signature is looked at.
inline constexpr std::size_t ManifestSizeLimit = 1048576;

// The calls of the release phase: the staging folders' and package staging's own seams, and the
// manifest's. Each seam carries its own context; SystemReleaseCalls needs none (null), and a test's
// fakes pass themselves and outlive the calls.
struct ReleaseCalls {
  void* context;
  StagingFolderCalls folders;
  StagingCalls staging;
  Result (*downloadManifest)(void* context, const std::wstring& url, const std::wstring& path);
  BoundedRead (*readManifest)(void* context, const std::wstring& path);      // at most ManifestSizeLimit bytes
  PhaseResult (*checkManifest)(void* context, const std::string& manifest);  // signature, floor, version
  bool (*prepareCache)(void* context, const std::wstring& packagesDir);      // whether the package cache is usable
  Result (*copyManifest)(void* context, const std::wstring& file, const std::wstring& path);  // from a release folder
};

ReleaseCalls SystemReleaseCalls();

// What a staged release is: the version its verified manifest states (empty when it states none).
struct StagedRelease {
  std::string version;
  bool cacheUsed = false;             // the package cache was there for the run, and may be pruned
  std::vector<std::wstring> digests;  // of every package line, the archives the release is made of
};

// Runs the whole phase into layout.stagingDir and layout.newDir, from the vendor's site, or from
// releaseFolder when one is given.
[[nodiscard]] PhaseResult DownloadRelease(const RunLayout& layout, const std::wstring& releaseFolder,
                                          const ReleaseCalls& calls, StagedRelease& release);
