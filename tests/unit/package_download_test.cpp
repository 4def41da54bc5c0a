#include "setup/package_download.h"

#include <gtest/gtest.h>

#include <string>

TEST(DownloadTitle, ShowsThePercentageOrTheMegabytesSoFar) {
  const struct {
    std::uint64_t received;
    std::uint64_t total;
    const wchar_t* title;
  } cases[] = {
      {0, 1000, L"Korvale Server - downloading runtime (0%)"},
      {410, 1000, L"Korvale Server - downloading runtime (41%)"},
      {419, 1000, L"Korvale Server - downloading runtime (41%)"},  // whole percents, never ahead
      {999, 1000, L"Korvale Server - downloading runtime (99%)"},
      {1000, 1000, L"Korvale Server - downloading runtime (100%)"},
      {1500, 1000, L"Korvale Server - downloading runtime (100%)"},  // more than announced
      {4294967295ULL, 4294967295ULL, L"Korvale Server - downloading runtime (100%)"},
      {0, 0, L"Korvale Server - downloading runtime (0 MB)"},
      {1048575, 0, L"Korvale Server - downloading runtime (0 MB)"},
      {12 * 1048576 + 5, 0, L"Korvale Server - downloading runtime (12 MB)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(DownloadTitle(L"runtime", c.received, c.total), c.title);
  }
}

TEST(DownloadTitle, SaysCopyingForAPackageOfAReleaseFolder) {
  EXPECT_EQ(DownloadTitle(L"runtime", 410, 1000, L"copying"), L"Korvale Server - copying runtime (41%)");
}

TEST(IsTitleDue, AtMostFourTimesASecond) {
  EXPECT_TRUE(IsTitleDue(std::nullopt, 0));
  EXPECT_TRUE(IsTitleDue(std::nullopt, 123456));
  EXPECT_FALSE(IsTitleDue(1000, 1000));
  EXPECT_FALSE(IsTitleDue(1000, 1249));
  EXPECT_TRUE(IsTitleDue(1000, 1250));
  EXPECT_TRUE(IsTitleDue(1000, 5000));
}
