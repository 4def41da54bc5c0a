#include "winint/run_lock.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "unit/scratch.h"

TEST(RunLockFailure, AHeldLockFileEndsTheRunWithTheMessageAndAnyOtherFailureToo) {
  const ScratchFolder scratch;
  const std::wstring path = scratch.Path() + L"\\Korvale Server.lock";
  const FileLock first = TakeFileLock(path);
  EXPECT_EQ(RunLockFailure(first, path, RunStep::Opening), std::nullopt);

  const FileLock second = TakeFileLock(path);
  EXPECT_EQ(RunLockFailure(second, path, RunStep::Uninstall),
            (Failure{L"Korvale Server setup is already running on this computer. Wait for it to finish and try again.",
                     RunStep::Uninstall,
                     {ERROR_SHARING_VIOLATION, false}}));

  const std::wstring nowhere = scratch.Path() + L"\\missing\\Korvale Server.lock";
  EXPECT_EQ(RunLockFailure(TakeFileLock(nowhere), nowhere, RunStep::Opening),
            (Failure{L"Couldn't create " + nowhere + L".", RunStep::Opening, {ERROR_PATH_NOT_FOUND, false}}));
}
