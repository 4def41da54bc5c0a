#include "rules/release_folder_path.h"

namespace {

// A character that would escape its segment, re-encode it, name a stream or a drive, or that a
// file name cannot hold.
bool IsRefused(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '%' || c == '\\' || c == ':' || c == '*' ||
         c == '"' || c == '<' || c == '>' || c == '|';
}

// Windows drops a name's trailing dots and blanks, so such a segment would name another file;
// "." and ".." end in a dot too.
bool IsSafeSegment(const std::string& segment) {
  if (segment.empty() || segment.back() == '.' || segment.back() == ' ') {
    return false;
  }
  for (const char c : segment) {
    if (IsRefused(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> ReleaseFolderPath(const std::string& url, const std::string& origin) {
  // The origin must end right where the path begins, so "https://host.evil" or "https://host@evil"
  // are other origins.
  if (origin.empty() || url.compare(0, origin.size(), origin) != 0 || url.size() <= origin.size() ||
      url[origin.size()] != '/') {
    return std::nullopt;
  }
  const std::string path = url.substr(origin.size() + 1, url.find_first_of("?#", origin.size()) - origin.size() - 1);
  std::string local;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find('/', start);
    const std::string segment = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!IsSafeSegment(segment)) {
      return std::nullopt;
    }
    local += segment;
    if (end == std::string::npos) {
      return local;
    }
    local += '\\';
    start = end + 1;
  }
}
