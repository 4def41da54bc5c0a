#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "sys/files.h"
#include "setup/data_folder.h"
#include "setup/data_folder_trust.h"
#include "unit/readback.h"
#include "unit/scratch.h"

TEST(IsTrustedDataFolder, OnlyAPlainFolderOfAnAdministratorSystemOrTheSetupAccount) {
  const std::wstring self = L"S-1-5-21-1111-2222-3333-1001";
  const DWORD folder = FILE_ATTRIBUTE_DIRECTORY;
  const struct {
    const char* why;
    DWORD attributes;
    std::wstring owner;
    std::wstring account;
    bool trusted;
  } cases[] = {
      {"administrators", folder, L"S-1-5-32-544", self, true},
      {"local system", folder, L"S-1-5-18", self, true},
      {"the account that runs setup", folder, self, self, true},
      {"setup running as the local system", folder, L"S-1-5-18", L"S-1-5-18", true},
      {"other flags of a plain folder", folder | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED,
       L"S-1-5-32-544", self, true},
      {"another user", folder, L"S-1-5-21-1111-2222-3333-1002", self, false},
      {"the users group", folder, L"S-1-5-32-545", self, false},
      {"everyone", folder, L"S-1-1-0", self, false},
      {"the service's own account", folder, L"S-1-5-80-1-2-3-4-5", self, false},
      {"owner unreadable", folder, L"", self, false},
      {"owner and account both unknown", folder, L"", L"", false},
      {"a junction or link", folder | FILE_ATTRIBUTE_REPARSE_POINT, L"S-1-5-32-544", self, false},
      {"a file", FILE_ATTRIBUTE_ARCHIVE, L"S-1-5-32-544", self, false},
      {"a file without other flags", FILE_ATTRIBUTE_NORMAL, self, self, false},
      {"attributes unknown", INVALID_FILE_ATTRIBUTES, L"S-1-5-32-544", self, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(IsTrustedDataFolder(c.attributes, c.owner, c.account), c.trusted);
  }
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

TEST(PrepareDataDir, MakesANewFolderPrivate) {
  ScratchFolder dir;
  const std::wstring fresh = dir.Path() + L"\\Korvale Server";
  ASSERT_EQ(PrepareDataDir(fresh), DataDirResult::Ready);
  EXPECT_NE(GetFileAttributesW(fresh.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_FALSE(GrantsEveryone(fresh)) << SddlOf(fresh);

  EXPECT_EQ(PrepareDataDir(dir.Path() + L"\\no such parent\\Korvale Server"), DataDirResult::Failed);
}

TEST(PrepareDataDir, TakesOverAnExistingTreeButNoFileWithANameOutsideIt) {
  ScratchFolder dir;
  const std::wstring data = dir.Path() + L"\\Korvale Server";
  const std::wstring config = dir.Write(L"Korvale Server\\config.json", "{\"domain\": \"chat.example.com\"}");
  const std::wstring nested = dir.Write(L"Korvale Server\\db\\deep\\messages.db", "rows");
  const std::wstring outside = dir.Write(L"elsewhere\\secret.txt", "not the server's");
  const std::wstring linked = data + L"\\db\\linked.txt";
  ASSERT_TRUE(CreateHardLinkW(linked.c_str(), outside.c_str(), nullptr));
  for (const std::wstring& path : {data, config, nested, data + L"\\db\\deep", outside}) {
    ASSERT_TRUE(GrantsEveryone(path)) << "read-back shows the world's access before: " << SddlOf(path);
  }

  ASSERT_EQ(PrepareDataDir(data), DataDirResult::Ready);
  for (const std::wstring& path : {data, config, data + L"\\db", data + L"\\db\\deep", nested}) {
    EXPECT_FALSE(GrantsEveryone(path)) << SddlOf(path);
  }
  EXPECT_TRUE(GrantsEveryone(outside)) << "reached through a second name: " << SddlOf(outside);
  EXPECT_EQ(ReadWholeFile(config), "{\"domain\": \"chat.example.com\"}");
  EXPECT_EQ(ReadWholeFile(nested), "rows");
  EXPECT_EQ(ReadWholeFile(linked), "not the server's");
}

TEST(PrepareDataDir, RefusesWhatIsNotAFolder) {
  ScratchFolder dir;
  const std::wstring file = dir.Write(L"Korvale Server", "x");
  EXPECT_EQ(PrepareDataDir(file), DataDirResult::Untrusted);
  EXPECT_EQ(ReadWholeFile(file), "x");
}

TEST(ClassifyDataFolder, AbsentTrustedOrUntrusted) {
  ScratchFolder dir;
  EXPECT_EQ(ClassifyDataFolder(dir.Path() + L"\\missing"), DataFolderState::Absent);
  EXPECT_EQ(ClassifyDataFolder(dir.Path() + L"\\missing\\below"), DataFolderState::Absent);
  EXPECT_EQ(ClassifyDataFolder(dir.Path()), DataFolderState::Trusted);
  EXPECT_EQ(ClassifyDataFolder(dir.Write(L"a file", "x")), DataFolderState::Untrusted);
}
