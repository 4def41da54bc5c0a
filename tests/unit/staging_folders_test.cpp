#include "setup/staging_folders.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "setup/data_folder_trust.h"
#include "sys/files.h"
#include "sys/handles.h"
#include "sys/private_folder.h"
#include "unit/readback.h"
#include "unit/scratch.h"

TEST(ChooseStagingDir, TheSystemsOwnTemporaryFolderOrANewUniqueOne) {
  const std::wstring user = L"C:\\Users\\Admin\\AppData\\Local\\Temp\\";
  const std::wstring windows = L"C:\\Windows\\Temp\\";
  const std::wstring systemTemp = L"C:\\Windows\\SystemTemp\\";
  const std::wstring suffix = L"0123456789abcdef";
  const struct {
    const char* why;
    TempFolders temp;
    bool runsAsSystem;
    std::wstring suffix;
    std::wstring path;
    bool unique;
  } cases[] = {
      {"an administrator, where Windows has the newer call",
       {user, user},
       false,
       suffix,
       user + L"KorvaleServerSetup",
       false},
      {"an administrator on older Windows", {std::nullopt, user}, false, suffix, user + L"KorvaleServerSetup", false},
      {"the local system, where Windows has the newer call",
       {systemTemp, windows},
       true,
       suffix,
       systemTemp + L"KorvaleServerSetup",
       false},
      {"the local system on older Windows",
       {std::nullopt, windows},
       true,
       suffix,
       windows + L"KorvaleServerSetup-0123456789abcdef",
       true},
      {"the temporary folder is unknown", {std::nullopt, L""}, false, suffix, L"", false},
      {"the newer call fails", {L"", user}, false, suffix, L"", false},
      {"the local system without a suffix", {std::nullopt, windows}, true, L"", L"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const StagingChoice choice = ChooseStagingDir(c.temp, c.runsAsSystem, c.suffix);
    EXPECT_EQ(choice.path, c.path);
    EXPECT_EQ(choice.unique, c.unique);
  }
}

TEST(IsOwnPrivateFolder, AFolderOfOursThatGrantsNobodyElseAnything) {
  const std::wstring self = L"S-1-5-21-1-2-3-1001";
  const std::vector<std::wstring> own = {L"S-1-5-32-544", L"S-1-5-18", self};
  const DWORD folder = FILE_ATTRIBUTE_DIRECTORY;
  const struct {
    const char* why;
    DWORD attributes;
    std::wstring sddl;
    bool ours;
  } cases[] = {
      {"the private staging folder", folder, L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", true},
      {"owned by the account itself", folder, L"O:" + self + L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + self + L")", true},
      {"a deny entry changes nothing", folder, L"O:BAD:(D;;FA;;;WD)(A;;FA;;;BA)", true},
      {"another user's folder", folder, L"O:S-1-5-21-1-2-3-1002D:(A;;FA;;;BA)", false},
      {"the world may read it", folder, L"O:BAD:(A;;FA;;;BA)(A;;0x1200a9;;;WD)", false},
      {"creator owner is passed on", folder, L"O:BAD:(A;;FA;;;BA)(A;OICIIO;GA;;;CO)", false},
      {"no access list", folder, L"O:BA", false},
      {"a link", folder | FILE_ATTRIBUTE_REPARSE_POINT, L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", false},
      {"a file", FILE_ATTRIBUTE_ARCHIVE, L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(IsOwnPrivateFolder(c.attributes, SecurityOfSddl(c.sddl), own), c.ours);
  }
  EXPECT_FALSE(IsOwnPrivateFolder(folder, ObjectSecurity{}, own)) << "a descriptor that could not be read";
}

TEST(RemoveOwnStagingLeftovers, RemovesOnlyThisProgramsPrivateFoldersThroughTheirHandles) {
  ScratchFolder dir;
  const std::wstring parent = dir.Path() + L"\\";
  const std::vector<std::wstring> own = {L"S-1-5-32-544", L"S-1-5-18", ProcessAccountSid()};
  // An earlier run's folder: private, with what it staged, and a second name of a file outside.
  const std::wstring earlier = parent + L"KorvaleServerSetup-1111";
  ASSERT_TRUE(CreateFolderWithSddl(earlier, PrivateFolderSddl(L"")));
  dir.Write(L"KorvaleServerSetup-1111\\x-server\\app\\server.mjs", "staged");
  const std::wstring outside = dir.Write(L"outside.txt", "kept");
  ASSERT_TRUE(CreateHardLinkW((earlier + L"\\outside.txt").c_str(), outside.c_str(), nullptr));
  // Made by someone else: world-readable, as the test Windows shows what it did not make private.
  const std::wstring planted = dir.Write(L"KorvaleServerSetup-2222\\payload.dll", "planted");
  // Private, but not of the name.
  const std::wstring unrelated = parent + L"KorvaleServerSetupOther";
  ASSERT_TRUE(CreateFolderWithSddl(unrelated, PrivateFolderSddl(L"")));
  const std::wstring fixedName = dir.Write(L"KorvaleServerSetup\\manifest.txt", "the fixed name is not touched here");

  RemoveOwnStagingLeftovers(parent, own);
  EXPECT_FALSE(PathExists(earlier));
  EXPECT_EQ(ReadWholeFile(outside), "kept");
  EXPECT_EQ(ReadWholeFile(planted), "planted");
  EXPECT_TRUE(PathExists(unrelated));
  EXPECT_TRUE(PathExists(fixedName));
}
