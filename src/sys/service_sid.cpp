#include "sys/service_sid.h"

#include <windows.h>
#include <bcrypt.h>

#include <cwchar>

#include "sys/decimal_text.h"
#include "sys/digest.h"

std::wstring ServiceSidFromDigest(const std::string& digest) {
  if (digest.size() != 20) {
    return {};
  }
  std::wstring sid = L"S-1-5-80";
  for (size_t i = 0; i < digest.size(); i += 4) {
    // Little-endian, and each byte taken unsigned.
    unsigned long part = 0;
    for (size_t at = 4; at-- > 0;) {
      part = (part << 8) | static_cast<unsigned char>(digest[i + at]);
    }
    sid += L'-';
    sid += DecimalText(part);
  }
  return sid;
}

std::wstring ServiceSid(const wchar_t* serviceName) {
  // The service manager upper-cases the name the way the system compares names; the invariant
  // mapping does the same for the names it accepts.
  const int length = static_cast<int>(wcslen(serviceName));
  std::wstring upper(static_cast<size_t>(length), L'\0');
  if (length != 0 && LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, serviceName, length, upper.data(), length,
                                   nullptr, nullptr, 0) != length) {
    return {};
  }
  const std::string bytes(reinterpret_cast<const char*>(upper.data()), upper.size() * sizeof(wchar_t));
  return ServiceSidFromDigest(DigestOfBytes(BCRYPT_SHA1_ALGORITHM, bytes));
}
