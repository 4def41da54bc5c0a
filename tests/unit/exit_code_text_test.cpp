#include "rules/exit_code_text.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(ExitCodeText, DecimalBelowTheStatusRangeAndHexFromIt) {
  struct Case {
    std::uint32_t code;
    const wchar_t* text;
  };
  const Case cases[] = {
      {0, L"0"},
      {1, L"1"},
      {1618, L"1618"},
      {0x7FFFFFFF, L"2147483647"},  // the last one in decimal
      {0x80000000, L"0x80000000"},
      {0xC0000005, L"0xC0000005"},  // an access violation
      {0xC000013A, L"0xC000013A"},  // ended by Ctrl+C
      {0xFFFFFFFF, L"0xFFFFFFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code);
    EXPECT_EQ(ExitCodeText(c.code), c.text);
  }
}
