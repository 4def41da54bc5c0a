#include "setup/release_download.h"

#include <windows.h>

#include "app/build_config.h"
#include "app/layout.h"
#include "console/console.h"
#include "console/files.h"
#include "setup/manifest.h"
#include "sys/download.h"
#include "sys/process.h"

namespace {

// The folders are emptied and remade; what fails here shows up later as a failed download,
// copy or placement, so the results are not looked at.
StagingFolders PrepareStaging() {
  wchar_t temp[MAX_PATH] = {};
  const DWORD length = GetTempPathW(MAX_PATH, temp);
  // 0 is a failure, and a length of MAX_PATH or more is the size the path would have needed:
  // in both cases the buffer holds no usable path.
  if (length == 0 || length >= MAX_PATH) {
    Fail(L"Couldn't find a folder for temporary files. Check this computer's TEMP setting.");
  }
  StagingFolders folders;
  folders.StagingDir = std::wstring(temp, length) + L"KorvaleServerSetup";
  RemoveTree(folders.StagingDir);
  CreateDirectoryW(folders.StagingDir.c_str(), nullptr);

  folders.NewDir = InstallDir() + L".new";
  RemoveTree(folders.NewDir);
  CreateDirectoryW(folders.NewDir.c_str(), nullptr);
  CreateDirectoryW((folders.NewDir + L"\\bin").c_str(), nullptr);
  return folders;
}

}  // namespace

std::wstring ManifestUrl() { return std::wstring(VendorOrigin) + L"/downloads/server/manifest-win-x64.txt"; }

StagingFolders DownloadRelease() {
  const StagingFolders folders = PrepareStaging();

  PrintLine(L"\nDownloading...");
  const std::wstring manifestFile = folders.StagingDir + L"\\manifest.txt";
  if (!DownloadToFile(ManifestUrl(), manifestFile)) {
    Fail(L"Couldn't reach Korvale. Check this computer's internet connection.");
  }
  const std::string manifest = ReadWholeFile(manifestFile);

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
      StagePackage(folders, parsed.entry, stagedCount);
    }
  }
  CheckStagingComplete(folders, stagedCount);
  return folders;
}
