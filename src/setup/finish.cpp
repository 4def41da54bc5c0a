#include "setup/finish.h"

#include "app/layout.h"
#include "console/console.h"
#include "setup/data_folder.h"
#include "setup/inputs.h"
#include "setup/release_trust.h"
#include "sys/process.h"
#include "sys/utf8.h"
#include "winint/firewall.h"
#include "winint/service_control.h"
#include "winint/uninstall_entry.h"

std::wstring ServerSetupCommandLine(const std::wstring& installDir, const std::wstring& dataDir,
                                    const SetupInputs& inputs) {
  return Quote(ServerRuntimePath(installDir)) + L" " + Quote(ServerScriptPath(installDir)) + L" setup --code " +
         Utf8ToWide(inputs.SetupCode) + L" --domain " + Utf8ToWide(inputs.ServerAddress) + L" --data " + Quote(dataDir);
}

int FinishSetup(const SetupInputs& inputs, const std::wstring& installDir, const std::wstring& dataDir,
                const std::wstring& stagingDir) {
  if (!inputs.SetupCode.empty()) {
    PrintLine(L"Registering with Korvale...");
    // Shares this console, so the server's own messages (and its reason for a failure) show here.
    if (RunCommand(ServerSetupCommandLine(installDir, dataDir, inputs), installDir, false) != 0) {
      Fail(L"Setup didn't finish (see above). Make a new setup code on Korvale and run this again.");
    }
  }
  if (!RegisterService(ServiceProgramPath(installDir))) {
    Fail(L"Couldn't register the Windows service.");
  }
  RunCommand(DataDirAclCommandLine(dataDir), L"", true);
  ApplyFirewallRules(true);
  WriteUninstallEntry(installDir);

  const std::wstring logPath = ServerLogPath(dataDir);
  PrintLine(L"Starting...");
  const bool started = StartServiceAndWait();
  // The new release is in place whether or not it started.
  RememberReleaseVersion(stagingDir);
  if (!started) {
    Fail(L"It installed but didn't start. Its log is in " + logPath);
  }
  RemoveTree(stagingDir);

  const auto domain = ReadConfiguredDomain();
  PrintLine(L"\nKorvale Server is running.");
  if (domain && !domain->empty()) {
    PrintLine(L"  Open it: https://" + Utf8ToWide(*domain) + L"  (or from Settings > Your servers on Korvale)");
  }
  PrintLine(L"  Its log: " + logPath);
  PrintLine(L"  Update:  run KorvaleServerSetup.exe again");
  PrintLine(L"It can take a minute to get its security certificate the first time.");
  PrintLine(L"\nPress Enter to close.");
  ReadAnswerLine();
  return 0;
}
