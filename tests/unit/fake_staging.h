// A machine for package staging's calls, in memory: the paths that staging made, and the steps
// asked to fail with what.
#pragma once

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "setup/staging.h"

// The archive's digest is "sha-" and the bytes the site sent.
struct FakeStaging {
  std::set<std::wstring> files;
  std::string download = "good";     // the bytes the site sends
  std::map<std::string, int> exits;  // unpack or copy: the tool's exit code (-1: it did not start)
  std::map<std::string, SystemError> refused;
  std::vector<std::wstring> printed;

  SystemError Refusal(const std::string& step) const {
    const auto found = refused.find(step);
    return found == refused.end() ? SystemError{} : found->second;
  }
  CommandResult Tool(const std::string& step, int success) const {
    const auto found = exits.find(step);
    const int code = found == exits.end() ? success : found->second;
    return {code, code == -1 ? SystemError{ERROR_FILE_NOT_FOUND, false} : SystemError{}};
  }

  StagingCalls Calls() {
    StagingCalls calls;
    calls.print = [this](const std::wstring& line) { printed.push_back(line); };
    calls.download = [this](const std::wstring&, const std::wstring& path, const std::wstring&) {
      if (const SystemError error = Refusal("download")) return Failed(error);
      files.insert(path);
      return Succeeded();
    };
    calls.hash = [this](const std::wstring& path) {
      if (const SystemError error = Refusal("hash")) return FileDigest{L"", error};
      return FileDigest{files.count(path) ? L"sha-" + std::wstring(download.begin(), download.end()) : L"", {}};
    };
    calls.makeFolder = [this](const std::wstring& folder) { files.insert(folder); };
    calls.unpack = [this](const std::wstring&, const std::wstring& folder) {
      const CommandResult result = Tool("unpack", 0);
      if (result.exitCode == 0) files.insert(folder + L"\\app.mjs");
      return result;
    };
    calls.copyTree = [this](const std::wstring&, const std::wstring& destination) {
      const CommandResult result = Tool("copy", 1);
      if (IsTreeCopySuccess(result.exitCode)) files.insert(destination + L"\\app.mjs");
      return result;
    };
    calls.placeFile = [this](const std::wstring&, const std::wstring& destination) {
      if (const SystemError error = Refusal("place")) return Failed(error);
      files.insert(destination);
      return Succeeded();
    };
    calls.exists = [this](const std::wstring& path) { return files.count(path) != 0; };
    return calls;
  }
};
