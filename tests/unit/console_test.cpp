#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "sys/files.h"
#include "sys/utf8.h"
#include "unit/scratch.h"

TEST(TrimAnswer, RemovesBlanksTabsAndTrailingCarriageReturns) {
  struct Case {
    std::string typed, expected;
  };
  const Case cases[] = {
      {"  abc \t", "abc"},       {" \t \t", ""},          {"a b  c", "a b  c"},  {"abc\r\r", "abc"},
      {"\rabc", "\rabc"},        {"\t y", "y"},           {"", ""},              {"abc\r \r\t", "abc"},
      {" \r", ""},               {"\r \tx", "\r \tx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("typed [" + c.typed + "]");
    EXPECT_EQ(TrimAnswer(c.typed), c.expected);
  }
}

TEST(Utf8ToWide, ConvertsAndReplacesMalformedBytes) {
  EXPECT_EQ(Utf8ToWide(""), L"");
  EXPECT_EQ(Utf8ToWide("\xFF"), L"\xFFFD");
  EXPECT_EQ(Utf8ToWide("caf\xC3\xA9"), L"caf\x00E9");
  EXPECT_EQ(Utf8ToWide("a\xC3"), L"a\xFFFD");  // sequence cut short at the end
  EXPECT_EQ(Utf8ToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
  EXPECT_EQ(Utf8ToWide("\xF0\x9F\x92\xAC"), L"\xD83D\xDCAC");  // outside the BMP: a surrogate pair
}

TEST(ReadWholeFile, KeepsEveryByteAndGivesEmptyForMissingOrFolders) {
  ScratchFolder dir;
  const std::string bytes = std::string("\xEF\xBB\xBF" "a\r\nb\0c\n", 10) + std::string(70000, 'x');
  const std::wstring file = dir.Write(L"content.bin", bytes);
  EXPECT_EQ(ReadWholeFile(file), bytes);
  EXPECT_EQ(ReadWholeFile(dir.Write(L"empty.txt", "")), "");
  EXPECT_EQ(ReadWholeFile(dir.Path() + L"\\missing.txt"), "");
  EXPECT_EQ(ReadWholeFile(dir.Path()), "");
}
