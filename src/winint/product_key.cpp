#include "winint/product_key.h"

#include <windows.h>

#include "product/product.h"
#include "rules/release_version.h"
#include "sys/utf8.h"

namespace {

constexpr wchar_t ReleaseVersionValue[] = L"ReleaseVersion";

}  // namespace

std::string ReadRememberedReleaseVersion() {
  // Room for four numbers of nine digits and their dots; anything longer is no version.
  wchar_t text[64] = {};
  DWORD size = sizeof text;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, ProductKey, ReleaseVersionValue, RRF_RT_REG_SZ, nullptr, text, &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  std::string version;
  for (const wchar_t* c = text; *c != L'\0'; ++c) {
    if (*c > 0x7F) {
      return {};
    }
    version += static_cast<char>(*c);
  }
  return version;
}

void RememberReleaseVersionValue(const std::string& version) {
  // Only what a later run can compare: anything else would hold no floor and look like one.
  if (!ParseReleaseVersion(version)) {
    return;
  }
  // Creates the key when it is missing; it inherits the permissions of HKLM\Software.
  const std::wstring text = Utf8ToWide(version);
  // Not remembered, a later run only accepts older releases than it would have.
  static_cast<void>(RegSetKeyValueW(HKEY_LOCAL_MACHINE, ProductKey, ReleaseVersionValue, REG_SZ, text.c_str(),
                                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))));
}

void DeleteProductKey() { static_cast<void>(RegDeleteTreeW(HKEY_LOCAL_MACHINE, ProductKey)); }
