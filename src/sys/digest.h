// Digests of bytes held in memory, through the system's CNG providers, and their usual text.
#pragma once

#include <string>
#include <vector>

// The digest of bytes with the CNG algorithm named (BCRYPT_SHA1_ALGORITHM, ...); empty when the
// provider cannot be opened or the hash cannot be computed.
std::vector<unsigned char> DigestOfBytes(const wchar_t* algorithm, const std::string& bytes);

// Two lower-case hexadecimal digits for each byte, the high digit first.
std::wstring LowerHex(const unsigned char* bytes, size_t count);
