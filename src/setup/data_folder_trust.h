// Whether a data folder that is already there may be used. ProgramData lets every user create
// folders, so one that exists before an installation may have been planted with settings that
// turn the run into an update on someone else's terms, or with links that send the server's
// files elsewhere. Only a plain folder that an administrator made is taken.
#pragma once

#include <windows.h>

#include <string>

#include "sys/handles.h"

// The decision itself. attributes are the folder's own (INVALID_FILE_ATTRIBUTES when unknown),
// ownerSid its owner and setupAccountSid the account that runs setup, both as SID strings
// (empty when unknown). Trusted only for a folder that is not a reparse point, owned by the
// administrators, the local system or that account.
bool IsTrustedDataFolder(DWORD attributes, const std::wstring& ownerSid, const std::wstring& setupAccountSid);

// Whether an object met inside the data folder is brought back in line: a reparse point is
// never followed and a file with more than one link is never touched, because either can lead
// onto a file outside the folder.
bool IsResettableObject(DWORD attributes, DWORD linkCount);

// Opens the object at path itself, never what a link there points to; empty when it cannot.
UniqueHandle OpenObjectItself(const std::wstring& path, DWORD access);

// The trust decision for a folder opened with OpenObjectItself (READ_CONTROL and
// FILE_READ_ATTRIBUTES at least) at path.
bool IsTrustedDataFolderHandle(HANDLE folder, const std::wstring& path);

enum class DataFolderState { Absent, Trusted, Untrusted };

// Looks at the data folder without changing anything in it.
DataFolderState ClassifyDataFolder(const std::wstring& dataDir);

// The message that ends a run which found an untrusted data folder.
std::wstring UntrustedDataFolderMessage(const std::wstring& dataDir);
