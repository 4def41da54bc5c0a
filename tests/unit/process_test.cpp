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
  ASSERT_EQ(RunCommand(Cmd(L"/c cd > where.txt"), dir.Path().c_str(), true).exitCode, 0);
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

namespace {

// The launcher's probe, beside the helper programs (see launch_test.cpp).
std::wstring ProbePath() {
  const std::wstring self = ModulePath();
  const std::wstring tests = self.substr(0, self.rfind(L'\\'));
  return tests.substr(0, tests.rfind(L'\\')) + L"\\helper_programs\\launchprobe.exe";
}

// The caller's standard handle, replaced for one test and put back after it.
class StandardHandleSwap {
 public:
  StandardHandleSwap(DWORD which, HANDLE replacement) : which_(which), own_(GetStdHandle(which)) {
    SetStdHandle(which, replacement);
  }
  ~StandardHandleSwap() { SetStdHandle(which_, own_); }
  StandardHandleSwap(const StandardHandleSwap&) = delete;
  StandardHandleSwap& operator=(const StandardHandleSwap&) = delete;

 private:
  DWORD which_;
  HANDLE own_;
};

}  // namespace

TEST(RunCommandWithoutInput, TheChildReadsNothingOfTheCallersInputAndWritesWhereTheCallerDoes) {
  ScratchFolder dir;
  // The caller's input holds an answer; a child given that input would read it.
  HANDLE inputRead = nullptr;
  HANDLE inputWrite = nullptr;
  ASSERT_TRUE(CreatePipe(&inputRead, &inputWrite, nullptr, 0));
  const UniqueHandle callerInput(inputRead);
  {
    const UniqueHandle writer(inputWrite);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer.get(), "an answer\n", 10, &written, nullptr));
  }
  HANDLE outputRead = nullptr;
  HANDLE outputWrite = nullptr;
  ASSERT_TRUE(CreatePipe(&outputRead, &outputWrite, nullptr, 0));
  const UniqueHandle callerOutputRead(outputRead);
  UniqueHandle callerOutput(outputWrite);
  const std::wstring record = dir.Path() + L"\\record.txt";
  CommandResult result;
  {
    const StandardHandleSwap input(STD_INPUT_HANDLE, callerInput.get());
    const StandardHandleSwap output(STD_OUTPUT_HANDLE, callerOutput.get());
    result = RunCommandWithoutInput(Quote(ProbePath()) + L" " + Quote(record) + L" 5 0", dir.Path().c_str());
  }
  callerOutput.reset();
  EXPECT_EQ(result.exitCode, 5);
  EXPECT_FALSE(result.startError);
  const std::string recorded = ReadWholeFile(record);
  // The null device is no pipe or file, which the probe would read.
  EXPECT_NE(recorded.find("stdin\t(not read)\n"), std::string::npos) << recorded;
  std::string out;
  char chunk[256];
  DWORD got = 0;
  while (ReadFile(callerOutputRead.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) out.append(chunk, got);
  EXPECT_EQ(out, "to stdout\n");
  // The caller's input is still all there for the caller.
  DWORD waiting = 0;
  ASSERT_TRUE(PeekNamedPipe(callerInput.get(), nullptr, 0, nullptr, &waiting, nullptr));
  EXPECT_EQ(waiting, 10u);
}

TEST(RunCommandWithoutInput, AMissingProgramGivesMinusOneWithTheReason) {
  const CommandResult missing = RunCommandWithoutInput(L"\"C:\\no such folder\\nothing.exe\"", L"");
  EXPECT_EQ(missing.exitCode, -1);
  EXPECT_TRUE(missing.startError);
}
