#include "setup/package_cache.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "unit/readback.h"
#include "unit/scratch.h"

namespace {

const std::wstring Self = L"S-1-5-21-1111-2222-3333-1001";
const std::wstring Service = L"S-1-5-80-1-2-3-4-5";
const std::wstring A = std::wstring(64, L'a');
const std::wstring B = std::wstring(63, L'0') + L"b";

std::set<std::wstring> Names(const std::wstring& folder) {
  std::set<std::wstring> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().wstring());
  return names;
}

}  // namespace

TEST(JudgePackageCache, TheDataFolderRuleWithoutAServiceAccount) {
  const DWORD folder = FILE_ATTRIBUTE_DIRECTORY;
  const std::wstring ours = L"O:BAG:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  const struct {
    const char* why;
    DWORD attributes;
    std::wstring sddl;
    DataFolderResult verdict;
  } cases[] = {
      {"the private folder setup makes", folder, ours, DataFolderResult::Ready},
      {"owned by the account that runs setup", folder, L"O:" + Self + L"D:(A;OICI;FA;;;" + Self + L")",
       DataFolderResult::Ready},
      {"everyone may read", folder, L"O:BAD:(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;WD)", DataFolderResult::Ready},
      {"users may add files", folder, L"O:BAD:(A;;0x2;;;BU)", DataFolderResult::OthersMayChangeIt},
      {"a service may change it", folder, L"O:BAD:(A;OICI;0x1301bf;;;" + Service + L")",
       DataFolderResult::OthersMayChangeIt},
      {"no access list", folder, L"O:BA", DataFolderResult::OthersMayChangeIt},
      {"another user's folder", folder, L"O:S-1-5-21-1111-2222-3333-1002D:(A;;FA;;;BA)",
       DataFolderResult::NotAnAdministratorsFolder},
      {"a junction or link", folder | FILE_ATTRIBUTE_REPARSE_POINT, ours, DataFolderResult::NotAnAdministratorsFolder},
      {"a file", FILE_ATTRIBUTE_ARCHIVE, ours, DataFolderResult::NotAnAdministratorsFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(JudgePackageCache(c.attributes, SecurityOfSddl(c.sddl), Self), c.verdict);
  }
}

TEST(CacheRemovalOf, ALinkAsTheLinkAndOnlyAPlainFolderAsATree) {
  const struct {
    const char* why;
    DWORD attributes;
    CacheRemoval removal;
  } cases[] = {
      {"a junction or a link to a folder", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, CacheRemoval::Link},
      {"a link to a file", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, CacheRemoval::File},
      {"a file", FILE_ATTRIBUTE_ARCHIVE, CacheRemoval::File},
      {"a plain folder", FILE_ATTRIBUTE_DIRECTORY, CacheRemoval::Tree},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(CacheRemovalOf(c.attributes), c.removal);
  }
}

TEST(IsKeptCacheEntry, OnlyTheArchiveOfADigestOfTheRelease) {
  const std::vector<std::wstring> digests = {A, B};
  const struct {
    std::wstring name;
    bool kept;
  } cases[] = {
      {A + L".zip", true},
      {B + L".zip", true},
      {std::wstring(64, L'A') + L".ZIP", true},  // the same file on a disk that ignores case
      {A, false},
      {A + L".zip.tmp", false},
      {A + L".zi", false},
      {L"x" + A + L".zip", false},
      {std::wstring(64, L'c') + L".zip", false},
      {L"notes.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    EXPECT_EQ(IsKeptCacheEntry(c.name, digests), c.kept);
  }
  EXPECT_FALSE(IsKeptCacheEntry(A + L".zip", {}));
}

TEST(KeepOnlyReleasePackages, DeletesEveryOtherEntryAsItselfAndPassesOverWhatStays) {
  ScratchFolder scratch;
  const std::wstring& cache = scratch.Path();
  scratch.Write(A + L".zip", "a");
  scratch.Write(B + L".zip", "b");
  scratch.Write(std::wstring(64, L'c') + L".zip", "an earlier release's");
  scratch.Write(L"partial.tmp", "left by someone");
  std::filesystem::create_directory(cache + L"\\empty");
  scratch.Write(L"full\\inside.txt", "a folder is never removed as a tree");
  KeepOnlyReleasePackages(cache, {A, B});
  EXPECT_EQ(Names(cache), (std::set<std::wstring>{A + L".zip", B + L".zip", L"full"}));
  EXPECT_TRUE(std::filesystem::exists(cache + L"\\full\\inside.txt"));
  KeepOnlyReleasePackages(cache + L"\\missing", {A});  // nothing there: nothing happens
}

TEST(PreparePackageCache, MakesAMissingCacheAndReplacesAFileInItsPlace) {
  ScratchFolder scratch;
  const std::wstring missing = scratch.Path() + L"\\Korvale Server.packages";
  ASSERT_TRUE(PreparePackageCache(missing));
  EXPECT_TRUE(std::filesystem::is_directory(missing));
  scratch.Write(L"Korvale Server.packages\\" + A + L".zip", "a");
  ASSERT_TRUE(PreparePackageCache(missing));
  EXPECT_TRUE(std::filesystem::exists(missing + L"\\" + A + L".zip")) << "the cache it made is taken as it is";

  const std::wstring planted = scratch.Write(L"Planted.packages", "not a folder");
  ASSERT_TRUE(PreparePackageCache(planted));
  EXPECT_TRUE(std::filesystem::is_directory(planted));

  EXPECT_FALSE(PreparePackageCache(scratch.Path() + L"\\no such folder\\x.packages")) << "one that cannot be made";
}
