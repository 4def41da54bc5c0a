#include "setup/release_trust.h"

#include <string_view>

#include "console/console.h"
#include "product/build_config.h"
#include "product/layout.h"
#include "rules/manifest_signature.h"
#include "rules/release_version.h"
#include "sys/ecdsa.h"
#include "sys/files.h"
#include "winint/product_key.h"

namespace {

constexpr std::size_t PublicKeySize = 65;
constexpr std::string_view TrustedKeys(ReleasePublicKeys, sizeof(ReleasePublicKeys) - 1);

bool IsSignedByTrustedKey(const std::string& manifest) {
  const ManifestSignature line = ReadManifestSignature(manifest);
  if (line.signature.empty()) {
    return false;
  }
  const std::string signedBytes = manifest.substr(0, line.signedSize);
  for (std::size_t at = 0; at + PublicKeySize <= TrustedKeys.size(); at += PublicKeySize) {
    if (VerifyP256Signature(std::string(TrustedKeys.substr(at, PublicKeySize)), signedBytes, line.signature)) {
      return true;
    }
  }
  return false;
}

}  // namespace

void CheckReleaseManifest(const std::string& manifest) {
  if (TrustedKeys.empty()) {
    return;
  }
  // An empty file or an error page has no signature line either.
  if (!IsSignedByTrustedKey(manifest)) {
    Fail(L"Korvale's download list wasn't signed by Korvale, so nothing was installed. Try again later.");
  }
  if (IsOlderThanRemembered(ManifestVersionText(manifest), ReadRememberedReleaseVersion())) {
    Fail(L"Korvale's download list is older than the version installed here, so nothing was installed.");
  }
}

void RememberReleaseVersion(const std::wstring& stagingDir) {
  if (TrustedKeys.empty()) {
    return;
  }
  // The manifest this run checked, in its private staging folder; checked again all the same,
  // since what is remembered decides what later runs accept.
  const std::string manifest = ReadWholeFile(ManifestFilePath(stagingDir));
  const std::string version = ManifestVersionText(manifest);
  if (ParseReleaseVersion(version) && IsSignedByTrustedKey(manifest)) {
    RememberReleaseVersionValue(version);
  }
}
