/*
 * Joins the installed version, the server's address when one is known and the log path into the
 * text that closes a successful run.
 */
#include "setup/finish.h"

#include "console/console.h"
#include "product/layout.h"
#include "sys/utf8.h"
#include "winint/uninstall_entry.h"

void PrintSummary(const std::wstring& dataFolder, const std::optional<std::string>& domain,
                  const std::string& releaseVersion) {
  // Its lines are written as one text, each ended by its line feed.
  std::wstring summary = L"\nKorvale Server is running.\n  Version: ";
  summary += InstalledVersionText(releaseVersion);
  if (domain && !domain->empty()) {
    summary += L"\n  Open it: https://";
    summary += Utf8ToWide(*domain);
    summary += L"  (or from Settings > Your servers on Korvale)";
  }
  summary += L"\n  Its log: ";
  summary += ServerLogPath(dataFolder);
  summary +=
      L"\n  Update:  run KorvaleServerSetup.exe again"
      L"\nIt can take a minute to get its security certificate the first time.";
  PrintLine(summary);
}
