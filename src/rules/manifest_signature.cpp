#include "rules/manifest_signature.h"

#include <cstdint>

namespace {

constexpr char Prefix[] = "# signature: ";
constexpr std::size_t PrefixSize = sizeof(Prefix) - 1;
// 64 bytes are 21 groups of three and one byte more: 86 characters and "==".
constexpr std::size_t DataCharacters = 86;
constexpr std::size_t EncodedSize = DataCharacters + 2;

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The encoded signature stands in manifest from start on, read where it stands.
std::string DecodeSignature(const std::string& manifest, std::size_t start) {
  if (manifest.compare(start + DataCharacters, 2, "==") != 0) {
    return {};
  }
  std::string bytes(ManifestSignatureSize, '\0');
  std::size_t filled = 0;
  std::uint32_t bits = 0;
  int pending = 0;
  for (std::size_t i = 0; i < DataCharacters; ++i) {
    const int value = Base64Value(manifest[start + i]);
    if (value < 0) {
      return {};
    }
    bits = ((bits << 6) | static_cast<std::uint32_t>(value)) & 0xFFFF;
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      bytes[filled++] = static_cast<char>((bits >> pending) & 0xFF);
    }
  }
  // The last character carries four bits beyond the 64th byte; only zeros make the encoding
  // the one canonical text of these bytes.
  if ((bits & ((1U << pending) - 1)) != 0) {
    return {};
  }
  return bytes;
}

}  // namespace

ManifestSignature ReadManifestSignature(const std::string& manifest) {
  std::size_t end = manifest.size();
  if (end > 0 && manifest[end - 1] == '\n') {
    --end;
    if (end > 0 && manifest[end - 1] == '\r') {
      --end;
    }
  }
  if (end < PrefixSize + EncodedSize) {
    return {};
  }
  const std::size_t start = end - PrefixSize - EncodedSize;
  if ((start > 0 && manifest[start - 1] != '\n') || manifest.compare(start, PrefixSize, Prefix) != 0) {
    return {};
  }
  ManifestSignature result;
  result.signature = DecodeSignature(manifest, start + PrefixSize);
  if (!result.signature.empty()) {
    result.signedSize = start;
  }
  return result;
}
