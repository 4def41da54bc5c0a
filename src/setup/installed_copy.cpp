#include "setup/installed_copy.h"

#include "sys/final_path.h"

PhaseResult InstalledCopyFailure(HANDLE image, const RunLayout& layout) {
  const std::wstring program = FinalPathOfHandle(image);
  if (program.empty()) {
    return std::nullopt;
  }
  // The folders that setup replaces or removes; one that is not there has no final path.
  for (const std::wstring* folder :
       {&layout.installDir, &layout.oldDir, &layout.newDir, &layout.stagingDir, &layout.packagesDir}) {
    if (IsBelowFolder(program, FinalPathOf(*folder))) {
      return StepFailure(InstalledCopyMessage, RunStep::Opening);
    }
  }
  return std::nullopt;
}
