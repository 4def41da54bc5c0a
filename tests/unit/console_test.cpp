#include "console/console.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

TEST(TrimAnswer, RemovesBlanksTabsAndTrailingCarriageReturns) {
  struct Case {
    std::string typed, expected;
  };
  const Case cases[] = {
      {"  abc \t", "abc"}, {" \t \t", ""}, {"a b  c", "a b  c"},  {"abc\r\r", "abc"}, {"\rabc", "\rabc"},
      {"\t y", "y"},       {"", ""},       {"abc\r \r\t", "abc"}, {" \r", ""},        {"\r \tx", "\r \tx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("typed [" + c.typed + "]");
    EXPECT_EQ(TrimAnswer(c.typed), c.expected);
  }
}
