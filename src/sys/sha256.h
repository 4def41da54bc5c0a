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

// The digest of what is left to read from file (opened for reading), in lower-case hexadecimal,
// read through that handle, so that what is hashed is what the handle goes on holding; empty when
// it cannot be computed. A read that fails part-way ends the digest there.
[[nodiscard]] std::wstring Sha256OfHandle(HANDLE file);

// The file opened through OpenForDigest and hashed through its handle. Empty when the file cannot
// be opened (missing, or open for writing elsewhere past the open's wait) or the digest cannot be
// computed.
[[nodiscard]] FileDigest Sha256OfFile(const std::wstring& path);

// The 32 bytes of the digest; empty when it cannot be computed.
std::string Sha256OfBytes(const std::string& bytes);
