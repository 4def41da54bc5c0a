// The folders a run stages a release in, made this run's own before anything is downloaded: the
// staging folder for downloads and unpacked packages, and the new program folder. Both lie beside
// the program folder, in a parent that only administrators may change, so whoever runs setup (an
// administrator, or the local system for a deployment tool) they are cleared by path. The staging
// folder is made private as well, so that nothing can be put into it or swapped there once an
// archive's digest has been checked.
#pragma once

#include <string>

#include "product/failure.h"
#include "product/layout.h"
#include "sys/system_error.h"

// The calls of the staging folders. The context is the caller's: SystemStagingFolderCalls needs
// none (null); a test's fake passes itself and outlives the calls.
struct StagingFolderCalls {
  void* context;
  Result (*clear)(void* context, const std::wstring& path);        // nothing is left at the path
  Result (*makePrivate)(void* context, const std::wstring& path);  // made afresh for the system and administrators only
  Result (*make)(void* context, const std::wstring& path);         // made afresh, inheriting from its parent
};

StagingFolderCalls SystemStagingFolderCalls();

// This machine's clear, for any phase's calls: nothing is left at the path. It needs no context
// and ignores the one it is given.
Result ClearFolder(void* context, const std::wstring& path);

// Why a run ends before its download: a folder that could not be emptied (still there after
// its removal), or one that could not be made afresh for another reason.
std::wstring CouldNotClearMessage(const std::wstring& folder);
std::wstring CouldNotCreateMessage(const std::wstring& folder);

// Makes the staging folder and the new program folder (with its bin folder) afresh.
[[nodiscard]] PhaseResult PrepareStaging(const RunLayout& layout, const StagingFolderCalls& calls);
