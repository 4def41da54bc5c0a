// Deleting the folder that the running uninstaller has moved its own program into: a hidden
// command prompt waits about two seconds, so that this program has ended, then removes it.
#pragma once

#include <string>

#include "sys/launch.h"

// cmd.exe /d (by its full path, no AutoRun commands) running "ping -n 3 127.0.0.1 >nul & rmdir
// /s /q" on folder.
std::wstring DeferredRemovalCommandLine(const std::wstring& folder);

// The start of the command. The context is the caller's: SystemDeferredRemovalCalls needs none
// (null); a test's fake passes itself and outlives the call.
struct DeferredRemovalCalls {
  void* context;
  Launched (*launch)(void* context, const LaunchOptions& options);
};

// Starts it through Launch.
DeferredRemovalCalls SystemDeferredRemovalCalls();

// Starts that command without a window in C:\ and does not wait for it; true when it started.
// It is started out of the caller's job, so that a deployment agent's job that ends with this
// program does not end it too; where the job refuses that, it is started again inside it.
[[nodiscard]] bool StartDeferredRemoval(const std::wstring& folder, const DeferredRemovalCalls& calls);
