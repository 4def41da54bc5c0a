// The folders a run stages a release in, made this run's own before anything is downloaded:
// the staging folder for downloads and unpacked packages, and the new program folder.
//
// The staging folder lies in the temporary folder. An administrator's own temporary folder is
// theirs alone, so there it has a fixed name and is cleared by path. The temporary folder of
// the local system account, where a deployment tool runs setup, is shared by every user on older
// Windows: anyone can make a folder there first and fill it with links, which would turn a
// recursive delete by path into the deletion of any file on the machine. So for the local
// system the staging folder is either the system's own private temporary folder, where Windows
// has one, or a new folder whose name nobody can predict, and what earlier runs left of such
// folders is removed only through handles and only when it is this program's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "setup/staging.h"
#include "sys/private_folder.h"

inline constexpr wchar_t StagingFolderName[] = L"KorvaleServerSetup";

struct TempFolders {
  std::optional<std::wstring> systemAware;  // GetTempPath2W's answer where Windows has the call
  std::wstring plain;                       // GetTempPathW's answer
};  // each with its trailing backslash; empty when the call failed or the path is too long

struct StagingChoice {
  std::wstring path;  // empty when the temporary folder it needs is unknown
  bool unique;        // a new folder of an unpredictable name: made afresh, never cleared by path
};

// Where the staging folder goes. uniqueSuffix makes the name of a unique folder.
StagingChoice ChooseStagingDir(const TempFolders& temp, bool runsAsSystem, const std::wstring& uniqueSuffix);

// Whether a folder left in a shared temporary folder is one of this program's: a folder, not a
// link, owned by one of ownSids and granting nobody else anything.
bool IsOwnPrivateFolder(DWORD attributes, const ObjectSecurity& security, const std::vector<std::wstring>& ownSids);

// Removes from parent (with its trailing backslash) the unique staging folders of earlier runs
// that IsOwnPrivateFolder accepts, through handles; everything else there is left alone.
void RemoveOwnStagingLeftovers(const std::wstring& parent, const std::vector<std::wstring>& ownSids);

// Why a run ends before its download: a folder that could not be emptied (still there after
// its removal), or one that could not be made afresh for another reason.
std::wstring CouldNotClearMessage(const std::wstring& folder);
std::wstring CouldNotCreateMessage(const std::wstring& folder);

// Makes both folders afresh; ends the run through Fail when either cannot be.
StagingFolders PrepareStaging();
