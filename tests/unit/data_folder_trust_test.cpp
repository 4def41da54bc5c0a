#include "setup/data_folder_trust.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <optional>
#include <string>
#include <vector>

#include "sys/file_identity.h"
#include "sys/handles.h"
#include "sys/private_folder.h"
#include "unit/readback.h"
#include "unit/scratch.h"

namespace {

const std::wstring Self = L"S-1-5-21-1111-2222-3333-1001";
const std::wstring Service = L"S-1-5-80-1-2-3-4-5";

}  // namespace

TEST(JudgeDataFolder, OnlyAPlainFolderOfAnAdministratorThatNobodyElseMayChange) {
  const DWORD folder = FILE_ATTRIBUTE_DIRECTORY;
  const std::wstring ours = L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;" + Service + L")";
  // What a folder made by hand in ProgramData inherits there.
  const std::wstring byHand =
      L"O:BAD:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIIOID;GA;;;CO)(A;OICIID;0x1200a9;;;BU)"
      L"(A;CIID;0x116;;;BU)";
  const struct {
    const char* why;
    DWORD attributes;
    std::wstring sddl;
    DataFolderResult verdict;
  } cases[] = {
      {"the private folder setup makes", folder, ours, DataFolderResult::Ready},
      {"owned by the local system", folder, L"O:SYD:(A;;FA;;;SY)", DataFolderResult::Ready},
      {"owned by the account that runs setup", folder, L"O:" + Self + L"D:(A;OICI;FA;;;" + Self + L")",
       DataFolderResult::Ready},
      {"other flags of a plain folder", folder | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, ours,
       DataFolderResult::Ready},
      {"everyone may read and list", folder, L"O:BAD:(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;WD)", DataFolderResult::Ready},
      {"generic read for the users", folder, L"O:BAD:(A;OICI;GRGX;;;BU)", DataFolderResult::Ready},
      {"users denied writing", folder, L"O:BAD:(D;OICI;FW;;;BU)(A;OICI;FA;;;BA)", DataFolderResult::Ready},
      {"an inherit-only entry that nothing inherits", folder, L"O:BAD:(A;IO;FA;;;BU)", DataFolderResult::Ready},

      {"made by hand in ProgramData", folder, byHand, DataFolderResult::OthersMayChangeIt},
      {"creator owner, for what others create inside", folder, L"O:BAD:(A;OICIIO;GA;;;CO)",
       DataFolderResult::OthersMayChangeIt},
      {"users may add files", folder, L"O:BAD:(A;;0x2;;;BU)", DataFolderResult::OthersMayChangeIt},
      {"users may add folders", folder, L"O:BAD:(A;CI;0x4;;;BU)", DataFolderResult::OthersMayChangeIt},
      {"users may delete what is inside", folder, L"O:BAD:(A;;0x40;;;BU)", DataFolderResult::OthersMayChangeIt},
      {"users may change its attributes", folder, L"O:BAD:(A;;0x100;;;BU)", DataFolderResult::OthersMayChangeIt},
      {"users may change extended attributes", folder, L"O:BAD:(A;;0x10;;;BU)", DataFolderResult::OthersMayChangeIt},
      {"users may delete it", folder, L"O:BAD:(A;;SD;;;BU)", DataFolderResult::OthersMayChangeIt},
      {"users may change its access list", folder, L"O:BAD:(A;;WD;;;BU)", DataFolderResult::OthersMayChangeIt},
      {"users may take it over", folder, L"O:BAD:(A;;WO;;;BU)", DataFolderResult::OthersMayChangeIt},
      {"generic write for everyone", folder, L"O:BAD:(A;OICI;GW;;;WD)", DataFolderResult::OthersMayChangeIt},
      {"generic all for everyone", folder, L"O:BAD:(A;;GA;;;WD)", DataFolderResult::OthersMayChangeIt},
      {"files made inside writable by users", folder, L"O:BAD:(A;OIIO;FW;;;BU)", DataFolderResult::OthersMayChangeIt},
      {"another service's account", folder, L"O:BAD:(A;OICI;0x1301bf;;;S-1-5-80-9-9-9-9-9)",
       DataFolderResult::OthersMayChangeIt},

      {"another user's folder", folder, L"O:S-1-5-21-1111-2222-3333-1002D:(A;;FA;;;BA)",
       DataFolderResult::NotAnAdministratorsFolder},
      {"the users group's folder", folder, L"O:BUD:(A;;FA;;;BA)", DataFolderResult::NotAnAdministratorsFolder},
      {"the service's own folder", folder, L"O:" + Service + L"D:(A;;FA;;;BA)",
       DataFolderResult::NotAnAdministratorsFolder},
      {"a junction or link", folder | FILE_ATTRIBUTE_REPARSE_POINT, ours, DataFolderResult::NotAnAdministratorsFolder},
      {"a file", FILE_ATTRIBUTE_ARCHIVE, ours, DataFolderResult::NotAnAdministratorsFolder},
      {"attributes unknown", INVALID_FILE_ATTRIBUTES, ours, DataFolderResult::NotAnAdministratorsFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(JudgeDataFolder(c.attributes, SecurityOfSddl(c.sddl), Self, Service), c.verdict);
  }
  EXPECT_EQ(JudgeDataFolder(folder, ObjectSecurity{}, Self, Service), DataFolderResult::NotAnAdministratorsFolder)
      << "a descriptor that could not be read";
  // No access list at all grants everyone everything.
  SECURITY_DESCRIPTOR open = {};
  std::vector<BYTE> administrators(SECURITY_MAX_SID_SIZE);
  DWORD sidSize = static_cast<DWORD>(administrators.size());
  ASSERT_TRUE(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION) &&
              SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE) &&
              CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators.data(), &sidSize) &&
              SetSecurityDescriptorOwner(&open, administrators.data(), FALSE));
  EXPECT_EQ(JudgeDataFolder(folder, SecurityOfDescriptor(&open), Self, Service), DataFolderResult::OthersMayChangeIt);

  ObjectSecurity noOwner = SecurityOfSddl(ours);
  noOwner.owner.clear();
  EXPECT_EQ(JudgeDataFolder(folder, noOwner, L"", Service), DataFolderResult::NotAnAdministratorsFolder);
}

TEST(IsResettableObject, NeverALinkNorAFileWithMoreNames) {
  const struct {
    const char* why;
    DWORD attributes;
    DWORD links;
    bool resettable;
  } cases[] = {
      {"a file", FILE_ATTRIBUTE_ARCHIVE, 1, true},
      {"a folder", FILE_ATTRIBUTE_DIRECTORY, 1, true},
      {"a hard-linked file", FILE_ATTRIBUTE_ARCHIVE, 2, false},
      {"a file with many names", FILE_ATTRIBUTE_NORMAL, 7, false},
      {"a junction", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 1, false},
      {"a file symbolic link", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(IsResettableObject(c.attributes, c.links), c.resettable);
  }
}

TEST(MayLeaveContentsAsTheyAre, OnlyTheSameFolderSetupTookOverAndTrustedStill) {
  FileIdentity taken;
  taken.volume = 0x43;
  taken.fileId[0] = 0x4f;
  taken.fileId[1] = 0xe1;
  FileIdentity otherVolume = taken;
  otherVolume.volume = 0x44;
  FileIdentity otherFolder = taken;
  otherFolder.fileId[0] = 0x50;
  FileIdentity sameLowHalf = taken;
  sameLowHalf.fileId[15] = 0x01;  // a wide ID that only its upper half tells apart
  const std::optional<FileIdentity> none;
  const struct {
    const char* why;
    std::optional<FileIdentity> remembered;
    std::optional<FileIdentity> found;
    DataFolderResult verdict;
    bool leave;
  } cases[] = {
      {"the folder setup made or took over", taken, taken, DataFolderResult::Ready, true},
      {"no folder remembered: kept data, or the first update of an older installation", none, taken,
       DataFolderResult::Ready, false},
      {"its identity could not be read", taken, none, DataFolderResult::Ready, false},
      {"neither", none, none, DataFolderResult::Ready, false},
      {"the same ID on another volume", taken, otherVolume, DataFolderResult::Ready, false},
      {"another folder: put back from a backup, or replaced by hand", taken, otherFolder, DataFolderResult::Ready,
       false},
      {"an ID that differs only in its upper half", taken, sameLowHalf, DataFolderResult::Ready, false},
      {"the same folder, now open to others", taken, taken, DataFolderResult::OthersMayChangeIt, false},
      {"the same folder, no longer an administrator's", taken, taken, DataFolderResult::NotAnAdministratorsFolder,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(MayLeaveContentsAsTheyAre(c.remembered, c.found, c.verdict), c.leave);
  }
}

TEST(IsLinkedSettingsFile, AReparsePointOrAFileWithAnotherName) {
  const struct {
    const char* why;
    DWORD attributes;
    DWORD links;
    bool linked;
  } cases[] = {
      {"the settings the server wrote", FILE_ATTRIBUTE_ARCHIVE, 1, false},
      {"read-only and hidden", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, 1, false},
      {"a hard link", FILE_ATTRIBUTE_ARCHIVE, 2, true},
      {"one of many names", FILE_ATTRIBUTE_NORMAL, 5, true},
      {"a symbolic link", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, 1, true},
      {"a junction", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(IsLinkedSettingsFile(c.attributes, c.links), c.linked);
  }
}

TEST(LookAtDataFolder, AbsentOrPresentWithItsVerdict) {
  ScratchFolder dir;
  const struct {
    std::wstring path;
    DataFolderState state;
    DataFolderResult verdict;
  } cases[] = {
      {dir.Path() + L"\\missing", DataFolderState::Absent, DataFolderResult::Ready},
      {dir.Path() + L"\\missing\\below", DataFolderState::Absent, DataFolderResult::Ready},
      {dir.Path(), DataFolderState::Present, DataFolderResult::Ready},
      {dir.Write(L"a file", "x"), DataFolderState::Present, DataFolderResult::NotAnAdministratorsFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    const DataFolderLook look = LookAtDataFolder(c.path, Service);
    EXPECT_EQ(look.state, c.state);
    if (c.state == DataFolderState::Present) {
      EXPECT_EQ(look.verdict, c.verdict);
    }
  }
  const std::wstring open = dir.Path() + L"\\open";
  ASSERT_TRUE(CreateDirectoryW(open.c_str(), nullptr));
  OpenToEveryone(open);
  EXPECT_EQ(LookAtDataFolder(open, Service).verdict, DataFolderResult::OthersMayChangeIt) << SddlOf(open);
}
