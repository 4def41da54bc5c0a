// The setup driver: one straight-line script whose phases either hand on or end through Fail.
// Running setup again is the recovery path for every failure, so each phase starts clean.
#include "setup/setup.h"

#include "app/layout.h"
#include "setup/finish.h"
#include "setup/opening.h"
#include "setup/release_download.h"
#include "setup/swap.h"

int RunSetup() {
  const SetupInputs inputs = RunOpening();
  const StagingFolders staged = DownloadRelease();
  const std::wstring installDir = InstallDir();
  const std::wstring dataDir = DataDir();
  SwapVersion(installDir, staged.NewDir, dataDir);
  return FinishSetup(inputs, installDir, dataDir, staged.StagingDir);
}
