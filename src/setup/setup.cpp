// The setup driver: one straight-line script of phases, each of which hands on or returns the
// failure that ends the run. Only this driver speaks of a failure and ends the run, once the
// run's record is in the event log. Running setup again is the recovery path for every failure,
// so each phase starts clean.
#include "setup/setup.h"

#include "console/console.h"
#include "product/layout.h"
#include "product/product.h"
#include "setup/finish.h"
#include "setup/inputs.h"
#include "setup/install.h"
#include "setup/install_calls.h"
#include "setup/installed_copy.h"
#include "setup/opening.h"
#include "setup/package_cache.h"
#include "setup/release_download.h"
#include "sys/files.h"
#include "sys/handles.h"
#include "sys/lock_file.h"
#include "sys/process.h"
#include "sys/system_paths.h"
#include "sys/utf8.h"
#include "winint/administrator_check.h"
#include "winint/event_log.h"
#include "winint/run_lock.h"

namespace {

// What the run's record tells of a run that went through.
struct SetupRecord {
  bool update = false;
  std::string releaseVersion;
  std::optional<ULONGLONG> stoppedMs;
  std::optional<LONGLONG> serverStartedMs;
  std::vector<std::wstring> more;
  // The run was refused because this program lies in one of the installation's folders, which a
  // failure's clearing would then take from under it: nothing is changed.
  bool installedCopy = false;
};

PhaseResult RunPhases(const RunLayout& layout, const CommandLineOptions& options, SetupRecord& record) {
  // Held until the run ends, so that nobody can rename, replace or change this program meanwhile:
  // the service program is written from this handle.
  const UniqueFileHandle image = OpenUnchangeable(ModulePath());
  if (!image) {
    return StepFailure(
        L"Couldn't open this setup program so that nothing can change it while it runs. Close any "
        L"program that uses it and try again.",
        RunStep::Opening, LastSystemError());
  }
  if (auto failure = InstalledCopyFailure(image.get(), layout)) {
    record.installedCopy = true;
    return failure;
  }
  SetupInputs inputs;
  SystemOpeningContext opening{layout};
  if (auto failure = RunOpening(layout, SystemOpeningCalls(opening), options, inputs)) {
    return failure;
  }
  record.update = inputs.Update;
  SystemInstallContext installContext{layout, inputs, image.get(), options.quiet, {}};
  const InstallCalls calls = SystemInstallCalls(installContext);
  if (auto failure = RestoreInterruptedSwap({inputs.Update, false, layout, {}}, calls)) {
    return failure;
  }
  // An uninstalled program whose removal did not come to an end; nothing needs it.
  static_cast<void>(RemoveTree(layout.removedDir));
  StagedRelease release;
  if (auto failure = DownloadRelease(layout, options.releaseFolder, SystemReleaseCalls(), release)) {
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
  record.serverStartedMs = installed.serverStartedMs;
  record.more = std::move(installed.record);
  // This run made the folder and only this run wrote into it, so it may be removed by its name;
  // one that stays is cleared by the next run.
  static_cast<void>(RemoveTree(layout.stagingDir));
  // The run goes through from here: the cache keeps what the installed release is made of.
  if (release.cacheUsed) {
    KeepOnlyReleasePackages(layout.packagesDir, release.digests);
  }
  return std::nullopt;
}

// What a failed run leaves of its staging goes before its record, so that a failure takes no room:
// the staging folder and the unpacked new version. The old version's folder and the package cache
// stay, for they may be all there is of the installed version or what the next run reuses.
void RemoveStagedRelease(const RunLayout& layout) {
  for (const std::wstring* folder : {&layout.stagingDir, &layout.newDir}) {
    static_cast<void>(RemoveTree(*folder));
  }
}

}  // namespace

int RunSetup(const CommandLineOptions& options) {
  // Before the lock, so that a run without the rights to change anything takes nothing either.
  if (!RunsAsAdministrator(ProcessTokenStanding())) {
    ShowError(NotAdministratorMessage);
    return FailureExitCode;
  }
  const RunLayout layout = SystemRunLayout();
  // Before anything else, so that a second run changes nothing, not even the screen.
  FileLock lock = TakeFileLock(layout.lockFile);
  SetupRecord record;
  PhaseResult failure = RunLockFailure(lock, layout.lockFile, RunStep::Opening);
  if (!failure) {
    failure = RunPhases(layout, options, record);
    if (failure && !record.installedCopy) {
      RemoveStagedRelease(layout);
    }
  }
  ReportRunEvent(failure ? FailedEvent(*failure)
                         : InstalledEvent(Utf8ToWide(record.releaseVersion), record.update, record.stoppedMs,
                                          record.serverStartedMs, record.more));
  // Let go before the last wait for Enter, so that a window left open blocks no later run.
  lock.file.reset();
  if (failure) {
    return Fail(failure->message, failure->exitCode, failure->error ? SystemErrorText(failure->error) : std::wstring(),
                !options.quiet);
  }
  PrintSummary(layout.dataFolder, ReadConfiguredDomain(layout.dataFolder), record.releaseVersion);
  if (!options.quiet) {
    PrintLine(L"\nPress Enter to close.");
    ReadAnswerLine();
  }
  return SuccessExitCode;
}
