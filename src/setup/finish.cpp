#include "setup/finish.h"

#include "console/console.h"
#include "product/layout.h"
#include "sys/process.h"
#include "sys/text_join.h"
#include "sys/utf8.h"
#include "winint/uninstall_entry.h"

std::wstring ServerSetupCommandLine(const std::wstring& installDir, const std::wstring& dataDir,
                                    const SetupInputs& inputs) {
  return Join({Quote(ServerRuntimePath(installDir)), L" ", Quote(ServerScriptPath(installDir)), L" setup --code ",
               Utf8ToWide(inputs.SetupCode), L" --domain ", Utf8ToWide(inputs.ServerAddress), L" --data ",
               Quote(dataDir)});
}

void PrintSummary(const std::wstring& dataDir, const std::optional<std::string>& domain,
                  const std::string& releaseVersion) {
  PrintLine(L"\nKorvale Server is running.");
  PrintLine(L"  Version: " + InstalledVersionText(releaseVersion));
  if (domain && !domain->empty()) {
    PrintLine(L"  Open it: https://" + Utf8ToWide(*domain) + L"  (or from Settings > Your servers on Korvale)");
  }
  PrintLine(L"  Its log: " + ServerLogPath(dataDir));
  PrintLine(L"  Update:  run KorvaleServerSetup.exe again");
  PrintLine(L"It can take a minute to get its security certificate the first time.");
}
