#include "setup/installed_copy.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "sys/final_path.h"
#include "sys/handles.h"
#include "unit/scratch.h"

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
  const std::wstring cached = scratch.Write(L"Korvale Server.packages\\sub\\x.exe", "MZ");
  const std::wstring nextTo = scratch.Write(L"Korvale Server.oldish\\KorvaleServer.exe", "MZ");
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
      {cached, refused},
      {nextTo, std::nullopt},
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
