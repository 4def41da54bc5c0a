// SHA-256 digests through CNG: of files, for checking downloaded packages against the release
// manifest, and of bytes in memory, for checking the manifest's own signature.
#pragma once

#include <windows.h>

#include <string>

#include "sys/system_error.h"

struct FileDigest {
  std::wstring hex;   // 64 lower-case hexadecimal characters; empty when there is no digest
  SystemError error;  // why the file could not be opened, when that is why
};

// Empty when the file cannot be opened (missing, or open for writing elsewhere) or the digest
// cannot be computed. A read that fails part-way ends the digest there.
[[nodiscard]] FileDigest Sha256OfFile(const std::wstring& path);

// The digest of what the file of the handle (opened for reading) holds from where it stands,
// read through that handle, so that what is hashed is what the handle goes on holding.
[[nodiscard]] FileDigest Sha256OfHandle(HANDLE file);

// The 32 bytes of the digest; empty when it cannot be computed.
std::string Sha256OfBytes(const std::string& bytes);
