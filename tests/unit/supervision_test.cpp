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

TEST(PauseAfterExit, QuickExitsInARowDoubleThePauseUpToAMinute) {
  const DWORD expected[] = {2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000};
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
    DWORD elapsed;
    int after;
    DWORD pause;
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
