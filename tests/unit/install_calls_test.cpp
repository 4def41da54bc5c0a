#include "setup/install_calls.h"

#include <windows.h>
#include <gtest/gtest.h>

#include "sys/interruption_window.h"

TEST(SystemInstallCalls, TheSwapWindowShutsAndOpensTheConsolesWayOut) {
  const InstallCalls calls = SystemInstallCalls(RunLayoutOf(L"C:\\P\\Korvale Server", L"C:\\D\\Korvale Server"),
                                                SetupInputs{}, nullptr, false);
  EXPECT_FALSE(InterruptionWindowHandler(CTRL_C_EVENT)) << "outside the swap, Ctrl+C ends the run";
  calls.openSwapWindow();
  EXPECT_TRUE(InterruptionWindowHandler(CTRL_C_EVENT)) << "inside, it is swallowed";
  EXPECT_TRUE(InterruptionWindowHandler(CTRL_BREAK_EVENT));
  calls.closeSwapWindow();
  EXPECT_FALSE(InterruptionWindowHandler(CTRL_C_EVENT));
  EXPECT_FALSE(InterruptionWindowHandler(CTRL_BREAK_EVENT));
}
