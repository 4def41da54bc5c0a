#include "rules/command_line.h"

#include <cstddef>
#include <iterator>

namespace {

const wchar_t SetupTakes[] =
    L"Setup takes --quiet, --code-file <file>, --address <host> and --release-folder <folder>.";
const wchar_t UninstallTakes[] = L"The uninstall takes --quiet and --delete-data.";

// One option of a mode: its name, whether the next argument is its value, and where it goes.
struct OptionRule {
  const wchar_t* name;
  bool takesValue;
  bool CommandLineOptions::*flag;
  std::wstring CommandLineOptions::*value;
};

const OptionRule SetupOptions[] = {
    {L"--quiet", false, &CommandLineOptions::quiet, nullptr},
    {L"--code-file", true, nullptr, &CommandLineOptions::codeFile},
    {L"--address", true, nullptr, &CommandLineOptions::address},
    {L"--release-folder", true, nullptr, &CommandLineOptions::releaseFolder},
};

const OptionRule UninstallOptions[] = {
    {L"--quiet", false, &CommandLineOptions::quiet, nullptr},
    {L"--delete-data", false, &CommandLineOptions::deleteData, nullptr},
};

wchar_t LowerAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool EqualsIgnoringCase(const std::wstring& text, const std::wstring& word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (LowerAscii(text[i]) != word[i]) return false;
  }
  return true;
}

bool IsModeWordInAnyCase(const std::wstring& argument) {
  return EqualsIgnoringCase(argument, L"service") || EqualsIgnoringCase(argument, L"uninstall");
}

bool LooksLikeAnOption(const std::wstring& argument) {
  return !argument.empty() && (argument[0] == L'-' || argument[0] == L'/');
}

// One mode's options: its table and what its refusal of an unknown option says it takes.
struct ModeOptions {
  const OptionRule* rules;
  std::size_t count;
  const wchar_t* takes;
};

const ModeOptions SetupMode = {SetupOptions, std::size(SetupOptions), SetupTakes};
const ModeOptions UninstallMode = {UninstallOptions, std::size(UninstallOptions), UninstallTakes};

std::wstring Refusal(const std::wstring& argument, const wchar_t* reason) {
  std::wstring text = argument;
  text += reason;
  return text;
}

// Reads the options from arguments[first] on into parsed; the first refusal met ends the reading.
void ReadOptions(const std::vector<std::wstring>& arguments, std::size_t first, const ModeOptions& mode,
                 ParsedCommandLine& parsed) {
  unsigned seen = 0;  // a bit for each rule of the table that has been given
  for (std::size_t i = first; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    std::size_t index = 0;
    while (index < mode.count && argument != mode.rules[index].name) ++index;
    if (index == mode.count) {
      parsed.refusal = L"Unknown option " + Refusal(argument, L". ") + mode.takes;
      return;
    }
    const OptionRule& rule = mode.rules[index];
    if ((seen & (1U << index)) != 0) {
      parsed.refusal = Refusal(argument, L" is given twice.");
      return;
    }
    seen |= 1U << index;
    if (!rule.takesValue) {
      parsed.options.*(rule.flag) = true;
    } else if (i + 1 == arguments.size()) {
      parsed.refusal = Refusal(argument, L" needs a value.");
      return;
    } else {
      parsed.options.*(rule.value) = arguments[++i];
    }
  }
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::wstring>& arguments) {
  ParsedCommandLine parsed;
  if (arguments.empty()) {
    return parsed;
  }
  const std::wstring& first = arguments[0];
  if (first == L"service") {
    parsed.mode = Mode::Service;
    return parsed;
  }
  if (first == L"uninstall") {
    parsed.mode = Mode::Uninstall;
    ReadOptions(arguments, 1, UninstallMode, parsed);
    if (parsed.refusal.empty() && parsed.options.deleteData && !parsed.options.quiet) {
      parsed.refusal = L"--delete-data needs --quiet.";
    }
    return parsed;
  }
  // A lone first word that is neither an option nor a mode word in another letter case is passed
  // over, as setup always has; options may follow it.
  const bool passedOver = !LooksLikeAnOption(first) && !IsModeWordInAnyCase(first);
  ReadOptions(arguments, passedOver ? 1 : 0, SetupMode, parsed);
  return parsed;
}
