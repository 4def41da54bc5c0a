#include "sys/folder_walk.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "setup/data_folder_trust.h"
#include "sys/files.h"
#include "sys/handles.h"
#include "unit/scratch.h"

namespace {

UniqueFileHandle OpenFolder(const std::wstring& path, DWORD access = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES) {
  return OpenObjectItself(path, access | SYNCHRONIZE);
}

// The name of a walked object, as the system reports it for the handle.
std::wstring NameOf(HANDLE object) {
  std::vector<wchar_t> buffer(32768);
  const DWORD length = GetFinalPathNameByHandleW(object, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
  const std::wstring path(buffer.data(), length);
  return path.substr(path.find_last_of(L'\\') + 1);
}

}  // namespace

TEST(WalkFolderTree, ReachesEveryObjectOfADeepTreeLevelByLevel) {
  ScratchFolder dir;
  // Deeper than a path of the usual length reaches: the walk opens by ID, never by path.
  std::wstring folder = L"\\\\?\\" + dir.Path();
  for (int depth = 0; depth < 150; ++depth) {
    folder += L"\\d";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << depth;
    const UniqueFileHandle file(
        CreateFileW((folder + L"\\f").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file) << depth;
  }
  const UniqueFileHandle root = OpenFolder(dir.Path());
  ASSERT_TRUE(root);
  int folders = 0;
  int files = 0;
  bool levelByLevel = true;
  ASSERT_TRUE(WalkFolderTree(root.get(), READ_CONTROL, [&](const WalkedObject& object, bool& descend) {
    // Below the first folder each level holds one folder and one file, and a level is done
    // before the next is begun, whatever order a folder lists its two entries in.
    (object.isFolder ? folders : files)++;
    levelByLevel = levelByLevel && ((folders + files) % 2 == 0 || folders == files + 1);
    descend = true;
    return true;
  }));
  EXPECT_EQ(folders, 150);
  EXPECT_EQ(files, 150);
  EXPECT_TRUE(levelByLevel);
}

TEST(WalkFolderTree, PassesOverEntriesThatVanishWhileItRuns) {
  ScratchFolder dir;
  for (int i = 0; i < 20; ++i) {
    dir.Write(L"file" + std::to_wstring(i), "x");
  }
  dir.Write(L"queued\\inside.txt", "x");
  const UniqueFileHandle root = OpenFolder(dir.Path());
  ASSERT_TRUE(root);
  std::set<std::wstring> visited;
  bool cleared = false;
  ASSERT_TRUE(WalkFolderTree(root.get(), READ_CONTROL, [&](const WalkedObject& object, bool& descend) {
    const std::wstring name = NameOf(object.handle);
    visited.insert(name);
    if (name == L"queued") {
      // Listed and queued, then gone before its turn comes.
      descend = true;
      std::filesystem::remove_all(dir.Path() + L"\\queued");
    } else if (!cleared) {
      // The first file seen takes every other file away, after they were listed.
      cleared = true;
      for (int i = 0; i < 20; ++i) {
        const std::wstring other = L"file" + std::to_wstring(i);
        if (other != name) {
          DeleteFileW((dir.Path() + L"\\" + other).c_str());
        }
      }
    }
    return true;
  }));
  EXPECT_EQ(visited.size(), 2u) << "one file and the queued folder";
  EXPECT_EQ(visited.count(L"queued"), 1u);
  EXPECT_EQ(visited.count(L"inside.txt"), 0u);
}

TEST(WalkFolderTree, AVisitorsFailureEndsTheWalk) {
  ScratchFolder dir;
  dir.Write(L"a\\b.txt", "x");
  dir.Write(L"c.txt", "x");
  const UniqueFileHandle root = OpenFolder(dir.Path());
  ASSERT_TRUE(root);
  int calls = 0;
  EXPECT_FALSE(WalkFolderTree(root.get(), READ_CONTROL, [&](const WalkedObject&, bool& descend) {
    ++calls;
    descend = true;
    return false;
  }));
  EXPECT_EQ(calls, 1);
}

TEST(IsVanishedEntry, AnIdThatNamesNothingOrAnObjectOnItsWayOut) {
  const LONG deletePending = static_cast<LONG>(0xC0000056);
  const LONG accessDenied = static_cast<LONG>(0xC0000022);
  const struct {
    DWORD error;
    LONG status;
    bool vanished;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, 0, true},
      {ERROR_INVALID_PARAMETER, 0, true},
      {ERROR_DELETE_PENDING, 0, true},
      {ERROR_ACCESS_DENIED, deletePending, true},
      {ERROR_ACCESS_DENIED, accessDenied, false},
      {ERROR_ACCESS_DENIED, 0, false},
      {ERROR_SHARING_VIOLATION, 0, false},
      {ERROR_NOT_ENOUGH_MEMORY, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.error << " " << c.status);
    EXPECT_EQ(IsVanishedEntry(c.error, c.status), c.vanished);
  }
}

TEST(DeleteFolderTree, RemovesTheTreeButNotWhatASecondNameReaches) {
  ScratchFolder dir;
  const std::wstring tree = dir.Path() + L"\\tree";
  dir.Write(L"tree\\a.txt", "a");
  dir.Write(L"tree\\sub\\b.txt", "b");
  dir.Write(L"tree\\sub\\deeper\\c.txt", "c");
  ASSERT_TRUE(CreateDirectoryW((tree + L"\\empty").c_str(), nullptr));
  const std::wstring outside = dir.Write(L"outside.txt", "kept");
  ASSERT_TRUE(CreateHardLinkW((tree + L"\\sub\\second name.txt").c_str(), outside.c_str(), nullptr));
  {
    const UniqueFileHandle root = OpenFolder(tree, DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES);
    ASSERT_TRUE(root);
    ASSERT_TRUE(DeleteFolderTree(root.get()));
  }
  EXPECT_FALSE(PathExists(tree));
  EXPECT_EQ(ReadWholeFile(outside), "kept");
}
