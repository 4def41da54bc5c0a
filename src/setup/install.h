// Putting a staged release in place of the installed one, in the order that keeps the server
// serving. An update does, in this order: everything that does not need the new files in place
// while the old server still runs (the data folder's checks and permissions, and with a new setup
// code its settings files; the service's
// configuration, the firewall rules and the uninstall entry, clearing a leftover old folder);
// the swap, for which alone the service is stopped, and which a failure takes back; the server's
// own registration when a new setup code was given; and the start. Once the new version's server
// has run it may have changed its data, so from the swap's commit on nothing is taken back. Each
// rename and each move back waits out a momentary refusal of Windows (a scanner or a backup agent
// reading the folder, a program from it still ending), and from just before the first rename
// until the second has succeeded or the undo has finished the console cannot end the run. A
// first installation has no old server to keep serving: it swaps, makes the data folder,
// registers the server, sets up the service and starts it.
//
// Every step that touches the machine is a call of InstallCalls, so that the order and the undo
// can be tested with fakes; the driver hands in the real ones.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "product/layout.h"
#include "setup/data_folder.h"
#include "sys/handles.h"
#include "sys/process.h"
#include "sys/system_error.h"
#include "winint/run_record.h"

struct InstallPlan {
  bool update;     // an existing installation is updated
  bool registers;  // a new setup code was given: the server's setup command runs
  RunLayout layout;
  std::string releaseVersion;  // the staged release's, to remember once it is in place
};

struct InstallCalls {
  std::function<void(const std::wstring&)> print;
  std::function<Result()> placeServiceProgram;  // this program into the staged release
  // Makes or checks the data folder, and holds it from then on to the end of the run.
  std::function<PreparedDataDir()> prepareDataDir;
  // Right before the server's setup command: the held folder judged again, and its settings
  // files no links.
  std::function<DataDirOutcome(HANDLE root)> checkBeforeRegistration;
  std::function<Result()> registerService;
  // Fails with ERROR_SERVICE_MARKED_FOR_DELETE while the service is still being removed.
  std::function<Result()> probeServiceRemoval;
  // Firewall rules, the uninstall entry (showing the release version) and the event source;
  // outcomes are not looked at.
  std::function<void(const std::string& releaseVersion)> integrate;
  std::function<bool(const std::wstring&)> exists;
  std::function<Result(const std::wstring&)> removeFolder;                       // nothing is left at the path
  std::function<Result(const std::wstring& from, const std::wstring& to)> move;  // one attempt
  std::function<void(DWORD ms)> sleep;    // between attempts of a move that Windows refused for a moment
  std::function<void()> openSwapWindow;   // from here on the console cannot end the run
  std::function<void()> closeSwapWindow;  // and from here on it can again
  std::function<bool()> serviceRegistered;
  std::function<bool()> stopService;     // true when it found the service running
  std::function<Result()> startService;  // and wait until it runs
  std::function<void()> startServiceNoWait;
  std::function<CommandResult()> runServerSetup;  // the new server's setup command
  std::function<void(const std::string& version)> rememberRelease;
  std::function<ULONGLONG()> now;  // milliseconds
};

// What an update's event tells: how long the service was stopped, from the stop request until
// the start saw it running.
struct InstallOutcome {
  // The data folder, from its preparation on: the run holds it to its end, so that the folder the
  // server's setup command writes into is the one that was checked.
  UniqueFileHandle dataRoot;
  // For an update's record: how long the service was stopped, from the stop request until the
  // start saw it running.
  std::optional<ULONGLONG> stoppedMs;
};

// The registration record's line for a server setup command that ran and failed: its exit code in
// decimal, as an unsigned number.
std::wstring ServerSetupExitText(int exitCode);

// Installs the staged release; the failure that ends the run, after whatever had to be undone
// was undone.
[[nodiscard]] PhaseResult InstallRelease(const InstallPlan& plan, const InstallCalls& calls, InstallOutcome& outcome);

// A run cut off between the swap's two renames leaves the installed version only in the old
// folder. Before anything is downloaded it is moved back and its service started, quietly, when
// the service is registered (an old folder beside no service is no interrupted swap); the
// failure when it cannot be moved back.
[[nodiscard]] PhaseResult RestoreInterruptedSwap(const InstallPlan& plan, const InstallCalls& calls);
