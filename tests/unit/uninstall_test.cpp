#include "uninstall/uninstall.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

TEST(IsYesAnswer, OnlyTheFirstByteCounts) {
  struct Case {
    const char* answer;
    bool yes;
  };
  const Case cases[] = {
      {"y", true},   {"Y", true},  {"yes", true},       {"yep", true},  {"Yikes, no", true}, {"y\r", true},
      {"", false},   {"n", false}, {"no", false},       {"N", false},   {" y", false},       {"\ty", false},
      {"ja", false}, {"1", false}, {"\xc3\xbd", false}, {"\ry", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(IsYesAnswer(c.answer), c.yes);
  }
}
