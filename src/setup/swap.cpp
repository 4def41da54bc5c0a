/*
 * Replaces the installed version in a fixed order. The running program is copied into the new
 * folder before the service is stopped, so a failed copy leaves the installed version as it was.
 * Two folder renames follow, and the data folder is prepared last.
 */
#include "setup/swap.h"

#include <windows.h>

#include "app/layout.h"
#include "console/console.h"
#include "setup/data_folder.h"
#include "setup/data_folder_trust.h"
#include "sys/files.h"
#include "sys/process.h"
#include "winint/service_control.h"

void SwapVersion(const std::wstring& installDir, const std::wstring& newDir, const std::wstring& dataDir) {
  if (!CopyFileW(ModulePath().c_str(), ServiceProgramPath(newDir).c_str(), FALSE)) {
    Fail(L"Couldn't place the service program.");
  }
  PrintLine(L"Installing...");
  StopServiceAndWait();

  // All three folders share one parent, so each move is a rename on one volume.
  const std::wstring oldDir = installDir + L".old";
  // MoveFileExW without flags won't rename onto an existing folder, so a leftover one has to go
  // first.
  RemoveTree(oldDir);
  if (PathExists(installDir) && !MoveFileExW(installDir.c_str(), oldDir.c_str(), 0)) {
    Fail(L"Couldn't replace the old version (is something using its folder?).");
  }
  if (!MoveFileExW(newDir.c_str(), installDir.c_str(), 0)) {
    Fail(L"Couldn't put the new version in place.");
  }
  RemoveTree(oldDir);

  switch (PrepareDataDir(dataDir)) {
    case DataDirResult::Ready:
      break;
    case DataDirResult::Untrusted:
      Fail(UntrustedDataFolderMessage(dataDir));
    case DataDirResult::Failed:
      Fail(L"Couldn't make the server's data folder private: " + dataDir);
  }
}
