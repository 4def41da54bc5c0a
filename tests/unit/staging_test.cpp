#include "setup/staging.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <shellapi.h>

#include <string>
#include <vector>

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

// A package whose target is written as the manifest writes it.
Package WithTarget(const char* target) { return PackageFromEntry({"server", "https://x", "", "zip", "*", target}); }

}  // namespace

TEST(PackageFromEntry, TakesTheFieldsIntoThisMachinesNamesOnce) {
  const Package runtime =
      PackageFromEntry({"r\xC3\xBCntime", "https://localhost/r.zip", "ab12", "zip", "node/node.exe", "bin/node.exe"});
  EXPECT_EQ(runtime.name, L"r\u00FCntime");
  EXPECT_EQ(runtime.url, L"https://localhost/r.zip");
  EXPECT_EQ(runtime.sha256, L"ab12");
  EXPECT_FALSE(runtime.wholeTree);
  EXPECT_EQ(runtime.source, L"node\\node.exe");
  EXPECT_EQ(runtime.target, L"bin\\node.exe");

  EXPECT_TRUE(PackageFromEntry({"server", "https://x", "", "zip", "*", "app"}).wholeTree);
  EXPECT_FALSE(PackageFromEntry({"server", "https://x", "", "zip", "*x", "app"}).wholeTree)
      << "a file whose name begins with *";
}

TEST(TreeDestination, EndsWithoutASeparatorWhateverTheTargetEndsWith) {
  const struct {
    const char* target;
    std::wstring destination;
  } cases[] = {
      {"app", NewDir + L"\\app"},
      {"app/", NewDir + L"\\app"},
      {"app\\", NewDir + L"\\app"},
      {"app//", NewDir + L"\\app"},
      {"app/lib/", NewDir + L"\\app\\lib"},
      {".", NewDir + L"\\."},
      {"/", NewDir},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(TreeDestination(NewDir, WithTarget(c.target).target), c.destination);
  }
}

TEST(TreeCopyCommandLine, KeepsItsOptionsForATargetEndingInASeparator) {
  const std::vector<std::wstring> expected = {Robocopy, ExtractDir, NewDir + L"\\app", L"/E", L"/NFL",
                                              L"/NDL",  L"/NJH",    L"/NJS",           L"/NP"};
  for (const char* target : {"app", "app/", "app\\"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(Arguments(TreeCopyCommandLine(Robocopy, ExtractDir, TreeDestination(NewDir, WithTarget(target).target))),
              expected);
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
