#include "sys/folder_walk.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "setup/data_folder_trust.h"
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

// The walk with a test's visitor, a lambda that the walk's context points to.
template <typename Visit>
Result Walk(HANDLE root, DWORD access, Visit visit) {
  return WalkFolderTree(root, access, {&visit, [](void* context, const WalkedObject& object, bool& descend) -> Result {
                                         return (*static_cast<Visit*>(context))(object, descend);
                                       }});
}

}  // namespace

TEST(WalkFolderTree, ReachesEveryObjectOfADeepTreeEachFolderBeforeItsContents) {
  ScratchFolder dir;
  // Deeper than a path of the usual length reaches: the walk opens each name relative to its
  // folder, never by path. Each level holds a folder and a file as long as the level is deep.
  std::wstring folder = L"\\\\?\\" + dir.Path();
  for (int depth = 1; depth <= 150; ++depth) {
    folder += L"\\d";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << depth;
    const UniqueFileHandle file(
        CreateFileW((folder + L"\\f").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    const std::string bytes(static_cast<size_t>(depth), 'x');
    DWORD written = 0;
    ASSERT_TRUE(file && WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        << depth;
  }
  const UniqueFileHandle root = OpenFolder(dir.Path());
  ASSERT_TRUE(root);
  int folders = 0;
  int files = 0;
  int beforeItsFolder = 0;
  const Result walked = Walk(root.get(), READ_CONTROL | FILE_READ_DATA, [&](const WalkedObject& object, bool& descend) {
    if (object.isFolder) {
      ++folders;
    } else {
      ++files;
      LARGE_INTEGER depth = {};
      EXPECT_TRUE(GetFileSizeEx(object.handle, &depth));
      beforeItsFolder += depth.QuadPart > folders ? 1 : 0;
    }
    descend = true;
    return Succeeded();
  });
  ASSERT_TRUE(walked) << walked.error.code;
  EXPECT_EQ(folders, 150);
  EXPECT_EQ(files, 150);
  EXPECT_EQ(beforeItsFolder, 0);
}

TEST(WalkFolderTree, PassesOverEntriesThatVanishWhileItRunsAndHoldsTheFolderItIsIn) {
  ScratchFolder dir;
  for (int i = 0; i < 20; ++i) {
    dir.Write(L"file" + std::to_wstring(i), "x");
  }
  dir.Write(L"queued\\inside.txt", "x");
  const UniqueFileHandle root = OpenFolder(dir.Path());
  ASSERT_TRUE(root);
  std::set<std::wstring> visited;
  bool cleared = false;
  DWORD queuedRemoval = 0;
  const Result walked = Walk(root.get(), READ_CONTROL, [&](const WalkedObject& object, bool& descend) {
    const std::wstring name = NameOf(object.handle);
    visited.insert(name);
    if (name == L"queued") {
      // Gone before the folder is listed; the folder itself, opened for the walk, stays.
      descend = true;
      DeleteFileW((dir.Path() + L"\\queued\\inside.txt").c_str());
      queuedRemoval = MoveFileExW((dir.Path() + L"\\queued").c_str(), (dir.Path() + L"\\moved").c_str(), 0)
                          ? ERROR_SUCCESS
                          : GetLastError();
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
    return Succeeded();
  });
  ASSERT_TRUE(walked) << walked.error.code;
  EXPECT_EQ(visited.size(), 2u) << "one file and the folder";
  EXPECT_EQ(visited.count(L"queued"), 1u);
  EXPECT_EQ(visited.count(L"inside.txt"), 0u);
  EXPECT_EQ(queuedRemoval, static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << "a folder held by the walk stays in place";
}

TEST(WalkFolderTree, AnEntryReplacedAfterTheListingIsPassedOver) {
  ScratchFolder dir;
  dir.Write(L"a.txt", "a");
  dir.Write(L"b.txt", "b");
  const UniqueFileHandle root = OpenFolder(dir.Path());
  ASSERT_TRUE(root);
  std::vector<std::wstring> visited;
  const Result walked = Walk(root.get(), READ_CONTROL, [&](const WalkedObject& object, bool&) {
    visited.push_back(NameOf(object.handle));
    if (visited.size() == 1) {
      // The other name now leads to another file than the one listed.
      const std::wstring other = dir.Path() + (visited[0] == L"a.txt" ? L"\\b.txt" : L"\\a.txt");
      EXPECT_TRUE(MoveFileExW(other.c_str(), (dir.Path() + L"\\kept aside").c_str(), 0));
      dir.Write(other.substr(other.find_last_of(L'\\') + 1), "planted");
    }
    return Succeeded();
  });
  ASSERT_TRUE(walked) << walked.error.code;
  EXPECT_EQ(visited.size(), 1u);
}

TEST(WalkFolderTree, ReportsEachObjectsNamesAndEndsAtAVisitorsFailure) {
  ScratchFolder dir;
  dir.Write(L"a\\b.txt", "x");
  const std::wstring outside = dir.Write(L"outside.txt", "x");
  ASSERT_TRUE(CreateHardLinkW((dir.Path() + L"\\a\\second name.txt").c_str(), outside.c_str(), nullptr));
  const UniqueFileHandle root = OpenFolder(dir.Path() + L"\\a");
  ASSERT_TRUE(root);
  std::set<std::pair<std::wstring, DWORD>> links;
  ASSERT_TRUE(Walk(root.get(), READ_CONTROL, [&](const WalkedObject& object, bool&) {
    links.insert({NameOf(object.handle), object.links});
    return Succeeded();
  }));
  EXPECT_EQ(links, (std::set<std::pair<std::wstring, DWORD>>{{L"b.txt", 1}, {L"second name.txt", 2}}));

  int calls = 0;
  const Result failed = Walk(root.get(), READ_CONTROL, [&](const WalkedObject&, bool& descend) {
    ++calls;
    descend = true;
    return Failed({ERROR_ACCESS_DENIED, false});
  });
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.error.code, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(calls, 1);
}

TEST(CourseOfEntry, OnlyTheListedObjectAndNeverIntoALink) {
  const DWORD folder = FILE_ATTRIBUTE_DIRECTORY;
  const DWORD file = FILE_ATTRIBUTE_ARCHIVE;
  const DWORD link = FILE_ATTRIBUTE_REPARSE_POINT;
  const struct {
    const char* why;
    ULONGLONG listedId;
    DWORD listed;
    ULONGLONG openedId;
    DWORD opened;
    EntryCourse course;
  } cases[] = {
      {"a file", 7, file, 7, file, EntryCourse::Visit},
      {"a folder", 7, folder, 7, folder | FILE_ATTRIBUTE_HIDDEN, EntryCourse::VisitFolder},
      {"a junction, as the object shows it", 7, folder | link, 7, folder | link, EntryCourse::Visit},
      {"a link to a folder that only the listing shows", 7, folder | link, 7, folder, EntryCourse::Visit},
      {"a link to a folder that only the object shows", 7, folder, 7, folder | link, EntryCourse::Visit},
      {"a file symbolic link", 7, file | link, 7, file | link, EntryCourse::Visit},
      {"another object under the name", 7, file, 8, file, EntryCourse::PassOver},
      {"another folder under the name", 7, folder, 9, folder, EntryCourse::PassOver},
      {"a folder where a file was listed", 7, file, 7, folder, EntryCourse::PassOver},
      {"a file where a folder was listed", 7, folder, 7, file, EntryCourse::PassOver},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(CourseOfEntry(c.listedId, c.listed, c.openedId, c.opened), c.course);
  }
}
