// The two answers an administrator types, as any bytes: the setup code rule and the server
// address normalisation. Both answers go onto the server's setup command line without quotes,
// so whatever they accept must be plain ASCII without blanks, quotes or shell characters; the
// normal form of an address must be stable and must not depend on letter case.
#include <cstddef>
#include <cstdint>
#include <string>

#include "product/build_config.h"
#include "require.h"
#include "rules/input_rules.h"

namespace {

bool IsCodeByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool IsNormalHostByte(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

std::string UpperCased(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

void CheckSetupCode(const std::string& code) {
  if (!IsValidSetupCode(code, SetupCodePrefix)) return;
  const std::string prefix = SetupCodePrefix;
  Require(code.size() >= 24 && code.size() <= 200, "an accepted code is 24 to 200 bytes");
  Require(code.compare(0, prefix.size(), prefix) == 0, "an accepted code begins with the prefix");
  for (const char c : code) Require(IsCodeByte(c), "an accepted code is letters, digits, '_' and '-'");
}

void CheckServerAddress(const std::string& typed) {
  std::string address = typed;
  const bool accepted = NormalizeServerAddress(address);
  std::string shouted = UpperCased(typed);
  Require(NormalizeServerAddress(shouted) == accepted && shouted == address, "letter case makes no difference");
  if (!accepted) return;
  Require(address.size() >= 4 && address.size() <= 253, "a normal address is 4 to 253 bytes");
  for (const char c : address) Require(IsNormalHostByte(c), "a normal address is a-z, 0-9, '-' and '.'");
  std::string again = address;
  Require(NormalizeServerAddress(again) && again == address, "a normal address stays as it is");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string answer(reinterpret_cast<const char*>(data), size);
  CheckSetupCode(answer);
  CheckServerAddress(answer);
  return 0;
}
