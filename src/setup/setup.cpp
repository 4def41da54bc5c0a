// The setup driver: one straight-line script of phases, each of which hands on or returns the
// failure that ends the run. Only this driver speaks of a failure and ends the run, once the
// run's record is in the event log. Running setup again is the recovery path for every failure,
// so each phase starts clean.
#include "setup/setup.h"

#include <cstdlib>

#include "console/console.h"
#include "product/layout.h"
#include "setup/finish.h"
#include "setup/inputs.h"
#include "setup/install.h"
#include "setup/install_calls.h"
#include "setup/opening.h"
#include "setup/package_cache.h"
#include "setup/release_download.h"
#include "sys/files.h"
#include "sys/handles.h"
#include "sys/lock_file.h"
#include "sys/process.h"
#include "sys/system_paths.h"
#include "sys/utf8.h"
#include "winint/event_log.h"
#include "winint/run_lock.h"

namespace {

// What the run's record tells of a run that went through.
struct SetupRecord {
  bool update = false;
  std::string releaseVersion;
  std::optional<ULONGLONG> stoppedMs;
};

// Until the option parser reads the command line: the folder after "--release-folder", if any.
std::wstring TemporaryReleaseFolder() {
  for (int i = 1; __wargv != nullptr && i + 1 < __argc; ++i) {
    if (std::wstring(__wargv[i]) == L"--release-folder") {
      return __wargv[i + 1];
    }
  }
  return {};
}

PhaseResult RunPhases(const RunLayout& layout, SetupRecord& record) {
  // Held until the run ends, so that nobody can rename, replace or change this program meanwhile:
  // the service program is written from this handle.
  const UniqueFileHandle image = OpenUnchangeable(ModulePath());
  if (!image) {
    return Failure{
        L"Couldn't open this setup program so that nothing can change it while it runs. Close any "
        L"program that uses it and try again.",
        RunStep::Opening, LastSystemError()};
  }
  SetupInputs inputs;
  if (auto failure = RunOpening(layout, SystemOpeningCalls(layout), inputs)) {
    return failure;
  }
  record.update = inputs.Update;
  const InstallCalls calls = SystemInstallCalls(layout, inputs, image.get());
  if (auto failure = RestoreInterruptedSwap({inputs.Update, false, layout, {}}, calls)) {
    return failure;
  }
  StagedRelease release;
  if (auto failure = DownloadRelease(layout, TemporaryReleaseFolder(), SystemReleaseCalls(), release)) {
    return failure;
  }
  record.releaseVersion = release.version;
  const InstallPlan plan{inputs.Update, !inputs.SetupCode.empty(), layout, release.version};
  // Holds the data folder until this phase ends, before the summary's wait.
  InstallOutcome installed;
  if (auto failure = InstallRelease(plan, calls, installed)) {
    return failure;
  }
  record.stoppedMs = installed.stoppedMs;
  // This run made the folder and only this run wrote into it, so it may be removed by its name;
  // one that stays is cleared by the next run.
  static_cast<void>(RemoveTree(layout.stagingDir));
  // The run goes through from here: the cache keeps what the installed release is made of.
  if (release.cacheUsed) {
    KeepOnlyReleasePackages(layout.packagesDir, release.digests);
  }
  return std::nullopt;
}

}  // namespace

int RunSetup() {
  const RunLayout layout = SystemRunLayout();
  // Before anything else, so that a second run changes nothing, not even the screen.
  FileLock lock = TakeFileLock(layout.lockFile);
  SetupRecord record;
  PhaseResult failure = RunLockFailure(lock, layout.lockFile, RunStep::Opening);
  if (!failure) {
    failure = RunPhases(layout, record);
  }
  ReportRunEvent(failure ? FailedEvent(*failure)
                         : InstalledEvent(Utf8ToWide(record.releaseVersion), record.update, record.stoppedMs));
  // Let go before the last wait for Enter, so that a window left open blocks no later run.
  lock.file.reset();
  if (failure) {
    Fail(failure->message);
  }
  PrintSummary(layout.dataDir, ReadConfiguredDomain(layout.dataDir));
  ReadAnswerLine();
  return 0;
}
