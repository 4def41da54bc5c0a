// The server's settings text, as any bytes, searched for its domain. A value found is a quoted
// text that follows the first "domain" key, holds no quote, and stays the same whatever comes
// after the file's first match; the host-name check that guards the command line passes only
// plain host bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "require.h"
#include "rules/input_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string settings(reinterpret_cast<const char*>(data), size);
  const auto value = FindDomainValue(settings);
  const std::size_t key = settings.find("\"domain\"");
  Require(value.has_value() <= (key != std::string::npos), "no key, no value");
  if (!value) return 0;
  Require(value->find('"') == std::string::npos, "the value holds no quote");
  const std::size_t quoted = settings.find('"' + *value + '"', settings.find(':', key));
  Require(quoted != std::string::npos, "the value stands in quotes after the key's colon");
  Require(FindDomainValue(settings + "\"domain\": \"other.example\"") == value, "the first match decides");
  if (IsPlainHostName(*value)) {
    Require(value->find_first_of(" \t\"&|<>^%") == std::string::npos, "a plain host name needs no quoting");
  }
  return 0;
}
