#include "console/line_reader.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/handles.h"
#include "unit/scratch.h"

TEST(TakeLine, SplitsAtTheFirstLineFeedOnly) {
  struct Case {
    std::string pending;
    bool taken;
    std::string line, rest;
  };
  const Case cases[] = {
      {"abc\ndef\n", true, "abc", "def\n"},
      {"abc\r\n", true, "abc\r", ""},  // the carriage return goes with the answer's trimming
      {"\n\n", true, "", "\n"},
      {"no end yet", false, "", "no end yet"},
      {"", false, "", ""},
      {std::string("a\0b\nc", 5), true, std::string("a\0b", 3), "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("pending [" + c.pending + "]");
    std::string pending = c.pending;
    std::string line;
    EXPECT_EQ(TakeLine(pending, line), c.taken);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(pending, c.rest);
  }
}

namespace {

// Lines the reader gives, one more than the input holds, so the line after the end shows too.
std::vector<std::string> ReadAll(LineReader& reader, HANDLE input, size_t count) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < count; ++i) {
    lines.push_back(ReadLine(reader, input));
  }
  return lines;
}

// Longer than the reader's own buffer, so that one line takes several reads.
const std::string kLongLine(5000, 'x');
const std::string kInput = "  first \t\r\n\r\nsecond\n" + kLongLine + "\nlast without a line feed";
const std::vector<std::string> kLines = {"  first \t\r", "\r", "second", kLongLine, "last without a line feed", "", ""};

}  // namespace

TEST(ReadLine, FromAPipeKeepsWhatWasReadAheadAndEndsWhenTheWriterCloses) {
  UniqueHandle reading;
  UniqueHandle writing;
  ASSERT_TRUE(CreatePipe(reading.put(), writing.put(), nullptr, 1 << 16));
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(writing.get(), kInput.data(), static_cast<DWORD>(kInput.size()), &written, nullptr));
  writing.reset();  // the reader then sees ERROR_BROKEN_PIPE

  LineReader reader;
  EXPECT_EQ(ReadAll(reader, reading.get(), kLines.size()), kLines);
  EXPECT_TRUE(reader.ended);
}

TEST(ReadLine, FromAFileGivesEveryLineThenEmptyOnes) {
  ScratchFolder dir;
  const std::wstring path = dir.Write(L"answers.txt", kInput);
  const UniqueFileHandle file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(file);
  LineReader reader;
  EXPECT_EQ(ReadAll(reader, file.get(), kLines.size()), kLines);
}

TEST(ReadLine, TheEndOfInputLastsAndNoHandleIsTheEnd) {
  ScratchFolder dir;
  const std::wstring path = dir.Write(L"more.txt", "more\n");
  const UniqueFileHandle file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(file);

  // Once ended, input that would still be there is not read any more.
  LineReader ended;
  ended.ended = true;
  ended.pending = "left over";
  EXPECT_EQ(ReadLine(ended, file.get()), "left over");
  EXPECT_EQ(ReadLine(ended, file.get()), "");
  LineReader fresh;
  EXPECT_EQ(ReadLine(fresh, file.get()), "more");

  for (const HANDLE none : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    LineReader reader;
    EXPECT_EQ(ReadLine(reader, none), "");
    EXPECT_TRUE(reader.ended);
  }
}
