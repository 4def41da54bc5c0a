// SHA-256 digests of files, for checking downloaded packages against the release manifest.
#pragma once

#include <string>

// 64 lower-case hexadecimal characters; empty when the file cannot be opened (missing, or open
// for writing elsewhere) or the digest cannot be computed. A read that fails part-way ends the
// digest there.
std::wstring Sha256OfFile(const std::wstring& path);
