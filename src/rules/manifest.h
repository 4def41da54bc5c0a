// The release manifest's format: how its bytes split into lines, what kind each line is, and
// which package lines are accepted. Plain standard C++ over bytes, so that the vendor's release
// tool can build the very same rules into a checker for its own machine.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "product/product.h"

// One package line's six fields, as bytes (UTF-8 where they reach a path, URL or message).
struct PackageEntry {
  std::string name;    // stem of the package's file names, and the name shown to the user
  std::string url;     // where the archive is fetched
  std::string sha256;  // expected digest of the archive, 64 lower-case hexadecimal characters
  std::string kind;    // archive kind, "zip"
  std::string source;  // "*" for the whole unpacked tree, else one file inside it
  std::string target;  // where it goes inside the new program folder

  friend bool operator==(const PackageEntry&, const PackageEntry&) = default;
};

enum class ManifestLineKind { Empty, Comment, Version, Package };

enum class ManifestProblem {
  None,
  Malformed,  // fewer than six fields, a digest not of 64 lower-case hexadecimal characters, or a kind other than "zip"
  Unsafe,     // well-formed, but pointing outside HTTPS or outside its folders
};

struct ManifestLine {
  ManifestLineKind kind = ManifestLineKind::Empty;
  ManifestProblem problem = ManifestProblem::None;
  PackageEntry entry;   // filled for a package line without a problem
  std::string version;  // for a version line, all that follows "version "
};

// Takes the next line from position (up to, not including, the next line feed) and moves
// position past it. False when nothing is left; a last line without a line feed still counts.
bool NextManifestLine(const std::string& manifest, std::size_t& position, std::string& line);

// Classifies one line (one trailing carriage return is dropped first) and, for a package line,
// reads its fields and applies every check in order; the first failing check decides.
ManifestLine ReadManifestLine(std::string line);

// What the walk of a manifest does with each line it has read: true goes on to the next line,
// false ends the walk there. The context is the caller's and outlives the walk.
using ManifestLineVisit = bool (*)(void* context, const ManifestLine& line);

// Reads the manifest line by line (NextManifestLine, then ReadManifestLine) and hands each line to
// visit, in order. False when a visit ended the walk, true when every line was visited.
bool ForEachManifestLine(const std::string& manifest, ManifestLineVisit visit, void* context);

// What the user is told about a rejected line, a constant text; empty for None.
std::wstring_view ManifestRefusalMessage(ManifestProblem problem);

// What a staged release must hold before it may replace the installed program.
inline constexpr int MinimumPackageCount = 4;
inline constexpr const wchar_t* RequiredProgramFiles[] = {ServerRuntimeFile, ServerScriptFile};
