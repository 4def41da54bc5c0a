// The setup driver: one straight-line script whose phases either hand on or end through Fail.
// Running setup again is the recovery path for every failure, so each phase starts clean.
#include "setup/setup.h"

#include "setup/opening.h"
#include "setup/release_download.h"

int RunSetup() {
  const SetupInputs inputs = RunOpening();
  const StagingFolders staged = DownloadRelease();
  static_cast<void>(inputs);
  static_cast<void>(staged);
  return 0;
}
