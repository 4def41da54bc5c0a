#include "setup/release_download.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product/build_config.h"
#include "unit/fake_staging.h"
#include "unit/scratch.h"

namespace {

const RunLayout Layout = RunLayoutOf(L"C:\\Program Files\\Korvale Server", L"C:\\ProgramData\\Korvale Server");
const std::wstring Unsigned =
    L"Korvale's download list wasn't signed by Korvale, so nothing was installed. Try again later.";

// A package whose archive holds its name, at its place under the vendor origin.
std::string Line(const char* name, const char* select, const char* target, const std::string& bytes = "") {
  const std::wstring origin = VendorOrigin;
  return std::string(name) + " " + std::string(origin.begin(), origin.end()) + "/downloads/server/" + name + ".zip " +
         FakeStaging::DigestTextOf(bytes.empty() ? name : bytes) + " zip " + select + " " + target + "\n";
}

std::wstring UrlOf(const char* name) {
  const std::string text(name);
  return std::wstring(VendorOrigin) + L"/downloads/server/" + std::wstring(text.begin(), text.end()) + L".zip";
}

const std::string Good = "# a release\nversion 2.4.1\n" + Line("runtime", "node.exe", "bin/node.exe") +
                         Line("server", "server.mjs", "app/server.mjs") + Line("top", "*", ".") +
                         Line("notes", "notes.txt", "notes.txt");

// The release phase on a machine in memory: the staging of FakeStaging, folders that are always
// made, and a manifest that the site sends (or not) and that the checks accept (or not).
struct FakeRelease {
  FakeStaging machine;
  bool cache = true;
  std::string manifest = Good;
  SystemError fetchRefused;
  BoundedRead read;  // when set up, what reading the manifest gives instead of its bytes
  bool readGiven = false;
  PhaseResult checked;
  std::vector<std::string> asked;

  Result DownloadManifest(const std::wstring& url, const std::wstring& path) {
    asked.push_back(std::string(url.begin(), url.end()));
    if (fetchRefused) return Failed(fetchRefused);
    machine.files.insert(path);
    return Succeeded();
  }
  Result CopyManifest(const std::wstring& file, const std::wstring& path) {
    asked.push_back("copy " + std::string(file.begin(), file.end()));
    if (!machine.releaseFiles.count(file)) return Failed({ERROR_FILE_NOT_FOUND, false});
    machine.files.insert(path);
    return Succeeded();
  }
  PhaseResult Check(const std::string& bytes) {
    asked.push_back("check " + std::to_string(bytes.size()));
    return checked;
  }
  bool PrepareCache(const std::wstring& folder) {
    asked.push_back("cache " + std::string(folder.begin(), folder.end()));
    return cache;
  }

  static FakeRelease& Of(void* context) { return *static_cast<FakeRelease*>(context); }

  ReleaseCalls Calls() {
    for (const char* name : {"runtime", "server", "top", "notes"}) {
      if (!machine.site.count(UrlOf(name))) machine.site[UrlOf(name)] = name;
    }
    const auto made = [](void*, const std::wstring&) { return Succeeded(); };
    return {this,
            {nullptr, made, made, made},
            machine.Calls(),
            [](void* context, const std::wstring& url, const std::wstring& path) {
              return Of(context).DownloadManifest(url, path);
            },
            [](void* context, const std::wstring&) {
              const FakeRelease& release = Of(context);
              return release.readGiven ? release.read : BoundedRead{release.manifest, false, {}};
            },
            [](void* context, const std::string& bytes) { return Of(context).Check(bytes); },
            [](void* context, const std::wstring& folder) { return Of(context).PrepareCache(folder); },
            [](void* context, const std::wstring& file, const std::wstring& path) {
              return Of(context).CopyManifest(file, path);
            }};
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
    EXPECT_EQ(DownloadRelease(Layout, {}, release.Calls(), staged), c.failure);
    EXPECT_EQ(release.machine.printed, c.printed);
    EXPECT_EQ(staged.version, c.version);
  }
}

TEST(DownloadRelease, FetchesTheManifestOnceAndChecksWhatItStages) {
  FakeRelease release;
  StagedRelease staged;
  ASSERT_EQ(DownloadRelease(Layout, {}, release.Calls(), staged), std::nullopt);
  const std::wstring url = std::wstring(VendorOrigin) + L"/downloads/server/manifest-win-x64.txt";
  const std::string cache(Layout.packagesDir.begin(), Layout.packagesDir.end());
  EXPECT_EQ(release.asked, (std::vector<std::string>{"cache " + cache, std::string(url.begin(), url.end()),
                                                     "check " + std::to_string(Good.size())}));
  EXPECT_TRUE(release.machine.files.count(Layout.stagingDir + L"\\manifest.txt"));
  EXPECT_TRUE(release.machine.files.count(Layout.newDir + L"\\bin\\node.exe"));
}

TEST(DownloadRelease, StopsBeforeTheDownloadWhenTheStagingFolderCannotBeMade) {
  FakeRelease release;
  ReleaseCalls calls = release.Calls();
  calls.folders.clear = [](void*, const std::wstring&) { return Failed({ERROR_SHARING_VIOLATION, false}); };
  StagedRelease staged;
  EXPECT_EQ(DownloadRelease(Layout, {}, calls, staged),
            (Failure{CouldNotClearMessage(Layout.stagingDir), RunStep::Staging, {ERROR_SHARING_VIOLATION, false}}));
  EXPECT_TRUE(release.asked.empty());
  EXPECT_TRUE(release.machine.printed.empty());
}

TEST(DownloadRelease, ARunThatFailsAtItsThirdPackageLeavesTheNextRunTwoToDownload) {
  FakeRelease release;
  const std::wstring stale = Layout.packagesDir + L"\\" + FakeStaging::DigestOf("an older runtime") + L".zip";
  const std::wstring changed = Layout.packagesDir + L"\\" + FakeStaging::DigestOf("notes") + L".zip";
  release.machine.Write(stale, "an older runtime");
  release.machine.Write(changed, "notes, changed on disk");
  release.machine.unreachable = {UrlOf("top")};
  StagedRelease first;
  EXPECT_EQ(DownloadRelease(Layout, {}, release.Calls(), first),
            (Failure{L"Couldn't download top.", RunStep::Download, HresultError(static_cast<HRESULT>(0x800C0005))}));
  // A failed run deletes only what did not match, and none of this one's line was read yet.
  EXPECT_TRUE(release.machine.files.count(stale));
  EXPECT_TRUE(release.machine.files.count(changed));

  release.machine.unreachable.clear();
  release.machine.printed.clear();
  release.machine.events.clear();
  StagedRelease second;
  ASSERT_EQ(DownloadRelease(Layout, {}, release.Calls(), second), std::nullopt);
  EXPECT_EQ(release.machine.printed,
            (std::vector<std::wstring>{L"\nDownloading...", L"  runtime (already downloaded)",
                                       L"  server (already downloaded)", L"  top", L"  notes"}));
  EXPECT_EQ(release.machine.Count(L"download "), 2);
  EXPECT_EQ(release.machine.Count(L"download " + UrlOf("top")), 1);
  EXPECT_EQ(release.machine.Count(L"remove " + changed), 1);
  EXPECT_EQ(release.machine.bytes[changed], "notes");
  EXPECT_TRUE(release.machine.files.count(stale)) << "only a successful run's end prunes the cache";
  EXPECT_TRUE(second.cacheUsed);
  EXPECT_EQ(second.digests,
            (std::vector<std::wstring>{FakeStaging::DigestOf("runtime"), FakeStaging::DigestOf("server"),
                                       FakeStaging::DigestOf("top"), FakeStaging::DigestOf("notes")}));
}

TEST(DownloadRelease, LinesThatShareADigestShareOneCachedFile) {
  FakeRelease release;
  release.manifest = "version 2.4.1\n" + Line("runtime", "node.exe", "bin/node.exe", "both") +
                     Line("server", "server.mjs", "app/server.mjs", "both") + Line("top", "*", ".") +
                     Line("notes", "notes.txt", "notes.txt");
  release.machine.site[UrlOf("runtime")] = "both";
  StagedRelease staged;
  ASSERT_EQ(DownloadRelease(Layout, {}, release.Calls(), staged), std::nullopt);
  EXPECT_EQ(release.machine.printed[2], L"  server (already downloaded)");
  EXPECT_EQ(release.machine.Count(L"download " + UrlOf("server")), 0);
  const std::wstring shared = Layout.packagesDir + L"\\" + FakeStaging::DigestOf("both") + L".zip";
  EXPECT_EQ(release.machine.Count(L"unpack " + shared), 2);
}

TEST(DownloadRelease, ACacheThatCannotBeHadLeavesEverythingDownloaded) {
  FakeRelease release;
  release.cache = false;
  release.machine.Write(Layout.packagesDir + L"\\" + FakeStaging::DigestOf("runtime") + L".zip", "runtime");
  StagedRelease staged;
  ASSERT_EQ(DownloadRelease(Layout, {}, release.Calls(), staged), std::nullopt);
  EXPECT_EQ(release.machine.Count(L"download "), 4);
  EXPECT_EQ(release.machine.Count(L"open "), 0);
  EXPECT_EQ(release.machine.Count(L"keep "), 0);
  EXPECT_FALSE(staged.cacheUsed);
}

TEST(DownloadRelease, FromAReleaseFolder) {
  const std::wstring folder = L"E:\\Korvale";
  const std::wstring manifestFile = folder + L"\\downloads\\server\\manifest-win-x64.txt";
  const std::wstring notFound = L"Couldn't find Korvale's download list at " + manifestFile + L".";
  const std::wstring unsafe = L"Korvale's download list didn't make sense.";
  const std::wstring origin = VendorOrigin;
  const std::string elsewhere = "server https://elsewhere.example/downloads/server/server.zip " +
                                FakeStaging::DigestTextOf("server") + " zip server.mjs app/server.mjs\n";
  const std::string dotted = "server " + std::string(origin.begin(), origin.end()) + "/downloads/../server.zip " +
                             FakeStaging::DigestTextOf("server") + " zip server.mjs app/server.mjs\n";
  const struct {
    const char* why;
    bool manifestThere;
    std::string manifest;
    std::vector<const char*> missing;  // packages not in the folder
    std::vector<const char*> changed;  // packages whose archive differs from the signed line
    PhaseResult failure;
  } cases[] = {
      {"a whole release", true, Good, {}, {}, std::nullopt},
      {"no manifest", false, Good, {}, {}, Failure{notFound, RunStep::Download, {ERROR_FILE_NOT_FOUND, false}}},
      {"a missing package",
       true,
       Good,
       {"top"},
       {},
       Failure{L"top isn't in " + folder + L".", RunStep::Download, {ERROR_FILE_NOT_FOUND, false}}},
      {"a changed archive",
       true,
       Good,
       {},
       {"server"},
       Failure{L"server in " + folder + L" didn't match its checksum, so it wasn't used.", RunStep::Download, {}}},
      {"a package on another origin",
       true,
       "version 2.4.1\n" + elsewhere,
       {},
       {},
       Failure{unsafe, RunStep::Download, {}}},
      {"a package path with a parent step",
       true,
       "version 2.4.1\n" + dotted,
       {},
       {},
       Failure{unsafe, RunStep::Download, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeRelease release;
    release.cache = false;
    release.manifest = c.manifest;
    if (c.manifestThere) release.machine.releaseFiles[manifestFile] = "manifest";
    for (const char* name : {"runtime", "server", "top", "notes"}) {
      const std::string text(name);
      release.machine
          .releaseFiles[folder + L"\\downloads\\server\\" + std::wstring(text.begin(), text.end()) + L".zip"] = name;
    }
    for (const char* name : c.missing) {
      const std::string text(name);
      release.machine.releaseFiles.erase(folder + L"\\downloads\\server\\" + std::wstring(text.begin(), text.end()) +
                                         L".zip");
    }
    for (const char* name : c.changed) {
      const std::string text(name);
      release.machine
          .releaseFiles[folder + L"\\downloads\\server\\" + std::wstring(text.begin(), text.end()) + L".zip"] =
          "changed";
    }
    StagedRelease staged;
    EXPECT_EQ(DownloadRelease(Layout, folder, release.Calls(), staged), c.failure);
    EXPECT_EQ(release.machine.Count(L"download "), 0) << "the site is never asked";
    const std::string copied(manifestFile.begin(), manifestFile.end());
    EXPECT_EQ(release.asked.at(1), "copy " + copied);
    // The same checks as the site's manifest: the signature, the floor, the remembered release.
    EXPECT_EQ(release.asked.size() > 2, c.manifestThere);
  }
}

TEST(DownloadRelease, AReleaseFolderManifestIsCheckedLikeTheSites) {
  FakeRelease release;
  release.machine.releaseFiles[L"E:\\r\\downloads\\server\\manifest-win-x64.txt"] = "manifest";
  release.checked = Failure{Unsigned, RunStep::Download, {}};
  StagedRelease staged;
  EXPECT_EQ(DownloadRelease(Layout, L"E:\\r", release.Calls(), staged), release.checked);
  EXPECT_EQ(release.asked.back(), "check " + std::to_string(Good.size()));
  EXPECT_EQ(release.machine.Count(L"copy E:\\r\\downloads\\server\\"), 0);
}

// The cap itself, stated as its number: a manifest of a mebibyte is read, one byte more is not,
// however it is signed.
TEST(SystemReleaseCalls, ReadTheManifestUpToOneMebibyte) {
  const ScratchFolder scratch;
  const ReleaseCalls calls = SystemReleaseCalls();
  const struct {
    const char* name;
    std::size_t size;
    bool read;
  } cases[] = {
      {"exactly 1 MiB", 1048576, true},
      {"a byte over", 1048577, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes(c.size, '#');
    const BoundedRead manifest = calls.readManifest(calls.context, scratch.Write(L"manifest.txt", bytes));
    EXPECT_EQ(manifest.tooLong, !c.read);
    EXPECT_EQ(manifest.bytes.size(), c.read ? c.size : 0u);
  }
}
