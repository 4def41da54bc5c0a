#include "sys/service_sid.h"

#include <gtest/gtest.h>

#include <string>

#include "winint/service_control.h"

TEST(ServiceSid, WhatWindowsDerivesFromTheName) {
  // As Windows lists the SIDs of these services; any case of the name gives the same SID.
  const struct {
    const wchar_t* name;
    const wchar_t* sid;
  } cases[] = {
      {L"TrustedInstaller", L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"},
      {L"trustedinstaller", L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"},
      {L"MSSQLSERVER", L"S-1-5-80-3880718306-3832830129-1677859214-2598158968-1052248003"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ServiceSid(c.name), c.sid);
  }
  EXPECT_EQ(ServiceAccountSid(), L"S-1-5-80-3871899079-1285045735-4175444360-2006653269-1612733281");
}

TEST(ServiceSidFromDigest, FiveLittleEndianNumbersOfTwentyBytes) {
  std::string digest(20, '\0');
  digest[0] = 0x01;
  digest[7] = '\x80';
  digest.replace(16, 4, "\xFF\xFF\xFF\xFF");
  EXPECT_EQ(ServiceSidFromDigest(digest), L"S-1-5-80-1-2147483648-0-0-4294967295");
  EXPECT_EQ(ServiceSidFromDigest(std::string(19, '\0')), L"");
  EXPECT_EQ(ServiceSidFromDigest({}), L"");
}
