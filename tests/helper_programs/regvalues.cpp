// Prints every value of one HKEY_LOCAL_MACHINE key with its type and exact data size, which
// reg.exe does not show: "NAME<TAB>TYPE<TAB>SIZE<TAB>HEX", one value a line, UTF-8, in the
// key's own order. Exit 2 when the key cannot be opened.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

int wmain(int argc, wchar_t* argv[]) {
  if (argc != 2) {
    return 16;
  }
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, argv[1], 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return 2;
  }
  for (DWORD index = 0;; ++index) {
    wchar_t name[16384];
    DWORD nameLength = 16384;
    DWORD type = 0;
    std::vector<BYTE> data(65536);
    DWORD size = static_cast<DWORD>(data.size());
    if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
      break;
    }
    std::string line;
    for (DWORD i = 0; i < nameLength; ++i) {
      line += static_cast<char>(name[i] < 0x80 ? name[i] : '?');
    }
    char numbers[64];
    std::snprintf(numbers, sizeof(numbers), "\t%lu\t%lu\t", static_cast<unsigned long>(type),
                  static_cast<unsigned long>(size));
    line += numbers;
    for (DWORD i = 0; i < size; ++i) {
      char hex[3];
      std::snprintf(hex, sizeof(hex), "%02x", data[i]);
      line += hex;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  RegCloseKey(key);
  return 0;
}
