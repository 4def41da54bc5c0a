#include "sys/process.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "product/layout.h"
#include "sys/files.h"
#include "sys/system_paths.h"
#include "unit/scratch.h"

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring Cmd(const std::wstring& arguments) { return Quote(SystemToolPath(L"cmd.exe")) + L" " + arguments; }

}  // namespace

TEST(Quote, WrapsAndEscapesNothing) {
  EXPECT_EQ(Quote(L""), L"\"\"");
  EXPECT_EQ(Quote(L"C:\\Program Files\\"), L"\"C:\\Program Files\\\"");
  EXPECT_EQ(Quote(L"a\"b"), L"\"a\"b\"");
}

TEST(RunCommand, ReturnsTheChildsExitCodeAsASignedNumber) {
  EXPECT_EQ(RunCommand(Cmd(L"/c exit 0"), L"", true).exitCode, 0);
  EXPECT_EQ(RunCommand(Cmd(L"/c exit 7"), L"", true).exitCode, 7);
  // 0xFFFFFFFF reads as -1, the same value as a program that cannot start.
  const CommandResult minusOne = RunCommand(Cmd(L"/c exit -1"), L"", true);
  EXPECT_EQ(minusOne.exitCode, -1);
  EXPECT_FALSE(minusOne.startError) << "a child's own exit code is no Windows error";
}

TEST(RunCommand, MissingProgramGivesMinusOneAtOnceWithTheReason) {
  const auto start = std::chrono::steady_clock::now();
  const CommandResult missing = RunCommand(L"\"C:\\no such folder\\nothing.exe\" /x", L"", true);
  EXPECT_EQ(missing.exitCode, -1);
  EXPECT_TRUE(missing.startError) << "the reason travels with the result";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(RunCommand, StartsInTheGivenFolderOrTheCurrentOne) {
  ScratchFolder dir;
  ASSERT_EQ(RunCommand(Cmd(L"/c cd > where.txt"), dir.Path(), true).exitCode, 0);
  const std::string reported = ReadWholeFile(dir.Path() + L"\\where.txt");
  std::wstring expected = dir.Path() + L"\r\n";
  EXPECT_EQ(std::wstring(reported.begin(), reported.end()), expected);

  wchar_t current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  ASSERT_EQ(RunCommand(Cmd(L"/c cd > " + Quote(dir.Path() + L"\\current.txt")), L"", true).exitCode, 0);
  const std::string inherited = ReadWholeFile(dir.Path() + L"\\current.txt");
  EXPECT_EQ(std::wstring(inherited.begin(), inherited.end()), std::wstring(current) + L"\r\n");
}

TEST(RemoveTree, RemovesFoldersAndLeavesFilesAlone) {
  ScratchFolder dir;
  EXPECT_TRUE(RemoveTree(dir.Path() + L"\\never there"));

  dir.Write(L"tree with blanks\\sub\\deep\\file.txt", "x");
  dir.Write(L"tree with blanks\\top.txt", "y");
  CreateDirectoryW((dir.Path() + L"\\tree with blanks\\empty").c_str(), nullptr);
  EXPECT_TRUE(RemoveTree(dir.Path() + L"\\tree with blanks"));
  EXPECT_FALSE(Exists(dir.Path() + L"\\tree with blanks"));

  const std::wstring file = dir.Write(L"plain.txt", "keep me");
  EXPECT_FALSE(RemoveTree(file));
  EXPECT_EQ(ReadWholeFile(file), "keep me");
}

TEST(RemoveTreeCommandLine, NamesCmdByItsFullPath) {
  EXPECT_EQ(RemoveTreeCommandLine(L"C:\\x y"), Quote(SystemToolPath(L"cmd.exe")) + L" /d /c rmdir /s /q \"C:\\x y\"");
  EXPECT_NE(SystemToolPath(L"cmd.exe").find(L":\\"), std::wstring::npos);
}
