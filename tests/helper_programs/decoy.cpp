// A planted DLL: copied under a system DLL's name into the folder a program starts from, it
// records every process that loads it, so a scenario can tell that the program took System32's
// DLL instead. Each load appends "DLL PATH<TAB>PROGRAM PATH" to C:\helper_programs\decoys.loads. It
// exports nothing: a program that imported it by name would fail to start, which a scenario
// notices too.
#include <windows.h>

#include <string>

namespace {

std::wstring ModulePathOf(HMODULE module) {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(module, buffer, MAX_PATH);
  return std::wstring(buffer, length);
}

std::string Utf8(const std::wstring& text) {
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
  }
  return bytes;
}

// Only kernel32 calls: this runs under the loader lock.
void RecordLoad(HMODULE self) {
  CreateDirectoryW(L"C:\\helper_programs", nullptr);
  const HANDLE file = CreateFileW(L"C:\\helper_programs\\decoys.loads", FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return;
  }
  const std::string line = Utf8(ModulePathOf(self)) + "\t" + Utf8(ModulePathOf(nullptr)) + "\n";
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    RecordLoad(instance);
  }
  return TRUE;
}
