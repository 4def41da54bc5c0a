#include "rules/manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string Digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string GoodLine = "runtime https://localhost/r.zip " + Digest + " zip node.exe bin/node.exe";
const PackageEntry GoodEntry{"runtime", "https://localhost/r.zip", Digest, "zip", "node.exe", "bin/node.exe"};

// GoodLine with one field replaced (0 name ... 5 target).
std::string With(int field, const std::string& value) {
  std::vector<std::string> fields = {GoodEntry.name, GoodEntry.url,    GoodEntry.sha256,
                                     GoodEntry.kind, GoodEntry.source, GoodEntry.target};
  fields[static_cast<size_t>(field)] = value;
  return fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3] + " " + fields[4] + " " + fields[5];
}

constexpr int Name = 0, Url = 1, Kind = 3, Source = 4, Target = 5;

struct LineCase {
  const char* what;
  std::string line;
  ManifestLineKind kind;
  ManifestProblem problem;
};

using K = ManifestLineKind;
using P = ManifestProblem;

}  // namespace

TEST(ReadManifestLine, ClassifiesAndChecksEachLine) {
  const LineCase cases[] = {
      {"empty", "", K::Empty, P::None},
      {"lone carriage return", "\r", K::Empty, P::None},
      {"comment", "# Korvale Server", K::Comment, P::None},
      {"bare hash", "#", K::Comment, P::None},
      {"hash after a blank", " # not a comment", K::Package, P::Malformed},
      {"version", "version 1.2.3", K::Version, P::None},
      {"version and nothing else", "version ", K::Version, P::None},
      {"version without blank", "version", K::Package, P::Malformed},
      {"capital V", "Version 1.2.3", K::Package, P::Malformed},
      {"version glued on", With(Name, "version1.2.3"), K::Package, P::None},
      {"byte-order mark before a comment", "\xEF\xBB\xBF# comment", K::Package, P::Malformed},
      {"byte-order mark before a version", "\xEF\xBB\xBFversion 1", K::Package, P::Malformed},
      {"blanks only", "   \t ", K::Package, P::Malformed},
      {"five fields", "runtime https://localhost/r.zip " + Digest + " zip node.exe", K::Package, P::Malformed},
      {"kind in capitals", With(Kind, "ZIP"), K::Package, P::Malformed},
      {"kind with more", With(Kind, "zipx"), K::Package, P::Malformed},
      {"wrong kind is reported before plain HTTP", "n http://x/a.zip " + Digest + " tar * .", K::Package, P::Malformed},
      {"plain HTTP", With(Url, "http://localhost/r.zip"), K::Package, P::Unsafe},
      {"scheme in capitals", With(Url, "HTTPS://localhost/r.zip"), K::Package, P::Unsafe},
      {"url shorter than the scheme", With(Url, "https:/"), K::Package, P::Unsafe},
      {"url of the scheme alone", With(Url, "https://"), K::Package, P::None},
      {"source with a parent step", With(Source, "a/../b"), K::Package, P::Unsafe},
      {"source of two dots", With(Source, ".."), K::Package, P::Unsafe},
      {"source of three dots", With(Source, "..."), K::Package, P::Unsafe},
      {"source of one dot", With(Source, "."), K::Package, P::None},
      {"source beginning with a star", With(Source, "*x"), K::Package, P::None},
      {"target with a parent step", With(Target, "app\\..\\..\\x"), K::Package, P::Unsafe},
      {"target of two dots", With(Target, ".."), K::Package, P::Unsafe},
      {"target of one dot", With(Target, "."), K::Package, P::None},
      {"target with a quote", With(Target, "app\""), K::Package, P::Unsafe},
      {"target ending in a backslash", With(Target, "app\\"), K::Package, P::None},
      {"name with a slash", With(Name, "a/b"), K::Package, P::Unsafe},
      {"name with a backslash", With(Name, "a\\b"), K::Package, P::Unsafe},
      {"name with two dots", With(Name, "a..b"), K::Package, P::Unsafe},
      {"name with a quote", With(Name, "a\"b"), K::Package, P::Unsafe},
      {"name with one dot", With(Name, "a.b"), K::Package, P::None},
      {"digest of other characters", With(2, "NOT-A-DIGEST"), K::Package, P::Malformed},
      {"digest in capitals", With(2, "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef"), K::Package,
       P::Malformed},
      {"digest one short", With(2, Digest.substr(1)), K::Package, P::Malformed},
      {"digest one long", With(2, Digest + "0"), K::Package, P::Malformed},
      {"digest with a path step", With(2, "../" + Digest.substr(3)), K::Package, P::Malformed},
      {"digest with a separator inside", With(2, Digest.substr(0, 63) + "/"), K::Package, P::Malformed},
      {"bad digest is reported before plain HTTP", "n http://x/a.zip d zip * .", K::Package, P::Malformed},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ManifestLine parsed = ReadManifestLine(c.line);
    EXPECT_EQ(parsed.kind, c.kind);
    EXPECT_EQ(parsed.problem, c.problem);
    if (c.problem != P::None) {
      EXPECT_EQ(parsed.entry, PackageEntry{});
    }
  }
}

TEST(ReadManifestLine, ReadsSixFieldsAcrossAnyWhiteSpace) {
  const struct {
    const char* what;
    std::string line;
  } cases[] = {
      {"blanks", GoodLine},
      {"carriage return at the end", GoodLine + "\r"},
      {"leading white space and tabs",
       " \t runtime\thttps://localhost/r.zip\t\t" + Digest + " zip\tnode.exe \tbin/node.exe"},
      {"vertical tab, form feed, inner carriage return",
       "runtime\vhttps://localhost/r.zip\f" + Digest + "\rzip node.exe bin/node.exe"},
      {"seven fields and trailing blanks", GoodLine + " extra fields ignored   "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ManifestLine parsed = ReadManifestLine(c.line);
    EXPECT_EQ(parsed.kind, K::Package);
    EXPECT_EQ(parsed.problem, P::None);
    EXPECT_EQ(parsed.entry, GoodEntry);
  }
  // Only one carriage return goes with the line end; a second one is white space after the
  // last field, and a blank before the first field keeps "#" from starting a comment.
  EXPECT_EQ(ReadManifestLine(GoodLine + "\r\r").entry, GoodEntry);
  EXPECT_EQ(ReadManifestLine(" #" + GoodLine.substr(7)).entry.name, "#");
}

TEST(NextManifestLine, SplitsAtLineFeedsAndKeepsALastLineWithoutOne) {
  const struct {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\nb", {"a", "b"}},
      {"\n\n", {"", ""}},
      {"a\r\nb\r\n", {"a\r", "b\r"}},
      {std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::vector<std::string> lines;
    std::size_t position = 0;
    std::string line;
    while (NextManifestLine(c.bytes, position, line)) {
      lines.push_back(line);
    }
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(NextManifestLine, CrLfAndLfManifestsReadTheSame) {
  const auto readAll = [](const std::string& manifest) {
    std::vector<std::pair<ManifestLineKind, PackageEntry>> result;
    std::size_t position = 0;
    std::string line;
    while (NextManifestLine(manifest, position, line)) {
      const ManifestLine parsed = ReadManifestLine(line);
      EXPECT_EQ(parsed.problem, P::None);
      result.emplace_back(parsed.kind, parsed.entry);
    }
    return result;
  };
  const std::string lf = "# release\nversion 2\n\n" + GoodLine + "\nversion 2\n" + With(Name, "second");
  std::string crlf;
  for (const char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const auto lines = readAll(lf);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3].second, GoodEntry);
  EXPECT_EQ(lines[5].second.name, "second");
  EXPECT_EQ(readAll(crlf), lines);
}

TEST(ForEachManifestLine, HandsOverEachLineReadInOrderUntilAVisitEndsTheWalk) {
  // A walk that keeps what it is handed and ends itself after visits lines.
  struct Walk {
    std::size_t visits = 0;
    std::vector<ManifestLine> seen;
  };
  const ManifestLineVisit keep = [](void* context, const ManifestLine& line) {
    Walk& walk = *static_cast<Walk*>(context);
    walk.seen.push_back(line);
    return walk.seen.size() < walk.visits;
  };
  const std::string manifest = "# release\r\nversion 2\n\n" + GoodLine + "\n" + With(Url, "http://x/r.zip");
  const struct {
    const char* what;
    std::string manifest;
    std::size_t visits;
    std::vector<K> kinds;
    bool walkedThrough;
  } cases[] = {
      {"nothing", "", 9, {}, true},
      {"every line, a rejected one too", manifest, 9, {K::Comment, K::Version, K::Empty, K::Package, K::Package}, true},
      {"ended by the second visit", manifest, 2, {K::Comment, K::Version}, false},
      {"ended by the last visit", manifest, 5, {K::Comment, K::Version, K::Empty, K::Package, K::Package}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Walk walk{c.visits, {}};
    EXPECT_EQ(ForEachManifestLine(c.manifest, keep, &walk), c.walkedThrough);
    std::vector<K> kinds;
    for (const ManifestLine& line : walk.seen) kinds.push_back(line.kind);
    EXPECT_EQ(kinds, c.kinds);
    if (walk.seen.size() == 5) {
      EXPECT_EQ(walk.seen[1].version, "2");
      EXPECT_EQ(walk.seen[3].entry, GoodEntry);
      EXPECT_EQ(walk.seen[4].problem, P::Unsafe);
    }
  }
}

TEST(ManifestRefusalMessage, MalformedAsksToTryAgainLater) {
  EXPECT_EQ(ManifestRefusalMessage(P::Malformed), L"Korvale's download list didn't make sense. Try again later.");
  EXPECT_EQ(ManifestRefusalMessage(P::Unsafe), L"Korvale's download list didn't make sense.");
}
