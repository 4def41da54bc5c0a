// The launcher's options seen from the child's side: launchprobe.exe (tests/helper_programs) records
// its command line, folder, environment, console, standard handles and job, and every row of the
// table checks all of them, so an option that leaks into another shows.
#include "sys/launch.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "sys/files.h"
#include "sys/handles.h"
#include "sys/process.h"
#include "sys/system_paths.h"
#include "unit/scratch.h"

namespace {

constexpr DWORD ProbeExitCode = 3;
constexpr char ProbeInput[] = "typed input";

// Beside the helper programs: the build folder and the test Windows both keep them in
// helper_programs, next to the unit tests' own folder.
std::wstring ProbePath() {
  const std::wstring self = ModulePath();
  const std::wstring tests = self.substr(0, self.rfind(L'\\'));
  return tests.substr(0, tests.rfind(L'\\')) + L"\\helper_programs\\launchprobe.exe";
}

// {name: value} of the probe's record; empty when it never ran.
std::map<std::string, std::string> ReadRecord(const std::wstring& path) {
  std::map<std::string, std::string> values;
  std::istringstream lines(ReadWholeFile(path));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) {
      values[line.substr(0, tab)] = line.substr(tab + 1);
    }
  }
  return values;
}

// A pipe whose caller's end is not inherited, as a caller of the launcher must make it: a child
// holding the write end of its own input would never see that input end.
struct Pipe {
  UniqueHandle read;
  UniqueHandle write;
  explicit Pipe(bool childReads) {
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    CreatePipe(read.put(), write.put(), &inheritable, 0);
    SetHandleInformation(childReads ? write.get() : read.get(), HANDLE_FLAG_INHERIT, 0);
  }
};

std::string ReadToEnd(HANDLE pipe) {
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(pipe, chunk, sizeof(chunk), &got, nullptr) && got > 0) {
    bytes.append(chunk, got);
  }
  return bytes;
}

std::string Narrow(const std::wstring& ascii) { return std::string(ascii.begin(), ascii.end()); }

std::wstring CurrentFolder() {
  wchar_t current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  return current;
}

bool CallerHasConsole() {
  DWORD pid = 0;
  return GetConsoleProcessList(&pid, 1) > 0;
}

// The caller's variable, which a child gets unless it is given an environment of its own.
class CallerVariable {
 public:
  CallerVariable() { SetEnvironmentVariableW(L"KORVALE_PROBE", L"the caller's"); }
  ~CallerVariable() { SetEnvironmentVariableW(L"KORVALE_PROBE", nullptr); }
  CallerVariable(const CallerVariable&) = delete;
  CallerVariable& operator=(const CallerVariable&) = delete;
};

// Each row names only what it changes from a hidden child that is waited for.
struct Case {
  const char* name = "";
  bool hidden = true;
  bool workingDir = false;
  bool environment = false;
  bool handles = false;
  bool job = false;
  bool wait = true;
};

const Case Cases[] = {
    {.name = "hidden and waited for, nothing else"},
    {.name = "in the caller's console", .hidden = false},
    {.name = "working folder", .workingDir = true},
    {.name = "environment", .environment = true},
    {.name = "standard handles", .handles = true},
    {.name = "job", .job = true},
    {.name = "not waited for", .handles = true, .wait = false},
    {.name = "all of them, as the server starts",
     .workingDir = true,
     .environment = true,
     .handles = true,
     .job = true,
     .wait = false},
};

}  // namespace

TEST(Launch, EachOptionReachesTheChildAndNothingElseChanges) {
  const CallerVariable variable;
  const std::wstring callerFolder = CurrentFolder();
  const DWORD callerPid = GetCurrentProcessId();
  for (const Case& row : Cases) {
    SCOPED_TRACE(row.name);
    ScratchFolder scratch;
    const std::wstring record = scratch.Path() + L"\\record.txt";
    // Inheritable: the child writes through this handle's value, which reaches the file only if
    // the child inherited it.
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    const UniqueFileHandle marker(CreateFileW((scratch.Path() + L"\\inherited.txt").c_str(), FILE_APPEND_DATA,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, CREATE_NEW,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(marker);
    Pipe input(true);
    Pipe output(false);
    Pipe error(false);
    const UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    ASSERT_TRUE(input.read && output.write && error.write && job);

    LaunchOptions options;
    wchar_t markerValue[32] = {};
    swprintf(markerValue, 32, L"%llx", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(marker.get())));
    options.commandLine =
        Quote(ProbePath()) + L" " + Quote(record) + L" " + std::to_wstring(ProbeExitCode) + L" " + markerValue;
    options.hidden = row.hidden;
    if (row.workingDir) {
      options.workingDir = scratch.Path();
    }
    if (row.environment) {
      options.environment = std::wstring(L"KORVALE_PROBE=given") + L'\0' + L'\0';
    }
    if (row.handles) {
      options.input = input.read.get();
      options.output = output.write.get();
      options.error = error.write.get();
      // Waited for, the child must find its whole input there already.
      DWORD written = 0;
      WriteFile(input.write.get(), ProbeInput, sizeof(ProbeInput) - 1, &written, nullptr);
      if (row.wait) {
        input.write.reset();
      }
    }
    options.job = row.job ? job.get() : nullptr;
    options.wait = row.wait;

    Launched launched = Launch(options);
    ASSERT_TRUE(launched.started) << "Windows error " << launched.error.code;
    // Only the child holds its ends from here on, so the reads below see the ends of its output.
    input.read.reset();
    output.write.reset();
    error.write.reset();
    if (row.wait) {
      EXPECT_FALSE(launched.process);
      EXPECT_EQ(launched.exitCode, ProbeExitCode);
    } else {
      ASSERT_TRUE(launched.process);
      // Still reading its input, which is open: the launcher returned without waiting.
      EXPECT_EQ(WaitForSingleObject(launched.process.get(), 200), static_cast<DWORD>(WAIT_TIMEOUT));
      input.write.reset();
      ASSERT_EQ(WaitForSingleObject(launched.process.get(), 30000), WAIT_OBJECT_0);
      DWORD code = 0;
      ASSERT_TRUE(GetExitCodeProcess(launched.process.get(), &code));
      EXPECT_EQ(code, ProbeExitCode);
      BOOL inJob = FALSE;
      ASSERT_TRUE(IsProcessInJob(launched.process.get(), job.get(), &inJob));
      EXPECT_EQ(inJob != FALSE, row.job);
    }

    auto got = ReadRecord(record);
    EXPECT_EQ(got["cmdline"], Narrow(options.commandLine));
    EXPECT_EQ(got["cwd"], Narrow(row.workingDir ? scratch.Path() : callerFolder));
    EXPECT_EQ(got["env"], row.environment ? "given" : "the caller's");
    EXPECT_EQ(got["job"], row.job ? "yes" : "no") << "in its job before its first instruction";
    if (row.hidden) {
      EXPECT_EQ(got["console"], "own");
      EXPECT_EQ(got["window"], "no");
    } else {
      // Windows gives a caller without a console's child a new one with a window; either way it
      // is not the hidden child's console of its own without one.
      EXPECT_NE(got["console"] + got["window"], "ownno");
      const size_t caller = (" " + got["console-pids"] + " ").find(" " + std::to_string(callerPid) + " ");
      EXPECT_EQ(caller != std::string::npos, CallerHasConsole()) << got["console-pids"];
    }
    if (row.handles) {
      EXPECT_EQ(got["stdin"], ProbeInput);
    } else if (row.hidden) {
      EXPECT_EQ(got["stdin"], "(not read)") << "the input of its own console";
    }  // else the caller's standard handles' values, which depend on how the tests were started
    EXPECT_EQ(ReadToEnd(output.read.get()), row.handles ? "to stdout\n" : "");
    EXPECT_EQ(ReadToEnd(error.read.get()), row.handles ? "to stderr\n" : "");
    // Handles are inherited with standard handles of the caller's, and never without.
    EXPECT_EQ(ReadWholeFile(scratch.Path() + L"\\inherited.txt"), row.handles ? "inherited" : "");
  }
}

TEST(Launch, AChildThatCannotJoinItsJobNeverRuns) {
  ScratchFolder scratch;
  const UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  ASSERT_TRUE(job);
  // A handle to the job that may not add processes to it.
  UniqueHandle queryOnly;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), job.get(), GetCurrentProcess(), queryOnly.put(), JOB_OBJECT_QUERY,
                              FALSE, 0));
  LaunchOptions options;
  options.commandLine = Quote(ProbePath()) + L" " + Quote(scratch.Path() + L"\\record.txt") + L" 0 0";
  options.job = queryOnly.get();
  options.wait = true;
  const Launched launched = Launch(options);
  EXPECT_FALSE(launched.started);
  EXPECT_FALSE(launched.process);
  EXPECT_FALSE(PathExists(scratch.Path() + L"\\record.txt"));
}

TEST(Launch, AMissingProgramIsNotStarted) {
  LaunchOptions options;
  options.commandLine = L"\"C:\\no such folder\\nothing.exe\" /x";
  options.wait = true;
  const Launched launched = Launch(options);
  EXPECT_FALSE(launched.started);
  EXPECT_FALSE(launched.process);
}
