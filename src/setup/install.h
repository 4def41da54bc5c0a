// Putting a staged release in place of the installed one, and the order that keeps the server
// serving. On an update everything that does not need the new files in place (the data folder's
// checks and permissions, the service's configuration, the firewall rules and the uninstall
// entry, clearing a leftover old folder) runs while the old server still runs; the service is
// stopped only for the two renames, and for the server's own registration when a new setup code
// was given. A swap that fails puts the previous version back and starts it again. Once the new
// version's server has run it may have changed its data, so from there on nothing is undone.
//
// Every step that touches the machine is a call of InstallCalls, so that the order and the undo
// can be tested with fakes; the driver in setup.cpp hands in the real ones.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "setup/data_folder.h"

struct InstallPlan {
  bool update;     // an existing installation is updated
  bool registers;  // a new setup code was given: the server's setup command runs
  std::wstring installDir;
  std::wstring newDir;  // the staged release
  std::wstring oldDir;  // where the installed version waits during the swap
  std::wstring dataDir;
};

struct InstallCalls {
  std::function<void(const std::wstring&)> print;
  std::function<bool()> placeServiceProgram;  // this program into the staged release
  std::function<DataDirResult()> prepareDataDir;
  std::function<bool()> registerService;
  std::function<void()> integrate;  // firewall rules and uninstall entry; outcomes are not looked at
  std::function<bool(const std::wstring&)> exists;
  std::function<bool(const std::wstring&)> removeFolder;  // true when nothing is left at the path
  std::function<bool(const std::wstring& from, const std::wstring& to)> move;
  std::function<void()> stopService;
  std::function<bool()> startService;     // and wait until it runs
  std::function<void()> rememberRelease;  // the new release's version, once it is in place and started
  std::function<void()> startServiceNoWait;
  std::function<int()> runServerSetup;  // the new server's setup command; its exit code
};

// Installs the staged release. Nothing when the service was started; otherwise the message that
// ends the run, after whatever had to be undone was undone.
std::optional<std::wstring> InstallRelease(const InstallPlan& plan, const InstallCalls& calls);

// A run cut off between the swap's two renames leaves the installed version only in the old
// folder. Before anything is downloaded it is moved back and its service started, quietly;
// the message when it cannot be moved back.
std::optional<std::wstring> RestoreInterruptedSwap(const InstallPlan& plan, const InstallCalls& calls);
