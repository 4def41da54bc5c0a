#include "sys/digest.h"

#include <windows.h>
#include <bcrypt.h>

#include "sys/handles.h"
#include "sys/system_dlls.h"

std::vector<unsigned char> DigestOfBytes(const wchar_t* algorithm, const std::string& bytes) {
  UniqueAlgorithmProvider provider;
  if (!BCRYPT_SUCCESS(SystemDll::BCryptOpenAlgorithmProvider(provider.put(), algorithm, nullptr, 0))) {
    return {};
  }
  DWORD size = 0;
  ULONG got = 0;
  if (!BCRYPT_SUCCESS(SystemDll::BCryptGetProperty(provider.get(), BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&size),
                                                   sizeof(size), &got, 0)) ||
      size == 0) {
    return {};
  }
  UniqueHashObject hash;
  if (!BCRYPT_SUCCESS(SystemDll::BCryptCreateHash(provider.get(), hash.put(), nullptr, 0, nullptr, 0, 0))) {
    return {};
  }
  // CNG takes a writable pointer for data it only reads.
  std::string input = bytes;
  std::vector<unsigned char> digest(size);
  if (!BCRYPT_SUCCESS(SystemDll::BCryptHashData(hash.get(), reinterpret_cast<PUCHAR>(input.data()),
                                                static_cast<ULONG>(input.size()), 0)) ||
      !BCRYPT_SUCCESS(SystemDll::BCryptFinishHash(hash.get(), digest.data(), size, 0))) {
    return {};
  }
  return digest;
}

std::wstring LowerHex(const unsigned char* bytes, size_t count) {
  static const wchar_t digits[] = L"0123456789abcdef";
  std::wstring text;
  text.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0F];
  }
  return text;
}
