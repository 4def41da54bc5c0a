#include "service/supervision.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

// A block as GetEnvironmentStringsW gives it: each string and its NUL, then one more NUL.
std::wstring Block(const std::vector<std::wstring>& strings) {
  std::wstring block;
  for (const auto& s : strings) {
    block += s;
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    out += c == L'\0' ? '|' : static_cast<char>(c < 0x80 ? c : '?');
  }
  return out;
}

}  // namespace

TEST(ProgramDirOf, CutsAtTheLastBackslash) {
  EXPECT_EQ(ProgramDirOf(L"C:\\Program Files\\Korvale Server\\KorvaleServer.exe"),
            L"C:\\Program Files\\Korvale Server");
  EXPECT_EQ(ProgramDirOf(L"C:\\KorvaleServer.exe"), L"C:");
  EXPECT_EQ(ProgramDirOf(L"KorvaleServer.exe"), L"KorvaleServer.exe");
  EXPECT_EQ(ProgramDirOf(L""), L"");
}

TEST(ServerCommandLine, QuotedRuntimeScriptAndDataFolder) {
  const std::wstring line = ServerCommandLine(L"C:\\Program Files\\Korvale Server", L"C:\\ProgramData\\Korvale Server");
  EXPECT_EQ(
      line,
      L"\"C:\\Program Files\\Korvale Server\\bin\\node.exe\" \"C:\\Program Files\\Korvale Server\\app\\server.mjs\""
      L" run --data \"C:\\ProgramData\\Korvale Server\"");
  // The way the server's runtime will split it.
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(args, nullptr);
  ASSERT_EQ(count, 5);
  EXPECT_STREQ(args[0], L"C:\\Program Files\\Korvale Server\\bin\\node.exe");
  EXPECT_STREQ(args[1], L"C:\\Program Files\\Korvale Server\\app\\server.mjs");
  EXPECT_STREQ(args[2], L"run");
  EXPECT_STREQ(args[3], L"--data");
  EXPECT_STREQ(args[4], L"C:\\ProgramData\\Korvale Server");
  LocalFree(args);
}

TEST(ServerEnvironmentBlock, KeepsEveryInheritedStringInOrderAndAppendsTheStopVariable) {
  const std::wstring inherited = Block({L"=C:=C:\\work", L"Path=C:\\windows", L"b=2", L"A=1"});
  EXPECT_EQ(ServerEnvironmentBlock(inherited.c_str()),
            Block({L"=C:=C:\\work", L"Path=C:\\windows", L"b=2", L"A=1", L"KORVALE_STOP_ON_STDIN=1"}));
  EXPECT_EQ(ServerEnvironmentBlock(nullptr), Block({L"KORVALE_STOP_ON_STDIN=1"}));
  EXPECT_EQ(ServerEnvironmentBlock(Block({}).c_str()), Block({L"KORVALE_STOP_ON_STDIN=1"}));
}

TEST(ServerEnvironmentBlock, DropsAnInheritedStopVariableOfAnyCase) {
  struct Case {
    std::wstring entry;
    bool dropped;
  };
  const Case cases[] = {
      {L"KORVALE_STOP_ON_STDIN=0", true},   {L"korvale_stop_on_stdin=1", true},    {L"Korvale_Stop_On_Stdin=", true},
      {L"KORVALE_STOP_ON_STDIN==1", true},  {L"KORVALE_STOP_ON_STDIN_X=0", false}, {L"XKORVALE_STOP_ON_STDIN=0", false},
      {L"KORVALE_STOP_ON_STDI=0", false},   {L"KORVALE_STOP_ON_STDIN", false},  // no "=": not a variable of that name
      {L"=KORVALE_STOP_ON_STDIN=0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.entry));
    const std::wstring inherited = Block({L"A=1", c.entry, L"Z=2"});
    const std::wstring expected = c.dropped ? Block({L"A=1", L"Z=2", L"KORVALE_STOP_ON_STDIN=1"})
                                            : Block({L"A=1", c.entry, L"Z=2", L"KORVALE_STOP_ON_STDIN=1"});
    EXPECT_EQ(Narrow(ServerEnvironmentBlock(inherited.c_str())), Narrow(expected));
  }
}

TEST(ServerEnvironmentBlock, AChildSeesTheStopVariableAsOne) {
  // Whatever the inherited value, the lookup by name in the new block finds 1.
  const std::wstring inherited = Block({L"korvale_stop_on_stdin=0", L"SystemRoot=C:\\windows"});
  std::wstring block = ServerEnvironmentBlock(inherited.c_str());
  int found = 0;
  for (const wchar_t* entry = block.c_str(); *entry != L'\0'; entry += wcslen(entry) + 1) {
    if (CompareStringOrdinal(entry, 22, L"KORVALE_STOP_ON_STDIN=", 22, TRUE) == CSTR_EQUAL) {
      ++found;
      EXPECT_STREQ(entry, L"KORVALE_STOP_ON_STDIN=1");
    }
  }
  EXPECT_EQ(found, 1);
}
