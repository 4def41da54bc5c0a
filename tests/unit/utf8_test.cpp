#include "sys/utf8.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

TEST(Utf8ToWide, ConvertsAndReplacesMalformedBytes) {
  EXPECT_EQ(Utf8ToWide(""), L"");
  EXPECT_EQ(Utf8ToWide("\xFF"), L"\xFFFD");
  EXPECT_EQ(Utf8ToWide("caf\xC3\xA9"), L"caf\x00E9");
  EXPECT_EQ(Utf8ToWide("a\xC3"), L"a\xFFFD");  // sequence cut short at the end
  EXPECT_EQ(Utf8ToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
  EXPECT_EQ(Utf8ToWide("\xF0\x9F\x92\xAC"), L"\xD83D\xDCAC");  // outside the BMP: a surrogate pair
}
