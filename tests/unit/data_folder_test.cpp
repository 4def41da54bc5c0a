#include "setup/data_folder.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sys/files.h"
#include "unit/readback.h"
#include "unit/scratch.h"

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

  // Its own folder passes the check again on the next update.
  EXPECT_EQ(PrepareDataDir(data), DataDirResult::Ready);
}

TEST(PrepareDataDir, RefusesWhatIsNotAFolderAndAFolderOthersMayChange) {
  ScratchFolder dir;
  const std::wstring file = dir.Write(L"Korvale Server", "x");
  EXPECT_EQ(PrepareDataDir(file), DataDirResult::NotAnAdministratorsFolder);
  EXPECT_EQ(ReadWholeFile(file), "x");

  const std::wstring open = dir.Path() + L"\\open";
  const std::wstring inside = dir.Write(L"open\\config.json", "{}");
  OpenToEveryone(open);
  EXPECT_EQ(PrepareDataDir(open), DataDirResult::OthersMayChangeIt);
  EXPECT_TRUE(GrantsEveryone(inside)) << "nothing inside is touched: " << SddlOf(inside);
}

TEST(DataDirProblem, TheMessageForEachRefusal) {
  const std::wstring data = L"C:\\ProgramData\\Korvale Server";
  EXPECT_EQ(DataDirProblem(DataDirResult::Ready, data), std::nullopt);
  EXPECT_EQ(DataDirProblem(DataDirResult::NotAnAdministratorsFolder, data),
            L"The folder C:\\ProgramData\\Korvale Server wasn't made by an administrator, so it wasn't used. Move it "
            L"out of the way and run this again.");
  EXPECT_EQ(DataDirProblem(DataDirResult::OthersMayChangeIt, data),
            L"The folder C:\\ProgramData\\Korvale Server can be changed by other users, so it wasn't used. Make it "
            L"private to administrators or move it out of the way, and run this again.");
}
