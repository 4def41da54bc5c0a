#include "setup/staging_folders.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sys/files.h"
#include "sys/private_folder.h"
#include "unit/scratch.h"

namespace {

const std::wstring Install = L"C:\\Program Files\\Korvale Server";
const RunLayout Layout = RunLayoutOf(Install, L"C:\\ProgramData\\Korvale Server");

std::string Short(const std::wstring& path) {
  if (path == Layout.stagingDir) return "staging";
  if (path == Layout.newDir) return "new";
  if (path == Layout.newDir + L"\\bin") return "bin";
  return std::string(path.begin(), path.end());
}

// Folder calls that log what they are asked and refuse the named ones with their error.
struct FakeFolders {
  std::map<std::string, SystemError> refused;
  std::vector<std::string> log;

  Result Call(const char* what, const std::wstring& path) {
    const std::string name = std::string(what) + " " + Short(path);
    log.push_back(name);
    const auto refusal = refused.find(name);
    return refusal == refused.end() ? Succeeded() : Failed(refusal->second);
  }

  static FakeFolders& Of(void* context) { return *static_cast<FakeFolders*>(context); }

  StagingFolderCalls Calls() {
    return {this, [](void* context, const std::wstring& path) { return Of(context).Call("clear", path); },
            [](void* context, const std::wstring& path) { return Of(context).Call("private", path); },
            [](void* context, const std::wstring& path) { return Of(context).Call("make", path); }};
  }
};

}  // namespace

TEST(RunLayout, TheStagingFolderLiesBesideTheProgramFolder) {
  const struct {
    std::wstring install;
    std::wstring staging;
  } cases[] = {
      {Install, L"C:\\Program Files\\Korvale Server.staging"},
      {L"D:\\Programs\\Korvale Server", L"D:\\Programs\\Korvale Server.staging"},
  };
  for (const auto& c : cases) {
    const RunLayout layout = RunLayoutOf(c.install, L"C:\\ProgramData\\Korvale Server");
    EXPECT_EQ(layout.stagingDir, c.staging);
    EXPECT_EQ(layout.newDir, c.install + L".new");
    EXPECT_EQ(layout.oldDir, c.install + L".old");
  }
}

TEST(PrepareStaging, ClearsAndMakesBothFoldersOrSaysWhichItCouldNot) {
  const std::wstring staging = Layout.stagingDir;
  const std::wstring fresh = Layout.newDir;
  const SystemError inUse = {ERROR_SHARING_VIOLATION, false};
  const SystemError there = {ERROR_ALREADY_EXISTS, false};
  const SystemError noParent = {ERROR_PATH_NOT_FOUND, false};
  const std::vector<std::string> everything = {"clear staging", "private staging", "clear new", "make new", "make bin"};
  const struct {
    const char* why;
    std::map<std::string, SystemError> refused;
    std::vector<std::string> log;
    PhaseResult failure;
  } cases[] = {
      {"both made afresh", {}, everything, std::nullopt},
      {"a staging folder that cannot be emptied",
       {{"clear staging", inUse}},
       {"clear staging"},
       Failure{CouldNotClearMessage(staging), RunStep::Staging, inUse}},
      // Something made it again between the removal and the creation: it is not this run's.
      {"a staging folder that is there again",
       {{"private staging", there}},
       {"clear staging", "private staging"},
       Failure{CouldNotClearMessage(staging), RunStep::Staging, there}},
      {"a staging folder that cannot be made",
       {{"private staging", noParent}},
       {"clear staging", "private staging"},
       Failure{CouldNotCreateMessage(staging), RunStep::Staging, noParent}},
      {"a new folder in use",
       {{"clear new", {}}},
       {"clear staging", "private staging", "clear new"},
       Failure{CouldNotClearMessage(fresh), RunStep::Staging, {}}},
      {"a new folder that cannot be made",
       {{"make new", noParent}},
       {"clear staging", "private staging", "clear new", "make new"},
       Failure{CouldNotCreateMessage(fresh), RunStep::Staging, noParent}},
      // Its absence shows as the runtime's placement failing.
      {"no bin folder", {{"make bin", noParent}}, everything, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeFolders folders;
    folders.refused = c.refused;
    EXPECT_EQ(PrepareStaging(Layout, folders.Calls()), c.failure);
    EXPECT_EQ(folders.log, c.log);
  }
}

TEST(PrepareStaging, OnThisMachineEmptiesWhatWasLeftAndMakesTheStagingFolderPrivate) {
  ScratchFolder dir;
  const RunLayout layout = RunLayoutOf(dir.Path() + L"\\Korvale Server", dir.Path() + L"\\data");
  const std::wstring planted = dir.Write(L"Korvale Server.staging\\runtime.zip", "planted");
  dir.Write(L"Korvale Server.new\\bin\\old.dll", "left by an earlier run");
  ASSERT_EQ(PrepareStaging(layout, SystemStagingFolderCalls()), std::nullopt);
  EXPECT_FALSE(PathExists(planted));
  EXPECT_TRUE(PathExists(layout.stagingDir));
  EXPECT_FALSE(PathExists(layout.newDir + L"\\bin\\old.dll"));
  EXPECT_TRUE(PathExists(layout.newDir + L"\\bin"));
}
