// Folders that belong to the local system and the administrators alone, and the handle-level
// security calls that keep them that way. The descriptor has one definition here, for every
// folder of the program that other accounts must not write into or read from.
#pragma once

#include <windows.h>

#include <string>

// The private descriptor as SDDL: owned by the administrators, not inheriting from the parent,
// full control for the local system and the administrators, and modify rights for modifySid
// when one is given (empty: nobody else). Everything made below inherits those grants.
std::wstring PrivateFolderSddl(const std::wstring& modifySid);

// What an object already inside such a folder carries once it is brought back in line: owned
// by the administrators, with only the grants it inherits from above (a folder passes them on
// to what is made inside it, a file has nothing to pass on).
std::wstring PrivateChildSddl(const std::wstring& modifySid, bool isFolder);

// Creates path with the descriptor of sddl. True only when this call made the folder: one that
// was there already (GetLastError gives ERROR_ALREADY_EXISTS) holds and grants whatever its
// maker chose, so it is never taken for a new one.
bool CreateFolderWithSddl(const std::wstring& path, const std::wstring& sddl);

// Sets the owner and the access list of sddl on the object of the handle, and on nothing else.
// The name-based security calls pass inheritable entries on down the tree by name, which lets
// links inside the tree steer them onto other files; this call does not.
bool SetObjectSddl(HANDLE object, const std::wstring& sddl);

// The owner of the object of the handle, as a SID string; empty when it cannot be read.
std::wstring ObjectOwnerSid(HANDLE object);

// The SID of the named account, as a SID string; empty when the name does not resolve.
std::wstring AccountSid(const std::wstring& account);

// The account this process runs as, as a SID string; empty when it cannot be read.
std::wstring ProcessAccountSid();
