#include "setup/staging.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "console/console.h"
#include "setup/package_download.h"
#include "sys/decimal_text.h"
#include "sys/files.h"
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
  return Quote(robocopyPath) + L" " + Quote(extractDir) + L" " + Quote(destination) +
         L" /E /NFL /NDL /NJH /NJS /NP /R:2 /W:1";
}

bool IsTreeCopySuccess(int exitCode) { return exitCode >= 0 && exitCode <= 7; }

StagingCalls SystemStagingCalls() {
  StagingCalls calls;
  calls.print = PrintLine;
  calls.download = DownloadPackage;
  calls.hash = Sha256OfFile;
  // A folder that is there already is fine; one that cannot be made fails the unpacking.
  calls.makeFolder = [](const std::wstring& folder) { static_cast<void>(CreateDirectoryW(folder.c_str(), nullptr)); };
  calls.unpack = [](const std::wstring& archive, const std::wstring& folder) {
    return RunCommand(UnpackCommandLine(TarPath(), archive, folder), L"", true);
  };
  calls.copyTree = [](const std::wstring& folder, const std::wstring& destination) {
    return RunCommand(TreeCopyCommandLine(SystemToolPath(L"robocopy.exe"), folder, destination), L"", true);
  };
  calls.placeFile = [](const std::wstring& source, const std::wstring& destination) {
    return ResultOf(CopyFileW(source.c_str(), destination.c_str(), FALSE));
  };
  calls.exists = PathExists;
  return calls;
}

namespace {

Failure Stopped(const std::wstring& message, RunStep step, SystemError error = {}) { return {message, step, error}; }

// Unpacks into the staging folder and places the tree or the one file into the new folder.
PhaseResult UnpackAndPlace(const RunLayout& layout, const Package& package, const std::wstring& archivePath,
                           const StagingCalls& calls) {
  const std::wstring& name = package.name;
  const std::wstring extractDir = layout.stagingDir + L"\\x-" + name;
  calls.makeFolder(extractDir);
  const CommandResult unpacked = calls.unpack(archivePath, extractDir);
  if (unpacked.exitCode != 0) {
    return Stopped(L"Couldn't unpack " + name + L".", RunStep::Staging, unpacked.startError);
  }
  if (package.wholeTree) {
    const CommandResult copied = calls.copyTree(extractDir, TreeDestination(layout.newDir, package.target));
    if (!IsTreeCopySuccess(copied.exitCode)) {
      Failure failure = Stopped(L"Couldn't copy " + name + L".", RunStep::Staging, copied.startError);
      // A tool that ran says in its exit code what it could not copy; one that did not start has none.
      if (!copied.startError) {
        failure.details.push_back(L"robocopy ended with exit code " +
                                  DecimalText(static_cast<std::uint32_t>(copied.exitCode)) + L".");
      }
      return failure;
    }
    return std::nullopt;
  }
  // No folder is made for a single file: its folder comes from bin or an earlier tree.
  const Result placed = calls.placeFile(extractDir + L"\\" + package.source, layout.newDir + L"\\" + package.target);
  if (!placed) {
    return Stopped(L"Couldn't place " + name + L".", RunStep::Staging, placed.error);
  }
  return std::nullopt;
}

}  // namespace

PhaseResult StagePackage(const RunLayout& layout, const Package& package, const StagingCalls& calls) {
  const std::wstring& name = package.name;
  const std::wstring archivePath = layout.stagingDir + L"\\" + name + L".zip";
  calls.print(L"  " + name);

  const Result downloaded = calls.download(package.url, archivePath, name);
  if (!downloaded) {
    return Stopped(L"Couldn't download " + name + L".", RunStep::Download, downloaded.error);
  }
  // Exact comparison: an empty digest (the file could not be read) never matches.
  const FileDigest digest = calls.hash(archivePath);
  if (digest.hex != package.sha256) {
    return Stopped(name + L" didn't match its checksum, so it wasn't used. Try again later.", RunStep::Download,
                   digest.error);
  }
  return UnpackAndPlace(layout, package, archivePath, calls);
}

PhaseResult CheckStagingComplete(const RunLayout& layout, int stagedCount, const StagingCalls& calls) {
  bool complete = stagedCount >= MinimumPackageCount;
  for (const wchar_t* file : RequiredProgramFiles) {
    complete = complete && calls.exists(layout.newDir + L"\\" + file);
  }
  if (!complete) {
    return Stopped(L"The download was incomplete. Try again.", RunStep::Staging);
  }
  return std::nullopt;
}
