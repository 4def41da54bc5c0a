#include "setup/install.h"

#include <cstdint>
#include <utility>

#include "setup/staging_folders.h"
#include "setup/undo_list.h"
#include "sys/decimal_text.h"
#include "sys/move_retry.h"

namespace {

Failure InstallFailure(const std::wstring& message, SystemError error = {}) {
  return {message, RunStep::Install, error};
}

// A first installation renames the new folder moments after the copy tool and this program wrote
// into it, when a scanner is most likely to be reading its files, and no server waits for it.
constexpr ULONGLONG FirstPlacementLimitMs = 30000;

// A rename that Windows refuses for a moment is tried again, for at most 5 s unless limitMs says.
Result Move(const InstallCalls& calls, const std::wstring& from, const std::wstring& to,
            ULONGLONG limitMs = MoveRetryLimitMs) {
  return MoveWithRetry(from, to, {calls.move, calls.sleep, calls.now}, limitMs);
}

// The staged release gets this program as its service program.
PhaseResult PlaceNewVersion(const InstallCalls& calls) {
  const Result placed = calls.placeServiceProgram();
  if (!placed) {
    return InstallFailure(L"Couldn't place the service program.", placed.error);
  }
  calls.print(L"Installing...");
  return std::nullopt;
}

PhaseResult DataFolderFailure(const InstallPlan& plan, const DataDirOutcome& outcome) {
  if (auto problem = DataDirProblem(outcome.result, plan.layout.dataDir)) {
    return InstallFailure(*problem, outcome.error);
  }
  return std::nullopt;
}

// Held from here to the run's end.
PhaseResult PrepareDataFolder(const InstallPlan& plan, const InstallCalls& calls, InstallOutcome& outcome) {
  PreparedDataDir prepared = calls.prepareDataDir();
  outcome.dataRoot = std::move(prepared.root);
  return DataFolderFailure(plan, prepared.outcome);
}

// Only a run that registers has the server write its settings.
PhaseResult CheckSettingsFiles(const InstallPlan& plan, const InstallCalls& calls, const InstallOutcome& outcome) {
  return plan.registers ? DataFolderFailure(plan, calls.checkBeforeRegistration(outcome.dataRoot.get())) : std::nullopt;
}

// A service that was deleted while something still holds it open keeps its name until then.
Failure ServiceFailure(const SystemError& error) {
  if (error.code == ERROR_SERVICE_MARKED_FOR_DELETE && !error.isHresult) {
    return InstallFailure(
        L"The Windows service is still being removed. Close the Services window, or restart Windows, and run this "
        L"again.",
        error);
  }
  return InstallFailure(L"Couldn't register the Windows service.", error);
}

// The service's configuration, the firewall rules and the uninstall entry.
PhaseResult SetUpService(const InstallPlan& plan, const InstallCalls& calls) {
  const Result registered = calls.registerService();
  if (!registered) {
    return ServiceFailure(registered.error);
  }
  calls.integrate(plan.releaseVersion);
  return std::nullopt;
}

// On an update, everything that does not need the new files in place, while the old server
// still serves: any failure here leaves it running.
PhaseResult PrepareWhileServing(const InstallPlan& plan, const InstallCalls& calls, InstallOutcome& outcome) {
  if (auto failure = PrepareDataFolder(plan, calls, outcome)) {
    return failure;
  }
  if (auto failure = CheckSettingsFiles(plan, calls, outcome)) {
    return failure;
  }
  if (auto failure = SetUpService(plan, calls)) {
    return failure;
  }
  const Result cleared = calls.removeFolder(plan.layout.oldDir);
  if (!cleared) {
    return InstallFailure(CouldNotClearMessage(plan.layout.oldDir), cleared.error);
  }
  return std::nullopt;
}

// The two renames. What a failure takes back, newest first: the previous version back in its
// folder, then its service started again when the stop found it running.
PhaseResult RenameVersions(const InstallPlan& plan, const InstallCalls& calls, bool wasRunning) {
  const RunLayout& layout = plan.layout;
  UndoList undo;
  if (wasRunning) {
    undo.Add([&calls]() -> PhaseResult {
      static_cast<void>(calls.startService());
      return std::nullopt;
    });
  }
  if (calls.exists(layout.installDir)) {
    const Result movedAside = Move(calls, layout.installDir, layout.oldDir);
    if (!movedAside) {
      return undo.RollBack(
          InstallFailure(L"Couldn't replace the old version (is something using its folder?).", movedAside.error));
    }
    undo.Add([&calls, &layout]() -> PhaseResult {
      const Result movedBack = Move(calls, layout.oldDir, layout.installDir);
      if (movedBack) {
        return std::nullopt;
      }
      return InstallFailure(L"Couldn't put the previous version back in place. It is in " + layout.oldDir +
                                L"; run this again to put it back.",
                            movedBack.error);
    });
  }
  const Result movedIn =
      Move(calls, layout.newDir, layout.installDir, plan.update ? MoveRetryLimitMs : FirstPlacementLimitMs);
  if (!movedIn) {
    return undo.RollBack(InstallFailure(L"Couldn't put the new version in place.", movedIn.error));
  }
  // The new version is in place. From here on its server runs, and may change its data.
  undo.Commit();
  return std::nullopt;
}

// Between the renames no program folder may be in place: the console cannot end the run until
// the second rename has succeeded or the undo has finished.
PhaseResult SwapVersions(const InstallPlan& plan, const InstallCalls& calls, bool wasRunning) {
  calls.openSwapWindow();
  PhaseResult failure = RenameVersions(plan, calls, wasRunning);
  calls.closeSwapWindow();
  return failure;
}

PhaseResult RegisterWithVendor(const InstallPlan& plan, const InstallCalls& calls, const InstallOutcome& outcome) {
  if (!plan.registers) {
    return std::nullopt;
  }
  // Once the old server's job has ended (an update) or the folder is made (a first installation).
  if (auto failure = CheckSettingsFiles(plan, calls, outcome)) {
    return failure;
  }
  calls.print(L"Registering with Korvale...");
  const CommandResult setup = calls.runServerSetup();
  if (setup.startError && !plan.update) {
    return Failure{L"Couldn't start the server's setup command.", RunStep::Registration, setup.startError};
  }
  if (setup.exitCode != 0) {
    Failure failure{L"Setup didn't finish (see above). Make a new setup code on Korvale and run this again.",
                    RunStep::Registration, setup.startError};
    if (!setup.startError) {
      failure.details.push_back(ServerSetupExitText(setup.exitCode));
    }
    return failure;
  }
  return std::nullopt;
}

PhaseResult StartNewVersion(const InstallPlan& plan, const InstallCalls& calls) {
  calls.print(L"Starting...");
  const Result started = calls.startService();
  // The new release is in place whether or not it started.
  calls.rememberRelease(plan.releaseVersion);
  if (!started) {
    return Failure{L"It installed but didn't start. Its log is in " + ServerLogPath(plan.layout.dataDir),
                   RunStep::Start, started.error};
  }
  return std::nullopt;
}

PhaseResult Update(const InstallPlan& plan, const InstallCalls& calls, InstallOutcome& outcome) {
  if (auto failure = PrepareWhileServing(plan, calls, outcome)) {
    return failure;
  }
  const ULONGLONG stopRequested = calls.now();
  const bool wasRunning = calls.stopService();
  if (auto failure = SwapVersions(plan, calls, wasRunning)) {
    return failure;
  }
  if (auto failure = RegisterWithVendor(plan, calls, outcome)) {
    return failure;
  }
  if (auto failure = StartNewVersion(plan, calls)) {
    return failure;
  }
  outcome.stoppedMs = calls.now() - stopRequested;
  // The old folder stays until the new version has started, for the administrator to look at.
  static_cast<void>(calls.removeFolder(plan.layout.oldDir));
  return std::nullopt;
}

PhaseResult FirstInstallation(const InstallPlan& plan, const InstallCalls& calls, InstallOutcome& outcome) {
  // The service is set up only after the server's registration has used the setup code, so a
  // service that cannot be set up yet ends the run before anything changed.
  if (const Result probed = calls.probeServiceRemoval(); !probed) {
    return ServiceFailure(probed.error);
  }
  const bool wasRunning = calls.stopService();
  // Leftovers of an earlier run's swap; one that stays shows as a failed rename.
  static_cast<void>(calls.removeFolder(plan.layout.oldDir));
  if (auto failure = SwapVersions(plan, calls, wasRunning)) {
    return failure;
  }
  static_cast<void>(calls.removeFolder(plan.layout.oldDir));
  if (auto failure = PrepareDataFolder(plan, calls, outcome)) {
    return failure;
  }
  if (auto failure = RegisterWithVendor(plan, calls, outcome)) {
    return failure;
  }
  if (auto failure = SetUpService(plan, calls)) {
    return failure;
  }
  return StartNewVersion(plan, calls);
}

}  // namespace

std::wstring ServerSetupExitText(int exitCode) {
  return L"The server's setup command ended with exit code " + DecimalText(static_cast<std::uint32_t>(exitCode)) + L".";
}

PhaseResult InstallRelease(const InstallPlan& plan, const InstallCalls& calls, InstallOutcome& outcome) {
  if (auto failure = PlaceNewVersion(calls)) {
    return failure;
  }
  return plan.update ? Update(plan, calls, outcome) : FirstInstallation(plan, calls, outcome);
}

PhaseResult RestoreInterruptedSwap(const InstallPlan& plan, const InstallCalls& calls) {
  const RunLayout& layout = plan.layout;
  if (calls.exists(layout.installDir) || !calls.exists(ServiceProgramPath(layout.oldDir)) ||
      !calls.serviceRegistered()) {
    return std::nullopt;
  }
  const Result movedBack = Move(calls, layout.oldDir, layout.installDir);
  if (!movedBack) {
    return InstallFailure(L"Couldn't put the previous version back in place (is something using its folder?).",
                          movedBack.error);
  }
  calls.startServiceNoWait();
  return std::nullopt;
}
