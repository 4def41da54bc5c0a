// The release manifest's signature line: its last line, "# signature: " and 88 characters of
// canonical base64 of a 64-byte ECDSA P-256 signature (r, then s, big-endian) over every byte of
// the file before that line. To the line rules it is a comment. Plain standard C++ over bytes,
// like the line rules, so that the release tool's checker reads it the same way.
#pragma once

#include <cstddef>
#include <string>

inline constexpr std::size_t ManifestSignatureSize = 64;

struct ManifestSignature {
  std::size_t signedSize = 0;  // how many bytes at the start of the file the signature covers
  std::string signature;       // r and s; empty when the last line is no well-formed signature line
};

// After the 88 characters only a line feed, a carriage return and a line feed, or the end of the
// file may follow; anything else, or base64 that is not the one canonical encoding of 64 bytes,
// leaves the signature empty.
ManifestSignature ReadManifestSignature(const std::string& manifest);
