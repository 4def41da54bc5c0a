/*
 * Checks typed setup values and pulls the domain out of settings text, using explicit ASCII ranges
 * so that the locale has no say. NormalizeServerAddress rewrites its argument before judging it;
 * the other functions only read theirs. FindDomainValue returns the bytes it finds unchecked, and
 * IsPlainHostName tests only for a non-empty run of host bytes, without the length and dot rules
 * of an address.
 */
#include "rules/input_rules.h"

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHostByte(char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || c == '.'; }

}  // namespace

bool IsValidSetupCode(const std::string& code, std::string_view prefix) {
  if (code.size() < prefix.size() || code.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  // Both limits count the prefix too: a 10-byte prefix leaves 14 to 190 bytes after it.
  if (code.size() < 24 || code.size() > 200) {
    return false;
  }
  for (size_t i = prefix.size(); i < code.size(); ++i) {
    const char c = code[i];
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '_' && c != '-') {
      return false;
    }
  }
  return true;
}

bool NormalizeServerAddress(std::string& address) {
  for (char& c : address) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  if (address.compare(0, 8, "https://") == 0) {
    address.erase(0, 8);
  }
  if (!address.empty() && address.back() == '/') {
    address.pop_back();
  }
  // Also keeps front() and back() below from being called on an empty string.
  if (address.size() < 4 || address.size() > 253) return false;
  if (address.find('.') == std::string::npos) return false;
  if (address.front() == '.' || address.back() == '.' || address.front() == '-') return false;
  for (const char c : address) {
    if (!IsHostByte(c)) return false;
  }
  return true;
}

std::optional<std::string> FindDomainValue(const std::string& settings) {
  const size_t key = settings.find("\"domain\"");
  if (key == std::string::npos) return std::nullopt;
  const size_t colon = settings.find(':', key);
  if (colon == std::string::npos) return std::nullopt;
  const size_t open = settings.find('"', colon + 1);
  if (open == std::string::npos) return std::nullopt;
  const size_t close = settings.find('"', open + 1);
  if (close == std::string::npos) return std::nullopt;
  // An empty pair of quotes gives an empty string, not nullopt.
  return settings.substr(open + 1, close - open - 1);
}

bool IsPlainHostName(const std::string& host) {
  if (host.empty()) return false;
  for (const char c : host) {
    if (!IsHostByte(c)) return false;
  }
  return true;
}
