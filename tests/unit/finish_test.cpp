#include "setup/finish.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

TEST(ServerSetupCommandLine, QuotesThePathsButNotTheCodeOrAddress) {
  SetupInputs inputs{false, "tst_abcdefghijklmnopqrstu", "chat.example.com"};
  EXPECT_EQ(
      ServerSetupCommandLine(L"C:\\Program Files\\Korvale Server", L"C:\\ProgramData\\Korvale Server", inputs),
      L"\"C:\\Program Files\\Korvale Server\\bin\\node.exe\" \"C:\\Program Files\\Korvale Server\\app\\server.mjs\""
      L" setup --code tst_abcdefghijklmnopqrstu --domain chat.example.com --data \"C:\\ProgramData\\Korvale Server\"");
}
