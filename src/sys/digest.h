// Digests of bytes held in memory, through the system's CNG providers, and their usual text; the
// owners of the CNG handles, which only the hashing and signature code use; and the open of a
// file whose digest is to be taken.
#pragma once

#include <windows.h>
#include <bcrypt.h>

#include <string>

#include "sys/handles.h"
#include "sys/system_dlls.h"
#include "sys/system_error.h"

struct AlgorithmProviderTraits : NullIsEmpty<BCRYPT_ALG_HANDLE> {
  static void Close(BCRYPT_ALG_HANDLE provider) noexcept { SystemDll::BCryptCloseAlgorithmProvider(provider, 0); }
};
using UniqueAlgorithmProvider = UniqueAny<AlgorithmProviderTraits>;

struct HashObjectTraits : NullIsEmpty<BCRYPT_HASH_HANDLE> {
  static void Close(BCRYPT_HASH_HANDLE hash) noexcept { SystemDll::BCryptDestroyHash(hash); }
};
using UniqueHashObject = UniqueAny<HashObjectTraits>;

struct CngKeyTraits : NullIsEmpty<BCRYPT_KEY_HANDLE> {
  static void Close(BCRYPT_KEY_HANDLE key) noexcept { SystemDll::BCryptDestroyKey(key); }
};
using UniqueCngKey = UniqueAny<CngKeyTraits>;

// A digest being taken: the CNG algorithm's provider and its hash object.
struct HashUnderWay {
  UniqueAlgorithmProvider provider;
  UniqueHashObject hash;
};

// Opens the CNG algorithm named and a hash object of it; false when either cannot be made.
[[nodiscard]] bool StartHash(const wchar_t* algorithm, HashUnderWay& hashing);

// The digest's size bytes of everything hashed; empty when it cannot be finished.
std::string FinishHash(const HashUnderWay& hashing, ULONG size);

// The digest's bytes for the CNG algorithm named (BCRYPT_SHA1_ALGORITHM, BCRYPT_SHA256_ALGORITHM,
// ...); empty when the provider cannot be opened or the digest cannot be computed.
std::string DigestOfBytes(const wchar_t* algorithm, const std::string& bytes);

// Two lower-case hexadecimal digits for each byte, the high digit first.
std::wstring LowerHex(const std::string& bytes);

// How long an open for a digest waits out a file that something else has open for a moment.
inline constexpr ULONGLONG DigestOpenLimitMs = 5000;

struct FileForDigest {
  UniqueFileHandle file;  // open for reading while set
  SystemError error;      // why the last attempt could not open it
};

// The calls of a retried open. The context is the caller's: SystemDigestOpenCalls needs none
// (null); a test's fake passes itself and outlives the open.
struct DigestOpenCalls {
  void* context;
  FileForDigest (*open)(void* context, const std::wstring& path);  // one attempt
  void (*sleep)(void* context, DWORD ms);
  ULONGLONG (*now)(void* context);  // milliseconds
};

// One attempt opens the file for reading, sharing reading only, so that a file that something is
// still writing is refused rather than hashed half-written; Sleep and the tick count.
DigestOpenCalls SystemDigestOpenCalls();

// Opens the file at path for its digest. A virus scanner or an indexer that opened a fresh file
// a moment earlier makes Windows refuse the open with a sharing violation, a lock violation or
// access denied; such a refusal is tried again on the schedule of a refused rename, for at most
// DigestOpenLimitMs. Any other error fails at once.
[[nodiscard]] FileForDigest OpenForDigest(const std::wstring& path,
                                          const DigestOpenCalls& calls = SystemDigestOpenCalls());
