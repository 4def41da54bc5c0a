#include "setup/staging_folders.h"

#include <windows.h>

#include <algorithm>

#include "console/console.h"
#include "product/layout.h"
#include "setup/data_folder_trust.h"
#include "sys/folder_walk.h"
#include "sys/handles.h"
#include "sys/process.h"
#include "sys/random.h"
#include "sys/system_dlls.h"

namespace {

using TempPathCall = DWORD(WINAPI*)(DWORD, LPWSTR);

// Either temporary-folder call, into a buffer one longer than the longest answer it gives.
std::wstring TempPathFrom(TempPathCall call) {
  wchar_t buffer[MAX_PATH + 2] = {};
  const DWORD length = call(MAX_PATH + 2, buffer);
  // 0 is a failure, and a length beyond the buffer is the size the path would have needed.
  return length == 0 || length >= MAX_PATH + 2 ? std::wstring() : std::wstring(buffer, length);
}

TempFolders LookUpTempFolders() {
  // GetTempPath2W came with updates of Windows 10 and 11, so it is looked up, not linked to;
  // kernel32 is in every process.
  const auto systemAware = SystemDll::Lookup<TempPathCall>(GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W");
  TempFolders temp;
  if (systemAware != nullptr) {
    temp.systemAware = TempPathFrom(systemAware);
  }
  temp.plain = TempPathFrom(GetTempPathW);
  return temp;
}

// Both folders must be this run's own before anything is downloaded: whatever an earlier run or
// someone else left in either would otherwise end up in the program folder.
void ClaimEmptyFolder(const std::wstring& folder, bool isPrivate) {
  const bool removed = RemoveTree(folder);
  const bool created = removed && (isPrivate ? CreateFolderWithSddl(folder, PrivateFolderSddl(L""))
                                             : CreateDirectoryW(folder.c_str(), nullptr) != FALSE);
  if (!created) {
    Fail(!removed || GetLastError() == ERROR_ALREADY_EXISTS ? CouldNotClearMessage(folder)
                                                            : CouldNotCreateMessage(folder));
  }
}

std::wstring UniquePrefix() { return std::wstring(StagingFolderName) + L"-"; }

}  // namespace

StagingChoice ChooseStagingDir(const TempFolders& temp, bool runsAsSystem, const std::wstring& uniqueSuffix) {
  // For the local system the newer call gives a folder no other account can open; for anyone
  // else it gives what the older one does.
  if (temp.systemAware) {
    return {temp.systemAware->empty() ? L"" : *temp.systemAware + StagingFolderName, false};
  }
  if (runsAsSystem) {
    return {temp.plain.empty() || uniqueSuffix.empty() ? L"" : temp.plain + UniquePrefix() + uniqueSuffix, true};
  }
  return {temp.plain.empty() ? L"" : temp.plain + StagingFolderName, false};
}

bool IsOwnPrivateFolder(DWORD attributes, const ObjectSecurity& security, const std::vector<std::wstring>& ownSids) {
  const auto own = [&](const std::wstring& sid) {
    return !sid.empty() && std::find(ownSids.begin(), ownSids.end(), sid) != ownSids.end();
  };
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      !security.read || !own(security.owner) || !security.hasDacl) {
    return false;
  }
  return std::all_of(security.entries.begin(), security.entries.end(), [&](const AccessEntry& entry) {
    return entry.type == ACCESS_DENIED_ACE_TYPE || (entry.type == ACCESS_ALLOWED_ACE_TYPE && own(entry.sid));
  });
}

void RemoveOwnStagingLeftovers(const std::wstring& parent, const std::vector<std::wstring>& ownSids) {
  WIN32_FIND_DATAW found = {};
  const std::wstring pattern = parent + UniquePrefix() + L"*";
  const UniqueFindHandle search(
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
  if (!search) {
    return;
  }
  do {
    // The name is only a hint: what it names is judged, and removed, through its own handle.
    const UniqueFileHandle folder = OpenObjectItself(
        parent + found.cFileName, DELETE | FILE_LIST_DIRECTORY | READ_CONTROL | FILE_READ_ATTRIBUTES | SYNCHRONIZE);
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    if (folder && GetFileInformationByHandleEx(folder.get(), FileAttributeTagInfo, &tag, sizeof(tag)) &&
        IsOwnPrivateFolder(tag.FileAttributes, ReadObjectSecurity(folder.get()), ownSids)) {
      DeleteFolderTree(folder.get());
    }
  } while (FindNextFileW(search.get(), &found));
}

std::wstring CouldNotClearMessage(const std::wstring& folder) {
  return L"Couldn't clear " + folder + L". Close any program that uses it and try again.";
}

std::wstring CouldNotCreateMessage(const std::wstring& folder) {
  return L"Couldn't create " + folder + L". Check that the folder it goes in exists and try again.";
}

StagingFolders PrepareStaging() {
  const std::wstring account = ProcessAccountSid();
  const bool runsAsSystem = account == LocalSystemSid;
  const TempFolders temp = LookUpTempFolders();
  const StagingChoice choice = ChooseStagingDir(temp, runsAsSystem, runsAsSystem ? RandomHexText(16) : L"");
  if (choice.path.empty()) {
    Fail(L"Couldn't find a folder for temporary files. Check this computer's TEMP setting.");
  }
  StagingFolders folders;
  folders.StagingDir = choice.path;
  if (choice.unique) {
    RemoveOwnStagingLeftovers(temp.plain, {AdministratorsSid, LocalSystemSid, account});
    // Private from its creation, and new: a folder of that name that is already there was not
    // made by this run.
    if (!CreateFolderWithSddl(folders.StagingDir, PrivateFolderSddl(L""))) {
      Fail(CouldNotCreateMessage(folders.StagingDir));
    }
  } else {
    // Private, so nobody else can put files in or swap an archive once its digest is checked.
    ClaimEmptyFolder(folders.StagingDir, true);
  }

  // Program Files already keeps other accounts out; the program folder keeps the permissions it
  // inherits there, which let the service read and run it.
  folders.NewDir = NewDirOf(InstallDir());
  ClaimEmptyFolder(folders.NewDir, false);
  // A missing bin folder shows up as the placement of the runtime failing.
  CreateDirectoryW((folders.NewDir + L"\\bin").c_str(), nullptr);
  return folders;
}
