#include "rules/manifest.h"

#include <utility>

namespace {

// The C locale's white space, less the line feed that already ended the line.
bool IsFieldSeparator(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The line's first six fields, in their order, straight into the entry; false when it has fewer.
bool ReadFields(const std::string& line, PackageEntry& entry) {
  std::string* const fields[] = {&entry.name, &entry.url, &entry.sha256, &entry.kind, &entry.source, &entry.target};
  std::size_t i = 0;
  for (std::string* field : fields) {
    while (i < line.size() && IsFieldSeparator(line[i])) ++i;
    if (i == line.size()) return false;
    const std::size_t start = i;
    while (i < line.size() && !IsFieldSeparator(line[i])) ++i;
    *field = line.substr(start, i - start);
  }
  return true;
}

// The digest names the package's file in the package cache, so it is held to its one form
// before anything else is read from the line.
bool IsDigest(const std::string& field) {
  return field.size() == 64 && field.find_first_not_of("0123456789abcdef") == std::string::npos;
}

ManifestProblem CheckEntry(const PackageEntry& entry) {
  if (!IsDigest(entry.sha256)) return ManifestProblem::Malformed;
  if (entry.kind != "zip") return ManifestProblem::Malformed;
  if (!StartsWith(entry.url, "https://")) return ManifestProblem::Unsafe;
  if (Contains(entry.source, "..")) return ManifestProblem::Unsafe;
  if (Contains(entry.target, "..")) return ManifestProblem::Unsafe;
  // The name becomes a file-name stem under the staging folder, and the name and the target
  // stand inside quoted command-line arguments: neither may leave its folder or close a quote.
  if (Contains(entry.name, "..") || Contains(entry.name, "/") || Contains(entry.name, "\\") ||
      Contains(entry.name, "\"") || Contains(entry.target, "\"")) {
    return ManifestProblem::Unsafe;
  }
  return ManifestProblem::None;
}

}  // namespace

bool NextManifestLine(const std::string& manifest, std::size_t& position, std::string& line) {
  if (position >= manifest.size()) {
    return false;
  }
  const std::size_t end = manifest.find('\n', position);
  if (end == std::string::npos) {
    line = manifest.substr(position);
    position = manifest.size();
  } else {
    line = manifest.substr(position, end - position);
    position = end + 1;
  }
  return true;
}

ManifestLine ReadManifestLine(std::string line) {
  ManifestLine result;
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  if (line.empty()) {
    result.kind = ManifestLineKind::Empty;
    return result;
  }
  if (line[0] == '#') {
    result.kind = ManifestLineKind::Comment;
    return result;
  }
  if (StartsWith(line, "version ")) {
    result.kind = ManifestLineKind::Version;
    result.version = line.substr(std::char_traits<char>::length("version "));
    return result;
  }
  result.kind = ManifestLineKind::Package;
  PackageEntry entry;
  if (!ReadFields(line, entry)) {
    result.problem = ManifestProblem::Malformed;
    return result;
  }
  result.problem = CheckEntry(entry);
  if (result.problem == ManifestProblem::None) {
    result.entry = std::move(entry);
  }
  return result;
}

bool ForEachManifestLine(const std::string& manifest, ManifestLineVisit visit, void* context) {
  std::size_t position = 0;
  std::string line;
  while (NextManifestLine(manifest, position, line)) {
    // The reading takes the line; the next NextManifestLine gives it a new value.
    if (!visit(context, ReadManifestLine(std::move(line)))) {
      return false;
    }
  }
  return true;
}

std::wstring_view ManifestRefusalMessage(ManifestProblem problem) {
  switch (problem) {
    case ManifestProblem::Malformed:
      return L"Korvale's download list didn't make sense. Try again later.";
    case ManifestProblem::Unsafe:
      return L"Korvale's download list didn't make sense.";
    case ManifestProblem::None:
      break;
  }
  return {};
}
