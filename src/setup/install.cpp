#include "setup/install.h"

#include <vector>

#include "product/layout.h"
#include "setup/staging_folders.h"

std::optional<std::wstring> InstallRelease(const InstallPlan& plan, const InstallCalls& calls) {
  if (!calls.placeServiceProgram()) {
    return L"Couldn't place the service program.";
  }
  calls.print(L"Installing...");

  if (plan.update) {
    // While the old server still serves; any failure here leaves it running.
    if (auto problem = DataDirProblem(calls.prepareDataDir(), plan.dataDir)) {
      return problem;
    }
    if (!calls.registerService()) {
      return L"Couldn't register the Windows service.";
    }
    calls.integrate();
    if (!calls.removeFolder(plan.oldDir)) {
      return CouldNotClearMessage(plan.oldDir);
    }
  }

  calls.stopService();
  // What a failed swap takes back, newest first: the previous version back in its folder, then
  // its service started again.
  std::vector<std::function<void()>> undo = {calls.startService};
  const auto undone = [&](const wchar_t* message) {
    for (auto step = undo.rbegin(); step != undo.rend(); ++step) {
      (*step)();
    }
    return std::wstring(message);
  };
  if (!plan.update) {
    calls.removeFolder(plan.oldDir);
  }
  // All three folders share one parent, so each move is a rename on one volume.
  if (calls.exists(plan.installDir)) {
    if (!calls.move(plan.installDir, plan.oldDir)) {
      return undone(L"Couldn't replace the old version (is something using its folder?).");
    }
    undo.push_back([&] { calls.move(plan.oldDir, plan.installDir); });
  }
  if (!calls.move(plan.newDir, plan.installDir)) {
    return undone(L"Couldn't put the new version in place.");
  }
  // The new version is in place. From here on its server runs, and may change its data, so
  // nothing is taken back; on an update the old folder stays until the new one has started.

  if (!plan.update) {
    calls.removeFolder(plan.oldDir);
    if (auto problem = DataDirProblem(calls.prepareDataDir(), plan.dataDir)) {
      return problem;
    }
  }
  if (plan.registers) {
    calls.print(L"Registering with Korvale...");
    if (calls.runServerSetup() != 0) {
      return L"Setup didn't finish (see above). Make a new setup code on Korvale and run this again.";
    }
  }
  if (!plan.update) {
    if (!calls.registerService()) {
      return L"Couldn't register the Windows service.";
    }
    calls.integrate();
  }
  calls.print(L"Starting...");
  const bool started = calls.startService();
  // The new release is in place whether or not it started.
  calls.rememberRelease();
  if (!started) {
    return L"It installed but didn't start. Its log is in " + ServerLogPath(plan.dataDir);
  }
  if (plan.update) {
    calls.removeFolder(plan.oldDir);
  }
  return std::nullopt;
}

std::optional<std::wstring> RestoreInterruptedSwap(const InstallPlan& plan, const InstallCalls& calls) {
  if (calls.exists(plan.installDir) || !calls.exists(ServiceProgramPath(plan.oldDir))) {
    return std::nullopt;
  }
  if (!calls.move(plan.oldDir, plan.installDir)) {
    return L"Couldn't put the previous version back in place (is something using its folder?).";
  }
  calls.startServiceNoWait();
  return std::nullopt;
}
