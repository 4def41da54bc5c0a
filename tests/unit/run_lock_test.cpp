/*
 * Checks how RunLockFailure turns a refused lock into the failure a run ends with. The first test
 * feeds it made-up errors. The second takes a real lock on a scratch file twice, to show that
 * Windows gives the very error that the first test treats as another run.
 */
#include "winint/run_lock.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "unit/scratch.h"

TEST(RunLockFailure, OnlyASharingViolationIsAnotherRun) {
  const std::wstring path = L"C:\\Program Files\\Korvale Server.lock";
  const std::wstring running =
      L"Korvale Server setup is already running on this computer. Wait for it to finish and try again.";
  const std::wstring notCreated = L"Couldn't create " + path + L".";
  const struct {
    const char* name;
    SystemError error;
    std::wstring message;
    // 1618 is the Windows Installer's code for another installation already in progress. The other
    // errors end with 1.
    int exitCode;
  } cases[] = {
      {"held by another run", {ERROR_SHARING_VIOLATION, false}, running, 1618},
      {"a byte range locked", {ERROR_LOCK_VIOLATION, false}, notCreated, 1},
      {"access denied", {ERROR_ACCESS_DENIED, false}, notCreated, 1},
      {"a pending delete", {ERROR_DELETE_PENDING, false}, notCreated, 1},
      {"no folder", {ERROR_PATH_NOT_FOUND, false}, notCreated, 1},
      {"the same code as an HRESULT", {ERROR_SHARING_VIOLATION, true}, notCreated, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileLock refused;
    // Only the error is set, so the lock counts as not held.
    refused.error = c.error;
    for (const RunStep step : {RunStep::Opening, RunStep::Uninstall}) {
      // The step is handed through unchanged, so both are tried with the same message and code.
      Failure expected{c.message, step, c.error};
      expected.exitCode = c.exitCode;
      EXPECT_EQ(RunLockFailure(refused, path, step), expected);
    }
  }
}

TEST(RunLockFailure, AHeldLockIsNoFailureAndARealSecondOpenIsAnotherRun) {
  const ScratchFolder scratch;
  const std::wstring path = scratch.Path() + L"\\Korvale Server.lock";
  // Must stay alive during the second attempt below. Declared after the scratch folder, it is
  // destroyed before that folder is removed.
  const FileLock first = TakeFileLock(path);
  EXPECT_EQ(RunLockFailure(first, path, RunStep::Opening), std::nullopt);
  const PhaseResult second = RunLockFailure(TakeFileLock(path), path, RunStep::Uninstall);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->error, Win32Error(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(second->exitCode, 1618);
}
