#include "uninstall/deferred_removal.h"

#include "product/layout.h"
#include "sys/launch.h"
#include "sys/process.h"
#include "sys/system_paths.h"

std::wstring DeferredRemovalCommandLine(const std::wstring& installDir) {
  // After /c, cmd.exe drops the first and the last quote of a payload that holds more than two
  // quotes; with /s it always does. The payload is therefore wrapped in one extra pair, so the
  // quoted ping path and folder reach cmd's parser intact. The three echo requests, one second
  // apart, are the delay.
  return Quote(SystemToolPath(L"cmd.exe")) + L" /s /c \"" + Quote(SystemToolPath(L"ping.exe")) +
         L" -n 3 127.0.0.1 >nul & rmdir /s /q " + Quote(installDir) + L"\"";
}

bool StartDeferredRemoval(const std::wstring& installDir) {
  // Not waited for: it has to outlive this program. It starts in C:\ so that no folder of the
  // installation is its current folder, which would keep that folder from being deleted.
  LaunchOptions options;
  options.commandLine = DeferredRemovalCommandLine(installDir);
  options.workingDir = L"C:\\";
  return Launch(options).started;
}
