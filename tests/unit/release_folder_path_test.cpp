/*
 * Runs a table of addresses through ReleaseFolderPath with one fixed origin and compares each
 * answer with a relative path or with nullopt. The first rows are accepted and come back with
 * backslashes between the names. The later rows are refused whole: a doubtful address gives no
 * path, never a repaired one. One call after the table covers an empty origin.
 */
#include "rules/release_folder_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

TEST(ReleaseFolderPath, TheUrlsPathAsPlainNamesUnderTheFolder) {
  const std::string origin = "https://korvale.com";
  const struct {
    const char* why;
    std::string url;
    // nullopt stands for a refusal, which keeps it apart from an empty path.
    std::optional<std::string> path;
  } cases[] = {
      {"a package as the release tool writes it", "https://korvale.com/downloads/server/runtime.zip",
       "downloads\\server\\runtime.zip"},
      {"a query and a fragment are cut off", "https://korvale.com/downloads/r.zip?v=2#top", "downloads\\r.zip"},
      {"a fragment before a query", "https://korvale.com/r.zip#a?b", "r.zip"},
      {"dots inside a name", "https://korvale.com/a.b/r.1.zip", "a.b\\r.1.zip"},
      {"a blank inside a name", "https://korvale.com/my files/r.zip", "my files\\r.zip"},

      {"another host", "https://elsewhere.com/downloads/r.zip", std::nullopt},
      {"a host that begins like the origin", "https://korvale.com.evil/r.zip", std::nullopt},
      {"a user name before another host", "https://korvale.com@evil/r.zip", std::nullopt},
      {"another port", "https://korvale.com:8443/r.zip", std::nullopt},
      {"the origin alone", "https://korvale.com", std::nullopt},
      {"the root", "https://korvale.com/", std::nullopt},
      {"a query at once", "https://korvale.com/?r.zip", std::nullopt},
      {"a parent step", "https://korvale.com/downloads/../r.zip", std::nullopt},
      {"a parent step at the end", "https://korvale.com/downloads/..", std::nullopt},
      {"a current step", "https://korvale.com/./r.zip", std::nullopt},
      {"an empty segment", "https://korvale.com/downloads//r.zip", std::nullopt},
      {"a trailing slash", "https://korvale.com/downloads/", std::nullopt},
      {"a name ending in a dot", "https://korvale.com/r.zip.", std::nullopt},
      {"a name ending in a blank", "https://korvale.com/r.zip ", std::nullopt},
      {"a folder ending in a dot", "https://korvale.com/downloads./r.zip", std::nullopt},
      {"an encoded character", "https://korvale.com/%2e%2e/r.zip", std::nullopt},
      {"a backslash", "https://korvale.com/downloads\\..\\r.zip", std::nullopt},
      {"a stream or a drive", "https://korvale.com/r.zip:stream", std::nullopt},
      {"a drive letter", "https://korvale.com/C:/r.zip", std::nullopt},
      {"a wildcard", "https://korvale.com/*.zip", std::nullopt},
      {"a control character", "https://korvale.com/r\x01.zip", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Traced for the row with a query: the origin drops off, the cut at the question mark leaves
    // downloads/r.zip, and the slash turns into a backslash. Matching the origin as a bare prefix
    // is not enough, because a port, a user name or a longer host can follow it directly.
    EXPECT_EQ(ReleaseFolderPath(c.url, origin), c.path);
  }
  // Every address begins with an empty text, so a prefix comparison alone would accept this one
  // and give r.zip.
  EXPECT_EQ(ReleaseFolderPath("/r.zip", ""), std::nullopt) << "no origin, no path";
}
