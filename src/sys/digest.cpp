/*
 * Hashes bytes in memory through CNG and opens files for hashing. DigestOfBytes runs StartHash,
 * feeds in the data and ends with FinishHash, an empty string standing for a failure at any of
 * these steps. OpenForDigest works apart from them: it hands a DigestOpen as the context to
 * RetryWhileRefused, and the three callbacks cast it back to reach the caller's calls.
 */
#include "sys/digest.h"

#include <windows.h>
#include <bcrypt.h>

#include <climits>
#include <utility>

#include "sys/move_retry.h"

bool StartHash(const wchar_t* algorithm, HashUnderWay& hashing) {
  return BCRYPT_SUCCESS(SystemDll::BCryptOpenAlgorithmProvider(hashing.provider.put(), algorithm, nullptr, 0)) &&
         BCRYPT_SUCCESS(
             SystemDll::BCryptCreateHash(hashing.provider.get(), hashing.hash.put(), nullptr, 0, nullptr, 0, 0));
}

// size must equal the algorithm's digest length or CNG refuses it, and the hash object takes no
// more data afterwards.
std::string FinishHash(const HashUnderWay& hashing, ULONG size) {
  std::string digest(size, '\0');
  if (!BCRYPT_SUCCESS(
          SystemDll::BCryptFinishHash(hashing.hash.get(), reinterpret_cast<PUCHAR>(digest.data()), size, 0))) {
    return {};
  }
  return digest;
}

std::string DigestOfBytes(const wchar_t* algorithm, const std::string& bytes) {
  HashUnderWay hashing;
  // Asked of the provider (32 for SHA-256), so no algorithm's length is written here. CNG counts
  // input in a ULONG, hence the size check ahead of the cast.
  DWORD size = 0;
  ULONG got = 0;
  // CNG takes the input through a non-const pointer but only reads it.
  if (bytes.size() > ULONG_MAX || !StartHash(algorithm, hashing) ||
      !BCRYPT_SUCCESS(SystemDll::BCryptGetProperty(hashing.provider.get(), BCRYPT_HASH_LENGTH,
                                                   reinterpret_cast<PUCHAR>(&size), sizeof(size), &got, 0)) ||
      size == 0 ||
      !BCRYPT_SUCCESS(SystemDll::BCryptHashData(hashing.hash.get(),
                                                reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                                                static_cast<ULONG>(bytes.size()), 0))) {
    return {};
  }
  return FinishHash(hashing, size);
}

std::wstring LowerHex(const std::string& bytes) {
  static const wchar_t digits[] = L"0123456789abcdef";
  std::wstring text(bytes.size() * 2, L'\0');
  for (size_t at = 0; at < bytes.size(); ++at) {
    // Where char is signed, a byte such as 0xE3 would be negative and index before the table; as
    // 227 it gives 14 and 3, so "e3".
    const auto value = static_cast<unsigned char>(bytes[at]);
    text[2 * at] = digits[value >> 4];
    text[2 * at + 1] = digits[value & 0x0F];
  }
  return text;
}

DigestOpenCalls SystemDigestOpenCalls() {
  return {nullptr,
          [](void*, const std::wstring& path) {
            FileForDigest opened{UniqueFileHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                              OPEN_EXISTING, 0, nullptr)),
                                 {}};
            if (!opened.file) {
              opened.error = LastSystemError();
            }
            return opened;
          },
          [](void*, DWORD ms) { Sleep(ms); }, [](void*) { return GetTickCount64(); }};
}

namespace {

// What the retried attempts share: the open's calls, and what the last attempt opened.
struct DigestOpen {
  // References to OpenForDigest's arguments, valid because the struct lives only inside that call.
  const std::wstring& path;
  const DigestOpenCalls& calls;
  FileForDigest opened;
};

Result AttemptOpen(void* context) {
  auto& open = *static_cast<DigestOpen*>(context);
  open.opened = open.calls.open(open.calls.context, open.path);
  return open.opened.file ? Succeeded() : Failed(open.opened.error);
}

void SleepBetween(void* context, DWORD ms) {
  const DigestOpenCalls& calls = static_cast<DigestOpen*>(context)->calls;
  calls.sleep(calls.context, ms);
}

ULONGLONG Now(void* context) {
  const DigestOpenCalls& calls = static_cast<DigestOpen*>(context)->calls;
  return calls.now(calls.context);
}

}  // namespace

FileForDigest OpenForDigest(const std::wstring& path, const DigestOpenCalls& calls) {
  DigestOpen open{path, calls, {}};
  // Each attempt overwrites open.opened, which so ends up with the last attempt's file or error;
  // the retry's own Result adds nothing.
  static_cast<void>(RetryWhileRefused(AttemptOpen, SleepBetween, Now, &open, DigestOpenLimitMs));
  return std::move(open.opened);
}
