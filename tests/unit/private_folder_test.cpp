#include "sys/private_folder.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "setup/data_folder_trust.h"
#include "sys/handles.h"
#include "unit/readback.h"
#include "unit/scratch.h"

namespace {

struct ParsedDescriptor {
  bool valid = false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  std::vector<BYTE> aceFlags;
  std::vector<ACCESS_MASK> masks;
};

ParsedDescriptor Parse(const std::wstring& sddl) {
  ParsedDescriptor parsed;
  UniqueLocalMemory<void> owned;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, owned.put(), nullptr)) {
    return parsed;
  }
  const PSECURITY_DESCRIPTOR descriptor = owned.get();
  DWORD revision = 0;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorControl(descriptor, &parsed.control, &revision) ||
      !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || dacl == nullptr) {
    return parsed;
  }
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) {
      return parsed;
    }
    parsed.aceFlags.push_back(static_cast<ACE_HEADER*>(ace)->AceFlags);
    parsed.masks.push_back(static_cast<ACCESS_ALLOWED_ACE*>(ace)->Mask);
  }
  parsed.valid = true;
  return parsed;
}

}  // namespace

TEST(PrivateFolderSddl, OwnedByAdministratorsProtectedAndForSystemAndAdministratorsOnly) {
  EXPECT_EQ(PrivateFolderSddl(L""), L"O:BAG:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
  EXPECT_EQ(PrivateFolderSddl(L"S-1-5-80-1-2-3-4-5"),
            L"O:BAG:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;S-1-5-80-1-2-3-4-5)");
  EXPECT_EQ(PrivateChildSddl(L"S-1-5-80-1-2-3-4-5", true),
            L"O:BAD:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;0x1301bf;;;S-1-5-80-1-2-3-4-5)");
  EXPECT_EQ(PrivateChildSddl(L"", false), L"O:BAD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)");
}

TEST(PrivateFolderSddl, TheSystemReadsTheFolderAsProtectedAndWhatIsInsideAsInherited) {
  const struct {
    std::wstring sddl;
    bool isProtected;
    BYTE aceFlags;
  } cases[] = {
      {PrivateFolderSddl(L"S-1-5-80-1-2-3-4-5"), true, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE},
      {PrivateChildSddl(L"S-1-5-80-1-2-3-4-5", true), false,
       OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | INHERITED_ACE},
      {PrivateChildSddl(L"S-1-5-80-1-2-3-4-5", false), false, INHERITED_ACE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sddl);
    const ParsedDescriptor parsed = Parse(c.sddl);
    ASSERT_TRUE(parsed.valid);
    EXPECT_EQ((parsed.control & SE_DACL_PROTECTED) != 0, c.isProtected);
    EXPECT_NE(parsed.control & SE_DACL_AUTO_INHERITED, 0);
    ASSERT_EQ(parsed.aceFlags.size(), 3u);
    for (const BYTE flags : parsed.aceFlags) {
      EXPECT_EQ(flags, c.aceFlags);
    }
  }
}

TEST(PrivateFileSddl, OwnedByAdministratorsProtectedForSystemAndAdministratorsAloneAndPassingNothingOn) {
  EXPECT_EQ(PrivateFileSddl(), L"O:BAG:SYD:P(A;;FA;;;SY)(A;;FA;;;BA)");
  const ParsedDescriptor parsed = Parse(PrivateFileSddl());
  ASSERT_TRUE(parsed.valid);
  EXPECT_NE(parsed.control & SE_DACL_PROTECTED, 0);
  EXPECT_EQ(parsed.aceFlags, (std::vector<BYTE>{0, 0}));
  EXPECT_EQ(parsed.masks, (std::vector<ACCESS_MASK>{FILE_ALL_ACCESS, FILE_ALL_ACCESS}));
  EXPECT_TRUE(DescriptorFromSddl(PrivateFileSddl()));
  EXPECT_FALSE(DescriptorFromSddl(L"not a descriptor"));
}

TEST(DataFolderRootSddl, TheServiceMayChangeWhatIsInsideButNotDeleteOrRenameTheFolder) {
  const std::wstring root = DataFolderRootSddl(L"S-1-5-80-1-2-3-4-5");
  EXPECT_EQ(root,
            L"O:BAG:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICIIO;0x1301bf;;;S-1-5-80-1-2-3-4-5)"
            L"(A;;0x1201bf;;;S-1-5-80-1-2-3-4-5)");
  const ParsedDescriptor parsed = Parse(root);
  ASSERT_TRUE(parsed.valid);
  EXPECT_NE(parsed.control & SE_DACL_PROTECTED, 0);
  const BYTE inherited = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  EXPECT_EQ(parsed.aceFlags, (std::vector<BYTE>{inherited, inherited, inherited | INHERIT_ONLY_ACE, 0}));
  // Modify, passed on to what is inside; on the folder itself the same without DELETE.
  const ACCESS_MASK modify = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
  EXPECT_EQ(parsed.masks[2], modify);
  EXPECT_EQ(parsed.masks[3], modify & ~static_cast<ACCESS_MASK>(DELETE));
  EXPECT_EQ(parsed.masks[3] & FILE_DELETE_CHILD, 0u);
  // What is inside inherits what it did before.
  EXPECT_EQ(PrivateChildSddl(L"S-1-5-80-1-2-3-4-5", true),
            L"O:BAD:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;0x1301bf;;;S-1-5-80-1-2-3-4-5)");
}

TEST(CreateFolderWithSddl, MakesANewPrivateFolderAndRefusesOneThatIsThere) {
  ScratchFolder dir;
  const std::wstring plain = dir.Path() + L"\\plain";
  ASSERT_TRUE(CreateDirectoryW(plain.c_str(), nullptr));
  ASSERT_TRUE(GrantsEveryone(plain)) << SddlOf(plain);  // what the read-back shows of a folder made plainly

  const std::wstring fresh = dir.Path() + L"\\fresh";
  ASSERT_TRUE(CreateFolderWithSddl(fresh, PrivateFolderSddl(L"")));
  EXPECT_FALSE(GrantsEveryone(fresh)) << SddlOf(fresh);

  const Result again = CreateFolderWithSddl(plain, PrivateFolderSddl(L""));
  EXPECT_FALSE(again);
  EXPECT_EQ(again.error, Win32Error(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(GrantsEveryone(plain)) << "a folder that was there is left as it was";
}

TEST(SetObjectSddl, ChangesTheObjectOfTheHandleAndNothingBelowIt) {
  ScratchFolder dir;
  const std::wstring inside = dir.Write(L"folder\\inside.txt", "x");
  const std::wstring folder = dir.Path() + L"\\folder";
  ASSERT_TRUE(GrantsEveryone(folder) && GrantsEveryone(inside));

  const UniqueFileHandle handle = OpenObjectItself(folder, READ_CONTROL | WRITE_DAC | WRITE_OWNER);
  ASSERT_TRUE(handle);
  ASSERT_TRUE(SetObjectSddl(handle.get(), PrivateFolderSddl(L"")));
  EXPECT_FALSE(GrantsEveryone(folder)) << SddlOf(folder);
  EXPECT_TRUE(GrantsEveryone(inside)) << SddlOf(inside);
}

TEST(ReadObjectSecurity, AFolderThisAccountMadeIsOneSetupTrusts) {
  ScratchFolder dir;
  const std::wstring account = ProcessAccountSid();
  ASSERT_EQ(account.rfind(L"S-1-", 0), 0u) << account;
  const UniqueFileHandle handle = OpenObjectItself(dir.Path(), READ_CONTROL | FILE_READ_ATTRIBUTES);
  ASSERT_TRUE(handle);
  const ObjectSecurity security = ReadObjectSecurity(handle.get());
  ASSERT_TRUE(security.read && security.hasDacl);
  EXPECT_FALSE(security.entries.empty());
  EXPECT_EQ(JudgeDataFolder(FILE_ATTRIBUTE_DIRECTORY, security, account, L""), DataFolderResult::Ready)
      << security.owner;
}
