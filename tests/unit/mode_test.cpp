#include "app/mode.h"

#include <gtest/gtest.h>

#include <string>

TEST(SelectMode, OnlyExactWordsSelectServiceOrUninstall) {
  struct Case {
    const wchar_t* argument;
    Mode expected;
  };
  const Case cases[] = {
      {L"", Mode::Setup},           {L"service", Mode::Service},     {L"Service", Mode::Setup},
      {L"SERVICE", Mode::Setup},    {L"service ", Mode::Setup},      {L" service", Mode::Setup},
      {L"/service", Mode::Setup},   {L"uninstall", Mode::Uninstall}, {L"Uninstall", Mode::Setup},
      {L"uninstall2", Mode::Setup}, {L"anything", Mode::Setup},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "argument [" << std::wstring(c.argument).size() << " chars]");
    EXPECT_EQ(SelectMode(c.argument), c.expected);
  }
}
