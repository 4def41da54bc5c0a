#include "uninstall/uninstall.h"

#include <windows.h>

#include "console/console.h"
#include "product/layout.h"
#include "product/product.h"
#include "sys/lock_file.h"
#include "sys/process.h"
#include "sys/process_token.h"
#include "uninstall/deferred_removal.h"
#include "uninstall/program_folder_removal.h"
#include "uninstall/removal_record.h"
#include "winint/administrator_check.h"
#include "winint/event_log.h"
#include "winint/firewall.h"
#include "winint/product_key.h"
#include "winint/run_lock.h"
#include "winint/service_control.h"
#include "winint/uninstall_entry.h"

bool IsYesAnswer(const std::string& answer) { return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y'); }

int RunUninstall(const CommandLineOptions& options) {
  // Before the lock, so that a run without the rights to change anything takes nothing either.
  if (!RunsAsAdministrator(ProcessTokenStanding())) {
    ShowError(NotAdministratorMessage);
    return FailureExitCode;
  }
  const RunLayout layout = SystemRunLayout();
  // Held until the removal is done; a run that finds it held changes nothing.
  FileLock lock = TakeFileLock(layout.lockFile);
  if (const PhaseResult failure = RunLockFailure(lock, layout.lockFile, RunStep::Uninstall)) {
    ReportRunEvent(FailedEvent(*failure));
    return Fail(failure->message, failure->exitCode, failure->error ? SystemErrorText(failure->error) : std::wstring(),
                !options.quiet);
  }
  // Quiet answers yes to the removal and to the data only what the command line says.
  if (!options.quiet && !IsYesAnswer(Prompt(L"Remove Korvale Server from this computer? [y/N] "))) {
    return SuccessExitCode;
  }
  // Both answers are taken before anything changes, so closing the window at the second
  // question leaves the machine as it was.
  const bool deleteData =
      options.quiet
          ? options.deleteData
          : IsYesAnswer(Prompt(L"Also delete your server's data (all its messages, channels and settings)? [y/N] "));

  // Removed whether it ran or not.
  static_cast<void>(StopServiceAndWait());
  UnregisterService();
  ApplyFirewallRules(false);
  DeleteUninstallEntry();
  DeleteProductKey();
  // What setup's runs left beside the program folder, so that a later run has no stale version
  // to restore; a folder that cannot be removed is passed over, as the data folder is.
  for (const std::wstring* folder : {&layout.oldDir, &layout.newDir, &layout.stagingDir, &layout.packagesDir}) {
    static_cast<void>(RemoveTree(*folder));
  }
  const bool inRemovedFolder = RemoveProgramFolder(layout);
  DataOutcome data = DataOutcome::Kept;
  if (deleteData) {
    data = RemoveTree(layout.dataFolder) ? DataOutcome::Deleted : DataOutcome::NotAllDeleted;
  }
  PrintLine(L"Korvale Server has been removed.");
  RecordRemoval(data, layout.dataFolder, SystemRemovalRecordCalls());
  // The lock file goes with the installation; a run that took it meanwhile keeps it, since it
  // is not shared for deleting.
  lock.file.reset();
  static_cast<void>(DeleteFileW(layout.lockFile.c_str()));
  // A removal that cannot start leaves the removed folder, which the next setup clears.
  if (inRemovedFolder) {
    static_cast<void>(StartDeferredRemoval(layout.removedDir, SystemDeferredRemovalCalls()));
  }
  return SuccessExitCode;
}
