// The release manifest as the network delivers it: any bytes. Splits them into lines and reads
// each, checking that the split loses nothing, that a carriage return before the line feed makes
// no difference, and that an accepted package line holds only what staging may safely use:
// fields without separators, an HTTPS address, no step out of a folder, no quote that could
// close a command-line argument.
#include <cstddef>
#include <cstdint>
#include <string>

#include "require.h"
#include "setup/manifest.h"

namespace {

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

bool HasSeparator(const std::string& field) {
  return field.find_first_of(std::string(" \t\v\f\r\n", 6)) != std::string::npos;
}

bool SameReading(const ManifestLine& a, const ManifestLine& b) {
  return a.kind == b.kind && a.problem == b.problem && a.entry == b.entry;
}

void CheckAcceptedEntry(const PackageEntry& e) {
  for (const std::string* field : {&e.name, &e.url, &e.sha256, &e.kind, &e.source, &e.target}) {
    Require(!field->empty() && !HasSeparator(*field), "a field is one non-empty run without separators");
  }
  Require(e.kind == "zip", "the only archive kind is zip");
  Require(e.url.compare(0, 8, "https://") == 0, "a package comes over HTTPS");
  Require(!Contains(e.source, "..") && !Contains(e.target, ".."), "source and target stay inside their folders");
  Require(!Contains(e.name, "..") && !Contains(e.name, "/") && !Contains(e.name, "\\"),
          "the name is one file-name stem");
  Require(!Contains(e.name, "\"") && !Contains(e.target, "\""), "name and target cannot close a quoted argument");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string manifest(reinterpret_cast<const char*>(data), size);
  std::string rebuilt;
  std::size_t position = 0;
  std::string line;
  bool first = true;
  while (true) {
    const std::size_t before = position;
    if (!NextManifestLine(manifest, position, line)) break;
    Require(position > before && position <= manifest.size(), "each line moves the position forward");
    Require(line.find('\n') == std::string::npos, "a line holds no line feed");
    rebuilt += (first ? "" : "\n") + line;
    first = false;

    const ManifestLine parsed = ReadManifestLine(line);
    if (line.empty() || line.back() != '\r') {
      Require(SameReading(parsed, ReadManifestLine(line + "\r")), "CR LF reads like LF");
    }
    Require((parsed.problem == ManifestProblem::None) == (*ManifestProblemMessage(parsed.problem) == L'\0'),
            "exactly the rejected lines have a message");
    if (parsed.kind == ManifestLineKind::Package && parsed.problem == ManifestProblem::None) {
      CheckAcceptedEntry(parsed.entry);
    } else {
      Require(parsed.entry == PackageEntry{}, "only an accepted package line carries an entry");
    }
  }
  if (!manifest.empty() && manifest.back() == '\n') rebuilt += '\n';
  Require(rebuilt == manifest, "the lines and their line feeds make up the whole manifest");
  return 0;
}
