// Package staging: each manifest entry becomes files in the new program folder, and the
// assembled folder is checked for what the server needs before it may replace the installed one.
// Every step that touches the machine goes through StagingCalls, so that each failure, its
// message and its Windows error can be tested with fakes.
#pragma once

#include <string>

#include "product/failure.h"
#include "product/layout.h"
#include "rules/manifest.h"
#include "sys/handles.h"
#include "sys/process.h"
#include "sys/sha256.h"
#include "sys/system_error.h"

// One package line as setup works with it: its fields taken from the manifest's UTF-8 once, into
// the UTF-16 names and paths of this machine, with "/" separators made backslashes.
struct Package {
  std::wstring name;    // shown to the user, and the stem of its file names in the staging folder
  std::wstring url;     // where the archive is fetched: its URL, or its file in a release folder
  std::wstring sha256;  // the archive's expected digest
  bool wholeTree;       // the whole unpacked tree is placed, not one file of it
  std::wstring source;  // the one file inside the unpacked archive (unused for a whole tree)
  std::wstring target;  // where it goes inside the new program folder
};

Package PackageFromEntry(const PackageEntry& entry);

// "/" separators become backslashes.
std::wstring ToBackslashes(std::wstring path);

std::wstring UnpackCommandLine(const std::wstring& tarPath, const std::wstring& archivePath,
                               const std::wstring& extractDir);

// Where a whole tree lands: newDir, a backslash and the target, without trailing backslashes.
std::wstring TreeDestination(const std::wstring& newDir, const std::wstring& target);

// Two retries a second apart for a file that cannot be copied, where the tool's own defaults would
// retry for days.
std::wstring TreeCopyCommandLine(const std::wstring& robocopyPath, const std::wstring& extractDir,
                                 const std::wstring& destination);

// The copy tool's codes 0 to 7 report what it copied; 8 and above, and a tool that did not
// start, are failures.
bool IsTreeCopySuccess(int exitCode);

// A package cache's file as it was opened for reading, sharing reading only.
enum class CachedOpen { Missing, Refused, Opened };

// What keeps an opened archive unchanged: whatever the calls opened it with, and their call that
// lets it go, made once when the owner ends or is reset.
struct ArchiveHoldTraits {
  struct Value {
    void* held;
    void (*letGo)(void* held);
  };
  static Value Empty() noexcept { return {nullptr, nullptr}; }
  static bool IsSet(Value value) noexcept { return value.letGo != nullptr; }
  static void Close(Value value) noexcept { value.letGo(value.held); }
};
using ArchiveHold = UniqueAny<ArchiveHoldTraits>;

struct CachedArchive {
  CachedOpen outcome = CachedOpen::Missing;
  FileDigest digest;  // for Opened: read through the handle that hold keeps
  ArchiveHold hold;   // the open file, unchanged by others until this is let go
};

// The calls of package staging. The context is the caller's: SystemStagingCalls needs none
// (null); a test's fake passes itself and outlives the calls.
struct StagingCalls {
  void* context;
  void (*print)(void* context, const std::wstring& line);
  Result (*download)(void* context, const std::wstring& url, const std::wstring& path, const std::wstring& name);
  // A package of a release folder copied to path.
  Result (*copy)(void* context, const std::wstring& file, const std::wstring& path, const std::wstring& name);
  FileDigest (*hash)(void* context, const std::wstring& path);
  // The unpacking folder; an existing one is fine, and one that cannot be made shows as a
  // failed unpacking.
  void (*makeFolder)(void* context, const std::wstring& folder);
  CommandResult (*unpack)(void* context, const std::wstring& archive, const std::wstring& folder);
  CommandResult (*copyTree)(void* context, const std::wstring& folder, const std::wstring& destination);
  Result (*placeFile)(void* context, const std::wstring& source, const std::wstring& destination);
  bool (*exists)(void* context, const std::wstring& path);
  CachedArchive (*openCached)(void* context, const std::wstring& path);  // opened and hashed through its handle
  Result (*keep)(void* context, const std::wstring& from, const std::wstring& to);  // a rename that replaces nothing
  Result (*remove)(void* context, const std::wstring& path);                        // the file itself, never a target
};

// Where a run takes its packages from besides their download.
struct PackageSources {
  bool cache = false;          // the package cache (layout.packagesDir) may be used
  std::wstring releaseFolder;  // the packages are files there (package.url); empty: the vendor's site
};

// The system's tar and copy tool by their full paths, the package's download with its progress.
StagingCalls SystemStagingCalls();

// Downloads (or copies), verifies, unpacks and places one package into layout.newDir, through
// layout.stagingDir; the failure of the first step that goes wrong. With the cache, a cached
// archive that matches is used instead of a download, one that does not is deleted, and a
// verified download is kept there; either is unpacked from the cache while it is held open. The
// caller counts the packages placed.
[[nodiscard]] PhaseResult StagePackage(const RunLayout& layout, const Package& package, const StagingCalls& calls,
                                       const PackageSources& sources = {});

// The failure unless enough packages were staged and the server's runtime and script are in place.
[[nodiscard]] PhaseResult CheckStagingComplete(const RunLayout& layout, int stagedCount, const StagingCalls& calls);
