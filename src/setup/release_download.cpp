#include "setup/release_download.h"

#include "product/build_config.h"
#include "rules/manifest.h"
#include "rules/release_version.h"
#include "setup/release_trust.h"
#include "sys/download.h"
#include "winint/product_key.h"

namespace {

const wchar_t UnreachableMessage[] = L"Couldn't reach Korvale. Check this computer's internet connection.";

// Each package is in place before the next line is read, so a bad line later in the file ends
// the run with the earlier packages already staged.
PhaseResult StageEveryPackage(const RunLayout& layout, const std::string& manifest, const StagingCalls& calls) {
  int stagedCount = 0;
  std::size_t position = 0;
  std::string line;
  while (NextManifestLine(manifest, position, line)) {
    const ManifestLine parsed = ReadManifestLine(line);
    if (parsed.problem != ManifestProblem::None) {
      return Failure{ManifestProblemMessage(parsed.problem), RunStep::Download, {}};
    }
    if (parsed.kind != ManifestLineKind::Package) {
      continue;
    }
    if (auto failure = StagePackage(layout, PackageFromEntry(parsed.entry), calls)) {
      return failure;
    }
    ++stagedCount;
  }
  return CheckStagingComplete(layout, stagedCount, calls);
}

}  // namespace

std::wstring ManifestUrl() { return std::wstring(VendorOrigin) + L"/downloads/server/manifest-win-x64.txt"; }

ReleaseCalls SystemReleaseCalls() {
  return {SystemStagingFolderCalls(), SystemStagingCalls(),
          [](const std::wstring& url, const std::wstring& path) { return DownloadToFile(url, path); },
          [](const std::wstring& path) { return ReadFileUpTo(path, ManifestSizeLimit); },
          [](const std::string& manifest) {
            return CheckReleaseManifest(manifest, RemembersReleases() ? ReadRememberedReleaseVersion() : std::string());
          }};
}

PhaseResult DownloadRelease(const RunLayout& layout, const ReleaseCalls& calls, StagedRelease& release) {
  if (auto failure = PrepareStaging(layout, calls.folders)) {
    return failure;
  }
  calls.staging.print(L"\nDownloading...");
  const std::wstring manifestFile = ManifestFilePath(layout.stagingDir);
  const Result fetched = calls.downloadManifest(ManifestUrl(), manifestFile);
  if (!fetched) {
    return Failure{UnreachableMessage, RunStep::Download, fetched.error};
  }
  // One reading, held in memory from here on: what is checked is what is staged and remembered.
  const BoundedRead read = calls.readManifest(manifestFile);
  if (read.tooLong || read.error) {
    return Failure{ReleaseRefusalMessage(ReleaseVerdict::Unsigned), RunStep::Download, read.error};
  }
  if (auto failure = calls.checkManifest(read.bytes)) {
    return failure;
  }
  if (auto failure = StageEveryPackage(layout, read.bytes, calls.staging)) {
    return failure;
  }
  release.version = ManifestVersionText(read.bytes);
  return std::nullopt;
}
