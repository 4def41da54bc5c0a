#include "sys/system_error.h"

#include <gtest/gtest.h>

TEST(SystemErrorText, TheNumberAndTheSystemsSentenceOrTheNumberAlone) {
  const std::wstring sharing = SystemErrorText({ERROR_SHARING_VIOLATION, false});
  EXPECT_EQ(sharing.rfind(L"Windows error 32: ", 0), 0u) << sharing;
  EXPECT_GT(sharing.size(), std::wstring(L"Windows error 32: ").size());
  EXPECT_NE(sharing.back(), L'\n');
  // The URL download's own codes have no sentence of the system's.
  EXPECT_EQ(SystemErrorText(HresultError(static_cast<HRESULT>(0x800C0019))), L"Windows error 0x800C0019");
  EXPECT_EQ(SystemErrorText({0x0FFFFFFF, false}), L"Windows error 268435455");
}

TEST(ResultOf, KeepsTheErrorOfTheCallThatFailed) {
  SetLastError(ERROR_ACCESS_DENIED);
  const Result failed = ResultOf(FALSE);
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.error, (SystemError{ERROR_ACCESS_DENIED, false}));
  const Result done = ResultOf(TRUE);
  EXPECT_TRUE(done);
  EXPECT_FALSE(done.error);
}
