#include "setup/release_download.h"

#include <optional>
#include <utility>

#include "product/build_config.h"
#include "rules/manifest.h"
#include "rules/release_folder_path.h"
#include "rules/release_version.h"
#include "setup/package_cache.h"
#include "setup/release_trust.h"
#include "sys/download.h"
#include "sys/utf8.h"
#include "winint/product_key.h"

namespace {

const wchar_t UnreachableMessage[] = L"Couldn't reach Korvale. Check this computer's internet connection.";

// A package of a release folder is taken from there at its URL's path; false when that path is
// unsafe. One from the site keeps its URL.
bool TakeFromReleaseFolder(const PackageEntry& entry, const PackageSources& sources, Package& package) {
  if (!sources.releaseFolder.empty()) {
    const std::optional<std::string> path = ReleaseFolderPath(entry.url, WideToUtf8(VendorOrigin));
    if (!path) {
      return false;
    }
    package.url = sources.releaseFolder + L"\\" + Utf8ToWide(*path);
  }
  return true;
}

Result CopyManifest(const std::wstring& file, const std::wstring& path) {
  UniqueFileHandle source;
  if (const Result opened = OpenDiskFile(file, source); !opened) {
    return opened;
  }
  return CopyFromHandle(source.get(), path);
}

// What the walk over the manifest's lines carries from one line to the next.
struct PackageWalk {
  const RunLayout& layout;
  const PackageSources& sources;
  const StagingCalls& calls;
  StagedRelease& release;
  int stagedCount = 0;
  PhaseResult failure = std::nullopt;  // of the line that ended the walk
};

// Stages the line's package, if it is one; false, with the failure, when the line ends the run:
// a refused line, a release folder's package at an unsafe path, or a package that was not staged.
bool StageLine(void* context, const ManifestLine& parsed) {
  auto& walk = *static_cast<PackageWalk*>(context);
  ManifestProblem problem = parsed.problem;
  if (problem == ManifestProblem::None && parsed.kind != ManifestLineKind::Package) {
    return true;
  }
  // A refused line's entry is empty, and so is its package.
  Package package = PackageFromEntry(parsed.entry);
  if (problem == ManifestProblem::None && !TakeFromReleaseFolder(parsed.entry, walk.sources, package)) {
    problem = ManifestProblem::Unsafe;
  }
  if (problem != ManifestProblem::None) {
    walk.failure = StepFailure(std::wstring(ManifestRefusalMessage(problem)), RunStep::Download);
    return false;
  }
  walk.release.digests.push_back(package.sha256);
  walk.failure = StagePackage(walk.layout, package, walk.calls, walk.sources);
  if (walk.failure) {
    return false;
  }
  ++walk.stagedCount;
  return true;
}

// Each package is in place before the next line is read, so a bad line later in the file ends
// the run with the earlier packages already staged.
PhaseResult StageEveryPackage(const RunLayout& layout, const std::string& manifest, const PackageSources& sources,
                              const StagingCalls& calls, StagedRelease& release) {
  PackageWalk walk{layout, sources, calls, release};
  if (!ForEachManifestLine(manifest, StageLine, &walk)) {
    return std::move(walk.failure);
  }
  return CheckStagingComplete(layout, walk.stagedCount, calls);
}

// The manifest into the staging folder, from the site or from the release folder.
PhaseResult FetchManifest(const std::wstring& releaseFolder, const std::wstring& manifestFile,
                          const ReleaseCalls& calls) {
  if (releaseFolder.empty()) {
    const Result fetched = calls.downloadManifest(calls.context, ManifestUrl(), manifestFile);
    if (!fetched) {
      return StepFailure(UnreachableMessage, RunStep::Download, fetched.error);
    }
    return std::nullopt;
  }
  const std::wstring file = ReleaseFolderManifestPath(releaseFolder);
  const Result copied = calls.copyManifest(calls.context, file, manifestFile);
  if (!copied) {
    return StepFailure(L"Couldn't find Korvale's download list at " + file + L".", RunStep::Download, copied.error);
  }
  return std::nullopt;
}

}  // namespace

ReleaseCalls SystemReleaseCalls() {
  return {nullptr,
          SystemStagingFolderCalls(),
          SystemStagingCalls(),
          [](void*, const std::wstring& url, const std::wstring& path) { return DownloadToFile(url, path); },
          [](void*, const std::wstring& path) { return ReadFileUpTo(path, ManifestSizeLimit); },
          [](void*, const std::string& manifest) {
            return CheckReleaseManifest(manifest, RemembersReleases() ? ReadRememberedReleaseVersion() : std::string());
          },
          [](void*, const std::wstring& packagesDir) { return PreparePackageCache(packagesDir); },
          [](void*, const std::wstring& file, const std::wstring& path) { return CopyManifest(file, path); }};
}

PhaseResult DownloadRelease(const RunLayout& layout, const std::wstring& releaseFolder, const ReleaseCalls& calls,
                            StagedRelease& release) {
  if (auto failure = PrepareStaging(layout, calls.folders)) {
    return failure;
  }
  const PackageSources sources{calls.prepareCache(calls.context, layout.packagesDir), releaseFolder};
  release.cacheUsed = sources.cache;
  calls.staging.print(calls.staging.context, L"\nDownloading...");
  const std::wstring manifestFile = ManifestFilePath(layout.stagingDir);
  if (auto failure = FetchManifest(releaseFolder, manifestFile, calls)) {
    return failure;
  }
  // One reading, held in memory from here on: what is checked is what is staged and remembered.
  const BoundedRead read = calls.readManifest(calls.context, manifestFile);
  if (read.tooLong || read.error) {
    return StepFailure(std::wstring(ReleaseRefusalMessage(ReleaseVerdict::Unsigned)), RunStep::Download, read.error);
  }
  if (auto failure = calls.checkManifest(calls.context, read.bytes)) {
    return failure;
  }
  if (auto failure = StageEveryPackage(layout, read.bytes, sources, calls.staging, release)) {
    return failure;
  }
  release.version = ManifestVersionText(read.bytes);
  return std::nullopt;
}
