#include "setup/release_download.h"

#include <windows.h>

#include "console/console.h"
#include "product/build_config.h"
#include "product/layout.h"
#include "rules/manifest.h"
#include "setup/release_trust.h"
#include "setup/staging_folders.h"
#include "sys/download.h"
#include "sys/files.h"

std::wstring ManifestUrl() { return std::wstring(VendorOrigin) + L"/downloads/server/manifest-win-x64.txt"; }

StagingFolders DownloadRelease() {
  StagingFolders folders = PrepareStaging();

  PrintLine(L"\nDownloading...");
  const std::wstring manifestFile = ManifestFilePath(folders.StagingDir);
  if (!DownloadToFile(ManifestUrl(), manifestFile)) {
    Fail(L"Couldn't reach Korvale. Check this computer's internet connection.");
  }
  const std::string manifest = ReadWholeFile(manifestFile);
  CheckReleaseManifest(manifest);

  // Each package is in place before the next line is read, so a bad line later in the file
  // ends the run with the earlier packages already staged.
  int stagedCount = 0;
  std::size_t position = 0;
  std::string line;
  while (NextManifestLine(manifest, position, line)) {
    const ManifestLine parsed = ReadManifestLine(line);
    if (parsed.problem != ManifestProblem::None) {
      Fail(ManifestProblemMessage(parsed.problem));
    }
    if (parsed.kind == ManifestLineKind::Package) {
      StagePackage(folders, PackageFromEntry(parsed.entry), stagedCount);
    }
  }
  CheckStagingComplete(folders, stagedCount);
  return folders;
}
