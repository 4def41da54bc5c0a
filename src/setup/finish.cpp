#include "setup/finish.h"

#include "console/console.h"
#include "product/layout.h"
#include "sys/utf8.h"
#include "winint/uninstall_entry.h"

void PrintSummary(const std::wstring& dataFolder, const std::optional<std::string>& domain,
                  const std::string& releaseVersion) {
  PrintLine(L"\nKorvale Server is running.");
  PrintLine(L"  Version: " + InstalledVersionText(releaseVersion));
  if (domain && !domain->empty()) {
    PrintLine(L"  Open it: https://" + Utf8ToWide(*domain) + L"  (or from Settings > Your servers on Korvale)");
  }
  PrintLine(L"  Its log: " + ServerLogPath(dataFolder));
  PrintLine(L"  Update:  run KorvaleServerSetup.exe again");
  PrintLine(L"It can take a minute to get its security certificate the first time.");
}
