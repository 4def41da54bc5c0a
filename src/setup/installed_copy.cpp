#include "setup/installed_copy.h"

#include "sys/final_path.h"

std::vector<std::wstring> ReplacedFolders(const RunLayout& layout) {
  return {layout.installDir, layout.oldDir, layout.newDir, layout.stagingDir, layout.packagesDir};
}

bool RunsFromInside(const std::wstring& programPath, const std::vector<std::wstring>& folderPaths) {
  for (const std::wstring& folder : folderPaths) {
    if (IsBelowFolder(programPath, folder)) {
      return true;
    }
  }
  return false;
}

PhaseResult InstalledCopyFailure(HANDLE image, const RunLayout& layout) {
  const std::wstring program = FinalPathOfHandle(image);
  std::vector<std::wstring> folders;
  for (const std::wstring& folder : ReplacedFolders(layout)) {
    folders.push_back(FinalPathOf(folder));
  }
  if (program.empty() || !RunsFromInside(program, folders)) {
    return std::nullopt;
  }
  return Failure{InstalledCopyMessage, RunStep::Opening, {}};
}
