#include "setup/release_download.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product/build_config.h"
#include "unit/fake_staging.h"

namespace {

const RunLayout Layout = RunLayoutOf(L"C:\\Program Files\\Korvale Server", L"C:\\ProgramData\\Korvale Server");
const std::wstring Unsigned =
    L"Korvale's download list wasn't signed by Korvale, so nothing was installed. Try again later.";

std::string Line(const char* name, const char* select, const char* target) {
  return std::string(name) + " https://localhost/" + name + ".zip sha-good zip " + select + " " + target + "\n";
}

const std::string Good = "# a release\nversion 2.4.1\n" + Line("runtime", "node.exe", "bin/node.exe") +
                         Line("server", "server.mjs", "app/server.mjs") + Line("top", "*", ".") +
                         Line("notes", "notes.txt", "notes.txt");

// The release phase on a machine in memory: the staging of FakeStaging, folders that are always
// made, and a manifest that the site sends (or not) and that the checks accept (or not).
struct FakeRelease {
  FakeStaging machine;
  std::string manifest = Good;
  SystemError fetchRefused;
  BoundedRead read;  // when set up, what reading the manifest gives instead of its bytes
  bool readGiven = false;
  PhaseResult checked;
  std::vector<std::string> asked;

  ReleaseCalls Calls() {
    const auto made = [](const std::wstring&) { return Succeeded(); };
    ReleaseCalls calls{{made, made, made}, machine.Calls(), {}, {}, {}};
    calls.downloadManifest = [this](const std::wstring& url, const std::wstring& path) {
      asked.push_back(std::string(url.begin(), url.end()));
      if (fetchRefused) return Failed(fetchRefused);
      machine.files.insert(path);
      return Succeeded();
    };
    calls.readManifest = [this](const std::wstring&) { return readGiven ? read : BoundedRead{manifest, false, {}}; };
    calls.checkManifest = [this](const std::string& bytes) {
      asked.push_back("check " + std::to_string(bytes.size()));
      return checked;
    };
    return calls;
  }
};

}  // namespace

TEST(DownloadRelease, EachFailureItsMessageAndHowFarItGot) {
  const SystemError unreachable = HresultError(static_cast<HRESULT>(0x800C0005));
  const SystemError denied = {ERROR_ACCESS_DENIED, false};
  const Failure older = {L"older", RunStep::Download, {}};
  const std::vector<std::wstring> all = {L"\nDownloading...", L"  runtime", L"  server", L"  top", L"  notes"};
  const struct {
    const char* why;
    std::string manifest;
    SystemError fetchRefused;
    std::optional<BoundedRead> read;
    PhaseResult checked;
    PhaseResult failure;
    std::vector<std::wstring> printed;
    std::string version;
  } cases[] = {
      {"a good release", Good, {}, std::nullopt, std::nullopt, std::nullopt, all, "2.4.1"},
      {"the site cannot be reached",
       Good,
       unreachable,
       std::nullopt,
       std::nullopt,
       Failure{L"Couldn't reach Korvale. Check this computer's internet connection.", RunStep::Download, unreachable},
       {L"\nDownloading..."},
       ""},
      // Not even read into memory, let alone checked.
      {"a manifest over 1 MiB",
       Good,
       {},
       BoundedRead{"", true, {}},
       std::nullopt,
       Failure{Unsigned, RunStep::Download, {}},
       {L"\nDownloading..."},
       ""},
      {"a manifest that cannot be read",
       Good,
       {},
       BoundedRead{"", false, denied},
       std::nullopt,
       Failure{Unsigned, RunStep::Download, denied},
       {L"\nDownloading..."},
       ""},
      {"refused by its checks", Good, {}, std::nullopt, older, older, {L"\nDownloading..."}, ""},
      {"a bad third package line",
       "version 2.4.1\n" + Line("runtime", "node.exe", "bin/node.exe") +
           Line("server", "server.mjs", "app/server.mjs") + "top https://localhost/top.zip sha-good zip\n",
       {},
       std::nullopt,
       std::nullopt,
       Failure{L"Korvale's download list didn't make sense. Try again later.", RunStep::Download, {}},
       {L"\nDownloading...", L"  runtime", L"  server"},
       ""},
      {"no packages",
       "version 2.4.1\n",
       {},
       std::nullopt,
       std::nullopt,
       Failure{L"The download was incomplete. Try again.", RunStep::Staging, {}},
       {L"\nDownloading..."},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeRelease release;
    release.manifest = c.manifest;
    release.fetchRefused = c.fetchRefused;
    release.readGiven = c.read.has_value();
    if (c.read) release.read = *c.read;
    release.checked = c.checked;
    StagedRelease staged;
    EXPECT_EQ(DownloadRelease(Layout, release.Calls(), staged), c.failure);
    EXPECT_EQ(release.machine.printed, c.printed);
    EXPECT_EQ(staged.version, c.version);
  }
}

TEST(DownloadRelease, FetchesTheManifestOnceAndChecksWhatItStages) {
  FakeRelease release;
  StagedRelease staged;
  ASSERT_EQ(DownloadRelease(Layout, release.Calls(), staged), std::nullopt);
  const std::wstring url = std::wstring(VendorOrigin) + L"/downloads/server/manifest-win-x64.txt";
  EXPECT_EQ(release.asked,
            (std::vector<std::string>{std::string(url.begin(), url.end()), "check " + std::to_string(Good.size())}));
  EXPECT_TRUE(release.machine.files.count(Layout.stagingDir + L"\\manifest.txt"));
  EXPECT_TRUE(release.machine.files.count(Layout.newDir + L"\\bin\\node.exe"));
}

TEST(DownloadRelease, StopsBeforeTheDownloadWhenTheStagingFolderCannotBeMade) {
  FakeRelease release;
  ReleaseCalls calls = release.Calls();
  calls.folders.clear = [](const std::wstring&) { return Failed({ERROR_SHARING_VIOLATION, false}); };
  StagedRelease staged;
  EXPECT_EQ(DownloadRelease(Layout, calls, staged),
            (Failure{CouldNotClearMessage(Layout.stagingDir), RunStep::Staging, {ERROR_SHARING_VIOLATION, false}}));
  EXPECT_TRUE(release.asked.empty());
  EXPECT_TRUE(release.machine.printed.empty());
}
