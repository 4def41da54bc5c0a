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

std::wstring Sha256OfHandle(HANDLE file) {
  HashUnderWay hashing;
  if (!StartHash(BCRYPT_SHA256_ALGORITHM, hashing)) {
    return {};
  }

  // One buffer for the whole file, so memory use does not grow with the package.
  std::vector<unsigned char> buffer(ReadBufferSize, 0);
  DWORD read = 0;
  while (ReadFile(file, buffer.data(), ReadBufferSize, &read, nullptr) && read > 0) {
    // A failure here shows as a digest that does not match.
    static_cast<void>(SystemDll::BCryptHashData(hashing.hash.get(), buffer.data(), read, 0));
  }
  // A digest that cannot be finished is empty, and so is its text.
  return LowerHex(FinishHash(hashing, DigestSize));
}

FileDigest Sha256OfFile(const std::wstring& path) {
  const FileForDigest opened = OpenForDigest(path);
  if (!opened.file) {
    return {L"", opened.error};
  }
  return {Sha256OfHandle(opened.file.get()), {}};
}

std::string Sha256OfBytes(const std::string& bytes) { return DigestOfBytes(BCRYPT_SHA256_ALGORITHM, bytes); }
