#include "uninstall/program_folder_removal.h"

#include <windows.h>

#include "sys/final_path.h"
#include "sys/process.h"
#include "sys/system_paths.h"

namespace {

bool RunsFromFolder(const std::wstring& program, const std::wstring& folder) {
  return IsBelowFolder(FinalPathOf(program), FinalPathOf(folder));
}

std::wstring FileNameOf(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

// Into a removed folder of its own: whatever an earlier uninstall left there goes first.
bool MoveProgramAside(const std::wstring& program, const std::wstring& removedDir) {
  static_cast<void>(RemoveTree(removedDir));
  if (!CreateDirectoryW(removedDir.c_str(), nullptr)) {
    return false;
  }
  return MoveFileExW(program.c_str(), (removedDir + L"\\" + FileNameOf(program)).c_str(), 0) != FALSE;
}

}  // namespace

bool RemoveProgramFolder(const RunLayout& layout) {
  const std::wstring program = ModulePath();
  const bool movedAside = RunsFromFolder(program, layout.installDir) && MoveProgramAside(program, layout.removedDir);
  // The folder the program was started in may be the program folder, which it would hold.
  static_cast<void>(SetCurrentDirectoryW(SystemToolPath(L"").c_str()));
  // A folder that cannot be removed (a file in use, or this program that could not move) is
  // passed over, as the data folder is.
  static_cast<void>(RemoveTree(layout.installDir));
  return movedAside;
}
