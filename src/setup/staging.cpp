#include "setup/staging.h"

#include <windows.h>

#include <algorithm>

#include "console/console.h"
#include "product/layout.h"
#include "setup/package_download.h"
#include "sys/files.h"
#include "sys/process.h"
#include "sys/sha256.h"
#include "sys/system_paths.h"
#include "sys/utf8.h"

Package PackageFromEntry(const PackageEntry& entry) {
  return {Utf8ToWide(entry.name),
          Utf8ToWide(entry.url),
          Utf8ToWide(entry.sha256),
          entry.source == "*",
          ToBackslashes(Utf8ToWide(entry.source)),
          ToBackslashes(Utf8ToWide(entry.target))};
}

std::wstring ToBackslashes(std::wstring path) {
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

std::wstring UnpackCommandLine(const std::wstring& tarPath, const std::wstring& archivePath,
                               const std::wstring& extractDir) {
  return Quote(tarPath) + L" -xf " + Quote(archivePath) + L" -C " + Quote(extractDir);
}

std::wstring TreeDestination(const std::wstring& newDir, const std::wstring& target) {
  // Quote escapes nothing, so a backslash right before the closing quote would make the copy
  // tool read that quote as part of the path and swallow the options after it.
  std::wstring destination = newDir + L"\\" + target;
  while (destination.size() > newDir.size() && destination.back() == L'\\') {
    destination.pop_back();
  }
  return destination;
}

std::wstring TreeCopyCommandLine(const std::wstring& robocopyPath, const std::wstring& extractDir,
                                 const std::wstring& destination) {
  return Quote(robocopyPath) + L" " + Quote(extractDir) + L" " + Quote(destination) + L" /E /NFL /NDL /NJH /NJS /NP";
}

bool IsTreeCopySuccess(int exitCode) { return exitCode >= 0 && exitCode <= 7; }

void StagePackage(const StagingFolders& folders, const Package& package, int& stagedCount) {
  const std::wstring& name = package.name;
  const std::wstring archivePath = folders.StagingDir + L"\\" + name + L".zip";
  PrintLine(L"  " + name);

  if (!DownloadPackage(package.url, archivePath, name)) {
    Fail(L"Couldn't download " + name + L".");
  }
  // Exact comparison: an empty digest (the file could not be read) never matches.
  if (Sha256OfFile(archivePath) != package.sha256) {
    Fail(name + L" didn't match its checksum, so it wasn't used. Try again later.");
  }

  const std::wstring extractDir = folders.StagingDir + L"\\x-" + name;
  CreateDirectoryW(extractDir.c_str(), nullptr);
  if (RunCommand(UnpackCommandLine(TarPath(), archivePath, extractDir), L"", true) != 0) {
    Fail(L"Couldn't unpack " + name + L".");
  }

  if (package.wholeTree) {
    const std::wstring destination = TreeDestination(folders.NewDir, package.target);
    const int copied =
        RunCommand(TreeCopyCommandLine(SystemToolPath(L"robocopy.exe"), extractDir, destination), L"", true);
    if (!IsTreeCopySuccess(copied)) {
      Fail(L"Couldn't copy " + name + L".");
    }
  } else {
    // No folder is made for a single file: its folder comes from bin or an earlier tree.
    const std::wstring source = extractDir + L"\\" + package.source;
    const std::wstring destination = folders.NewDir + L"\\" + package.target;
    if (!CopyFileW(source.c_str(), destination.c_str(), FALSE)) {
      Fail(L"Couldn't place " + name + L".");
    }
  }
  ++stagedCount;
}

void CheckStagingComplete(const StagingFolders& folders, int stagedCount) {
  bool complete = stagedCount >= MinimumPackageCount;
  for (const wchar_t* file : RequiredProgramFiles) {
    complete = complete && PathExists(folders.NewDir + L"\\" + file);
  }
  if (!complete) {
    Fail(L"The download was incomplete. Try again.");
  }
}
