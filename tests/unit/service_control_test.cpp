#include "winint/service_control.h"

#include <gtest/gtest.h>

#include <string>

TEST(ServiceCommandLine, QuotedPathThenTheWordService) {
  EXPECT_EQ(ServiceCommandLine(L"C:\\Program Files\\Korvale Server\\KorvaleServer.exe"),
            L"\"C:\\Program Files\\Korvale Server\\KorvaleServer.exe\" service");
}
