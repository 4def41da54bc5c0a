// Stand-in for the system's netsh, "advfirewall firewall" context only: "add rule" and
// "delete rule name=..." against a rule store in C:\helper_programs\netsh.rules (one rule a line,
// tab-separated key=value fields), every command line recorded in C:\helper_programs\netsh.calls.
// Like the real tool it tokenises on blanks outside double quotes and drops the quotes, deletes
// every rule of the given name, says "No rules match the specified criteria." with exit code 1
// when nothing matched, and refuses anything else with exit code 1.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "calls_log.h"

namespace {

const wchar_t RulesFile[] = L"C:\\helper_programs\\netsh.rules";

// The order fields are written in; also every key an "add rule" accepts.
const std::vector<std::wstring> RuleKeys = {L"name", L"dir", L"action", L"protocol", L"localport"};

using Rule = std::map<std::wstring, std::wstring>;

std::wstring FromUtf8(const std::string& bytes) {
  if (bytes.empty()) {
    return {};
  }
  const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
  return text;
}

std::wstring Lower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return text;
}

// Blanks outside double quotes separate tokens; the quotes themselves are dropped.
std::vector<std::wstring> Tokenize(const std::wstring& commandLine) {
  std::vector<std::wstring> tokens;
  std::wstring current;
  bool quoted = false;
  bool inToken = false;
  for (const wchar_t c : commandLine) {
    if (c == L'"') {
      quoted = !quoted;
      inToken = true;
    } else if (!quoted && (c == L' ' || c == L'\t')) {
      if (inToken) {
        tokens.push_back(current);
        current.clear();
        inToken = false;
      }
    } else {
      current += c;
      inToken = true;
    }
  }
  if (inToken) {
    tokens.push_back(current);
  }
  return tokens;
}

std::vector<Rule> LoadRules() {
  std::vector<Rule> rules;
  std::ifstream in(std::filesystem::path(RulesFile), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) {
      continue;
    }
    Rule rule;
    size_t start = 0;
    while (start <= line.size()) {
      const size_t end = std::min(line.find('\t', start), line.size());
      const std::wstring field = FromUtf8(line.substr(start, end - start));
      const size_t equals = field.find(L'=');
      if (equals != std::wstring::npos) {
        rule[field.substr(0, equals)] = field.substr(equals + 1);
      }
      start = end + 1;
    }
    rules.push_back(rule);
  }
  return rules;
}

void SaveRules(const std::vector<Rule>& rules) {
  std::filesystem::create_directories(std::filesystem::path(RulesFile).parent_path());
  std::ofstream out(std::filesystem::path(RulesFile), std::ios::binary | std::ios::trunc);
  for (const Rule& rule : rules) {
    std::string line;
    for (const std::wstring& key : RuleKeys) {
      const auto found = rule.find(key);
      if (found != rule.end()) {
        if (!line.empty()) {
          line += '\t';
        }
        line += ToUtf8(key + L"=" + found->second);
      }
    }
    out << line << '\n';
  }
}

int Refuse(const char* message) {
  std::printf("%s\n", message);
  return 1;
}

// key=value tokens into a map with lower-case keys; false on a token without "=" or a repeat.
bool ParseParameters(const std::vector<std::wstring>& tokens, size_t first, Rule& parameters) {
  for (size_t i = first; i < tokens.size(); ++i) {
    const size_t equals = tokens[i].find(L'=');
    if (equals == std::wstring::npos || equals == 0) {
      return false;
    }
    const std::wstring key = Lower(tokens[i].substr(0, equals));
    if (!parameters.emplace(key, tokens[i].substr(equals + 1)).second) {
      return false;
    }
  }
  return true;
}

bool IsNumberUpTo(const std::wstring& text, unsigned long limit, unsigned long& value) {
  const auto isDigit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
  if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), isDigit)) {
    return false;
  }
  value = std::stoul(text);
  return value <= limit;
}

// A comma-separated list of ports and low-high ranges.
bool IsPortList(const std::wstring& list) {
  size_t start = 0;
  while (true) {
    const size_t comma = std::min(list.find(L',', start), list.size());
    const std::wstring item = list.substr(start, comma - start);
    const size_t dash = item.find(L'-');
    unsigned long low = 0;
    unsigned long high = 0;
    if (dash == std::wstring::npos) {
      if (!IsNumberUpTo(item, 65535, low)) {
        return false;
      }
    } else if (!IsNumberUpTo(item.substr(0, dash), 65535, low) || !IsNumberUpTo(item.substr(dash + 1), 65535, high) ||
               low > high) {
      return false;
    }
    if (comma == list.size()) {
      return true;
    }
    start = comma + 1;
  }
}

bool IsProtocol(const std::wstring& value) {
  unsigned long number = 0;
  const std::wstring lower = Lower(value);
  return lower == L"any" || lower == L"tcp" || lower == L"udp" || lower == L"icmpv4" || lower == L"icmpv6" ||
         IsNumberUpTo(lower, 255, number);
}

int AddRule(const Rule& parameters) {
  for (const auto& [key, value] : parameters) {
    if (std::find(RuleKeys.begin(), RuleKeys.end(), key) == RuleKeys.end()) {
      return Refuse("A specified value is not valid.");
    }
    if (value.find_first_of(L"\t\r\n") != std::wstring::npos) {
      return Refuse("A specified value is not valid.");
    }
  }
  const auto name = parameters.find(L"name");
  const auto dir = parameters.find(L"dir");
  const auto action = parameters.find(L"action");
  if (name == parameters.end() || name->second.empty() || dir == parameters.end() || action == parameters.end()) {
    return Refuse("One or more essential parameters were not entered.");
  }
  const std::wstring direction = Lower(dir->second);
  const std::wstring verdict = Lower(action->second);
  if ((direction != L"in" && direction != L"out") ||
      (verdict != L"allow" && verdict != L"block" && verdict != L"bypass")) {
    return Refuse("A specified value is not valid.");
  }
  const auto protocol = parameters.find(L"protocol");
  if (protocol != parameters.end() && !IsProtocol(protocol->second)) {
    return Refuse("A specified protocol value is not valid.");
  }
  const auto ports = parameters.find(L"localport");
  if (ports != parameters.end()) {
    const std::wstring kind = protocol == parameters.end() ? L"" : Lower(protocol->second);
    if (kind != L"tcp" && kind != L"udp") {
      return Refuse("A specified port value is not valid when the protocol is not TCP or UDP.");
    }
    if (!IsPortList(ports->second)) {
      return Refuse("A specified port value is not valid.");
    }
  }
  std::vector<Rule> rules = LoadRules();
  rules.push_back(parameters);
  SaveRules(rules);
  std::printf("Ok.\n\n");
  return 0;
}

int DeleteRule(const Rule& parameters) {
  const auto name = parameters.find(L"name");
  if (parameters.size() != 1 || name == parameters.end() || name->second.empty()) {
    return Refuse("One or more essential parameters were not entered.");
  }
  std::vector<Rule> rules = LoadRules();
  const auto kept = std::remove_if(rules.begin(), rules.end(), [&](const Rule& rule) {
    const auto ruleName = rule.find(L"name");
    return ruleName != rule.end() && ruleName->second == name->second;
  });
  const auto deleted = std::distance(kept, rules.end());
  if (deleted == 0) {
    std::printf("\nNo rules match the specified criteria.\n\n");
    return 1;
  }
  rules.erase(kept, rules.end());
  SaveRules(rules);
  std::printf("\nDeleted %d rule(s).\nOk.\n\n", static_cast<int>(deleted));
  return 0;
}

}  // namespace

// The real tool's changes reach the firewall one at a time; the file store gets the same by
// holding an exclusive lock file for the whole run, released when the process ends.
HANDLE LockRuleStore() {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(RulesFile).parent_path(), ignored);
  for (int attempt = 0; attempt < 3000; ++attempt) {
    const HANDLE lock = CreateFileW(L"C:\\helper_programs\\netsh.lock", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (lock != INVALID_HANDLE_VALUE) {
      return lock;
    }
    Sleep(10);
  }
  return INVALID_HANDLE_VALUE;
}

int wmain() {
  const HANDLE lock = LockRuleStore();
  static_cast<void>(lock);
  const std::wstring commandLine = GetCommandLineW();
  RecordCall(L"netsh");

  const std::vector<std::wstring> tokens = Tokenize(commandLine);
  if (tokens.size() < 5 || Lower(tokens[1]) != L"advfirewall" || Lower(tokens[2]) != L"firewall" ||
      Lower(tokens[4]) != L"rule") {
    return Refuse("The following command was not found.");
  }
  Rule parameters;
  if (!ParseParameters(tokens, 5, parameters)) {
    return Refuse("A specified value is not valid.");
  }
  const std::wstring verb = Lower(tokens[3]);
  if (verb == L"add") {
    return AddRule(parameters);
  }
  if (verb == L"delete") {
    return DeleteRule(parameters);
  }
  return Refuse("The following command was not found.");
}
