#include "setup/install.h"

#include <cstdint>
#include <utility>

#include "setup/staging_folders.h"
#include "setup/undo_list.h"
#include "sys/decimal_text.h"
#include "sys/move_retry.h"

namespace {

// A stop that finds the service running again (the service manager's recovery restarted it
// meanwhile) is followed by another, a few at most.
constexpr int StopAttempts = 3;

// A first installation renames the new folder moments after the copy tool and this program wrote
// into it, when a scanner is most likely to be reading its files, and no server waits for it.
constexpr ULONGLONG FirstPlacementLimitMs = 30000;

// The phase's lines become the call's string in this one place.
void Print(const InstallCalls& calls, const wchar_t* line) { calls.print(calls.context, line); }

// A rename that Windows refuses for a moment is tried again, for at most 5 s unless limitMs says.
Result Move(const InstallCalls& calls, const std::wstring& from, const std::wstring& to,
            ULONGLONG limitMs = MoveRetryLimitMs) {
  return MoveWithRetry(from, to, {calls.context, calls.move, calls.sleep, calls.now}, limitMs);
}

// One move of taking an update back after its swap; its failure leaves the previous version in
// the old folder, where the next run finds it.
PhaseResult TakeBackMove(const InstallCalls& calls, const std::wstring& from, const std::wstring& to,
                         const wchar_t* lead, const RunLayout& layout) {
  const Result moved = Move(calls, from, to);
  if (moved) {
    return std::nullopt;
  }
  return StepFailure(lead + layout.oldDir + L"; run this again to put it back.", RunStep::Install, moved.error);
}

// The steps of taking an update back after its swap, shared by the update's own undo and the
// next run's take-back.
PhaseResult MoveNewVersionAside(const InstallCalls& calls, const RunLayout& layout) {
  return TakeBackMove(
      calls, layout.installDir, layout.newDir,
      L"Couldn't move the new version out of the way (is something using its folder?). The previous version is in ",
      layout);
}

PhaseResult MovePreviousVersionBack(const InstallCalls& calls, const RunLayout& layout) {
  return TakeBackMove(calls, layout.oldDir, layout.installDir,
                      L"Couldn't put the previous version back in place. It is in ", layout);
}

void StopUntilStopped(const InstallCalls& calls) {
  for (int attempt = 0; attempt < StopAttempts && calls.stopService(calls.context); ++attempt) {
  }
}

// The staged release gets this program as its service program.
PhaseResult PlaceNewVersion(const InstallCalls& calls) {
  const Result placed = calls.placeServiceProgram(calls.context);
  if (!placed) {
    return StepFailure(L"Couldn't place the service program.", RunStep::Install, placed.error);
  }
  Print(calls, L"Installing...");
  return std::nullopt;
}

PhaseResult DataFolderFailure(const InstallPlan& plan, const DataFolderOutcome& outcome) {
  if (outcome.result == DataFolderResult::Ready) {
    return std::nullopt;
  }
  return StepFailure(DataFolderRefusalMessage(outcome.result, plan.layout.dataFolder), RunStep::Install, outcome.error);
}

// Held from here to the run's end.
PhaseResult HoldDataFolder(const InstallPlan& plan, const InstallCalls& calls, InstallOutcome& outcome) {
  PreparedDataFolder prepared = calls.prepareDataFolder(calls.context);
  outcome.dataRoot = std::move(prepared.root);
  return DataFolderFailure(plan, prepared.outcome);
}

// Only a run that registers has the server write its settings.
PhaseResult CheckSettingsFiles(const InstallPlan& plan, const InstallCalls& calls, const InstallOutcome& outcome) {
  return plan.registers ? DataFolderFailure(plan, calls.checkBeforeRegistration(calls.context, outcome.dataRoot.get()))
                        : std::nullopt;
}

// A service that was deleted while something still holds it open keeps its name until then.
PhaseResult ServiceFailure(const SystemError& error) {
  const bool beingRemoved = error.code == ERROR_SERVICE_MARKED_FOR_DELETE && !error.isHresult;
  return StepFailure(beingRemoved ? L"The Windows service is still being removed. Close the Services window, or "
                                    L"restart Windows, and run this again."
                                  : L"Couldn't register the Windows service.",
                     RunStep::Install, error);
}

// The service's configuration, the firewall rules and the event source.
PhaseResult SetUpService(const InstallCalls& calls) {
  const Result registered = calls.registerService(calls.context);
  if (!registered) {
    return ServiceFailure(registered.error);
  }
  calls.integrate(calls.context);
  return std::nullopt;
}

// On an update, everything that does not need the new files in place, while the old server
// still serves: any failure here leaves it running.
PhaseResult PrepareWhileServing(const InstallPlan& plan, const InstallCalls& calls, InstallOutcome& outcome) {
  if (auto failure = HoldDataFolder(plan, calls, outcome)) {
    return failure;
  }
  if (auto failure = CheckSettingsFiles(plan, calls, outcome)) {
    return failure;
  }
  if (auto failure = SetUpService(calls)) {
    return failure;
  }
  // A pending update's old folder is the one working version: it was taken back before this.
  const Result cleared = calls.removeFolder(calls.context, plan.layout.oldDir);
  if (!cleared) {
    return StepFailure(CouldNotClearMessage(plan.layout.oldDir), RunStep::Install, cleared.error);
  }
  return std::nullopt;
}

// What the update's undo holds from the swap to the proof, and what it found on the way back. Its
// steps take it as their context: it outlives its own list.
struct SwapUndo {
  const InstallCalls& calls;
  const RunLayout& layout;
  UndoList list = {};
  bool wasRunning = false;  // the update's own stop found the service running
  bool restarted = false;   // the undo's start saw the previous version running
  bool windowOpen = false;  // the undo holds the console's window between its two moves
};

SwapUndo& UndoOf(void* context) { return *static_cast<SwapUndo*>(context); }

// The previous version's service started again, as the stop found it.
PhaseResult StartPreviousAgain(void* context) {
  SwapUndo& undo = UndoOf(context);
  undo.restarted = static_cast<bool>(undo.calls.startService(undo.calls.context));
  return std::nullopt;
}

// The previous version back in its folder; the console's window, held since the new version went
// aside, shuts behind it.
PhaseResult MovePreviousBack(void* context) {
  SwapUndo& undo = UndoOf(context);
  PhaseResult failure = MovePreviousVersionBack(undo.calls, undo.layout);
  if (undo.windowOpen) {
    undo.calls.closeSwapWindow(undo.calls.context);
    undo.windowOpen = false;
  }
  return failure;
}

// The new version out of the way, with the console's window held until the previous version is
// back.
PhaseResult MoveNewAside(void* context) {
  SwapUndo& undo = UndoOf(context);
  undo.calls.openSwapWindow(undo.calls.context);
  undo.windowOpen = true;
  PhaseResult failure = MoveNewVersionAside(undo.calls, undo.layout);
  if (failure) {
    undo.calls.closeSwapWindow(undo.calls.context);
    undo.windowOpen = false;
  }
  return failure;
}

PhaseResult StopNewVersion(void* context) {
  StopUntilStopped(UndoOf(context).calls);
  return std::nullopt;
}

// A rename's failure, after the undo took back what the swap had done; the undo's own failure
// when a step of it failed.
PhaseResult RolledBack(SwapUndo& undo, const wchar_t* message, const SystemError& error) {
  if (PhaseResult undoFailure = undo.list.RollBack()) {
    return undoFailure;
  }
  return StepFailure(message, RunStep::Install, error);
}

// The two renames. What a failure takes back, newest first: the previous version back in its
// folder, then its service started again when the stop found it running. Once the new version is
// in place, taking it back adds, newest first: the service stopped, then the new version moved
// out of the way.
PhaseResult RenameVersions(const InstallPlan& plan, SwapUndo& undo) {
  const InstallCalls& calls = undo.calls;
  const RunLayout& layout = plan.layout;
  if (undo.wasRunning) {
    undo.list.Add({StartPreviousAgain, &undo});
  }
  if (calls.exists(calls.context, layout.installDir)) {
    const Result movedAside = Move(calls, layout.installDir, layout.oldDir);
    if (!movedAside) {
      return RolledBack(undo, L"Couldn't replace the old version (is something using its folder?).", movedAside.error);
    }
    undo.list.Add({MovePreviousBack, &undo});
  }
  const Result movedIn =
      Move(calls, layout.newDir, layout.installDir, plan.update ? MoveRetryLimitMs : FirstPlacementLimitMs);
  if (!movedIn) {
    return RolledBack(undo, L"Couldn't put the new version in place.", movedIn.error);
  }
  undo.list.Add({MoveNewAside, &undo});
  undo.list.Add({StopNewVersion, &undo});
  return std::nullopt;
}

// Between the renames no program folder may be in place: the console cannot end the run until
// the second rename has succeeded or the undo has finished.
PhaseResult SwapVersions(const InstallPlan& plan, const InstallCalls& calls, SwapUndo& undo) {
  calls.openSwapWindow(calls.context);
  PhaseResult failure = RenameVersions(plan, undo);
  calls.closeSwapWindow(calls.context);
  return failure;
}

// With the logs folder held, so that the folder checked is the one written into.
PhaseResult RegisterHeld(const InstallPlan& plan, const InstallCalls& calls, const InstallOutcome& outcome) {
  // Once the old server's job has ended (an update) or the folder is made (a first installation).
  if (auto failure = CheckSettingsFiles(plan, calls, outcome)) {
    return failure;
  }
  Print(calls, L"Registering with Korvale...");
  const CommandResult setup = calls.runServerSetup(calls.context);
  if (setup.startError && !plan.update) {
    return StepFailure(L"Couldn't start the server's setup command.", RunStep::Registration, setup.startError);
  }
  if (setup.exitCode != 0) {
    PhaseResult failure =
        StepFailure(L"Setup didn't finish (see above). Make a new setup code on Korvale and run this again.",
                    RunStep::Registration, setup.startError);
    if (!setup.startError) {
      failure->details.push_back(ServerSetupExitText(setup.exitCode));
    }
    return failure;
  }
  return std::nullopt;
}

PhaseResult RegisterWithVendor(const InstallPlan& plan, const InstallCalls& calls, const InstallOutcome& outcome) {
  if (!plan.registers) {
    return std::nullopt;
  }
  PhaseResult failure = DataFolderFailure(plan, calls.holdLogsFolder(calls.context, outcome.dataRoot.get()));
  if (!failure) {
    failure = RegisterHeld(plan, calls, outcome);
  }
  calls.releaseLogsFolder(calls.context);
  return failure;
}

// A failure after the swap, with its cause set for the undo's message; the failure's message is
// the cause's own, for the record when the undo fails.
PhaseResult RegisterForUpdate(const InstallPlan& plan, const InstallCalls& calls, const InstallOutcome& outcome,
                              UndoCause& cause) {
  PhaseResult failure = RegisterWithVendor(plan, calls, outcome);
  if (!failure) {
    return failure;
  }
  if (failure->step != RunStep::Registration) {
    cause = UndoCause::DataFolder;
  } else if (failure->error.code != 0) {
    cause = UndoCause::SetupNotStarted;
    failure->message = L"Couldn't start the server's setup command.";
  } else {
    cause = UndoCause::SetupFailed;
    failure->message = L"Setup didn't finish (see above).";
  }
  return failure;
}

// The start, and the proof that the new server runs; what the record tells is kept in outcome.
PhaseResult StartAndProve(const InstallCalls& calls, ULONGLONG stopRequested, LONGLONG stopRequestedAt,
                          InstallOutcome& outcome, UndoCause& cause) {
  Print(calls, L"Starting...");
  const Result started = calls.startService(calls.context);
  cause = UndoCause::NoStart;
  if (!started) {
    return StepFailure(L"The new version didn't start.", RunStep::Start, started.error);
  }
  outcome.stoppedMs = calls.now(calls.context) - stopRequested;
  Print(calls, L"Checking that it runs...");
  const ProofOutcome proof = calls.proveServerRuns(calls.context);
  if (!ProofPassed(proof)) {
    const bool appeared = proof.verdict != ProofVerdict::NoServer;
    if (appeared) {
      cause = UndoCause::Proof;
    }
    PhaseResult failure =
        StepFailure(appeared ? L"The new version stopped right after it started." : L"The new version didn't start.",
                    RunStep::Start);
    failure->details = ProofRecord(proof);
    return failure;
  }
  outcome.record = ProofRecord(proof);
  if (proof.serverCreatedMs && *proof.serverCreatedMs >= stopRequestedAt) {
    outcome.serverStartedMs = *proof.serverCreatedMs - stopRequestedAt;
  }
  return std::nullopt;
}

// The update's undo after its swap, turning the cause's failure into the one the run ends with: a
// step that fails ends the undo with its own message, and the record keeps the cause's after the
// cause's strings.
void TakeBackUpdate(const InstallPlan& plan, const InstallCalls& calls, SwapUndo& undo, UndoCause cause,
                    Failure& failure) {
  if (PhaseResult undoFailure = undo.list.RollBack()) {
    undoFailure->details = std::move(failure.details);
    undoFailure->details.push_back(std::move(failure.message));
    failure = std::move(*undoFailure);
    return;
  }
  static_cast<void>(calls.removeFolder(calls.context, plan.layout.newDir));
  static_cast<void>(calls.clearUpdatePending(calls.context));
  const PreviousVersion previous = !undo.wasRunning ? PreviousVersion::BackInPlace
                                   : undo.restarted ? PreviousVersion::Running
                                                    : PreviousVersion::NotStarted;
  failure.message = UndoneUpdateMessage(cause, previous, plan.layout, failure.message);
}

// The point of no return: the marker goes first, so that a run cut off from here on keeps the
// new version; only then goes the old folder.
void CommitUpdate(const InstallPlan& plan, const InstallCalls& calls, SwapUndo& undo) {
  const bool cleared = calls.clearUpdatePending(calls.context);
  undo.list.Commit();
  if (cleared) {
    static_cast<void>(calls.removeFolder(calls.context, plan.layout.oldDir));
  }
  calls.rememberRelease(calls.context, plan.releaseVersion);
  calls.writeUninstallEntry(calls.context, plan.releaseVersion);
}

PhaseResult Update(const InstallPlan& plan, const InstallCalls& calls, InstallOutcome& outcome) {
  if (auto failure = PrepareWhileServing(plan, calls, outcome)) {
    return failure;
  }
  calls.markUpdatePending(calls.context);
  const ULONGLONG stopRequested = calls.now(calls.context);
  const LONGLONG stopRequestedAt = calls.systemTime(calls.context);
  SwapUndo undo{calls, plan.layout};
  undo.wasRunning = calls.stopService(calls.context);
  if (auto failure = SwapVersions(plan, calls, undo)) {
    // Taken back, or the previous version left only in the old folder, which the next run puts
    // back without the marker.
    static_cast<void>(calls.clearUpdatePending(calls.context));
    return failure;
  }
  UndoCause cause = UndoCause::DataFolder;
  PhaseResult afterSwap = RegisterForUpdate(plan, calls, outcome, cause);
  if (!afterSwap) {
    afterSwap = StartAndProve(calls, stopRequested, stopRequestedAt, outcome, cause);
  }
  if (afterSwap) {
    TakeBackUpdate(plan, calls, undo, cause, *afterSwap);
    return afterSwap;
  }
  CommitUpdate(plan, calls, undo);
  return std::nullopt;
}

std::wstring LogPath(const InstallPlan& plan) { return ServerLogPath(plan.layout.dataFolder); }

// The new release is in place and remembered whether or not it starts or runs.
PhaseResult StartFirstVersion(const InstallPlan& plan, const InstallCalls& calls, InstallOutcome& outcome) {
  Print(calls, L"Starting...");
  const Result started = calls.startService(calls.context);
  calls.rememberRelease(calls.context, plan.releaseVersion);
  if (!started) {
    return StepFailure(L"It installed but didn't start. Its log is in " + LogPath(plan), RunStep::Start, started.error);
  }
  Print(calls, L"Checking that it runs...");
  const ProofOutcome proof = calls.proveServerRuns(calls.context);
  if (!ProofPassed(proof)) {
    PhaseResult failure =
        StepFailure(L"It installed but stopped right after it started. Its log is in " + LogPath(plan), RunStep::Start);
    failure->details = ProofRecord(proof);
    return failure;
  }
  outcome.record = ProofRecord(proof);
  return std::nullopt;
}

PhaseResult FirstInstallation(const InstallPlan& plan, const InstallCalls& calls, InstallOutcome& outcome) {
  // The service is set up only after the server's registration has used the setup code, so a
  // service that cannot be set up yet ends the run before anything changed.
  if (const Result probed = calls.probeServiceRemoval(calls.context); !probed) {
    return ServiceFailure(probed.error);
  }
  SwapUndo undo{calls, plan.layout};
  undo.wasRunning = calls.stopService(calls.context);
  // Leftovers of an earlier run's swap; one that stays shows as a failed rename.
  static_cast<void>(calls.removeFolder(calls.context, plan.layout.oldDir));
  if (auto failure = SwapVersions(plan, calls, undo)) {
    return failure;
  }
  // Nothing of a first installation is taken back.
  undo.list.Commit();
  static_cast<void>(calls.removeFolder(calls.context, plan.layout.oldDir));
  if (auto failure = HoldDataFolder(plan, calls, outcome)) {
    return failure;
  }
  if (auto failure = RegisterWithVendor(plan, calls, outcome)) {
    return failure;
  }
  if (auto failure = SetUpService(calls)) {
    return failure;
  }
  calls.writeUninstallEntry(calls.context, plan.releaseVersion);
  return StartFirstVersion(plan, calls, outcome);
}

// A run cut off after an update's swap: the previous version back as the update's undo puts it.
PhaseResult TakeBackPendingUpdate(const RunLayout& layout, const InstallCalls& calls) {
  StopUntilStopped(calls);
  // A leftover in the way of the move would keep the new version in place.
  static_cast<void>(calls.removeFolder(calls.context, layout.newDir));
  // The new version out of the way and the previous one back, newest first as the undo's own
  // steps, with the console's window held between the two moves.
  SwapUndo undo{calls, layout};
  undo.list.Add({MovePreviousBack, &undo});
  undo.list.Add({MoveNewAside, &undo});
  if (PhaseResult failure = undo.list.RollBack()) {
    return failure;
  }
  if (calls.serviceRegistered(calls.context)) {
    static_cast<void>(calls.startService(calls.context));
  }
  static_cast<void>(calls.removeFolder(calls.context, layout.newDir));
  static_cast<void>(calls.clearUpdatePending(calls.context));
  return std::nullopt;
}

// An old folder holds a version only with its service program in it.
bool OldVersionThere(const InstallCalls& calls, const RunLayout& layout) {
  return calls.exists(calls.context, ServiceProgramPath(layout.oldDir));
}

// Only a program folder there, or none at all: the marker has nothing left to take back, unless
// the old folder holds the one version there is, which the restore below puts back first.
PhaseResult RestoreCutOffSwap(const RunLayout& layout, const InstallCalls& calls) {
  if (calls.exists(calls.context, layout.installDir) || !OldVersionThere(calls, layout) ||
      !calls.serviceRegistered(calls.context)) {
    return std::nullopt;
  }
  const Result movedBack = Move(calls, layout.oldDir, layout.installDir);
  if (!movedBack) {
    return StepFailure(L"Couldn't put the previous version back in place (is something using its folder?).",
                       RunStep::Install, movedBack.error);
  }
  calls.startServiceNoWait(calls.context);
  return std::nullopt;
}

}  // namespace

std::wstring ServerSetupExitText(int exitCode) {
  std::wstring text = L"The server's setup command ended with exit code ";
  text += DecimalText(static_cast<std::uint32_t>(exitCode));
  text += L".";
  return text;
}

std::wstring UndoneUpdateMessage(UndoCause cause, PreviousVersion previous, const RunLayout& layout,
                                 const std::wstring& refusal) {
  std::wstring message;
  if (cause == UndoCause::Proof || cause == UndoCause::NoStart) {
    message =
        cause == UndoCause::Proof ? L"The new version stopped right after it started" : L"The new version didn't start";
    message += previous == PreviousVersion::Running ? L", so the previous version is running again. Its log is in "
               : previous == PreviousVersion::BackInPlace
                   ? L", so the previous version is back in place. Its log is in "
                   : L", and the previous version didn't start either. Its log is in ";
    message += ServerLogPath(layout.dataFolder);
    return message;
  }
  if (cause == UndoCause::SetupFailed) {
    message = L"Setup didn't finish (see above). ";
  } else if (cause == UndoCause::SetupNotStarted) {
    message = L"Couldn't start the server's setup command. ";
  } else {
    message = refusal;
    message += refusal.ends_with(layout.dataFolder) ? L". " : L" ";
  }
  if (previous == PreviousVersion::Running) {
    message += L"The previous version is running again.";
  } else if (previous == PreviousVersion::BackInPlace) {
    message += L"The previous version is back in place.";
  } else {
    message += L"The previous version is back in place but didn't start. Its log is in ";
    message += ServerLogPath(layout.dataFolder);
    message += L".";
  }
  if (cause == UndoCause::SetupFailed) {
    message += L" Make a new setup code on Korvale and run this again.";
  }
  return message;
}

PhaseResult InstallRelease(const InstallPlan& plan, const InstallCalls& calls, InstallOutcome& outcome) {
  if (auto failure = PlaceNewVersion(calls)) {
    return failure;
  }
  return plan.update ? Update(plan, calls, outcome) : FirstInstallation(plan, calls, outcome);
}

PhaseResult RestoreInterruptedSwap(const InstallPlan& plan, const InstallCalls& calls) {
  const RunLayout& layout = plan.layout;
  const bool pending = calls.updatePending(calls.context);
  if (pending && calls.exists(calls.context, layout.installDir) && OldVersionThere(calls, layout)) {
    return TakeBackPendingUpdate(layout, calls);
  }
  PhaseResult failure = RestoreCutOffSwap(layout, calls);
  if (pending && !failure) {
    static_cast<void>(calls.clearUpdatePending(calls.context));
  }
  return failure;
}
