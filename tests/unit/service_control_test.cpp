#include "winint/service_control.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

TEST(ServiceCommandLine, QuotedPathThenTheWordService) {
  EXPECT_EQ(ServiceCommandLine(L"C:\\Program Files\\Korvale Server\\KorvaleServer.exe"),
            L"\"C:\\Program Files\\Korvale Server\\KorvaleServer.exe\" service");
}

// The test Windows has no such service: the manager stays open for a creation, and the error is
// the service's.
TEST(OpenProductService, WithoutTheServiceKeepsTheManagerAndTellsWhy) {
  const ProductService opened = OpenProductService(SC_MANAGER_CONNECT, SERVICE_QUERY_STATUS);
  EXPECT_TRUE(opened.manager);
  EXPECT_FALSE(opened.service);
  EXPECT_EQ(opened.error.code, static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  EXPECT_FALSE(ServiceIsRegistered());
}
