// Checking an ECDSA signature (P-256 with SHA-256) through CNG.
#pragma once

#include <string>

// True when signature (64 bytes: r, then s, big-endian) is valid for the SHA-256 of data under
// publicKey (65 bytes: an uncompressed point, 04, X and Y). False on any failure.
[[nodiscard]] bool VerifyP256Signature(const std::string& publicKey, const std::string& data,
                                       const std::string& signature);
