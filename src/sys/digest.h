// Digests of bytes held in memory, through the system's CNG providers, and their usual text; and
// the open of a file whose digest is to be taken.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "sys/handles.h"
#include "sys/system_error.h"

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

struct DigestOpenCalls {
  std::function<FileForDigest(const std::wstring& path)> open;  // one attempt
  std::function<void(DWORD ms)> sleep;
  std::function<ULONGLONG()> now;  // milliseconds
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
