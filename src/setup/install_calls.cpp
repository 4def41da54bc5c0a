/*
 * Binds the calls of the install phase to this machine, as one table of plain function pointers
 * and a context pointer. Calls that need the run's folders, answers, program image or logs handle
 * get them by casting that pointer back through Of; others leave it unused and act on the service,
 * the registry or the console. The logs handle is the state that calls share: holdLogsFolder fills
 * it and releaseLogsFolder empties it, with the server's setup command in between. The order of
 * the calls is the caller's to keep.
 */
#include "setup/install_calls.h"

#include "console/console.h"
#include "setup/release_trust.h"
#include "setup/staging_folders.h"
#include "sys/files.h"
#include "sys/interruption_window.h"
#include "sys/move_retry.h"
#include "sys/process.h"
#include "sys/process_watch.h"
#include "sys/utf8.h"
#include "winint/event_log.h"
#include "winint/firewall.h"
#include "winint/product_key.h"
#include "winint/server_watch.h"
#include "winint/service_control.h"
#include "winint/uninstall_entry.h"

namespace {

// The cast is unchecked, so the table's context must stay the pointer that SystemInstallCalls put
// there.
SystemInstallContext& Of(void* context) { return *static_cast<SystemInstallContext*>(context); }

const RunLayout& LayoutOf(void* context) { return Of(context).layout; }

// The event source gets the program's path in installDir, not in newDir, so it still holds once
// the swap has moved the new folder into place.
void Integrate(void* context) {
  ApplyFirewallRules(true);
  RegisterEventSource(ServiceProgramPath(LayoutOf(context).installDir));
}

// Shares this console, so the server's own messages (and its reason for a failure) show here.
// A quiet run reads nothing from its input, and neither may the command it starts.
CommandResult RunServerSetup(void* context) {
  const SystemInstallContext& run = Of(context);
  const std::wstring& installDir = run.layout.installDir;
  // Names the program in installDir, so the new release must already have been moved there when
  // this is called.
  const std::wstring commandLine = ServerSetupCommandLine(installDir, run.layout.dataFolder, run.inputs);
  return run.quiet ? RunCommandWithoutInput(commandLine, installDir.c_str())
                   : RunCommand(commandLine, installDir.c_str(), false);
}

void RememberRelease(void*, const std::string& version) {
  if (RemembersReleases()) {
    RememberReleaseVersionValue(version);
  }
}

}  // namespace

std::wstring ServerSetupCommandLine(const std::wstring& installDir, const std::wstring& dataFolder,
                                    const SetupInputs& inputs) {
  // Appended part by part, each made part gone once it is in: smaller here than one join.
  std::wstring line = Quote(ServerRuntimePath(installDir));
  line += L" ";
  line += Quote(ServerScriptPath(installDir));
  // With an empty code, --domain would stand where the code belongs, so this line is only for a
  // run that registers.
  line += L" setup --code ";
  line += Utf8ToWide(inputs.SetupCode);
  line += L" --domain ";
  line += Utf8ToWide(inputs.ServerAddress);
  line += L" --data ";
  line += Quote(dataFolder);
  return line;
}

// Copies of the returned table all point at the same run and so share its logs handle.
InstallCalls SystemInstallCalls(SystemInstallContext& run) {
  // The moves need no context of their own: theirs ignore the one they are given.
  const MoveCalls moves = SystemMoveCalls();
  // The initialisers must keep the order in which InstallCalls declares its members, and a member
  // left out becomes a null pointer without a compile error. markUpdatePending reads the
  // remembered version at the moment it is called, so it has to come before rememberRelease
  // overwrites that version.
  return {
      .context = &run,
      .print = [](void*, const std::wstring& line) { PrintLine(line); },
      .placeServiceProgram =
          [](void* context) { return CopyFromHandle(Of(context).image, ServiceProgramPath(LayoutOf(context).newDir)); },
      .prepareDataFolder = [](void* context) { return PrepareDataFolder(LayoutOf(context).dataFolder); },
      .checkBeforeRegistration =
          [](void* context, HANDLE root) { return CheckBeforeRegistration(root, LayoutOf(context).dataFolder); },
      .holdLogsFolder = [](void* context, HANDLE root) { return HoldLogsFolder(root, Of(context).logs); },
      .releaseLogsFolder = [](void* context) { Of(context).logs.reset(); },
      .registerService =
          [](void* context) { return RegisterService(ServiceProgramPath(LayoutOf(context).installDir)); },
      .probeServiceRemoval = [](void*) { return ProbeServiceRemoval(); },
      .integrate = Integrate,
      .writeUninstallEntry =
          [](void* context, const std::string& version) { WriteUninstallEntry(LayoutOf(context).installDir, version); },
      .exists = [](void*, const std::wstring& path) { return PathExists(path); },
      .removeFolder = ClearFolder,
      .move = moves.move,
      .sleep = moves.sleep,
      // Without the window (no event, no handler) the swap runs as it did before there was one.
      .openSwapWindow = [](void*) { static_cast<void>(OpenInterruptionWindow()); },
      .closeSwapWindow = [](void*) { CloseInterruptionWindow(); },
      .serviceRegistered = [](void*) { return ServiceIsRegistered(); },
      .stopService = [](void*) { return StopServiceAndWait().wasRunning; },
      .startService = [](void*) { return StartServiceAndWait(); },
      .startServiceNoWait = [](void*) { StartServiceNoWait(); },
      .runServerSetup = RunServerSetup,
      .proveServerRuns = [](void* context) { return WatchNewServer(ServerRuntimePath(LayoutOf(context).installDir)); },
      .rememberRelease = RememberRelease,
      .markUpdatePending = [](void*) { WriteUpdatePending(ReadRememberedReleaseVersion()); },
      .updatePending = [](void*) { return UpdatePendingIsSet(); },
      .clearUpdatePending = [](void*) { return ClearUpdatePending(); },
      .now = moves.now,
      .systemTime = [](void*) { return SystemTimeMs(); },
  };
}
