#include "uninstall/deferred_removal.h"

#include "sys/process.h"
#include "sys/system_paths.h"
#include "sys/text_join.h"

std::wstring DeferredRemovalCommandLine(const std::wstring& folder) {
  // After /c, cmd.exe drops the first and the last quote of a payload that holds more than two
  // quotes; with /s it always does. The payload is therefore wrapped in one extra pair, so the
  // quoted ping path and folder reach cmd's parser intact. The three echo requests, one second
  // apart, are the delay. /d: no AutoRun command of the registry runs with this program's rights.
  return Join({Quote(SystemToolPath(L"cmd.exe")), L" /d /s /c \"", Quote(SystemToolPath(L"ping.exe")),
               L" -n 3 127.0.0.1 >nul & rmdir /s /q ", Quote(folder), L"\""});
}

DeferredRemovalCalls SystemDeferredRemovalCalls() {
  return {nullptr, [](void*, const LaunchOptions& options) { return Launch(options); }};
}

bool StartDeferredRemoval(const std::wstring& folder, const DeferredRemovalCalls& calls) {
  // Not waited for: it has to outlive this program. It starts in C:\ so that no folder of the
  // installation is its current folder, which would keep that folder from being deleted.
  LaunchOptions options;
  options.commandLine = DeferredRemovalCommandLine(folder);
  options.workingDir = L"C:\\";
  options.breakawayFromJob = true;
  if (calls.launch(calls.context, options).started) {
    return true;
  }
  options.breakawayFromJob = false;
  return calls.launch(calls.context, options).started;
}
