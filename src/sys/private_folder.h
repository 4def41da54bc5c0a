// Folders that belong to the local system and the administrators alone, and the handle-level
// security calls that keep them that way. The descriptor has one definition here, for every
// folder of the program that other accounts must not write into or read from.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "sys/handles.h"
#include "sys/system_error.h"

// The two accounts that every private folder grants full control, as SID strings.
inline constexpr wchar_t LocalSystemSid[] = L"S-1-5-18";
inline constexpr wchar_t AdministratorsSid[] = L"S-1-5-32-544";

// The private descriptor as SDDL: owned by the administrators, not inheriting from the parent,
// full control for the local system and the administrators, and modify rights for modifySid
// when one is given (empty: nobody else). Everything made below inherits those grants.
std::wstring PrivateFolderSddl(const wchar_t* modifySid);

// A file of its own that nothing inherits into: owned by the administrators, not inheriting from
// its folder, full control for the local system and the administrators alone.
std::wstring PrivateFileSddl();

// The descriptor of sddl, for the calls that make an object; empty (the error is the thread's
// last) when the text is no descriptor.
UniqueLocalMemory<void> DescriptorFromSddl(const std::wstring& sddl);

// The data folder's own descriptor: private as above, with the grant to modifySid split in two.
// What is made inside inherits modify rights, and the folder itself grants modify rights less
// DELETE, so that account may change everything inside but cannot delete or rename the folder,
// nor put something else in its place.
std::wstring DataFolderRootSddl(const std::wstring& modifySid);

// What an object already inside such a folder carries once it is brought back in line: owned
// by the administrators, with only the grants it inherits from above (a folder passes them on
// to what is made inside it, a file has nothing to pass on).
std::wstring PrivateChildSddl(const std::wstring& modifySid, bool isFolder);

// Creates path with the descriptor of sddl. Succeeds only when this call made the folder: one
// that was there already (the error is ERROR_ALREADY_EXISTS) holds and grants whatever its maker
// chose, so it is never taken for a new one.
[[nodiscard]] Result CreateFolderWithSddl(const std::wstring& path, const std::wstring& sddl);

// Sets the owner and the access list of sddl on the object of the handle, and on nothing else.
// The name-based security calls pass inheritable entries on down the tree by name, which lets
// links inside the tree steer them onto other files; this call does not.
[[nodiscard]] Result SetObjectSddl(HANDLE object, const std::wstring& sddl);

// One entry of an access list, with its trustee as a SID string (empty when the entry is of a
// kind whose SID is not read here, such as an object entry).
struct AccessEntry {
  BYTE type;  // ACCESS_ALLOWED_ACE_TYPE, ACCESS_DENIED_ACE_TYPE, ...
  BYTE flags;
  ACCESS_MASK mask;
  std::wstring sid;
};

// An object's owner and access list as the system reports them.
struct ObjectSecurity {
  bool read = false;     // false: the descriptor could not be read, and nothing else is set
  std::wstring owner;    // SID string; empty when it has none
  bool hasDacl = false;  // false: no access list at all, which grants everyone everything
  std::vector<AccessEntry> entries;
};

ObjectSecurity SecurityOfDescriptor(PSECURITY_DESCRIPTOR descriptor);

// The owner and access list of the object of the handle (opened with READ_CONTROL).
ObjectSecurity ReadObjectSecurity(HANDLE object);

// The account this process runs as, as a SID string; empty when it cannot be read.
std::wstring ProcessAccountSid();
