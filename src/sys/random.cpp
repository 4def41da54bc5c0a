#include "sys/random.h"

#include <windows.h>
#include <bcrypt.h>

#include <vector>

#include "sys/digest.h"
#include "sys/system_dlls.h"

std::wstring RandomHexText(unsigned long byteCount) {
  std::vector<unsigned char> bytes(byteCount);
  if (!BCRYPT_SUCCESS(SystemDll::BCryptGenRandom(nullptr, bytes.data(), byteCount, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    return {};
  }
  return LowerHex(bytes.data(), bytes.size());
}
