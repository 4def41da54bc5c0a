#include <gtest/gtest.h>

#include <string>

#include "winint/service_control.h"

TEST(ServiceCommandLine, QuotedPathThenTheWordService) {
  EXPECT_EQ(ServiceCommandLine(L"C:\\Program Files\\Korvale Server\\KorvaleServer.exe"),
            L"\"C:\\Program Files\\Korvale Server\\KorvaleServer.exe\" service");
}
