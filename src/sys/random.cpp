#include "sys/random.h"

#include <windows.h>
#include <bcrypt.h>

#include "sys/digest.h"
#include "sys/system_dlls.h"

std::wstring RandomHexText(unsigned long byteCount) {
  std::string bytes(byteCount, '\0');
  if (!BCRYPT_SUCCESS(SystemDll::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data()), byteCount,
                                                 BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    return {};
  }
  return LowerHex(bytes);
}
