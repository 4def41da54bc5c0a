// What setup asks for and reads back: the input rules, the example address of the dialogue, and
// the domain of the installed server's settings file.
#pragma once

#include <optional>
#include <string>

#include "rules/input_rules.h"

// Example host name shown in the address prompt and its error message.
inline constexpr wchar_t ExampleServerAddress[] = L"chat.example.com";

// FindDomainValue over the server's settings file in the data folder.
std::optional<std::string> ReadConfiguredDomain(const std::wstring& dataDir);
