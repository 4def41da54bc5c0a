// The setup driver: one straight-line script whose phases either hand on or end through Fail.
// Each phase reports a failure as a value; the install phase undoes what a failed swap changed
// before the driver ends the run. Running setup again is the recovery path for every failure,
// so each phase starts clean.
#include "setup/setup.h"

#include <windows.h>

#include "console/console.h"
#include "product/layout.h"
#include "setup/data_folder.h"
#include "setup/finish.h"
#include "setup/install.h"
#include "setup/opening.h"
#include "setup/release_download.h"
#include "setup/release_trust.h"
#include "sys/files.h"
#include "sys/process.h"
#include "sys/system_paths.h"
#include "winint/firewall.h"
#include "winint/service_control.h"
#include "winint/uninstall_entry.h"

namespace {

InstallCalls SystemInstallCalls(const InstallPlan& plan, const SetupInputs& inputs, const std::wstring& stagingDir) {
  InstallCalls calls;
  calls.print = PrintLine;
  calls.placeServiceProgram = [&plan] {
    return CopyFileW(ModulePath().c_str(), ServiceProgramPath(plan.newDir).c_str(), FALSE) != FALSE;
  };
  calls.prepareDataDir = [&plan] { return PrepareDataDir(plan.dataDir).outcome.result; };
  calls.registerService = [&plan] { return RegisterService(ServiceProgramPath(plan.installDir)); };
  calls.integrate = [&plan] {
    ApplyFirewallRules(true);
    WriteUninstallEntry(plan.installDir);
  };
  calls.exists = PathExists;
  calls.removeFolder = RemoveTree;
  calls.move = [](const std::wstring& from, const std::wstring& to) {
    return MoveFileExW(from.c_str(), to.c_str(), 0) != FALSE;
  };
  calls.stopService = StopServiceAndWait;
  calls.startService = StartServiceAndWait;
  calls.startServiceNoWait = StartServiceNoWait;
  calls.rememberRelease = [&stagingDir] { RememberReleaseVersion(stagingDir); };
  calls.runServerSetup = [&plan, &inputs] {
    // Shares this console, so the server's own messages (and its reason for a failure) show here.
    return RunCommand(ServerSetupCommandLine(plan.installDir, plan.dataDir, inputs), plan.installDir, false);
  };
  return calls;
}

}  // namespace

int RunSetup() {
  const SetupInputs inputs = RunOpening();
  const std::wstring installDir = InstallDir();
  const InstallPlan plan = {inputs.Update,        !inputs.SetupCode.empty(), installDir,
                            NewDirOf(installDir), OldDirOf(installDir),      DataDir()};
  // The calls name the staging folder, which the download fills in below.
  StagingFolders staged;
  const InstallCalls calls = SystemInstallCalls(plan, inputs, staged.StagingDir);
  if (const auto failure = RestoreInterruptedSwap(plan, calls)) {
    Fail(*failure);
  }
  staged = DownloadRelease();
  if (const auto failure = InstallRelease(plan, calls)) {
    Fail(*failure);
  }
  return FinishSetup(plan.dataDir, staged.StagingDir);
}
