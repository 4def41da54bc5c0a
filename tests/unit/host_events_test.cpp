#include "winint/host_events.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

TEST(HostEvents, KindIdAndStrings) {
  EXPECT_EQ(ServerEndedEvent(3, 1500, 4000, std::nullopt),
            (RunEvent{EVENTLOG_WARNING_TYPE,
                      2000,
                      {L"The server ended by itself with exit code 3 after 1 s. It will be started again in 4 s."}}));
  EXPECT_EQ(ServerEndedEvent(0xC0000409, 900, 60000, 58),
            (RunEvent{EVENTLOG_WARNING_TYPE,
                      2000,
                      {L"The server ended by itself with exit code 0xC0000409 after 0 s. It will be started again in "
                       L"60 s.",
                       L"It ended 58 times since the last record."}}));
  const SystemError missing = {ERROR_FILE_NOT_FOUND, false};
  EXPECT_EQ(StartFailedEvent(30000, missing),
            (RunEvent{EVENTLOG_ERROR_TYPE,
                      2001,
                      {L"Couldn't start the server. It will be tried again in 30 s.", SystemErrorText(missing)}}));
  EXPECT_EQ(StartFailedEvent(30000, {}),
            (RunEvent{EVENTLOG_ERROR_TYPE, 2001, {L"Couldn't start the server. It will be tried again in 30 s."}}));
  EXPECT_STREQ(HostEventSourceName, L"Korvale Server");
}
