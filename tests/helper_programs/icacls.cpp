// Stand-in for the system's icacls, for the one form the program uses: a path, then any of
// /inheritance:e|d|r, /grant or /grant:r with one or more trustee:rights entries, /T, /C, /L, /Q.
// It records every command line in C:\helper_programs\icacls.calls and changes no permissions. Like the
// real tool it parses its arguments the standard way, exits 87 on a parameter it does not know,
// 2 when the path does not exist, and 0 otherwise.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "calls_log.h"

namespace {

struct LocalMemoryFree {
  void operator()(wchar_t** memory) const noexcept { LocalFree(memory); }
};

std::vector<std::wstring> Arguments(const std::wstring& commandLine) {
  int count = 0;
  const std::unique_ptr<wchar_t*, LocalMemoryFree> argv(CommandLineToArgvW(commandLine.c_str(), &count));
  std::vector<std::wstring> arguments;
  for (int i = 1; argv && i < count; ++i) {
    arguments.emplace_back(argv.get()[i]);
  }
  return arguments;
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix) { return text.rfind(prefix, 0) == 0; }

bool IsOneOf(const std::wstring& text, const std::vector<std::wstring>& choices) {
  for (const std::wstring& choice : choices) {
    if (text == choice) {
      return true;
    }
  }
  return false;
}

// "*S-1-5-18" style SIDs, or any non-empty account name.
bool IsTrustee(const std::wstring& trustee) {
  if (trustee.empty()) {
    return false;
  }
  if (trustee[0] != L'*') {
    return true;
  }
  if (!StartsWith(trustee, L"*S-1-") || trustee.size() == 5 || trustee.back() == L'-') {
    return false;
  }
  for (size_t i = 5; i < trustee.size(); ++i) {
    if (!(trustee[i] >= L'0' && trustee[i] <= L'9') && !(trustee[i] == L'-' && trustee[i - 1] != L'-')) {
      return false;
    }
  }
  return true;
}

// Inheritance flags such as (OI)(CI), then one simple right or a parenthesised list of specific ones.
bool IsRights(std::wstring rights) {
  const std::vector<std::wstring> flags = {L"(OI)", L"(CI)", L"(IO)", L"(NP)", L"(I)"};
  bool stripped = true;
  while (stripped) {
    stripped = false;
    for (const std::wstring& flag : flags) {
      if (StartsWith(rights, flag)) {
        rights = rights.substr(flag.size());
        stripped = true;
      }
    }
  }
  if (IsOneOf(rights, {L"N", L"F", L"M", L"RX", L"R", L"W", L"D"})) {
    return true;
  }
  if (rights.size() < 3 || rights.front() != L'(' || rights.back() != L')') {
    return false;
  }
  const std::vector<std::wstring> specific = {L"DE", L"RC", L"WDAC", L"WO", L"S",   L"AS",  L"MA", L"GR", L"GW", L"GE",
                                              L"GA", L"RD", L"WD",   L"AD", L"REA", L"WEA", L"X",  L"DC", L"RA", L"WA"};
  size_t start = 1;
  while (start < rights.size()) {
    const size_t end = std::min(rights.find(L',', start), rights.size() - 1);
    if (!IsOneOf(rights.substr(start, end - start), specific)) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

bool IsGrant(const std::wstring& argument) {
  const size_t colon = argument.rfind(L':');
  return colon != std::wstring::npos && IsTrustee(argument.substr(0, colon)) && IsRights(argument.substr(colon + 1));
}

int InvalidParameter(const std::wstring& argument) {
  std::printf("Invalid parameter \"%s\"\n", ToUtf8(argument).c_str());
  return 87;
}

}  // namespace

int wmain() {
  const std::wstring commandLine = GetCommandLineW();
  RecordCall(L"icacls");

  const std::vector<std::wstring> arguments = Arguments(commandLine);
  if (arguments.empty() || StartsWith(arguments[0], L"/")) {
    return InvalidParameter(arguments.empty() ? L"" : arguments[0]);
  }
  const std::wstring& target = arguments[0];
  bool quiet = false;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring& option = arguments[i];
    if (option == L"/grant" || option == L"/grant:r") {
      size_t grants = 0;
      while (i + 1 < arguments.size() && !StartsWith(arguments[i + 1], L"/")) {
        if (!IsGrant(arguments[++i])) {
          return InvalidParameter(arguments[i]);
        }
        ++grants;
      }
      if (grants == 0) {
        return InvalidParameter(option);
      }
    } else if (option == L"/Q") {
      quiet = true;
    } else if (!IsOneOf(option, {L"/inheritance:e", L"/inheritance:d", L"/inheritance:r", L"/T", L"/C", L"/L"})) {
      return InvalidParameter(option);
    }
  }

  if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) {
    std::printf("%s: The system cannot find the file specified.\n", ToUtf8(target).c_str());
    std::printf("Successfully processed 0 files; Failed processing 1 files\n");
    return 2;
  }
  if (!quiet) {
    std::printf("processed file: %s\n", ToUtf8(target).c_str());
    std::printf("Successfully processed 1 files; Failed processing 0 files\n");
  }
  return 0;
}
