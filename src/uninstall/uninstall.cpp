#include "uninstall/uninstall.h"

#include <windows.h>

#include "console/console.h"
#include "product/layout.h"
#include "sys/lock_file.h"
#include "sys/process.h"
#include "uninstall/deferred_removal.h"
#include "winint/event_log.h"
#include "winint/firewall.h"
#include "winint/product_key.h"
#include "winint/run_lock.h"
#include "winint/service_control.h"
#include "winint/uninstall_entry.h"

bool IsYesAnswer(const std::string& answer) { return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y'); }

int RunUninstall() {
  const RunLayout layout = SystemRunLayout();
  // Held until the program ends; a run that finds it held changes nothing.
  const FileLock lock = TakeFileLock(layout.lockFile);
  if (const PhaseResult failure = RunLockFailure(lock, layout.lockFile, RunStep::Uninstall)) {
    ReportRunEvent(FailedEvent(*failure));
    Fail(failure->message);
  }
  if (!IsYesAnswer(Prompt(L"Remove Korvale Server from this computer? [y/N] "))) {
    return 0;
  }
  // Both answers are taken before anything changes, so closing the window at the second
  // question leaves the machine as it was.
  const bool deleteData =
      IsYesAnswer(Prompt(L"Also delete your server's data (all its messages, channels and settings)? [y/N] "));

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
  DataOutcome data = DataOutcome::Kept;
  if (deleteData) {
    data = RemoveTree(layout.dataDir) ? DataOutcome::Deleted : DataOutcome::NotAllDeleted;
  }
  PrintLine(L"Korvale Server has been removed.");
  // The record of the removal comes under the source it removes, which still names its message file.
  ReportRunEvent(RemovedEvent(data, layout.dataDir));
  RemoveEventSource();
  // A removal that cannot start leaves the program folder, which nothing needs any more.
  static_cast<void>(StartDeferredRemoval(layout.installDir));
  return 0;
}
