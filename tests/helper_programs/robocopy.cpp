// Stand-in for the system's robocopy: "robocopy SOURCE DEST [/E | /S] [/NFL /NDL /NJH /NJS /NP] [/R:n /W:n]".
// Copies the files of SOURCE into DEST (with /S also sub-folders that hold files, with /E every
// sub-folder, empty ones included), creating DEST and the folders it needs, and skips files
// whose size and time already match. Exit codes as the real tool gives them: bit 1 files were
// copied, bit 2 extra files or folders were found in DEST, bit 8 something could not be copied,
// 16 bad arguments, a missing SOURCE or a DEST that cannot be made; 0 nothing needed copying.
// It prints nothing, as the quiet options ask. It never retries, so the retry options (a count and
// a wait in seconds, as digits) are only checked.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>

#include "calls_log.h"

namespace fs = std::filesystem;

namespace {

constexpr int Copied = 1;
constexpr int Extra = 2;
constexpr int Failed = 8;
constexpr int Fatal = 16;

struct Options {
  bool subfolders = false;
  bool emptyFolders = false;
};

std::wstring Upper(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
  return text;
}

bool IsRetryOption(const std::wstring& option) {
  if (option.size() < 4 || (option.compare(0, 3, L"/R:") != 0 && option.compare(0, 3, L"/W:") != 0)) return false;
  return std::all_of(option.begin() + 3, option.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

bool HasBadCharacter(const std::wstring& path) { return path.find_first_of(L"\"<>|*?") != std::wstring::npos; }

bool SameFile(const fs::path& source, const fs::path& destination) {
  WIN32_FILE_ATTRIBUTE_DATA a = {};
  WIN32_FILE_ATTRIBUTE_DATA b = {};
  if (!GetFileAttributesExW(source.c_str(), GetFileExInfoStandard, &a) ||
      !GetFileAttributesExW(destination.c_str(), GetFileExInfoStandard, &b)) {
    return false;
  }
  return a.nFileSizeLow == b.nFileSizeLow && a.nFileSizeHigh == b.nFileSizeHigh &&
         CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) == 0;
}

bool HoldsFiles(const fs::path& folder) {
  std::error_code error;
  for (const auto& item : fs::recursive_directory_iterator(folder, error)) {
    if (item.is_regular_file()) return true;
  }
  return false;
}

// Copies one folder level and, as the options ask, the levels below; returns the code bits.
int CopyFolder(const fs::path& source, const fs::path& destination, const Options& options) {
  int result = 0;
  std::error_code error;
  std::set<std::wstring> seen;
  for (const auto& item : fs::directory_iterator(source, error)) {
    const fs::path name = item.path().filename();
    seen.insert(Upper(name.wstring()));
    const fs::path to = destination / name;
    if (item.is_directory()) {
      if (!options.subfolders || (!options.emptyFolders && !HoldsFiles(item.path()))) continue;
      if (!CreateDirectoryW(to.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        result |= Failed;
        continue;
      }
      if (!fs::is_directory(to)) {
        result |= Failed;
        continue;
      }
      result |= CopyFolder(item.path(), to, options);
    } else {
      if (fs::is_directory(to)) {
        result |= Failed;
      } else if (!SameFile(item.path(), to)) {
        result |= CopyFileW(item.path().c_str(), to.c_str(), FALSE) ? Copied : Failed;
      }
    }
  }
  for (const auto& item : fs::directory_iterator(destination, error)) {
    if (seen.count(Upper(item.path().filename().wstring())) == 0) result |= Extra;
  }
  return result;
}

}  // namespace

int wmain() {
  RecordCall(L"robocopy");
  int argc = 0;
  const std::unique_ptr<LPWSTR, decltype(&LocalFree)> argv(CommandLineToArgvW(GetCommandLineW(), &argc), LocalFree);
  if (!argv || argc < 3) {
    return Fatal;
  }
  const std::wstring source = argv.get()[1];
  const std::wstring destination = argv.get()[2];
  Options options;
  for (int i = 3; i < argc; ++i) {
    const std::wstring option = Upper(argv.get()[i]);
    if (option == L"/E") {
      options.subfolders = options.emptyFolders = true;
    } else if (option == L"/S") {
      options.subfolders = true;
    } else if (IsRetryOption(option)) {
      continue;
    } else if (option != L"/NFL" && option != L"/NDL" && option != L"/NJH" && option != L"/NJS" && option != L"/NP") {
      return Fatal;
    }
  }
  if (HasBadCharacter(source) || HasBadCharacter(destination) || !fs::is_directory(source)) {
    return Fatal;
  }
  std::error_code error;
  fs::create_directories(destination, error);
  if (!fs::is_directory(destination)) {
    return Fatal;
  }
  return CopyFolder(source, destination, options);
}
