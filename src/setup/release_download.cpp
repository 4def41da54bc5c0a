#include "setup/release_download.h"

#include <windows.h>

#include "app/build_config.h"
#include "app/layout.h"
#include "console/console.h"
#include "setup/manifest.h"
#include "setup/release_trust.h"
#include "sys/download.h"
#include "sys/files.h"
#include "sys/private_folder.h"
#include "sys/process.h"

namespace {

// Both folders must be this run's own before anything is downloaded: the temporary folder of
// an account run by a deployment tool is shared by every user of the machine, and whatever an
// earlier run or someone else left in either folder would otherwise end up in the program folder.
void ClaimEmptyFolder(const std::wstring& folder, bool isPrivate) {
  const bool removed = RemoveTree(folder);
  const bool created = removed && (isPrivate ? CreateFolderWithSddl(folder, PrivateFolderSddl(L""))
                                             : CreateDirectoryW(folder.c_str(), nullptr) != FALSE);
  if (!created) {
    Fail(!removed || GetLastError() == ERROR_ALREADY_EXISTS ? CouldNotClearMessage(folder)
                                                            : CouldNotCreateMessage(folder));
  }
}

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
  // Private, so nobody else can put files in or swap an archive once its digest is checked.
  ClaimEmptyFolder(folders.StagingDir, true);

  // Program Files already keeps other accounts out; the program folder keeps the permissions it
  // inherits there, which let the service read and run it.
  folders.NewDir = InstallDir() + L".new";
  ClaimEmptyFolder(folders.NewDir, false);
  // A missing bin folder shows up as the placement of the runtime failing.
  CreateDirectoryW((folders.NewDir + L"\\bin").c_str(), nullptr);
  return folders;
}

}  // namespace

std::wstring CouldNotClearMessage(const std::wstring& folder) {
  return L"Couldn't clear " + folder + L". Close any program that uses it and try again.";
}

std::wstring CouldNotCreateMessage(const std::wstring& folder) {
  return L"Couldn't create " + folder + L". Check that the folder it goes in exists and try again.";
}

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
      StagePackage(folders, parsed.entry, stagedCount);
    }
  }
  CheckStagingComplete(folders, stagedCount);
  return folders;
}
