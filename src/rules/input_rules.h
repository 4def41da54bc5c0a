// The rules for what an administrator types at setup, and the byte search that finds the
// address in the server's settings text. Pure functions over bytes with C-locale letter and
// digit classes (bytes of 0x80 and above are neither), free of Windows calls so that they build
// and are fuzzed anywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// True for prefix (the build's SetupCodePrefix) followed only by ASCII letters, digits, '_' and
// '-', 24 to 200 bytes in all: such a code goes onto the server's setup command line without quotes.
bool IsValidSetupCode(const std::string& code, std::string_view prefix);

// Lower-cases the address, removes an "https://" and one trailing "/", then says whether the
// result is a plausible host name.
bool NormalizeServerAddress(std::string& address);

// The bytes between the first pair of quotes after the first ':' that follows "domain" (with
// its quotes) in the settings text. A byte search, not a JSON parser.
std::optional<std::string> FindDomainValue(const std::string& settings);

// Only ASCII letters, digits, '-' and '.'; never empty.
bool IsPlainHostName(const std::string& host);
