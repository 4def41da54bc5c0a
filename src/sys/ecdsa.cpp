/*
 * Verifies one signature in a single pass. The sizes and the point's prefix are checked, the data
 * is hashed, and the key is rebuilt in CNG's blob layout for one chain of calls that opens,
 * imports and verifies. The chain stops at its first failure, so false doesn't tell a bad
 * signature from a CNG error.
 */
#include "sys/ecdsa.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>

#include "sys/digest.h"
#include "sys/handles.h"
#include "sys/sha256.h"
#include "sys/system_dlls.h"

namespace {

constexpr ULONG CoordinateSize = 32;
constexpr std::size_t SignatureSize = 64;  // r and s
constexpr std::size_t PointSize = 65;      // 04, X and Y

// CNG takes its inputs through non-const pointers but only reads them.
PUCHAR Input(const std::string& bytes) { return reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())); }

}  // namespace

bool VerifyP256Signature(const std::string& publicKey, const std::string& data, const std::string& signature) {
  if (publicKey.size() != PointSize || publicKey[0] != '\x04' || signature.size() != SignatureSize) {
    return false;
  }
  const std::string digest = Sha256OfBytes(data);
  // A BCRYPT_ECCPUBLIC_BLOB: its header, then X and Y without the point's leading 04.
  const BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, CoordinateSize};
  // 8 header bytes and 64 for X and Y make 72; the append starts at index 1 to skip the 04.
  std::string blob(sizeof header, '\0');
  std::memcpy(blob.data(), &header, sizeof header);
  blob.append(publicKey, 1, PointSize - 1);

  // Declared before the key, so that the key is destroyed first and its provider closed after it.
  UniqueAlgorithmProvider provider;
  UniqueCngKey key;
  return !digest.empty() &&
         BCRYPT_SUCCESS(
             SystemDll::BCryptOpenAlgorithmProvider(provider.put(), BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)) &&
         BCRYPT_SUCCESS(SystemDll::BCryptImportKeyPair(provider.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, key.put(),
                                                       Input(blob), static_cast<ULONG>(blob.size()), 0)) &&
         BCRYPT_SUCCESS(SystemDll::BCryptVerifySignature(key.get(), nullptr, Input(digest),
                                                         static_cast<ULONG>(digest.size()), Input(signature),
                                                         static_cast<ULONG>(signature.size()), 0));
}
