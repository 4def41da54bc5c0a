/*
 * Turns a manifest's text into a verdict and, for a refusal, into the failure that ends the
 * download phase. CheckReleaseManifest gathers the facts, JudgeRelease decides from them alone,
 * and ReleaseRefusalMessage words the result. The built-in key list drives both signature checking
 * and release memory, so an empty list switches off both.
 */
#include "setup/release_trust.h"

#include <string_view>

#include "product/build_config.h"
#include "rules/manifest_signature.h"
#include "rules/release_version.h"
#include "sys/ecdsa.h"

namespace {

constexpr std::size_t PublicKeySize = 65;
// The length comes from the array less its terminating null, so a zero byte inside a key doesn't
// cut the list short.
constexpr std::string_view TrustedKeys(ReleasePublicKeys, sizeof(ReleasePublicKeys) - 1);

bool IsSignedByTrustedKey(const std::string& manifest) {
  const ManifestSignature line = ReadManifestSignature(manifest);
  if (line.signature.empty()) {
    return false;
  }
  const std::string signedBytes = manifest.substr(0, line.signedSize);
  // Keys lie end to end: 130 bytes give keys at 0 and 65, and a shorter remainder is never tried.
  for (std::size_t at = 0; at + PublicKeySize <= TrustedKeys.size(); at += PublicKeySize) {
    if (VerifyP256Signature(std::string(TrustedKeys.substr(at, PublicKeySize)), signedBytes, line.signature)) {
      return true;
    }
  }
  return false;
}

}  // namespace

ReleaseVerdict JudgeRelease(const ReleaseFacts& facts) {
  // An empty file or an error page has no signature line either.
  if (facts.checksSignatures && !facts.signedByTrustedKey) {
    return ReleaseVerdict::Unsigned;
  }
  if (IsOlderThan(facts.version, facts.floor)) {
    return ReleaseVerdict::BelowFloor;
  }
  if (facts.checksSignatures && IsOlderThan(facts.version, facts.remembered)) {
    return ReleaseVerdict::OlderThanInstalled;
  }
  return ReleaseVerdict::Accepted;
}

std::wstring_view ReleaseRefusalMessage(ReleaseVerdict verdict) {
  switch (verdict) {
    case ReleaseVerdict::Accepted:
      break;
    case ReleaseVerdict::Unsigned:
      return L"Korvale's download list wasn't signed by Korvale, so nothing was installed. Try again later.";
    case ReleaseVerdict::BelowFloor:
      return L"Korvale's download list is older than this setup program accepts, so nothing was installed.";
    case ReleaseVerdict::OlderThanInstalled:
      return L"Korvale's download list is older than the version installed here, so nothing was installed.";
  }
  return L"";
}

bool RemembersReleases() { return !TrustedKeys.empty(); }

PhaseResult CheckReleaseManifest(const std::string& manifest, const std::string& remembered) {
  // Without keys the verification is skipped and signedByTrustedKey stays false, which
  // JudgeRelease then ignores; the floor is still compared.
  const ReleaseFacts facts{RemembersReleases(), RemembersReleases() && IsSignedByTrustedKey(manifest),
                           ManifestVersionText(manifest), ReleaseFloor, remembered};
  const ReleaseVerdict verdict = JudgeRelease(facts);
  if (verdict == ReleaseVerdict::Accepted) {
    return std::nullopt;
  }
  return StepFailure(std::wstring(ReleaseRefusalMessage(verdict)), RunStep::Download);
}
