// Package staging: each manifest entry becomes files in the new program folder, and the
// assembled folder is checked for what the server needs before it may replace the installed one.
#pragma once

#include <string>

#include "rules/manifest.h"

struct StagingFolders {
  std::wstring StagingDir;  // downloads and unpacked packages of this run
  std::wstring NewDir;      // the new program folder being assembled
};

// One package line as setup works with it: its fields taken from the manifest's UTF-8 once, into
// the UTF-16 names and paths of this machine, with "/" separators made backslashes.
struct Package {
  std::wstring name;    // shown to the user, and the stem of its file names in the staging folder
  std::wstring url;     // where the archive is fetched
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

std::wstring TreeCopyCommandLine(const std::wstring& robocopyPath, const std::wstring& extractDir,
                                 const std::wstring& destination);

// The copy tool's codes 0 to 7 report what it copied; 8 and above, and a tool that did not
// start, are failures.
bool IsTreeCopySuccess(int exitCode);

// Downloads, verifies, unpacks and places one package, then counts it. Ends the run through Fail
// at the first step that goes wrong.
void StagePackage(const StagingFolders& folders, const Package& package, int& stagedCount);

// Ends the run through Fail unless enough packages were staged and the server's runtime and
// script are in place.
void CheckStagingComplete(const StagingFolders& folders, int stagedCount);
