// A folder of its own for one unit test, removed with everything in it afterwards.
#pragma once

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

class ScratchFolder {
 public:
  ScratchFolder() {
    static std::atomic<int> counter{0};
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring base = std::wstring(temp) + L"korvale-unit-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    // A folder of the name that an earlier process of the same id left is passed over, not reused.
    std::error_code error;
    do {
      path_ = base + std::to_wstring(counter++);
    } while (!std::filesystem::create_directories(path_, error) && !error);
  }
  ~ScratchFolder() {
    // The long-path form, so that a tree deeper than the classic path limit goes too.
    std::error_code ignored;
    std::filesystem::remove_all(L"\\\\?\\" + path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::wstring& Path() const { return path_; }

  std::wstring Write(const std::wstring& name, const std::string& bytes) const {
    std::wstring file = path_ + L"\\" + name;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream out(std::filesystem::path(file), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
  }

 private:
  std::wstring path_;
};
