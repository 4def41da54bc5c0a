#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/staging.h"
#include "sys/handles.h"

namespace {

// How a started program sees its command line: the system's standard splitting rules.
std::vector<std::wstring> Arguments(const std::wstring& commandLine) {
  int count = 0;
  const UniqueLocalMemory<LPWSTR> argv(CommandLineToArgvW(commandLine.c_str(), &count));
  if (!argv) {
    return {};
  }
  return std::vector<std::wstring>(argv.get(), argv.get() + count);
}

const std::wstring NewDir = L"C:\\Program Files\\Korvale Server.new";
const std::wstring ExtractDir = L"C:\\Users\\Admin User\\AppData\\Local\\Temp\\KorvaleServerSetup\\x-server";
const std::wstring Robocopy = L"C:\\Windows\\system32\\robocopy.exe";

}  // namespace

TEST(TreeDestination, EndsWithoutASeparatorWhateverTheTargetEndsWith) {
  const struct {
    const wchar_t* target;
    std::wstring destination;
  } cases[] = {
      {L"app", NewDir + L"\\app"},
      {L"app/", NewDir + L"\\app"},
      {L"app\\", NewDir + L"\\app"},
      {L"app//", NewDir + L"\\app"},
      {L"app/lib/", NewDir + L"\\app\\lib"},
      {L".", NewDir + L"\\."},
      {L"/", NewDir},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(TreeDestination(NewDir, c.target), c.destination);
  }
}

TEST(TreeCopyCommandLine, KeepsItsOptionsForATargetEndingInASeparator) {
  const std::vector<std::wstring> expected = {Robocopy, ExtractDir, NewDir + L"\\app", L"/E", L"/NFL",
                                              L"/NDL",  L"/NJH",    L"/NJS",           L"/NP"};
  for (const wchar_t* target : {L"app", L"app/", L"app\\"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(Arguments(TreeCopyCommandLine(Robocopy, ExtractDir, TreeDestination(NewDir, target))), expected);
  }
  // The hazard itself: a backslash before the closing quote turns the rest into one argument.
  EXPECT_EQ(Arguments(TreeCopyCommandLine(Robocopy, ExtractDir, NewDir + L"\\app\\")).size(), 3u);
}

TEST(UnpackCommandLine, PassesPathsWithBlanksAsSingleArguments) {
  const std::wstring archive = L"C:\\Users\\Admin User\\Temp\\KorvaleServerSetup\\server.zip";
  EXPECT_EQ(Arguments(UnpackCommandLine(L"C:\\Windows\\system32\\tar.exe", archive, ExtractDir)),
            (std::vector<std::wstring>{L"C:\\Windows\\system32\\tar.exe", L"-xf", archive, L"-C", ExtractDir}));
}

TEST(IsTreeCopySuccess, AcceptsZeroToSevenOnly) {
  for (int code : {-1, -16, 8, 9, 15, 16}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(IsTreeCopySuccess(code));
  }
  for (int code = 0; code <= 7; ++code) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(IsTreeCopySuccess(code));
  }
}

TEST(ToBackslashes, ReplacesEverySlash) { EXPECT_EQ(ToBackslashes(L"a/b\\c//d"), L"a\\b\\c\\\\d"); }
