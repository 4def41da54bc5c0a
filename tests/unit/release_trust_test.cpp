/*
 * Checks JudgeRelease with a table of facts and expected verdicts, then the refusal texts of two
 * verdicts. The rows that break more than one rule fix the order of the checks: a missing
 * signature comes before the floor, and the floor before the remembered release.
 */
#include "setup/release_trust.h"

#include <gtest/gtest.h>

#include <string>

TEST(JudgeRelease, TheSignatureThenTheBuildsFloorThenTheRememberedRelease) {
  const struct {
    const char* why;
    // Filled by position: whether the build has keys, whether the signature held, then the offered
    // version, the floor and the remembered version.
    ReleaseFacts facts;
    ReleaseVerdict verdict;
  } cases[] = {
      {"signed and new", {true, true, "2.4.1", "2.0", "2.4.0"}, ReleaseVerdict::Accepted},
      {"at the floor", {true, true, "2.0", "2.0", ""}, ReleaseVerdict::Accepted},
      {"unsigned", {true, false, "2.4.1", "", ""}, ReleaseVerdict::Unsigned},
      {"unsigned and old", {true, false, "1.0", "2.0", "2.4"}, ReleaseVerdict::Unsigned},
      // A first installation, or one after an uninstall, remembers nothing: the floor holds.
      {"below the floor on a first installation", {true, true, "1.9.9", "2.0", ""}, ReleaseVerdict::BelowFloor},
      {"below the floor and the remembered one", {true, true, "1.0", "2.0", "2.4"}, ReleaseVerdict::BelowFloor},
      {"no version under a floor", {true, true, "", "2.0", ""}, ReleaseVerdict::BelowFloor},
      {"above the floor, below the remembered", {true, true, "2.1", "2.0", "2.4"}, ReleaseVerdict::OlderThanInstalled},
      {"no floor", {true, true, "0.1", "", ""}, ReleaseVerdict::Accepted},
      // A build without keys checks no signature and remembers nothing, but its floor holds.
      {"a build without keys", {false, false, "0.1", "", "2.4"}, ReleaseVerdict::Accepted},
      {"a build without keys, under its floor", {false, false, "0.1", "1.0", ""}, ReleaseVerdict::BelowFloor},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Version 1.0 against floor 2.0 and remembered 2.4 fails both comparisons, and BelowFloor
    // shows which is made first.
    EXPECT_EQ(JudgeRelease(c.facts), c.verdict);
  }
  EXPECT_EQ(ReleaseRefusalMessage(ReleaseVerdict::BelowFloor),
            L"Korvale's download list is older than this setup program accepts, so nothing was installed.");
  // An accepted release has nothing to refuse, so its text is empty.
  EXPECT_EQ(ReleaseRefusalMessage(ReleaseVerdict::Accepted), L"");
}
