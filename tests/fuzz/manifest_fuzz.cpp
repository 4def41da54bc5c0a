// The release manifest as the network delivers it: any bytes. Splits them into lines and reads
// each, checking that the split loses nothing, that a carriage return before the line feed makes
// no difference, and that an accepted package line holds only what staging may safely use:
// fields without separators, an HTTPS address, no step out of a folder, no quote that could
// close a command-line argument. Reads its signature line, checking that only the one canonical
// encoding of 64 bytes at the very end is taken and that such a line is always found, and its
// version, checking that only the version grammar is comparable.
#include <cstddef>
#include <cstdint>
#include <string>

#include "require.h"
#include "rules/manifest.h"
#include "rules/manifest_signature.h"
#include "rules/release_folder_path.h"
#include "rules/release_version.h"

namespace {

// Standard base64 with padding, written here apart from the parser it checks.
std::string Base64(const std::string& bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 2]);
    text += alphabet[(group >> 18) & 63];
    text += alphabet[(group >> 12) & 63];
    text += i + 1 < bytes.size() ? alphabet[(group >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? alphabet[group & 63] : '=';
  }
  return text;
}

void CheckSignature(const std::string& manifest) {
  const ManifestSignature read = ReadManifestSignature(manifest);
  if (!read.signature.empty()) {
    Require(read.signature.size() == ManifestSignatureSize, "a signature is 64 bytes");
    Require(read.signedSize == 0 || manifest[read.signedSize - 1] == '\n', "the signature covers whole lines");
    const std::string line = "# signature: " + Base64(read.signature);
    const std::string rest = manifest.substr(read.signedSize);
    Require(rest == line || rest == line + "\n" || rest == line + "\r\n",
            "a signature line is the canonical base64 of its 64 bytes, then the end");
    Require(ReadManifestLine(line).kind == ManifestLineKind::Comment, "the signature line is a comment");
  } else {
    Require(read.signedSize == 0, "nothing is covered without a signature");
  }

  // The input as the signed part of a manifest, with a signature line of 64 bytes taken from it.
  const std::string body = manifest.empty() || manifest.back() == '\n' ? manifest : manifest + "\n";
  std::string signature = manifest.substr(0, ManifestSignatureSize);
  signature.resize(ManifestSignatureSize, '\x5a');
  for (const char* end : {"", "\n", "\r\n"}) {
    const ManifestSignature found = ReadManifestSignature(body + "# signature: " + Base64(signature) + end);
    Require(found.signature == signature && found.signedSize == body.size(),
            "a well-formed last signature line is always found");
  }
}

void CheckVersion(const std::string& manifest) {
  const std::string text = ManifestVersionText(manifest);
  if (ParseReleaseVersion(text)) {
    std::size_t numbers = 1;
    std::size_t digits = 0;
    for (const char c : text) {
      Require(c == '.' || (c >= '0' && c <= '9'), "a comparable version is digits and dots");
      digits = c == '.' ? 0 : digits + 1;
      numbers += c == '.';
      Require(digits <= 9 && numbers <= 4, "at most four numbers of at most nine digits");
    }
    Require(!text.empty() && text.front() != '.' && text.back() != '.' && text.find("..") == std::string::npos,
            "numbers are separated by single dots");
  }
  Require(!IsOlderThan(text, text), "the same version again is never refused");
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

bool HasSeparator(const std::string& field) {
  return field.find_first_of(std::string(" \t\v\f\r\n", 6)) != std::string::npos;
}

bool SameReading(const ManifestLine& a, const ManifestLine& b) {
  return a.kind == b.kind && a.problem == b.problem && a.entry == b.entry;
}

// A package's path under a release folder names a file below it by plain names only.
void CheckReleaseFolderPath(const std::string& url) {
  const std::string origin = "https://korvale.com";
  const auto path = ReleaseFolderPath(url, origin);
  if (!path) return;
  Require(url.compare(0, origin.size() + 1, origin + "/") == 0, "only the origin's own URLs have a path");
  Require(path->find_first_of("/%:*\"<>|") == std::string::npos, "no separator but the backslash, no escape or drive");
  const std::string wrapped = "\\" + *path + "\\";
  Require(!Contains(wrapped, "\\\\") && !Contains(wrapped, ".\\") && !Contains(wrapped, " \\"),
          "no empty segment, none ending in a dot or a blank, so no step out of the folder");
  for (const char c : *path) Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "no control character");
}

void CheckAcceptedEntry(const PackageEntry& e) {
  for (const std::string* field : {&e.name, &e.url, &e.sha256, &e.kind, &e.source, &e.target}) {
    Require(!field->empty() && !HasSeparator(*field), "a field is one non-empty run without separators");
  }
  Require(e.kind == "zip", "the only archive kind is zip");
  Require(e.sha256.size() == 64 && e.sha256.find_first_not_of("0123456789abcdef") == std::string::npos,
          "the digest is 64 lower-case hexadecimal characters, fit to name a file");
  Require(e.url.compare(0, 8, "https://") == 0, "a package comes over HTTPS");
  Require(!Contains(e.source, "..") && !Contains(e.target, ".."), "source and target stay inside their folders");
  Require(!Contains(e.name, "..") && !Contains(e.name, "/") && !Contains(e.name, "\\"),
          "the name is one file-name stem");
  Require(!Contains(e.name, "\"") && !Contains(e.target, "\""), "name and target cannot close a quoted argument");
  CheckReleaseFolderPath(e.url);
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
    Require((parsed.problem == ManifestProblem::None) == ManifestRefusalMessage(parsed.problem).empty(),
            "exactly the rejected lines have a message");
    if (parsed.kind == ManifestLineKind::Package && parsed.problem == ManifestProblem::None) {
      CheckAcceptedEntry(parsed.entry);
    } else {
      Require(parsed.entry == PackageEntry{}, "only an accepted package line carries an entry");
    }
  }
  if (!manifest.empty() && manifest.back() == '\n') rebuilt += '\n';
  Require(rebuilt == manifest, "the lines and their line feeds make up the whole manifest");
  CheckSignature(manifest);
  CheckVersion(manifest);
  return 0;
}
