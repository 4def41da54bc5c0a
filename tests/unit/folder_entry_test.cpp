#include "sys/folder_entry.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "setup/data_folder_trust.h"
#include "sys/handles.h"
#include "unit/scratch.h"

namespace {

UniqueFileHandle OpenFolder(const std::wstring& path) {
  return OpenObjectItself(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE);
}

}  // namespace

TEST(OpenFolderEntry, OpensANameOfTheFolderOfTheHandleAsItself) {
  ScratchFolder dir;
  dir.Write(L"folder\\file.txt", "x");
  dir.Write(L"folder\\sub\\inner.txt", "x");
  const std::wstring outside = dir.Write(L"outside.txt", "x");
  ASSERT_TRUE(CreateHardLinkW((dir.Path() + L"\\folder\\second name.txt").c_str(), outside.c_str(), nullptr));
  const UniqueFileHandle folder = OpenFolder(dir.Path() + L"\\folder");
  ASSERT_TRUE(folder);

  const struct {
    const wchar_t* name;
    EntryOpen outcome;
    DWORD links;
    bool isFolder;
  } cases[] = {
      {L"file.txt", EntryOpen::Opened, 1, false},
      {L"second name.txt", EntryOpen::Opened, 2, false},
      {L"sub", EntryOpen::Opened, 1, true},
      {L"missing.txt", EntryOpen::Vanished, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + wcslen(c.name)));
    UniqueFileHandle entry;
    const EntryOpenResult opened = OpenFolderEntry(folder.get(), c.name, FILE_READ_ATTRIBUTES, entry);
    ASSERT_EQ(opened.outcome, c.outcome) << opened.error.code;
    if (c.outcome != EntryOpen::Opened) {
      EXPECT_FALSE(entry);
      EXPECT_EQ(opened.error.code, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
      continue;
    }
    EntryFacts facts;
    ASSERT_TRUE(ReadEntryFacts(entry.get(), facts));
    EXPECT_EQ(facts.links, c.links);
    EXPECT_EQ((facts.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, c.isFolder);
    // The same object as its path names.
    const UniqueFileHandle byPath = OpenObjectItself(dir.Path() + L"\\folder\\" + c.name, FILE_READ_ATTRIBUTES);
    EntryFacts expected;
    ASSERT_TRUE(byPath && ReadEntryFacts(byPath.get(), expected));
    EXPECT_EQ(facts.fileId, expected.fileId);
  }
}

TEST(OpenFolderEntry, AFolderOpenedForListingCannotBeRenamedOrDeletedMeanwhile) {
  ScratchFolder dir;
  dir.Write(L"sub\\inner.txt", "x");
  const UniqueFileHandle parent = OpenFolder(dir.Path());
  ASSERT_TRUE(parent);
  {
    UniqueFileHandle sub;
    ASSERT_EQ(OpenFolderEntry(parent.get(), L"sub", FILE_LIST_DIRECTORY, sub).outcome, EntryOpen::Opened);
    EXPECT_FALSE(MoveFileExW((dir.Path() + L"\\sub").c_str(), (dir.Path() + L"\\moved").c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // What is inside stays free to change.
    EXPECT_TRUE(DeleteFileW((dir.Path() + L"\\sub\\inner.txt").c_str()));
  }
  EXPECT_TRUE(MoveFileExW((dir.Path() + L"\\sub").c_str(), (dir.Path() + L"\\moved").c_str(), 0));
}

TEST(IsVanishedStatus, NothingOfThatNameOrOnItsWayOut) {
  const struct {
    ULONG status;
    bool vanished;
  } cases[] = {
      {0xC0000034, true},   // the name is not found
      {0xC0000056, true},   // it waits to be deleted
      {0xC0000022, false},  // access denied
      {0xC0000043, false},  // sharing violation
      {0xC000003A, false},  // a path above it is missing: no entry of a listing
      {0xC0000017, false},  // out of memory
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.status);
    EXPECT_EQ(IsVanishedStatus(static_cast<LONG>(c.status)), c.vanished);
  }
}
