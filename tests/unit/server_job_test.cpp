/*
 * Tests the job object that holds the server and whatever it starts, using real ping processes.
 * Each test creates a job, and two of them fill it and wait until both processes count as live.
 * They then end the processes, once through EmptyServerJob and once by closing the job's handle.
 * The process handles outlast both, so the tests can check that each process really ended.
 */
#include "service/server_job.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "product/layout.h"
#include "sys/handles.h"
#include "sys/launch.h"
#include "sys/process.h"
#include "sys/system_paths.h"

namespace {

// A ping that runs for a minute, put into the job while suspended. Two of them stand for a
// server and a process it left behind.
UniqueHandle StartInJob(HANDLE job) {
  LaunchOptions options;
  // A minute is longer than the waits in these tests, so a process that finished by itself is not
  // mistaken for one the job ended.
  options.commandLine = Quote(SystemToolPath(L"ping.exe")) + L" -n 60 127.0.0.1";
  options.job = job;
  return Launch(options).process;
}

// At least count: a console program may bring a console host process of its own into the job.
bool WaitForLiveProcesses(HANDLE job, DWORD count) {
  for (int i = 0; i < 200; ++i) {
    // A failed query counts as no processes and is tried again. 200 rounds of 50 ms give up after
    // about 10 seconds.
    if (LiveJobProcesses(job).value_or(0) >= count) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace

TEST(EmptyServerJob, EndsEveryProcessInTheJobBeforeItReturns) {
  const UniqueHandle job = CreateServerJob();
  ASSERT_TRUE(job);
  const UniqueHandle server = StartInJob(job.get());
  const UniqueHandle leftover = StartInJob(job.get());
  ASSERT_TRUE(server && leftover);
  ASSERT_TRUE(WaitForLiveProcesses(job.get(), 2));

  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(EmptyServerJob(job.get(), 5000, nullptr));
  // Below the limit of 5 seconds passed in, so the call came back because the job was empty and
  // not because time ran out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_EQ(LiveJobProcesses(job.get()), DWORD{0});
  for (const UniqueHandle* process : {&server, &leftover}) {
    // A wait of 0 ms only looks: the process must have ended by the time EmptyServerJob returned.
    EXPECT_EQ(WaitForSingleObject(process->get(), 0), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(process->get(), &code));
    // The code the forced end leaves. A ping that got its answers would end with 0.
    EXPECT_EQ(code, 1u);
  }
}

TEST(EmptyServerJob, AnEmptyJobIsEmptyAtOnce) {
  const UniqueHandle job = CreateServerJob();
  ASSERT_TRUE(job);
  EXPECT_EQ(LiveJobProcesses(job.get()), DWORD{0});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(EmptyServerJob(job.get(), 5000, nullptr));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(CreateServerJob, ClosingTheJobEndsWhatIsInIt) {
  UniqueHandle job = CreateServerJob();
  ASSERT_TRUE(job);
  const UniqueHandle server = StartInJob(job.get());
  const UniqueHandle leftover = StartInJob(job.get());
  ASSERT_TRUE(server && leftover);
  ASSERT_TRUE(WaitForLiveProcesses(job.get(), 2));
  // This is the job's last handle, and closing it is what ends the processes. With another handle
  // open, they would run on.
  job.reset();
  // Time is allowed here because nothing waited for the processes to end, and no job handle is
  // left to count them.
  EXPECT_EQ(WaitForSingleObject(server.get(), 5000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(leftover.get(), 5000), WAIT_OBJECT_0);
}
