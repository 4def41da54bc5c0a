/*
 * Covers the three steps a release's version goes through: ManifestVersionText takes the text out
 * of a manifest, ParseReleaseVersion turns such a text into four numbers, and IsOlderThan decides
 * whether an offered version falls behind a remembered one. Each is tested alone with a table, so
 * a failure points at one step.
 */
#include "rules/release_version.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

TEST(ParseReleaseVersion, TakesOneToFourNumbersOfAtMostNineDigits) {
  const struct {
    const char* text;
    // Numbers the text leaves out are 0, so "2.10" gives 2, 10, 0, 0. nullopt marks a text that is
    // no version, which "0" is.
    std::optional<ReleaseVersion> numbers;
  } cases[] = {
      {"2.4.1", ReleaseVersion{2, 4, 1, 0}},
      {"2.10", ReleaseVersion{2, 10, 0, 0}},
      {"3", ReleaseVersion{3, 0, 0, 0}},
      {"1.2.3.4", ReleaseVersion{1, 2, 3, 4}},
      {"007.000.1", ReleaseVersion{7, 0, 1, 0}},
      {"999999999.0", ReleaseVersion{999999999, 0, 0, 0}},
      {"0", ReleaseVersion{0, 0, 0, 0}},
      {"", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"1234567890", std::nullopt},
      {"0000000001", std::nullopt},
      {"1..2", std::nullopt},
      {".1", std::nullopt},
      {"1.", std::nullopt},
      {".", std::nullopt},
      {"1.2 ", std::nullopt},
      {" 1.2", std::nullopt},
      {"1.2\r", std::nullopt},
      {"v1.2", std::nullopt},
      {"1.2-beta", std::nullopt},
      {"1,2", std::nullopt},
      {"+1", std::nullopt},
      {"\xd9\xa1", std::nullopt},  // an Arabic-Indic digit one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The limit counts digits, not value: "0000000001" has ten and is refused although it is only
    // 1, while "007" passes as 7. Nine digits reach 999999999 at most, which fits in 32 bits.
    EXPECT_EQ(ParseReleaseVersion(c.text), c.numbers);
  }
}

TEST(IsOlderThan, ComparesNumberByNumberAndRefusesWhatCannotBeCompared) {
  const struct {
    const char* offered;
    const char* remembered;
    bool refused;
  } cases[] = {
      {"2.4.1", "2.4.1", false},   // the same release again: a repair
      {"2.4", "2.4.0", false},     // missing numbers are 0
      {"2.4.0.0", "02.4", false},  // leading zeros count for nothing
      {"2.10.0", "2.4.1", false},  // by number, not by text
      {"2.4.1", "2.10.0", true},
      {"2.4.0", "2.4.1", true},
      {"2.4", "2.4.0.1", true},
      {"3", "2.999999999.9.9", false},
      {"1.0.0", "", false},        // nothing remembered: any version
      {"", "", false},             // nor any comparable one needed
      {"1.0.0", "latest", false},  // what cannot be compared counts as nothing remembered
      {"", "1.0.0", true},         // a remembered version needs a comparable one
      {"2.5-beta", "1.0.0", true},
      {"9.9.9.9.9", "1.0.0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.offered) + " over " + c.remembered);
    EXPECT_EQ(IsOlderThan(c.offered, c.remembered), c.refused);
  }
}

TEST(ManifestVersionText, IsTheFirstVersionLineAsItStands) {
  const struct {
    const char* manifest;
    const char* text;
  } cases[] = {
      {"# release\nversion 2.4.1\nruntime a b zip c d\n", "2.4.1"},
      {"# release\r\nversion 2.4.1\r\n", "2.4.1"},
      {"version 2.4.1", "2.4.1"},
      {"version 1.0\nversion 2.0\n", "1.0"},
      {"version  2.4.1 \n", " 2.4.1 "},  // nothing trimmed
      {"version \nversion 2.0\n", ""},
      {"# version 2.0\nVersion 3.0\n version 4.0\nversion\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.manifest);
    // A line counts only if it starts with "version" in small letters and a blank. An empty first
    // version line still ends the search, so the 2.0 below it is not taken. A manifest without
    // such a line gives the same empty text.
    EXPECT_EQ(ManifestVersionText(c.manifest), c.text);
  }
}
