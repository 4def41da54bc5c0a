#include "setup/install_calls.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "sys/interruption_window.h"

TEST(SystemInstallCalls, TheSwapWindowShutsAndOpensTheConsolesWayOut) {
  const RunLayout layout = RunLayoutOf(L"C:\\P\\Korvale Server", L"C:\\D\\Korvale Server");
  const SetupInputs inputs;
  SystemInstallContext context{layout, inputs, nullptr, false, {}};
  const InstallCalls calls = SystemInstallCalls(context);
  EXPECT_FALSE(InterruptionWindowHandler(CTRL_C_EVENT)) << "outside the swap, Ctrl+C ends the run";
  calls.openSwapWindow(calls.context);
  EXPECT_TRUE(InterruptionWindowHandler(CTRL_C_EVENT)) << "inside, it is swallowed";
  EXPECT_TRUE(InterruptionWindowHandler(CTRL_BREAK_EVENT));
  calls.closeSwapWindow(calls.context);
  EXPECT_FALSE(InterruptionWindowHandler(CTRL_C_EVENT));
  EXPECT_FALSE(InterruptionWindowHandler(CTRL_BREAK_EVENT));
}

TEST(ServerSetupCommandLine, QuotesThePathsButNotTheCodeOrAddress) {
  SetupInputs inputs{false, "tst_abcdefghijklmnopqrstu", "chat.example.com"};
  EXPECT_EQ(
      ServerSetupCommandLine(L"C:\\Program Files\\Korvale Server", L"C:\\ProgramData\\Korvale Server", inputs),
      L"\"C:\\Program Files\\Korvale Server\\bin\\node.exe\" \"C:\\Program Files\\Korvale Server\\app\\server.mjs\""
      L" setup --code tst_abcdefghijklmnopqrstu --domain chat.example.com --data \"C:\\ProgramData\\Korvale Server\"");
}
