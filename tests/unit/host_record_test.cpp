#include "rules/host_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

TEST(HostRecordTexts, WholeSecondsAndTheExitCodeAsTheRecordsWriteIt) {
  struct Case {
    std::uint32_t exitCode;
    std::uint32_t ranMs;
    std::uint32_t pauseMs;
    std::wstring text;
  };
  const Case cases[] = {
      {3, 250, 2000, L"The server ended by itself with exit code 3 after 0 s. It will be started again in 2 s."},
      {0, 61999, 1000, L"The server ended by itself with exit code 0 after 61 s. It will be started again in 1 s."},
      {0xC0000005, 4000, 60000,
       L"The server ended by itself with exit code 0xC0000005 after 4 s. It will be started again in 60 s."},
      {1, 3600000, 1000, L"The server ended by itself with exit code 1 after 3600 s. It will be started again in 1 s."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ServerEndedText(c.exitCode, c.ranMs, c.pauseMs), c.text);
  }
  EXPECT_EQ(StartFailedText(30000), L"Couldn't start the server. It will be tried again in 30 s.");
  EXPECT_EQ(EndsSinceRecordText(61), L"It ended 61 times since the last record.");
}

TEST(DecideRecord, EveryEndWhileFewInARowThenOneAnHourCountingTheEnds) {
  constexpr std::uint64_t Hour = 3600000;
  struct End {
    int inARow;
    std::uint64_t atMs;
    bool write;
    std::optional<std::uint32_t> endsSinceRecord;
  };
  struct Case {
    const char* name;
    std::vector<End> ends;
  };
  const Case cases[] = {
      {"ends now and then: each recorded", {{0, 0, true, {}}, {0, 300000, true, {}}, {1, 300010, true, {}}}},
      {"a crash loop: five records, then one an hour after the last",
       {{1, 0, true, {}},
        {2, 2000, true, {}},
        {3, 6000, true, {}},
        {4, 14000, true, {}},
        {5, 30000, true, {}},
        {6, 62000, false, {}},
        {7, 122000, false, {}},
        {8, 30000 + Hour - 1, false, {}},
        {9, 30000 + Hour, true, 4},
        {10, 30000 + Hour + 60000, false, {}},
        {11, 30000 + 2 * Hour, true, 2}}},
      {"the first end is already deep in a loop: recorded at once, with itself counted",
       {{6, 1000, true, 1}, {7, 61000, false, {}}}},
      {"a long run between ends resets the rate",
       {{6, 0, true, 1}, {7, 60000, false, {}}, {0, 120000, true, {}}, {6, 180000, false, {}}, {1, 190000, true, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordRate rate;
    for (const End& end : c.ends) {
      SCOPED_TRACE(end.atMs);
      const RecordDecision decision = DecideRecord(end.inARow, end.atMs, rate);
      EXPECT_EQ(decision.write, end.write);
      EXPECT_EQ(decision.endsSinceRecord, end.endsSinceRecord);
    }
  }
}
