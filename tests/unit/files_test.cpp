#include "sys/files.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "unit/scratch.h"

TEST(ReadWholeFile, KeepsEveryByteAndGivesEmptyForMissingOrFolders) {
  ScratchFolder dir;
  const std::string bytes = std::string(
                                "\xEF\xBB\xBF"
                                "a\r\nb\0c\n",
                                10) +
                            std::string(70000, 'x');
  const std::wstring file = dir.Write(L"content.bin", bytes);
  EXPECT_EQ(ReadWholeFile(file), bytes);
  EXPECT_EQ(ReadWholeFile(dir.Write(L"empty.txt", "")), "");
  EXPECT_EQ(ReadWholeFile(dir.Path() + L"\\missing.txt"), "");
  EXPECT_EQ(ReadWholeFile(dir.Path()), "");
}
