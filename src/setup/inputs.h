// What setup asks for and reads back: the run's inputs, the input rules, the example address of
// the dialogue, the setup code of a code file, and the domain of the installed server's settings file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "rules/input_rules.h"

// What the opening found out and was told; the rest of the run works from it.
struct SetupInputs {
  bool Update = false;        // the data folder holds the settings of an installed server
  std::string SetupCode;      // empty when an update runs without a new code
  std::string ServerAddress;  // empty exactly when SetupCode is
};

// Example host name shown in the address prompt and its error message.
inline constexpr wchar_t ExampleServerAddress[] = L"chat.example.com";

// How much of a code file is read: far more than any setup code.
inline constexpr std::size_t CodeFileLimit = 4096;

// The answer a code file gives: its first line, without a leading UTF-8 byte-order mark, trimmed
// as a typed answer is (see TrimAnswer).
std::string SetupCodeFromFile(const std::string& bytes);

// FindDomainValue over the server's settings file in the data folder.
std::optional<std::string> ReadConfiguredDomain(const std::wstring& dataFolder);
