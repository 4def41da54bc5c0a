#include "sys/sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <climits>
#include <vector>

#include "sys/handles.h"
#include "sys/system_dlls.h"

namespace {

constexpr DWORD ReadBufferSize = 1048576;
constexpr ULONG DigestSize = 32;

std::wstring LowerHex(const std::string& bytes) {
  static const wchar_t digits[] = L"0123456789abcdef";
  std::wstring text;
  text.reserve(bytes.size() * 2);
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    text += digits[value >> 4];
    text += digits[value & 0x0F];
  }
  return text;
}

// The provider's SHA-256 hash object; false when CNG gives none. The provider must outlive it.
bool OpenSha256(UniqueAlgorithmProvider& provider, UniqueHashObject& hash) {
  return BCRYPT_SUCCESS(SystemDll::BCryptOpenAlgorithmProvider(provider.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
         BCRYPT_SUCCESS(SystemDll::BCryptCreateHash(provider.get(), hash.put(), nullptr, 0, nullptr, 0, 0));
}

// The digest's bytes; empty when it cannot be finished.
std::string FinishSha256(const UniqueHashObject& hash) {
  std::string digest(DigestSize, '\0');
  if (!BCRYPT_SUCCESS(
          SystemDll::BCryptFinishHash(hash.get(), reinterpret_cast<PUCHAR>(digest.data()), DigestSize, 0))) {
    return {};
  }
  return digest;
}

}  // namespace

std::wstring Sha256OfFile(const std::wstring& path) {
  // Sharing reading only: a file that something is still writing is refused rather than
  // hashed half-written.
  const UniqueHandle file =
      AdoptFileHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  UniqueAlgorithmProvider provider;
  UniqueHashObject hash;
  if (!file || !OpenSha256(provider, hash)) {
    return {};
  }

  // One buffer for the whole file, so memory use does not grow with the package.
  std::vector<unsigned char> buffer(ReadBufferSize, 0);
  DWORD read = 0;
  while (ReadFile(file.get(), buffer.data(), ReadBufferSize, &read, nullptr) && read > 0) {
    SystemDll::BCryptHashData(hash.get(), buffer.data(), read, 0);
  }

  const std::string digest = FinishSha256(hash);
  return LowerHex(digest);
}

std::string Sha256OfBytes(const std::string& bytes) {
  UniqueAlgorithmProvider provider;
  UniqueHashObject hash;
  // CNG takes the input through a non-const pointer but only reads it.
  if (bytes.size() > ULONG_MAX || !OpenSha256(provider, hash) ||
      !BCRYPT_SUCCESS(SystemDll::BCryptHashData(hash.get(), reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                                                static_cast<ULONG>(bytes.size()), 0))) {
    return {};
  }
  return FinishSha256(hash);
}
