#include "rules/restart_pause.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

TEST(PauseAfterExit, QuickExitsInARowDoubleThePauseUpToAMinute) {
  const std::uint32_t expected[] = {2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000};
  int count = 0;
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(testing::Message() << "quick exit " << i + 1);
    const RestartPause next = PauseAfterExit(count, 50);
    EXPECT_EQ(next.quickExits, static_cast<int>(i + 1));
    EXPECT_EQ(next.pauseMs, expected[i]);
    count = next.quickExits;
  }
}

TEST(PauseAfterExit, OnlyARunLongerThanAMinuteResetsTheCount) {
  struct Case {
    int before;
    std::uint32_t elapsed;
    int after;
    std::uint32_t pause;
  };
  const Case cases[] = {
      {0, 0, 1, 2000},          {0, 60000, 1, 2000},  // exactly a minute is still quick
      {3, 60000, 4, 16000},     {0, 60001, 0, 1000}, {5, 60001, 0, 1000},
      {9, 0xFFFFFFFF, 0, 1000}, {6, 1, 7, 60000},  // 64000 capped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.before << " elapsed " << c.elapsed);
    const RestartPause next = PauseAfterExit(c.before, c.elapsed);
    EXPECT_EQ(next.quickExits, c.after);
    EXPECT_EQ(next.pauseMs, c.pause);
  }
  // A long run followed by a quick one starts the doubling again from its first step.
  EXPECT_EQ(PauseAfterExit(PauseAfterExit(5, 70000).quickExits, 10).pauseMs, 2000u);
}

TEST(ElapsedMs, CountsAcrossTheTickCounterWrap) {
  EXPECT_EQ(ElapsedMs(1000, 61000), 60000u);
  EXPECT_EQ(ElapsedMs(0xFFFFF000u, 0x00000FA0u), 0x1FA0u);
  EXPECT_EQ(ElapsedMs(0xFFFFFFFFu, 0u), 1u);
  // Just after the wrap, a 5-second run is quick, not 49 days long.
  EXPECT_EQ(PauseAfterExit(0, ElapsedMs(0xFFFFFC18u, 0x00001000u)).quickExits, 1);
}
