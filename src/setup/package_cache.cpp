/*
 * Provides a folder for package archives and replaces one that fails the access rule instead of
 * repairing it. PreparePackageCache judges the object through an open handle, takes the attributes
 * from that same handle to choose the way of removal, and then makes a private folder in its
 * place. KeepOnlyReleasePackages trims the content by file name alone and reports nothing.
 */
#include "setup/package_cache.h"

#include "sys/handles.h"
#include "sys/process.h"

DataFolderResult JudgePackageCache(DWORD attributes, const ObjectSecurity& security,
                                   const std::wstring& setupAccountSid) {
  return JudgeDataFolder(attributes, security, setupAccountSid, L"");
}

CacheRemoval CacheRemovalOf(DWORD attributes) {
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Tested before the plain folder, because a junction carries both bits: 0x410 gives Link, while
  // 0x10 alone gives Tree. Taken as a Tree, the link would be handled as a folder with content of
  // its own.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return folder ? CacheRemoval::Link : CacheRemoval::File;
  }
  return folder ? CacheRemoval::Tree : CacheRemoval::File;
}

namespace {

// The parent folder lets only administrators change it, so what was judged is what is removed.
bool RemoveAsItself(const std::wstring& path, DWORD attributes) {
  switch (CacheRemovalOf(attributes)) {
    case CacheRemoval::Link:
      return RemoveDirectoryW(path.c_str()) != FALSE;
    case CacheRemoval::File:
      return DeleteFileW(path.c_str()) != FALSE;
    case CacheRemoval::Tree:
      return static_cast<bool>(RemoveTree(path));
  }
  return false;
}

bool MakePrivateCache(const std::wstring& packagesDir) {
  return static_cast<bool>(CreateFolderWithSddl(packagesDir, PrivateFolderSddl(L"")));
}

}  // namespace

bool PreparePackageCache(const std::wstring& packagesDir) {
  UniqueFileHandle folder = OpenObjectItself(packagesDir, READ_CONTROL | FILE_READ_ATTRIBUTES);
  if (!folder) {
    // Read at once, before another call can overwrite it. Only a missing object leads to a new
    // folder; after a refusal such as access denied, what is there stays untouched.
    const DWORD error = GetLastError();
    return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) && MakePrivateCache(packagesDir);
  }
  if (JudgeDataFolderHandle(folder.get(), packagesDir, L"") == DataFolderResult::Ready) {
    return true;
  }
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  const bool known = GetFileInformationByHandleEx(folder.get(), FileAttributeTagInfo, &tag, sizeof(tag)) != FALSE;
  // Closed before the removal, since an open handle can block the deletion or keep the name taken,
  // and the new folder needs that name.
  folder.reset();
  return known && RemoveAsItself(packagesDir, tag.FileAttributes) && MakePrivateCache(packagesDir);
}

bool IsKeptCacheEntry(const std::wstring& name, const std::vector<std::wstring>& digests) {
  // A digest and ".zip" are ASCII, so only ASCII letters need to be folded.
  std::wstring lower = name;
  for (wchar_t& c : lower) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  // Only name was folded, so digests must come in lower case: "AB12.ZIP" matches the digest "ab12"
  // but would not match "AB12".
  for (const std::wstring& digest : digests) {
    if (lower == digest + L".zip") {
      return true;
    }
  }
  return false;
}

void KeepOnlyReleasePackages(const std::wstring& packagesDir, const std::vector<std::wstring>& digests) {
  WIN32_FIND_DATAW entry{};
  const UniqueFindHandle listing(FindFirstFileW((packagesDir + L"\\*").c_str(), &entry));
  if (!listing) {
    return;
  }
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L".." || IsKeptCacheEntry(name, digests)) {
      continue;
    }
    const std::wstring path = packagesDir + L"\\" + name;
    // A folder goes only when it is empty, and a link of either kind as the link.
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      // A junction has the directory bit too and goes this way, which leaves its target alone.
      static_cast<void>(RemoveDirectoryW(path.c_str()));
    } else {
      static_cast<void>(DeleteFileW(path.c_str()));
    }
  } while (FindNextFileW(listing.get(), &entry));
}
