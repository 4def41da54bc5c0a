#include "setup/data_folder.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "setup/data_folder_trust.h"
#include "sys/file_identity.h"
#include "sys/files.h"
#include "unit/readback.h"
#include "unit/scratch.h"
#include "winint/product_key.h"

namespace {

std::optional<FileIdentity> IdentityAt(const std::wstring& path) {
  FileIdentity identity;
  const UniqueFileHandle handle = OpenObjectItself(path, FILE_READ_ATTRIBUTES);
  if (!handle || !ReadFileIdentity(handle.get(), identity)) {
    return std::nullopt;
  }
  return identity;
}

bool Rename(const std::wstring& from, const std::wstring& to) {
  return MoveFileExW(from.c_str(), to.c_str(), 0) != FALSE;
}

// Each test starts and ends without a remembered data folder, as a machine without the program.
class PrepareDataFolderTest : public testing::Test {
 protected:
  void SetUp() override { DeleteProductKey(); }
  void TearDown() override { DeleteProductKey(); }
};

}  // namespace

TEST_F(PrepareDataFolderTest, MakesANewFolderPrivateAndHoldsItInPlace) {
  ScratchFolder dir;
  const std::wstring fresh = dir.Path() + L"\\Korvale Server";
  {
    const PreparedDataFolder prepared = PrepareDataFolder(fresh);
    ASSERT_EQ(prepared.outcome.result, DataFolderResult::Ready);
    EXPECT_TRUE(prepared.root);
    EXPECT_NE(GetFileAttributesW(fresh.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_FALSE(GrantsEveryone(fresh)) << SddlOf(fresh);
    EXPECT_EQ(ReadRememberedDataFolder(), IdentityAt(fresh)) << "setup made it, so it is remembered";
    // Nobody can take it away and put another folder in its place while the run holds it.
    EXPECT_FALSE(Rename(fresh, dir.Path() + L"\\moved"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  EXPECT_TRUE(Rename(fresh, dir.Path() + L"\\moved")) << "released at the end of the run";

  const PreparedDataFolder nowhere = PrepareDataFolder(dir.Path() + L"\\no such parent\\Korvale Server");
  EXPECT_EQ(nowhere.outcome.result, DataFolderResult::Failed);
  EXPECT_EQ(nowhere.outcome.error.code, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(nowhere.root);
}

TEST_F(PrepareDataFolderTest, TakesOverAnExistingTreeButNoFileWithANameOutsideIt) {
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

  {
    const PreparedDataFolder prepared = PrepareDataFolder(data);
    ASSERT_EQ(prepared.outcome.result, DataFolderResult::Ready);
    EXPECT_TRUE(prepared.root);
  }
  for (const std::wstring& path : {data, config, data + L"\\db", data + L"\\db\\deep", nested}) {
    EXPECT_FALSE(GrantsEveryone(path)) << SddlOf(path);
  }
  EXPECT_TRUE(GrantsEveryone(outside)) << "reached through a second name: " << SddlOf(outside);
  EXPECT_EQ(ReadWholeFile(config), "{\"domain\": \"chat.example.com\"}");
  EXPECT_EQ(ReadWholeFile(nested), "rows");
  EXPECT_EQ(ReadWholeFile(linked), "not the server's");
  EXPECT_EQ(ReadRememberedDataFolder(), IdentityAt(data)) << "a complete walk took it over";
}

TEST_F(PrepareDataFolderTest, LooksInsideOnlyAFolderThatSetupHasNotMadeOrTakenOver) {
  ScratchFolder dir;
  const std::wstring data = dir.Path() + L"\\Korvale Server";
  ASSERT_EQ(PrepareDataFolder(data).outcome.result, DataFolderResult::Ready);
  const FileIdentity made = *ReadRememberedDataFolder();
  FileIdentity elsewhere = made;
  elsewhere.volume ^= 1;
  // Each row plants a file that the test Windows shows open to the world, then runs again.
  const struct {
    const char* why;
    bool walked;
    void (*before)(const std::wstring& data, const FileIdentity& elsewhere);
  } cases[] = {
      {"the same folder, as setup made it", false, [](const std::wstring&, const FileIdentity&) {}},
      {"nothing remembered: an installation of an older version", true,
       [](const std::wstring&, const FileIdentity&) { DeleteProductKey(); }},
      {"the folder of the same ID on another volume remembered", true,
       [](const std::wstring&, const FileIdentity& other) { ASSERT_TRUE(RememberDataFolder(other)); }},
      {"the folder replaced by another of that name", true,
       [](const std::wstring& path, const FileIdentity&) {
         ASSERT_TRUE(Rename(path, path + L" (aside)"));
         ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
       }},
      {"the same folder again, once taken over", false, [](const std::wstring&, const FileIdentity&) {}},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    c.before(data, elsewhere);
    const std::wstring planted = dir.Write(L"Korvale Server\\planted " + std::to_wstring(row++) + L".txt", "x");
    ASSERT_TRUE(GrantsEveryone(planted)) << SddlOf(planted);
    {
      const PreparedDataFolder prepared = PrepareDataFolder(data);
      ASSERT_EQ(prepared.outcome.result, DataFolderResult::Ready);
    }
    EXPECT_EQ(GrantsEveryone(planted), !c.walked) << SddlOf(planted);
    EXPECT_FALSE(GrantsEveryone(data)) << "the folder itself gets its descriptor each time: " << SddlOf(data);
    EXPECT_EQ(ReadRememberedDataFolder(), IdentityAt(data));
  }
}

TEST_F(PrepareDataFolderTest, RefusesWhatIsNotAFolderAndAFolderOthersMayChange) {
  ScratchFolder dir;
  const std::wstring file = dir.Write(L"Korvale Server", "x");
  const PreparedDataFolder notAFolder = PrepareDataFolder(file);
  EXPECT_EQ(notAFolder.outcome.result, DataFolderResult::NotAnAdministratorsFolder);
  EXPECT_FALSE(notAFolder.root);
  EXPECT_EQ(ReadWholeFile(file), "x");

  const std::wstring open = dir.Path() + L"\\open";
  const std::wstring inside = dir.Write(L"open\\config.json", "{}");
  OpenToEveryone(open);
  EXPECT_EQ(PrepareDataFolder(open).outcome.result, DataFolderResult::OthersMayChangeIt);
  EXPECT_TRUE(GrantsEveryone(inside)) << "nothing inside is touched: " << SddlOf(inside);
  EXPECT_EQ(ReadRememberedDataFolder(), std::nullopt);
}

TEST_F(PrepareDataFolderTest, NoRegistrationThroughALinkedSettingsFile) {
  ScratchFolder dir;
  const std::wstring data = dir.Path() + L"\\Korvale Server";
  const std::wstring outside = dir.Write(L"elsewhere\\target.txt", "someone else's");
  const PreparedDataFolder prepared = PrepareDataFolder(data);
  ASSERT_EQ(prepared.outcome.result, DataFolderResult::Ready);
  const struct {
    const char* why;
    const wchar_t* settings;    // written as a plain file, when set
    const wchar_t* secondName;  // made a second name of the file outside, when set
    DataFolderResult result;
  } cases[] = {
      {"no settings yet", nullptr, nullptr, DataFolderResult::Ready},
      {"the settings the server wrote", L"config.json", nullptr, DataFolderResult::Ready},
      {"settings and a temporary file left over", L"config.json.tmp", nullptr, DataFolderResult::Ready},
      {"the settings a second name of a file outside", nullptr, L"config.json", DataFolderResult::SettingsAreLinks},
      {"the temporary file a second name of a file outside", nullptr, L"config.json.tmp",
       DataFolderResult::SettingsAreLinks},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.settings != nullptr) {
      dir.Write(std::wstring(L"Korvale Server\\") + c.settings, "{}");
    }
    const std::wstring link = c.secondName != nullptr ? data + L"\\" + c.secondName : L"";
    if (!link.empty()) {
      DeleteFileW(link.c_str());
      ASSERT_TRUE(CreateHardLinkW(link.c_str(), outside.c_str(), nullptr));
    }
    const DataFolderOutcome checked = CheckBeforeRegistration(prepared.root.get(), data);
    EXPECT_EQ(checked.result, c.result);
    if (!link.empty()) {
      EXPECT_EQ(ReadWholeFile(link), "someone else's") << "no settings file is deleted for this";
      ASSERT_TRUE(DeleteFileW(link.c_str()));
    }
  }
  EXPECT_EQ(ReadWholeFile(outside), "someone else's");

  // The folder is judged again through the handle.
  OpenToEveryone(data);
  EXPECT_EQ(CheckBeforeRegistration(prepared.root.get(), data).result, DataFolderResult::OthersMayChangeIt);
}

TEST(SettingsFileRefusal, AFileThatCannotBeOpenedOrIsALinkInTheListingIsRefused) {
  const SystemError denied = {ERROR_ACCESS_DENIED, false};
  const struct {
    const char* why;
    SettingsFileLook look;
    std::optional<DataFolderResult> refusal;
    SystemError error = {};
  } cases[] = {
      {"absent", {false, 0, EntryOpen::Vanished}, std::nullopt},
      {"a plain file",
       {true, FILE_ATTRIBUTE_ARCHIVE, EntryOpen::Opened, {}, true, FILE_ATTRIBUTE_ARCHIVE, 1},
       std::nullopt},
      {"it cannot be opened",
       {true, FILE_ATTRIBUTE_ARCHIVE, EntryOpen::Failed, denied},
       DataFolderResult::Failed,
       denied},
      {"it cannot be opened, and is not listed",
       {false, 0, EntryOpen::Failed, denied},
       DataFolderResult::Failed,
       denied},
      {"what it is cannot be read", {true, 0, EntryOpen::Opened, denied, false}, DataFolderResult::Failed, denied},
      {"a link as the handle shows it",
       {true, 0, EntryOpen::Opened, {}, true, FILE_ATTRIBUTE_REPARSE_POINT, 1},
       DataFolderResult::SettingsAreLinks},
      {"a link only the listing shows, the open reaching what it points to",
       {true, FILE_ATTRIBUTE_REPARSE_POINT, EntryOpen::Opened, {}, true, FILE_ATTRIBUTE_ARCHIVE, 1},
       DataFolderResult::SettingsAreLinks},
      {"a link to nothing, listed",
       {true, FILE_ATTRIBUTE_REPARSE_POINT, EntryOpen::Vanished},
       DataFolderResult::SettingsAreLinks},
      {"a second name of a file elsewhere",
       {true, 0, EntryOpen::Opened, {}, true, FILE_ATTRIBUTE_ARCHIVE, 2},
       DataFolderResult::SettingsAreLinks},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::optional<DataFolderOutcome> refusal = SettingsFileRefusal(c.look);
    ASSERT_EQ(refusal.has_value(), c.refusal.has_value());
    if (refusal) {
      EXPECT_EQ(refusal->result, *c.refusal);
      EXPECT_EQ(refusal->error, c.error);
    }
  }
}

TEST_F(PrepareDataFolderTest, TheLogsFolderIsHeldInPlaceMadeWhenMissing) {
  ScratchFolder dir;
  const std::wstring data = dir.Path() + L"\\Korvale Server";
  const PreparedDataFolder prepared = PrepareDataFolder(data);
  ASSERT_EQ(prepared.outcome.result, DataFolderResult::Ready);
  const std::wstring logs = data + L"\\logs";
  UniqueFileHandle held;
  ASSERT_EQ(HoldLogsFolder(prepared.root.get(), held).result, DataFolderResult::Ready);
  EXPECT_EQ(GetFileAttributesW(logs.c_str()) & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  // Neither deleted nor renamed while held; what is inside is still written as before.
  EXPECT_FALSE(RemoveDirectoryW(logs.c_str()));
  EXPECT_FALSE(Rename(logs, data + L"\\logs.moved"));
  dir.Write(L"Korvale Server\\logs\\server.log", "a line");
  held.reset();
  EXPECT_TRUE(Rename(logs, data + L"\\logs.moved"));

  // Made again when missing, and a logs that is a file is held as it is.
  ASSERT_EQ(HoldLogsFolder(prepared.root.get(), held).result, DataFolderResult::Ready);
  held.reset();
  ASSERT_TRUE(RemoveDirectoryW(logs.c_str()));
  dir.Write(L"Korvale Server\\logs", "not a folder");
  ASSERT_EQ(HoldLogsFolder(prepared.root.get(), held).result, DataFolderResult::Ready);
  EXPECT_FALSE(DeleteFileW(logs.c_str()));
  held.reset();
  EXPECT_TRUE(DeleteFileW(logs.c_str()));
}

TEST(DataFolderRefusalMessage, TheMessageForEachRefusal) {
  const std::wstring data = L"C:\\ProgramData\\Korvale Server";
  EXPECT_EQ(DataFolderRefusalMessage(DataFolderResult::Ready, data), L"");
  EXPECT_EQ(DataFolderRefusalMessage(DataFolderResult::NotAnAdministratorsFolder, data),
            L"The folder C:\\ProgramData\\Korvale Server wasn't made by an administrator, so it wasn't used. Move it "
            L"out of the way and run this again.");
  EXPECT_EQ(DataFolderRefusalMessage(DataFolderResult::OthersMayChangeIt, data),
            L"The folder C:\\ProgramData\\Korvale Server can be changed by other users, so it wasn't used. Make it "
            L"private to administrators or move it out of the way, and run this again.");
  EXPECT_EQ(DataFolderRefusalMessage(DataFolderResult::SettingsAreLinks, data),
            L"The server's settings in C:\\ProgramData\\Korvale Server are a link, so they weren't used. Move them out "
            L"of the way and run this again.");
  EXPECT_EQ(DataFolderRefusalMessage(DataFolderResult::Failed, data),
            L"Couldn't make the server's data folder private: C:\\ProgramData\\Korvale Server");
}
