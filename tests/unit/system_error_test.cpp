#include "sys/system_error.h"

#include <gtest/gtest.h>

// A thread error code (Win32Error) is written in decimal, an HRESULT in hexadecimal.
TEST(SystemErrorText, TheNumberAndTheSystemsSentenceOrTheNumberAlone) {
  const std::wstring sharing = SystemErrorText(Win32Error(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(sharing.rfind(L"Windows error 32: ", 0), 0u) << sharing;
  EXPECT_GT(sharing.size(), std::wstring(L"Windows error 32: ").size());
  EXPECT_NE(sharing.back(), L'\n');
  // The URL download's own codes have no sentence of the system's.
  EXPECT_EQ(SystemErrorText(HresultError(static_cast<HRESULT>(0x800C0019))), L"Windows error 0x800C0019");
  EXPECT_EQ(SystemErrorText(Win32Error(0x0FFFFFFF)), L"Windows error 268435455");
}

TEST(ResultOf, KeepsTheErrorOfTheCallThatFailed) {
  SetLastError(ERROR_ACCESS_DENIED);
  const Result failed = ResultOf(FALSE);
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.error, Win32Error(ERROR_ACCESS_DENIED));
  const Result done = ResultOf(TRUE);
  EXPECT_TRUE(done);
  EXPECT_FALSE(done.error);
}
