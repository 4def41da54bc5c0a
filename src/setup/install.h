// Putting a staged release in place of the installed one, in the order that keeps the server
// serving. An update does, in this order: everything that does not need the new files in place
// while the old server still runs (the data folder's checks and permissions, and with a new setup
// code its settings files; the service's configuration, the firewall rules and the event source,
// clearing a leftover old folder); the swap, for which alone the service is stopped; the server's
// own registration when a new setup code was given; the start; and the proof that the new server
// runs. Until that proof the update is not committed: a failed registration, start or proof takes
// the previous version back (the new folder moved out of the way, the old one moved back, its
// service started again when it ran), and a run cut off in between is taken back by the next,
// which finds the update marked pending in the program's key. Only at the commit are the old
// folder deleted, the release remembered and the uninstall entry written. The data folder is
// never taken back: what the new server wrote in its window stays. Each rename and each move back
// waits out a momentary refusal of Windows (a scanner or a backup agent reading the folder, a
// program from it still ending), and while no program folder is in place the console cannot end
// the run. A first installation has no old server to keep serving: it swaps, makes the data
// folder, registers the server, sets up the service and starts it, and keeps what it installed
// whether or not the server then runs.
//
// Every step that touches the machine is a call of InstallCalls, so that the order and the undo
// can be tested with fakes; the driver hands in the real ones.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "product/failure.h"
#include "product/layout.h"
#include "setup/data_folder.h"
#include "sys/handles.h"
#include "sys/process.h"
#include "sys/system_error.h"
#include "winint/server_proof.h"

struct InstallPlan {
  bool update;     // an existing installation is updated
  bool registers;  // a new setup code was given: the server's setup command runs
  const RunLayout& layout;
  const std::string& releaseVersion;  // the staged release's, to remember once it is in place
};

// The calls of the install phase. The context is the caller's: SystemInstallCalls takes a
// SystemInstallContext that the driver owns for the run; a test's fake passes itself. Either
// outlives the calls. The moves' three calls take the same context, as MoveCalls does.
struct InstallCalls {
  void* context;
  void (*print)(void* context, const std::wstring& line);
  Result (*placeServiceProgram)(void* context);  // this program into the staged release
  // Makes or checks the data folder, and holds it from then on to the end of the run.
  PreparedDataFolder (*prepareDataFolder)(void* context);
  // Right before the server's setup command: the held folder judged again, and its settings
  // files no links.
  DataFolderOutcome (*checkBeforeRegistration)(void* context, HANDLE root);
  // From before that check until the registration has ended, the data folder's logs folder is
  // held (made through root when missing), so that the root can be neither emptied nor turned
  // into a mount point while the server's setup command writes into it by its path.
  DataFolderOutcome (*holdLogsFolder)(void* context, HANDLE root);
  void (*releaseLogsFolder)(void* context);
  Result (*registerService)(void* context);
  // Fails with ERROR_SERVICE_MARKED_FOR_DELETE while the service is still being removed.
  Result (*probeServiceRemoval)(void* context);
  void (*integrate)(void* context);  // firewall rules, event source; outcomes are not looked at
  // Showing the release version; its outcome is not looked at.
  void (*writeUninstallEntry)(void* context, const std::string& releaseVersion);
  bool (*exists)(void* context, const std::wstring& path);
  Result (*removeFolder)(void* context, const std::wstring& path);                  // nothing is left at the path
  Result (*move)(void* context, const std::wstring& from, const std::wstring& to);  // one attempt
  void (*sleep)(void* context, DWORD ms);  // between attempts of a move that Windows refused for a moment
  void (*openSwapWindow)(void* context);   // from here on the console cannot end the run
  void (*closeSwapWindow)(void* context);  // and from here on it can again
  bool (*serviceRegistered)(void* context);
  bool (*stopService)(void* context);     // true when it found the service running
  Result (*startService)(void* context);  // and wait until it runs
  void (*startServiceNoWait)(void* context);
  CommandResult (*runServerSetup)(void* context);  // the new server's setup command
  ProofOutcome (*proveServerRuns)(void* context);  // right after the start saw the service running
  void (*rememberRelease)(void* context, const std::string& version);
  // UpdatePending: set (to the release version the update replaces) before the swap, cleared at
  // the commit or once the update was taken back; clearing is true once it is gone.
  void (*markUpdatePending)(void* context);
  bool (*updatePending)(void* context);
  bool (*clearUpdatePending)(void* context);
  ULONGLONG (*now)(void* context);        // milliseconds
  LONGLONG (*systemTime)(void* context);  // milliseconds, as process creation times are given
};

struct InstallOutcome {
  // The data folder, from its preparation on: the run holds it to its end, so that the folder the
  // server's setup command writes into is the one that was checked.
  UniqueFileHandle dataRoot;
  // For an update's record: how long the service was stopped, from the stop request until the
  // start saw it running.
  std::optional<ULONGLONG> stoppedMs;
  // And how long after the stop request the new server was created, when it was seen.
  std::optional<LONGLONG> serverStartedMs;
  // What else the record of a run that went through says (that the new version was not watched).
  std::vector<std::wstring> record;
};

// The registration record's line for a server setup command that ran and failed: its exit code in
// decimal, as an unsigned number.
std::wstring ServerSetupExitText(int exitCode);

// Installs the staged release; the failure that ends the run, after whatever had to be undone
// was undone.
[[nodiscard]] PhaseResult InstallRelease(const InstallPlan& plan, const InstallCalls& calls, InstallOutcome& outcome);

// Why an update was taken back after its swap, and how the previous version came back.
enum class UndoCause { Proof, NoStart, SetupFailed, SetupNotStarted, DataFolder };
enum class PreviousVersion { Running, BackInPlace, NotStarted };

// The message of an update taken back completely; refusal is the data folder's own message, for
// DataFolder.
std::wstring UndoneUpdateMessage(UndoCause cause, PreviousVersion previous, const RunLayout& layout,
                                 const std::wstring& refusal = {});

// A run cut off between the swap's two renames leaves the installed version only in the old
// folder. Before anything is downloaded it is moved back and its service started, quietly, when
// the service is registered (an old folder beside no service is no interrupted swap). A run cut
// off after the swap and before the commit left UpdatePending set with both folders there: the
// previous version is taken back as a failed update's undo does, and its service started when it
// is registered. The failure when the previous version cannot be put back.
[[nodiscard]] PhaseResult RestoreInterruptedSwap(const InstallPlan& plan, const InstallCalls& calls);
