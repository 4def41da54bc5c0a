// The SID of a service's virtual account ("NT SERVICE\name"). Windows derives it from the name
// alone, so it is known before the service exists: S-1-5-80 followed by the SHA-1 of the name in
// upper case (UTF-16LE, no terminator), read as five little-endian 32-bit numbers.
#pragma once

#include <string>

// The SID text for a SHA-1 digest of the upper-cased name; empty unless the digest has 20 bytes.
std::wstring ServiceSidFromDigest(const std::string& digest);

// The SID of the service of that name; empty when the digest cannot be computed.
std::wstring ServiceSid(const wchar_t* serviceName);
