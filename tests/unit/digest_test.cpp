#include "sys/digest.h"

#include <windows.h>
#include <bcrypt.h>
#include <gtest/gtest.h>

#include <string>

TEST(DigestOfBytes, TheStandardDigestsOfEachAlgorithm) {
  EXPECT_EQ(LowerHex(DigestOfBytes(BCRYPT_SHA1_ALGORITHM, "abc")), L"a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(LowerHex(DigestOfBytes(BCRYPT_SHA256_ALGORITHM, "")),
            L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(DigestOfBytes(L"NO SUCH ALGORITHM", "abc"), "");
}

TEST(LowerHex, TwoLowerCaseDigitsABytePaddedWithZero) {
  EXPECT_EQ(LowerHex(std::string("\x00\x0f\xa0\xff", 4)), L"000fa0ff");
  EXPECT_EQ(LowerHex(""), L"");
}
