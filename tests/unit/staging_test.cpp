#include "setup/staging.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <shellapi.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "sys/handles.h"
#include "unit/fake_staging.h"

namespace {

// How a started program sees its command line: the system's standard splitting rules.
std::vector<std::wstring> Arguments(const std::wstring& commandLine) {
  int count = 0;
  const UniqueLocalMemory<LPWSTR> argv(CommandLineToArgvW(commandLine.c_str(), &count));
  if (!argv) {
    return {};
  }
  return std::vector<std::wstring>(argv.get(), argv.get() + count);
}

const RunLayout Layout = RunLayoutOf(L"C:\\Program Files\\Korvale Server", L"C:\\ProgramData\\Korvale Server");
const std::wstring& NewDir = Layout.newDir;
const std::wstring Archive = Layout.stagingDir + L"\\server.zip";
const std::wstring ExtractDir = Layout.stagingDir + L"\\x-server";
const std::wstring Robocopy = L"C:\\Windows\\system32\\robocopy.exe";

// A package whose target is written as the manifest writes it.
Package WithTarget(const char* target) { return PackageFromEntry({"server", "https://x", "", "zip", "*", target}); }

}  // namespace

TEST(PackageFromEntry, TakesTheFieldsIntoThisMachinesNamesOnce) {
  const Package runtime =
      PackageFromEntry({"r\xC3\xBCntime", "https://localhost/r.zip", "ab12", "zip", "node/node.exe", "bin/node.exe"});
  EXPECT_EQ(runtime.name, L"r\u00FCntime");
  EXPECT_EQ(runtime.url, L"https://localhost/r.zip");
  EXPECT_EQ(runtime.sha256, L"ab12");
  EXPECT_FALSE(runtime.wholeTree);
  EXPECT_EQ(runtime.source, L"node\\node.exe");
  EXPECT_EQ(runtime.target, L"bin\\node.exe");

  EXPECT_TRUE(PackageFromEntry({"server", "https://x", "", "zip", "*", "app"}).wholeTree);
  EXPECT_FALSE(PackageFromEntry({"server", "https://x", "", "zip", "*x", "app"}).wholeTree)
      << "a file whose name begins with *";
}

TEST(TreeDestination, EndsWithoutASeparatorWhateverTheTargetEndsWith) {
  const struct {
    const char* target;
    std::wstring destination;
  } cases[] = {
      {"app", NewDir + L"\\app"},
      {"app/", NewDir + L"\\app"},
      {"app\\", NewDir + L"\\app"},
      {"app//", NewDir + L"\\app"},
      {"app/lib/", NewDir + L"\\app\\lib"},
      {".", NewDir + L"\\."},
      {"/", NewDir},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(TreeDestination(NewDir, WithTarget(c.target).target), c.destination);
  }
}

TEST(TreeCopyCommandLine, KeepsItsOptionsForATargetEndingInASeparator) {
  const std::vector<std::wstring> expected = {
      Robocopy, ExtractDir, NewDir + L"\\app", L"/E", L"/NFL", L"/NDL", L"/NJH", L"/NJS", L"/NP", L"/R:2", L"/W:1"};
  for (const char* target : {"app", "app/", "app\\"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(Arguments(TreeCopyCommandLine(Robocopy, ExtractDir, TreeDestination(NewDir, WithTarget(target).target))),
              expected);
  }
  // The hazard itself: a backslash before the closing quote turns the rest into one argument.
  EXPECT_EQ(Arguments(TreeCopyCommandLine(Robocopy, ExtractDir, NewDir + L"\\app\\")).size(), 3u);
}

TEST(UnpackCommandLine, PassesPathsWithBlanksAsSingleArguments) {
  EXPECT_EQ(Arguments(UnpackCommandLine(L"C:\\Windows\\system32\\tar.exe", Archive, ExtractDir)),
            (std::vector<std::wstring>{L"C:\\Windows\\system32\\tar.exe", L"-xf", Archive, L"-C", ExtractDir}));
}

TEST(IsTreeCopySuccess, AcceptsZeroToSevenOnly) {
  for (int code : {-1, -16, 8, 9, 15, 16}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(IsTreeCopySuccess(code));
  }
  for (int code = 0; code <= 7; ++code) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(IsTreeCopySuccess(code));
  }
}

TEST(ToBackslashes, ReplacesEverySlash) { EXPECT_EQ(ToBackslashes(L"a/b\\c//d"), L"a\\b\\c\\\\d"); }

namespace {

const Package Server = {L"server", L"https://x/server.zip", FakeStaging::DigestOf("good"), true, L"*", L"app"};
const Package Single = {L"server",  L"https://x/server.zip", FakeStaging::DigestOf("good"), false,
                        L"app.mjs", L"app\\app.mjs"};
const std::wstring Cached = Layout.packagesDir + L"\\" + FakeStaging::DigestOf("good") + L".zip";

}  // namespace

TEST(StagePackage, EachFailureItsMessageItsErrorAndWhatItLeaves) {
  const SystemError cutOff = HresultError(static_cast<HRESULT>(0x800C0007));
  const SystemError held = {ERROR_SHARING_VIOLATION, false};
  const SystemError noFolder = {ERROR_PATH_NOT_FOUND, false};
  const std::wstring checksum = L"server didn't match its checksum, so it wasn't used. Try again later.";
  const std::set<std::wstring> unpacked = {Archive, ExtractDir, ExtractDir + L"\\app.mjs"};
  const std::set<std::wstring> placed = {Archive, ExtractDir, ExtractDir + L"\\app.mjs",
                                         Layout.newDir + L"\\app\\app.mjs"};
  struct Case {
    const char* why = "";
    Package package = Server;  // a whole tree
    std::string download = "good";
    std::map<std::string, int> exits = {};
    std::map<std::string, SystemError> refused = {};
    PhaseResult failure = std::nullopt;
    std::set<std::wstring> left = {};
  };
  const Case cases[] = {
      {.why = "a whole tree", .left = placed},
      {.why = "one file", .package = Single, .left = placed},
      {.why = "the download fails",
       .refused = {{"download", cutOff}},
       .failure = Failure{L"Couldn't download server.", RunStep::Download, cutOff}},
      {.why = "other bytes came",
       .download = "bad",
       .failure = Failure{checksum, RunStep::Download, {}},
       .left = {Archive}},
      {.why = "the archive cannot be read",
       .refused = {{"hash", held}},
       .failure = Failure{checksum, RunStep::Download, held},
       .left = {Archive}},
      {.why = "the archive does not unpack",
       .exits = {{"unpack", 2}},
       .failure = Failure{L"Couldn't unpack server.", RunStep::Staging, {}},
       .left = {Archive, ExtractDir}},
      {.why = "the unpacking tool does not start",
       .exits = {{"unpack", -1}},
       .failure = Failure{L"Couldn't unpack server.", RunStep::Staging, {ERROR_FILE_NOT_FOUND, false}},
       .left = {Archive, ExtractDir}},
      {.why = "the tree does not copy",
       .exits = {{"copy", 8}},
       .failure = Failure{L"Couldn't copy server.", RunStep::Staging, {}, {L"robocopy ended with exit code 8."}},
       .left = unpacked},
      {.why = "the copy tool does not start",
       .exits = {{"copy", -1}},
       .failure = Failure{L"Couldn't copy server.", RunStep::Staging, {ERROR_FILE_NOT_FOUND, false}},
       .left = unpacked},
      {.why = "the file's folder is missing",
       .package = Single,
       .refused = {{"place", noFolder}},
       .failure = Failure{L"Couldn't place server.", RunStep::Staging, noFolder},
       .left = unpacked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeStaging machine;
    machine.download = c.download;
    machine.exits = c.exits;
    machine.refused = c.refused;
    EXPECT_EQ(StagePackage(Layout, c.package, machine.Calls()), c.failure);
    EXPECT_EQ(machine.files, c.left);
    EXPECT_EQ(machine.printed, std::vector<std::wstring>{L"  server"});
  }
}

TEST(CheckStagingComplete, FourPackagesAndBothOfTheServersFiles) {
  const std::wstring runtime = Layout.newDir + L"\\bin\\node.exe";
  const std::wstring script = Layout.newDir + L"\\app\\server.mjs";
  const struct {
    const char* why = "";
    int staged = 4;
    std::set<std::wstring> files = {};
    bool complete = false;
  } cases[] = {
      {.why = "complete", .files = {runtime, script}, .complete = true},
      {.why = "three packages", .staged = 3, .files = {runtime, script}},
      {.why = "no script", .staged = 5, .files = {runtime}},
      {.why = "no runtime", .files = {script}},
      {.why = "nothing", .staged = 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeStaging machine;
    machine.files = c.files;
    const PhaseResult incomplete = Failure{L"The download was incomplete. Try again.", RunStep::Staging, {}};
    EXPECT_EQ(CheckStagingComplete(Layout, c.staged, machine.Calls()), c.complete ? std::nullopt : incomplete);
  }
}

TEST(StagePackage, UsesKeepsAndMendsThePackageCache) {
  const std::wstring download = L"download https://x/server.zip";
  const SystemError held = {ERROR_SHARING_VIOLATION, false};
  const std::wstring checksum = L"server didn't match its checksum, so it wasn't used. Try again later.";
  struct Case {
    const char* why = "";
    bool cache = true;
    const char* cached = nullptr;  // what the cache holds under the package's digest (nullptr: nothing)
    std::string download = "good";
    std::map<std::string, SystemError> refused = {};
    PhaseResult failure = std::nullopt;
    std::wstring printed = L"  server";
    std::vector<std::wstring> events = {};
    bool cachedAfter = true;  // the cache holds the package's archive at the end
  };
  const Case cases[] = {
      {.why = "a cached match is unpacked while it is held, and nothing is downloaded",
       .cached = "good",
       .printed = L"  server (already downloaded)",
       .events = {L"open " + Cached, L"unpack " + Cached, L"close " + Cached}},
      {.why = "a cached mismatch is deleted, downloaded again and kept",
       .cached = "changed",
       .events = {L"open " + Cached, L"close " + Cached, L"remove " + Cached, download, L"keep " + Cached,
                  L"open " + Cached, L"unpack " + Cached, L"close " + Cached}},
      {.why = "a cached file that stays refused is left alone, and the download unpacked from staging",
       .cached = "good",
       .refused = {{"openCached", held}},
       .events = {download, L"unpack " + Archive}},
      {.why = "nothing cached: the download is kept and unpacked from the cache",
       .events = {download, L"keep " + Cached, L"open " + Cached, L"unpack " + Cached, L"close " + Cached}},
      {.why = "a refused rename leaves the cache as it is",
       .refused = {{"keep", held}},
       .events = {download, L"unpack " + Archive},
       .cachedAfter = false},
      {.why = "a download that does not match is never kept",
       .download = "bad",
       .failure = Failure{checksum, RunStep::Download, {}},
       .events = {download},
       .cachedAfter = false},
      {.why = "without a cache", .cache = false, .cached = "good", .events = {download, L"unpack " + Archive}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeStaging machine;
    if (c.cached) machine.Write(Cached, c.cached);
    machine.download = c.download;
    machine.refused = c.refused;
    EXPECT_EQ(StagePackage(Layout, Server, machine.Calls(), {c.cache, L""}), c.failure);
    EXPECT_EQ(machine.printed, std::vector<std::wstring>{c.printed});
    EXPECT_EQ(machine.events, c.events);
    EXPECT_EQ(machine.files.count(Cached) == 1, c.cachedAfter);
    if (c.cachedAfter) {
      EXPECT_EQ(machine.bytes[Cached], "good");
    }
  }
}

TEST(StagePackage, FromAReleaseFolderCopiesAndSaysWhere) {
  const std::wstring folder = L"D:\\Korvale release";
  const std::wstring file = folder + L"\\downloads\\server\\server.zip";
  Package package = Server;
  package.url = file;
  const struct {
    const char* why = "";
    std::map<std::wstring, std::string> releaseFiles = {};
    PhaseResult failure = std::nullopt;
  } cases[] = {
      {.why = "copied", .releaseFiles = {{file, "good"}}},
      {.why = "missing",
       .failure = Failure{L"server isn't in " + folder + L".", RunStep::Download, {ERROR_FILE_NOT_FOUND, false}}},
      {.why = "changed",
       .releaseFiles = {{file, "changed"}},
       .failure =
           Failure{L"server in " + folder + L" didn't match its checksum, so it wasn't used.", RunStep::Download, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeStaging machine;
    machine.releaseFiles = c.releaseFiles;
    EXPECT_EQ(StagePackage(Layout, package, machine.Calls(), {false, folder}), c.failure);
    EXPECT_EQ(machine.events.front(), L"copy " + file);
    EXPECT_EQ(machine.Count(L"download"), 0);
  }
}
