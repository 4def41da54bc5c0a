#include "setup/staging_folders.h"

#include <windows.h>

#include "sys/private_folder.h"
#include "sys/process.h"

namespace {

// Whatever an earlier run or someone else left in the folder would otherwise end up in the
// program folder, so it is emptied and made again.
PhaseResult ClaimEmptyFolder(const std::wstring& folder, Result (*make)(void* context, const std::wstring& path),
                             const StagingFolderCalls& calls) {
  Result done = calls.clear(calls.context, folder);
  if (done) {
    done = make(calls.context, folder);
    if (!done && done.error.code != ERROR_ALREADY_EXISTS) {
      return StepFailure(CouldNotCreateMessage(folder), RunStep::Staging, done.error);
    }
  }
  // Still there after its removal, or not removed at all.
  return done ? std::nullopt : StepFailure(CouldNotClearMessage(folder), RunStep::Staging, done.error);
}

}  // namespace

StagingFolderCalls SystemStagingFolderCalls() {
  return {nullptr, ClearFolder,
          [](void*, const std::wstring& folder) { return CreateFolderWithSddl(folder, PrivateFolderSddl(L"")); },
          [](void*, const std::wstring& folder) { return ResultOf(CreateDirectoryW(folder.c_str(), nullptr)); }};
}

Result ClearFolder(void*, const std::wstring& path) { return RemoveTree(path); }

std::wstring CouldNotClearMessage(const std::wstring& folder) {
  std::wstring message = L"Couldn't clear ";
  message += folder;
  message += L". Close any program that uses it and try again.";
  return message;
}

std::wstring CouldNotCreateMessage(const std::wstring& folder) {
  std::wstring message = L"Couldn't create ";
  message += folder;
  message += L". Check that the folder it goes in exists and try again.";
  return message;
}

PhaseResult PrepareStaging(const RunLayout& layout, const StagingFolderCalls& calls) {
  if (auto failure = ClaimEmptyFolder(layout.stagingDir, calls.makePrivate, calls)) {
    return failure;
  }
  // Program Files already keeps other accounts out; the program folder keeps the permissions it
  // inherits there, which let the service read and run it.
  if (auto failure = ClaimEmptyFolder(layout.newDir, calls.make, calls)) {
    return failure;
  }
  // A missing bin folder shows up as the placement of the runtime failing.
  static_cast<void>(calls.make(calls.context, layout.newDir + L"\\bin"));
  return std::nullopt;
}
