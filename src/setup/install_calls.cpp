#include "setup/install_calls.h"

#include <memory>
#include <utility>

#include "console/console.h"
#include "setup/finish.h"
#include "setup/release_trust.h"
#include "sys/files.h"
#include "sys/interruption_window.h"
#include "sys/move_retry.h"
#include "sys/process_watch.h"
#include "winint/event_log.h"
#include "winint/firewall.h"
#include "winint/product_key.h"
#include "winint/server_watch.h"
#include "winint/service_control.h"
#include "winint/uninstall_entry.h"

namespace {

void RememberRelease(const std::string& version) {
  if (RemembersReleases()) {
    RememberReleaseVersionValue(version);
  }
}

}  // namespace

InstallCalls SystemInstallCalls(const RunLayout& layout, const SetupInputs& inputs, HANDLE image, bool quiet) {
  InstallCalls calls;
  calls.print = PrintLine;
  calls.placeServiceProgram = [image, layout] { return CopyFromHandle(image, ServiceProgramPath(layout.newDir)); };
  calls.prepareDataDir = [layout] { return PrepareDataDir(layout.dataDir); };
  calls.checkBeforeRegistration = [layout](HANDLE root) { return CheckBeforeRegistration(root, layout.dataDir); };
  calls.registerService = [layout] { return RegisterService(ServiceProgramPath(layout.installDir)); };
  calls.probeServiceRemoval = ProbeServiceRemoval;
  // Held by the calls from before the check until the registration has ended.
  // Not make_shared: its type tag would bring the library's exception machinery into the link.
  const std::shared_ptr<UniqueFileHandle> logs(new UniqueFileHandle());
  calls.holdLogsFolder = [logs](HANDLE root) { return HoldLogsFolder(root, *logs); };
  calls.releaseLogsFolder = [logs] { logs->reset(); };
  calls.integrate = [layout] {
    ApplyFirewallRules(true);
    RegisterEventSource(ServiceProgramPath(layout.installDir));
  };
  calls.writeUninstallEntry = [layout](const std::string& releaseVersion) {
    WriteUninstallEntry(layout.installDir, releaseVersion);
  };
  calls.exists = PathExists;
  calls.removeFolder = RemoveTree;
  const MoveCalls moves = SystemMoveCalls();
  calls.move = moves.move;
  calls.sleep = moves.sleep;
  calls.openSwapWindow = [] {
    // Without the window (no event, no handler) the swap runs as it did before there was one.
    static_cast<void>(OpenInterruptionWindow());
  };
  calls.closeSwapWindow = CloseInterruptionWindow;
  calls.serviceRegistered = ServiceIsRegistered;
  calls.stopService = [] { return StopServiceAndWait().wasRunning; };
  calls.startService = StartServiceAndWait;
  calls.startServiceNoWait = StartServiceNoWait;
  calls.runServerSetup = [layout, inputs, quiet] {
    // Shares this console, so the server's own messages (and its reason for a failure) show here.
    // A quiet run reads nothing from its input, and neither may the command it starts.
    const std::wstring commandLine = ServerSetupCommandLine(layout.installDir, layout.dataDir, inputs);
    return quiet ? RunCommandWithoutInput(commandLine, layout.installDir)
                 : RunCommand(commandLine, layout.installDir, false);
  };
  calls.proveServerRuns = [layout] { return WatchNewServer(ServerRuntimePath(layout.installDir)); };
  calls.rememberRelease = RememberRelease;
  calls.markUpdatePending = [] { WriteUpdatePending(ReadRememberedReleaseVersion()); };
  calls.updatePending = UpdatePendingIsSet;
  calls.clearUpdatePending = ClearUpdatePending;
  calls.now = GetTickCount64;
  calls.systemTime = SystemTimeMs;
  return calls;
}
