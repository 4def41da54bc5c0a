// Digests of bytes held in memory, through the system's CNG providers, and their usual text.
#pragma once

#include <string>

// The digest's bytes for the CNG algorithm named (BCRYPT_SHA1_ALGORITHM, BCRYPT_SHA256_ALGORITHM,
// ...); empty when the provider cannot be opened or the digest cannot be computed.
std::string DigestOfBytes(const wchar_t* algorithm, const std::string& bytes);

// Two lower-case hexadecimal digits for each byte, the high digit first.
std::wstring LowerHex(const std::string& bytes);
