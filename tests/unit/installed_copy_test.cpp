#include "setup/installed_copy.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/final_path.h"
#include "sys/handles.h"
#include "unit/scratch.h"

TEST(RunsFromInside, AProgramBelowOneOfTheFoldersWhateverTheCase) {
  const std::wstring install = L"\\\\?\\C:\\Program Files\\Korvale Server";
  const std::vector<std::wstring> folders = {install, install + L".old", L"", install + L".packages"};
  const struct {
    std::wstring program;
    bool inside;
  } cases[] = {
      {install + L"\\KorvaleServer.exe", true},
      {L"\\\\?\\C:\\PROGRAM FILES\\korvale server\\KORVALESERVER.EXE", true},
      {install + L".old\\KorvaleServer.exe", true},
      {install + L".packages\\sub\\x.exe", true},
      // Only beginning with a folder's name is not being inside it.
      {L"\\\\?\\C:\\Program Files\\Korvale Server2\\KorvaleServer.exe", false},
      {install + L".oldish\\KorvaleServer.exe", false},
      {install + L".new\\KorvaleServer.exe", false},  // not in this list
      {install, false},
      {install + L"\\", false},
      {L"\\\\?\\C:\\Users\\Admin\\Downloads\\KorvaleServerSetup.exe", false},
      {L"\\\\?\\D:\\Program Files\\Korvale Server\\KorvaleServer.exe", false},
      {L"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program.begin(), c.program.end()));
    EXPECT_EQ(RunsFromInside(c.program, folders), c.inside);
  }
  EXPECT_FALSE(RunsFromInside(install + L"\\KorvaleServer.exe", {L""}));
  EXPECT_TRUE(IsBelowFolder(L"C:\\a\\b", L"C:\\A\\"));
}

TEST(ReplacedFolders, TheProgramFolderAndEveryFolderBesideItThatSetupReplaces) {
  const RunLayout layout = RunLayoutOf(L"C:\\P\\Korvale Server", L"C:\\D\\Korvale Server");
  EXPECT_EQ(
      ReplacedFolders(layout),
      (std::vector<std::wstring>{L"C:\\P\\Korvale Server", L"C:\\P\\Korvale Server.old", L"C:\\P\\Korvale Server.new",
                                 L"C:\\P\\Korvale Server.staging", L"C:\\P\\Korvale Server.packages"}));
}

namespace {

UniqueFileHandle OpenProgram(const std::wstring& path) {
  return UniqueFileHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

}  // namespace

TEST(InstalledCopyFailure, RefusesAProgramInsideTheInstallationByTheSystemsOwnPaths) {
  const ScratchFolder scratch;
  const RunLayout layout = RunLayoutOf(scratch.Path() + L"\\Korvale Server", scratch.Path() + L"\\data");
  const std::wstring installed = scratch.Write(L"Korvale Server\\KorvaleServer.exe", "MZ");
  const std::wstring staged = scratch.Write(L"Korvale Server.new\\KorvaleServer.exe", "MZ");
  const std::wstring beside = scratch.Write(L"Korvale Server2\\KorvaleServer.exe", "MZ");
  const std::wstring download = scratch.Write(L"KorvaleServerSetup.exe", "MZ");
  const Failure refused{
      L"This is the installed copy of Korvale Server. To update it, run the KorvaleServerSetup.exe you downloaded.",
      RunStep::Opening,
      {}};
  const struct {
    std::wstring program;
    PhaseResult failure;
  } cases[] = {
      {installed, refused},
      {staged, refused},
      {scratch.Path() + L"\\KORVALE SERVER\\korvaleserver.exe", refused},
      {beside, std::nullopt},
      {download, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program.begin(), c.program.end()));
    const UniqueFileHandle image = OpenProgram(c.program);
    ASSERT_TRUE(image);
    EXPECT_EQ(InstalledCopyFailure(image.get(), layout), c.failure);
  }
  EXPECT_NE(FinalPathOf(layout.installDir), L"");
  EXPECT_EQ(FinalPathOf(layout.oldDir), L"") << "a folder that is not there";
}
