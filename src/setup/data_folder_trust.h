// Whether a data folder that is already there may be used. ProgramData lets every user create
// folders, so one that exists before an installation may have been planted with settings that
// turn the run into an update on someone else's terms, or with links that send the server's
// files elsewhere; and one that others may write into can be changed under the server later.
// Only a plain folder that an administrator made, and that nobody else may change, is taken.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "sys/file_identity.h"
#include "sys/files.h"
#include "sys/handles.h"
#include "sys/private_folder.h"

// What a look at the data folder found, and what preparing it came to. The judgement of a folder
// (JudgeDataFolder, JudgeDataFolderHandle, LookAtDataFolder) gives one of the first three.
enum class DataFolderResult {
  Ready,                      // trusted: setup's own, or an administrator's folder that it brings in line
  NotAnAdministratorsFolder,  // not a plain folder, or owned by someone other than the accounts below
  OthersMayChangeIt,          // its access list lets another account add, change or delete in it
  SettingsAreLinks,           // the server's settings files there would send its writes elsewhere
  Failed,                     // could not be made, or its permissions could not be set
};

// The rights that add, change or delete something in a folder or what is made inside it, with
// the generic rights that include them.
inline constexpr ACCESS_MASK ChangingRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_WRITE_DATA |
                                              FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | DELETE |
                                              FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// The decision itself. attributes are the folder's own (INVALID_FILE_ATTRIBUTES when unknown).
// The folder must be owned by the administrators, the local system or setupAccountSid; and no
// entry of its access list that applies to it, or that what is created in it would inherit, may
// grant a changing right to anyone but those three and serviceSid (CREATOR OWNER included). An
// object without an access list grants everything.
DataFolderResult JudgeDataFolder(DWORD attributes, const ObjectSecurity& security, const std::wstring& setupAccountSid,
                                 const std::wstring& serviceSid);

// Whether an object met inside the data folder is brought back in line: a reparse point is
// never followed and a file with more than one link is never touched, because either can lead
// onto a file outside the folder.
bool IsResettableObject(DWORD attributes, DWORD linkCount);

// Whether a data folder may be used without looking inside it: setup made it, or took it over
// with a complete walk, and remembered its identity then; it is that same folder now (the same
// file ID on the same volume, read through the handle that holds it), and it passes the check
// above. Since the take-over only the service could put anything inside, and what it makes
// inherits the folder's grants. Anything else (no identity remembered, none read, another
// folder) is walked and taken over. The test Windows keeps no access lists, so nothing here rests
// on reading a descriptor back.
bool MayLeaveContentsAsTheyAre(const std::optional<FileIdentity>& remembered, const std::optional<FileIdentity>& found,
                               DataFolderResult verdict);

// Whether a settings file of the server, which its setup command writes as an administrator,
// would send that write elsewhere: a reparse point, or a file with another name outside.
bool IsLinkedSettingsFile(DWORD attributes, DWORD linkCount);

// The decision for a folder opened with OpenObjectItself (READ_CONTROL and FILE_READ_ATTRIBUTES
// at least) at path, with serviceSid as the service account that may change it.
DataFolderResult JudgeDataFolderHandle(HANDLE folder, const std::wstring& path, const std::wstring& serviceSid);

enum class DataFolderState { Absent, Present };

struct DataFolderLook {
  DataFolderState state;
  DataFolderResult verdict;  // for a folder that is present
};

// Looks at the data folder without changing anything in it.
DataFolderLook LookAtDataFolder(const std::wstring& dataFolder, const std::wstring& serviceSid);

// The message that ends a run which found a data folder it may not use, or could not prepare it;
// empty for Ready.
std::wstring DataFolderRefusalMessage(DataFolderResult result, const std::wstring& dataFolder);
