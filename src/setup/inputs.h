// The rules for what an administrator types at setup, and the address read back from the
// server's settings file. All of them work on bytes with C-locale letter and digit classes:
// bytes of 0x80 and above are neither.
#pragma once

#include <optional>
#include <string>

// Example host name shown in the address prompt and its error message.
inline constexpr wchar_t ExampleServerAddress[] = L"chat.example.com";

bool IsValidSetupCode(const std::string& code);

// Lower-cases the address, removes an "https://" and one trailing "/", then says whether the
// result is a plausible host name.
bool NormalizeServerAddress(std::string& address);

// The bytes between the first pair of quotes after the first ':' that follows "domain" (with
// its quotes) in the settings text. A byte search, not a JSON parser.
std::optional<std::string> FindDomainValue(const std::string& settings);

// FindDomainValue over DataDir + "\config.json".
std::optional<std::string> ReadConfiguredDomain();

// Only ASCII letters, digits, '-' and '.'; never empty.
bool IsPlainHostName(const std::string& host);
