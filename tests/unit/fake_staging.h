// A machine for package staging's calls, in memory: the paths that staging made, the bytes of
// its archives, the steps asked to fail with what, and the order in which archives were fetched,
// opened, unpacked and let go.
#pragma once

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "setup/staging.h"

struct FakeStaging {
  std::set<std::wstring> files;
  std::map<std::wstring, std::string> bytes;         // what an archive among files holds
  std::string download = "good";                     // the bytes the site sends for a URL not in site
  std::map<std::wstring, std::string> site;          // the bytes the site sends for a URL
  std::map<std::wstring, std::string> releaseFiles;  // the files of a release folder
  std::set<std::wstring> unreachable;                // URLs whose download fails
  std::map<std::string, int> exits;                  // unpack or copy: the tool's exit code (-1: it did not start)
  std::map<std::string, SystemError> refused;
  std::vector<std::wstring> printed;
  std::vector<std::wstring> events;  // "download URL", "copy FILE", "open", "close", "unpack", "keep", "remove"

  // A digest of 64 lower-case hexadecimal characters that differs for different short bytes.
  static std::wstring DigestOf(const std::string& content) {
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring hex;
    for (const char c : content.substr(0, 32)) {
      hex += digits[static_cast<unsigned char>(c) >> 4];
      hex += digits[static_cast<unsigned char>(c) & 0x0F];
    }
    hex.resize(64, L'0');
    return hex;
  }
  static std::string DigestTextOf(const std::string& content) {
    const std::wstring hex = DigestOf(content);
    return std::string(hex.begin(), hex.end());
  }

  SystemError Refusal(const std::string& step) const {
    const auto found = refused.find(step);
    return found == refused.end() ? SystemError{} : found->second;
  }
  CommandResult Tool(const std::string& step, int success) const {
    const auto found = exits.find(step);
    const int code = found == exits.end() ? success : found->second;
    return {code, code == -1 ? SystemError{ERROR_FILE_NOT_FOUND, false} : SystemError{}};
  }
  void Write(const std::wstring& path, const std::string& content) {
    files.insert(path);
    bytes[path] = content;
  }
  int Count(const std::wstring& event) const {
    int count = 0;
    for (const std::wstring& each : events) count += each.rfind(event, 0) == 0;
    return count;
  }

  Result Download(const std::wstring& url, const std::wstring& path) {
    events.push_back(L"download " + url);
    if (const SystemError error = Refusal("download")) return Failed(error);
    if (unreachable.count(url)) return Failed(HresultError(static_cast<HRESULT>(0x800C0005)));
    Write(path, site.count(url) ? site[url] : download);
    return Succeeded();
  }
  Result Copy(const std::wstring& file, const std::wstring& path) {
    events.push_back(L"copy " + file);
    if (!releaseFiles.count(file)) return Failed({ERROR_FILE_NOT_FOUND, false});
    Write(path, releaseFiles[file]);
    return Succeeded();
  }
  FileDigest Hash(const std::wstring& path) {
    if (const SystemError error = Refusal("hash")) return FileDigest{L"", error};
    return FileDigest{files.count(path) ? DigestOf(bytes[path]) : L"", {}};
  }
  CommandResult Unpack(const std::wstring& archive, const std::wstring& folder) {
    events.push_back(L"unpack " + archive);
    const CommandResult result = Tool("unpack", 0);
    if (result.exitCode == 0) files.insert(folder + L"\\app.mjs");
    return result;
  }
  CommandResult CopyTree(const std::wstring& destination) {
    const CommandResult result = Tool("copy", 1);
    if (IsTreeCopySuccess(result.exitCode)) files.insert(destination + L"\\app.mjs");
    return result;
  }
  Result PlaceFile(const std::wstring& destination) {
    if (const SystemError error = Refusal("place")) return Failed(error);
    files.insert(destination);
    return Succeeded();
  }
  // What a cached archive's hold lets go of: the event of its closing names the file.
  struct HeldArchive {
    FakeStaging* fake;
    std::wstring path;
  };
  CachedArchive OpenCached(const std::wstring& path) {
    if (const SystemError error = Refusal("openCached")) return CachedArchive{CachedOpen::Refused, {L"", error}, {}};
    if (!files.count(path)) return CachedArchive{CachedOpen::Missing, {L"", {ERROR_FILE_NOT_FOUND, false}}, {}};
    events.push_back(L"open " + path);
    ArchiveHold hold({new HeldArchive{this, path}, [](void* held) {
                        const auto* archive = static_cast<HeldArchive*>(held);
                        archive->fake->events.push_back(L"close " + archive->path);
                        delete archive;
                      }});
    return CachedArchive{CachedOpen::Opened, {DigestOf(bytes[path]), {}}, std::move(hold)};
  }
  Result Keep(const std::wstring& from, const std::wstring& to) {
    if (const SystemError error = Refusal("keep")) return Failed(error);
    events.push_back(L"keep " + to);
    Write(to, bytes[from]);
    files.erase(from);
    bytes.erase(from);
    return Succeeded();
  }
  Result Remove(const std::wstring& path) {
    events.push_back(L"remove " + path);
    files.erase(path);
    bytes.erase(path);
    return Succeeded();
  }

  static FakeStaging& Of(void* context) { return *static_cast<FakeStaging*>(context); }

  StagingCalls Calls() {
    using Path = const std::wstring&;
    return {
        this,
        [](void* context, Path line) { Of(context).printed.push_back(line); },
        [](void* context, Path url, Path path, Path) { return Of(context).Download(url, path); },
        [](void* context, Path file, Path path, Path) { return Of(context).Copy(file, path); },
        [](void* context, Path path) { return Of(context).Hash(path); },
        [](void* context, Path folder) { Of(context).files.insert(folder); },
        [](void* context, Path archive, Path folder) { return Of(context).Unpack(archive, folder); },
        [](void* context, Path, Path destination) { return Of(context).CopyTree(destination); },
        [](void* context, Path, Path destination) { return Of(context).PlaceFile(destination); },
        [](void* context, Path path) { return Of(context).files.count(path) != 0; },
        [](void* context, Path path) { return Of(context).OpenCached(path); },
        [](void* context, Path from, Path to) { return Of(context).Keep(from, to); },
        [](void* context, Path path) { return Of(context).Remove(path); },
    };
  }
};
