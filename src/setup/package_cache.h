// The package cache beside the program folder: verified archives named by their digest, so that
// a later run downloads only the packages it does not hold. A file there is used only when its
// digest, read through the handle that holds it, is the signed manifest's, so the cache needs no
// trust of its own beyond that of the data folder's rule: no other account may change or add to
// it. The cache never ends a run; one that cannot be had leaves the run downloading everything.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "setup/data_folder_trust.h"
#include "sys/private_folder.h"

// The data folder's rule, without a service account: a plain folder owned by the local system,
// the administrators or setupAccountSid, that nobody else may change or add to.
DataFolderResult JudgePackageCache(DWORD attributes, const ObjectSecurity& security,
                                   const std::wstring& setupAccountSid);

// How an object that failed the rule is removed, as itself: a link to a folder and an empty
// folder's kind of link by RemoveDirectory, a file or a link to one by DeleteFile, and only a
// plain folder as a tree, whose removal does not follow the links inside.
enum class CacheRemoval { Link, File, Tree };
CacheRemoval CacheRemovalOf(DWORD attributes);

// Makes the cache usable at packagesDir: a folder that passes the rule is taken as it is; a
// missing one is made private; one that fails is removed and made private afresh. False when no
// usable cache is there at the end.
bool PreparePackageCache(const std::wstring& packagesDir);

// Whether an entry of the cache is the archive of one of digests: "<digest>.zip", in any case.
bool IsKeptCacheEntry(const std::wstring& name, const std::vector<std::wstring>& digests);

// Deletes every entry of the cache that is not the archive of one of digests, each as itself (a
// link as the link, a folder only when empty); a deletion that fails is passed over.
void KeepOnlyReleasePackages(const std::wstring& packagesDir, const std::vector<std::wstring>& digests);
