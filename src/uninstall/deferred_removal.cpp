#include "uninstall/deferred_removal.h"

#include "sys/process.h"
#include "sys/system_paths.h"

std::wstring DeferredRemovalCommandLine(const std::wstring& folder) {
  // After /c, cmd.exe drops the first and the last quote of a payload that holds more than two
  // quotes; with /s it always does. The payload is therefore wrapped in one extra pair, so the
  // quoted ping path and folder reach cmd's parser intact. The three echo requests, one second
  // apart, are the delay. /d: no AutoRun command of the registry runs with this program's rights.
  return Quote(SystemToolPath(L"cmd.exe")) + L" /d /s /c \"" + Quote(SystemToolPath(L"ping.exe")) +
         L" -n 3 127.0.0.1 >nul & rmdir /s /q " + Quote(folder) + L"\"";
}

bool StartDeferredRemoval(const std::wstring& folder, const std::function<Launched(const LaunchOptions&)>& launch) {
  // Not waited for: it has to outlive this program. It starts in C:\ so that no folder of the
  // installation is its current folder, which would keep that folder from being deleted.
  LaunchOptions options;
  options.commandLine = DeferredRemovalCommandLine(folder);
  options.workingDir = L"C:\\";
  options.breakawayFromJob = true;
  if (launch(options).started) {
    return true;
  }
  options.breakawayFromJob = false;
  return launch(options).started;
}
