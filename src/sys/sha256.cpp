#include "sys/sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <vector>

#include "sys/digest.h"
#include "sys/handles.h"
#include "sys/system_dlls.h"

namespace {

constexpr DWORD ReadBufferSize = 1048576;
constexpr ULONG DigestSize = 32;

}  // namespace

FileDigest Sha256OfFile(const std::wstring& path) {
  // Sharing reading only: a file that something is still writing is refused rather than
  // hashed half-written.
  const UniqueFileHandle file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) {
    return {L"", LastSystemError()};
  }
  return Sha256OfHandle(file.get());
}

FileDigest Sha256OfHandle(HANDLE file) {
  UniqueAlgorithmProvider provider;
  UniqueHashObject hash;
  if (!BCRYPT_SUCCESS(SystemDll::BCryptOpenAlgorithmProvider(provider.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
      !BCRYPT_SUCCESS(SystemDll::BCryptCreateHash(provider.get(), hash.put(), nullptr, 0, nullptr, 0, 0))) {
    return {};
  }

  // One buffer for the whole file, so memory use does not grow with the package.
  std::vector<unsigned char> buffer(ReadBufferSize, 0);
  DWORD read = 0;
  while (ReadFile(file, buffer.data(), ReadBufferSize, &read, nullptr) && read > 0) {
    // A failure here shows as a digest that does not match.
    static_cast<void>(SystemDll::BCryptHashData(hash.get(), buffer.data(), read, 0));
  }

  std::string digest(DigestSize, '\0');
  if (!BCRYPT_SUCCESS(
          SystemDll::BCryptFinishHash(hash.get(), reinterpret_cast<PUCHAR>(digest.data()), DigestSize, 0))) {
    return {};
  }
  return {LowerHex(digest), {}};
}

std::string Sha256OfBytes(const std::string& bytes) { return DigestOfBytes(BCRYPT_SHA256_ALGORITHM, bytes); }
