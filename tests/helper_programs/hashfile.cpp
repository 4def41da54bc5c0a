// Hashes one file with the installer's own digest routine ROUNDS times and prints the digest and
// the milliseconds of the fastest round, for the hashing benchmark.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "sys/sha256.h"

int wmain(int argc, wchar_t* argv[]) {
  if (argc != 3) {
    return 16;
  }
  const int rounds = static_cast<int>(std::wcstol(argv[2], nullptr, 10));
  std::wstring digest;
  ULONGLONG best = ~0ULL;
  for (int i = 0; i < rounds; ++i) {
    const ULONGLONG start = GetTickCount64();
    digest = Sha256OfFile(argv[1]).hex;
    const ULONGLONG spent = GetTickCount64() - start;
    best = spent < best ? spent : best;
  }
  std::printf("%ls %llu\n", digest.c_str(), best);
  return digest.empty() ? 1 : 0;
}
