// Reads a release manifest with the installer's own line rules (the same source file the
// installer is built from) and says what the installer would make of it: every package entry as
// it would be staged, and what a complete release must hold; or the first line the installer
// would refuse, with the message it would show.
//
// Output, tab-separated: "package" and the six fields for each package line in order, then
// "minimum-packages" and a count, then "required-file" and a path for each file the staged
// program folder must hold; then "release-version", "comparable" or "not comparable" and the
// version text (empty without a version line); and, when the last line is a well-formed
// signature line, "signature", how many bytes it covers and the 64 bytes in hexadecimal. Exit
// code 0; 1 with "line N: MESSAGE" on standard error for a refused line; 2 when the file cannot
// be read.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "rules/manifest.h"
#include "rules/manifest_signature.h"
#include "rules/release_version.h"

namespace {

// The installer's messages and file names are plain ASCII.
std::string Narrow(const wchar_t* text) {
  std::string result;
  for (; *text != L'\0'; ++text) result += static_cast<char>(*text);
  return result;
}

// The walk of the manifest's lines: the number of the line at hand.
struct LineCheck {
  std::size_t number = 0;
};

// Prints a package line as the installer would stage it; a refused line ends the walk.
bool CheckLine(void* context, const ManifestLine& parsed) {
  const std::size_t number = ++static_cast<LineCheck*>(context)->number;
  if (parsed.problem != ManifestProblem::None) {
    std::cerr << "line " << number << ": " << Narrow(std::wstring(ManifestRefusalMessage(parsed.problem)).c_str())
              << "\n";
    return false;
  }
  if (parsed.kind == ManifestLineKind::Package) {
    const PackageEntry& e = parsed.entry;
    std::cout << "package\t" << e.name << '\t' << e.url << '\t' << e.sha256 << '\t' << e.kind << '\t' << e.source
              << '\t' << e.target << '\n';
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::cerr << "usage: manifest-check MANIFEST\n";
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::cerr << "manifest-check: cannot read " << argv[1] << "\n";
    return 2;
  }
  const std::string manifest((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

  LineCheck check;
  if (!ForEachManifestLine(manifest, CheckLine, &check)) {
    return 1;
  }
  std::cout << "minimum-packages\t" << MinimumPackageCount << '\n';
  for (const wchar_t* required : RequiredProgramFiles) {
    std::cout << "required-file\t" << Narrow(required) << '\n';
  }
  const std::string version = ManifestVersionText(manifest);
  std::cout << "release-version\t" << (ParseReleaseVersion(version) ? "comparable" : "not comparable") << '\t'
            << version << '\n';
  const ManifestSignature signature = ReadManifestSignature(manifest);
  if (!signature.signature.empty()) {
    std::cout << "signature\t" << signature.signedSize << '\t';
    for (const char byte : signature.signature) {
      std::cout << "0123456789abcdef"[(byte >> 4) & 0xF] << "0123456789abcdef"[byte & 0xF];
    }
    std::cout << '\n';
  }
  return 0;
}
