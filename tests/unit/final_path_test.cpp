#include "sys/final_path.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "sys/handles.h"
#include "unit/scratch.h"

TEST(IsBelowFolder, APathBelowTheFolderWhateverTheCaseAndNothingThatOnlyBeginsWithItsName) {
  const std::wstring folder = L"\\\\?\\C:\\Program Files\\Korvale Server";
  const struct {
    std::wstring path;
    std::wstring folder;
    bool below;
  } cases[] = {
      {folder + L"\\KorvaleServer.exe", folder, true},
      {L"\\\\?\\C:\\PROGRAM FILES\\korvale server\\KORVALESERVER.EXE", folder, true},
      {folder + L".old\\KorvaleServer.exe", folder + L".old", true},
      {folder + L"\\bin\\deep\\x.exe", folder, true},
      {folder + L"\\KorvaleServer.exe", folder + L"\\", true},
      // Only beginning with the folder's name is not being below it.
      {L"\\\\?\\C:\\Program Files\\Korvale Server2\\KorvaleServer.exe", folder, false},
      {folder + L".oldish\\KorvaleServer.exe", folder + L".old", false},
      {folder + L".old\\KorvaleServer.exe", folder, false},
      {folder, folder, false},
      {folder + L"\\", folder, false},
      {L"\\\\?\\D:\\Program Files\\Korvale Server\\KorvaleServer.exe", folder, false},
      {L"\\\\?\\C:\\Users\\Admin\\Downloads\\KorvaleServerSetup.exe", folder, false},
      // A folder that is not there has no final path, and holds nothing.
      {folder + L"\\KorvaleServer.exe", L"", false},
      {L"", folder, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()) + " in " + std::string(c.folder.begin(), c.folder.end()));
    EXPECT_EQ(IsBelowFolder(c.path, c.folder), c.below);
  }
}

TEST(FinalPathOf, TheSystemsPathOfAFileOrFolderAndNothingForAMissingOne) {
  const ScratchFolder scratch;
  const std::wstring file = scratch.Write(L"Folder\\File.txt", "x");
  const std::wstring folder = FinalPathOf(scratch.Path() + L"\\folder");
  ASSERT_NE(folder, L"");
  EXPECT_TRUE(IsBelowFolder(FinalPathOf(file), folder));
  const UniqueFileHandle open(
      CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(open);
  EXPECT_EQ(FinalPathOfHandle(open.get()), FinalPathOf(file));
  EXPECT_EQ(FinalPathOf(scratch.Path() + L"\\missing"), L"");
}
