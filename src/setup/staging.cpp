#include "setup/staging.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "console/console.h"
#include "setup/package_download.h"
#include "sys/decimal_text.h"
#include "sys/digest.h"
#include "sys/files.h"
#include "sys/handles.h"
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
  return Quote(robocopyPath) + L" " + Quote(extractDir) + L" " + Quote(destination) +
         L" /E /NFL /NDL /NJH /NJS /NP /R:2 /W:1";
}

bool IsTreeCopySuccess(int exitCode) { return exitCode >= 0 && exitCode <= 7; }

namespace {

CachedArchive OpenCachedArchive(const std::wstring& path) {
  // Reading only, and only others' reading: nothing can change the archive between its digest
  // and its unpacking. A scanner reading it a moment earlier is waited out.
  FileForDigest opened = OpenForDigest(path);
  if (!opened.file) {
    const SystemError error = opened.error;
    const bool missing = error.code == ERROR_FILE_NOT_FOUND || error.code == ERROR_PATH_NOT_FOUND;
    return {missing ? CachedOpen::Missing : CachedOpen::Refused, {L"", error}, {}};
  }
  const FileDigest digest{Sha256OfHandle(opened.file.get()), {}};
  // The file handle itself is what is held; letting go closes it.
  return {CachedOpen::Opened, digest,
          ArchiveHold({opened.file.release(), [](void* file) { CloseHandle(static_cast<HANDLE>(file)); }})};
}

}  // namespace

StagingCalls SystemStagingCalls() {
  return {
      nullptr,
      [](void*, const std::wstring& line) { PrintLine(line); },
      [](void*, const std::wstring& url, const std::wstring& path, const std::wstring& name) {
        return DownloadPackage(url, path, name);
      },
      [](void*, const std::wstring& file, const std::wstring& path, const std::wstring& name) {
        return CopyPackage(file, path, name);
      },
      [](void*, const std::wstring& path) { return Sha256OfFile(path); },
      // A folder that is there already is fine; one that cannot be made fails the unpacking.
      [](void*, const std::wstring& folder) { static_cast<void>(CreateDirectoryW(folder.c_str(), nullptr)); },
      [](void*, const std::wstring& archive, const std::wstring& folder) {
        return RunCommand(UnpackCommandLine(TarPath(), archive, folder), L"", true);
      },
      [](void*, const std::wstring& folder, const std::wstring& destination) {
        return RunCommand(TreeCopyCommandLine(SystemToolPath(L"robocopy.exe"), folder, destination), L"", true);
      },
      [](void*, const std::wstring& source, const std::wstring& destination) {
        return ResultOf(CopyFileW(source.c_str(), destination.c_str(), FALSE));
      },
      [](void*, const std::wstring& path) { return PathExists(path); },
      [](void*, const std::wstring& path) { return OpenCachedArchive(path); },
      // A rename that never replaces what is at to.
      [](void*, const std::wstring& from, const std::wstring& to) {
        return ResultOf(MoveFileExW(from.c_str(), to.c_str(), 0));
      },
      // A link is deleted as the link.
      [](void*, const std::wstring& path) { return ResultOf(DeleteFileW(path.c_str())); },
  };
}

namespace {

// Unpacks into the staging folder and places the tree or the one file into the new folder.
PhaseResult UnpackAndPlace(const RunLayout& layout, const Package& package, const std::wstring& archivePath,
                           const StagingCalls& calls) {
  const std::wstring& name = package.name;
  const std::wstring extractDir = layout.stagingDir + L"\\x-" + name;
  calls.makeFolder(calls.context, extractDir);
  const CommandResult unpacked = calls.unpack(calls.context, archivePath, extractDir);
  if (unpacked.exitCode != 0) {
    return StepFailure(L"Couldn't unpack " + name + L".", RunStep::Staging, unpacked.startError);
  }
  if (package.wholeTree) {
    const CommandResult copied =
        calls.copyTree(calls.context, extractDir, TreeDestination(layout.newDir, package.target));
    if (!IsTreeCopySuccess(copied.exitCode)) {
      PhaseResult failure = StepFailure(L"Couldn't copy " + name + L".", RunStep::Staging, copied.startError);
      // A tool that ran says in its exit code what it could not copy; one that did not start has none.
      if (!copied.startError) {
        failure->details.push_back(L"robocopy ended with exit code " +
                                   DecimalText(static_cast<std::uint32_t>(copied.exitCode)) + L".");
      }
      return failure;
    }
    return std::nullopt;
  }
  // No folder is made for a single file: its folder comes from bin or an earlier tree.
  const Result placed =
      calls.placeFile(calls.context, extractDir + L"\\" + package.source, layout.newDir + L"\\" + package.target);
  if (!placed) {
    return StepFailure(L"Couldn't place " + name + L".", RunStep::Staging, placed.error);
  }
  return std::nullopt;
}

PhaseResult FetchFailure(const Package& package, const PackageSources& sources, SystemError error) {
  if (sources.releaseFolder.empty()) {
    return StepFailure(L"Couldn't download " + package.name + L".", RunStep::Download, error);
  }
  return StepFailure(package.name + L" isn't in " + sources.releaseFolder + L".", RunStep::Download, error);
}

PhaseResult ChecksumFailure(const Package& package, const PackageSources& sources, SystemError error) {
  if (sources.releaseFolder.empty()) {
    return StepFailure(package.name + L" didn't match its checksum, so it wasn't used. Try again later.",
                       RunStep::Download, error);
  }
  return StepFailure(package.name + L" in " + sources.releaseFolder + L" didn't match its checksum, so it wasn't used.",
                     RunStep::Download, error);
}

// The cached archive, held open, when it is this package's; a cached file that was read and
// is another is deleted, and one that could not be opened is left as it is.
CachedArchive ReuseCached(const std::wstring& cached, const Package& package, const StagingCalls& calls) {
  CachedArchive found = calls.openCached(calls.context, cached);
  if (found.outcome == CachedOpen::Opened && found.digest.hex != package.sha256) {
    found.hold.reset();
    static_cast<void>(calls.remove(calls.context, cached));
    found.outcome = CachedOpen::Missing;
  }
  return found;
}

}  // namespace

PhaseResult StagePackage(const RunLayout& layout, const Package& package, const StagingCalls& calls,
                         const PackageSources& sources) {
  const std::wstring& name = package.name;
  const std::wstring cached = CachedArchivePath(layout.packagesDir, package.sha256);
  CachedArchive found;
  if (sources.cache) {
    found = ReuseCached(cached, package, calls);
    if (found.outcome == CachedOpen::Opened) {
      calls.print(calls.context, L"  " + name + L" (already downloaded)");
      return UnpackAndPlace(layout, package, cached, calls);
    }
  }
  calls.print(calls.context, L"  " + name);
  const std::wstring archivePath = layout.stagingDir + L"\\" + name + L".zip";
  const Result fetched = sources.releaseFolder.empty() ? calls.download(calls.context, package.url, archivePath, name)
                                                       : calls.copy(calls.context, package.url, archivePath, name);
  if (!fetched) {
    return FetchFailure(package, sources, fetched.error);
  }
  // Exact comparison: an empty digest (the file could not be read) never matches.
  const FileDigest digest = calls.hash(calls.context, archivePath);
  if (digest.hex != package.sha256) {
    return ChecksumFailure(package, sources, digest.error);
  }
  // A refused rename leaves the cache as it is; a cached file still refused is in the way too.
  if (!sources.cache || found.outcome == CachedOpen::Refused || !calls.keep(calls.context, archivePath, cached)) {
    return UnpackAndPlace(layout, package, archivePath, calls);
  }
  // From the cache, exactly as a cached archive: what is unpacked is what the held handle read.
  const CachedArchive kept = ReuseCached(cached, package, calls);
  if (kept.outcome != CachedOpen::Opened) {
    return ChecksumFailure(package, sources, kept.digest.error);
  }
  return UnpackAndPlace(layout, package, cached, calls);
}

PhaseResult CheckStagingComplete(const RunLayout& layout, int stagedCount, const StagingCalls& calls) {
  bool complete = stagedCount >= MinimumPackageCount;
  for (const wchar_t* file : RequiredProgramFiles) {
    complete = complete && calls.exists(calls.context, layout.newDir + L"\\" + file);
  }
  if (!complete) {
    return StepFailure(L"The download was incomplete. Try again.", RunStep::Staging);
  }
  return std::nullopt;
}
