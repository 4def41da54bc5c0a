#include "winint/uninstall_entry.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product/build_config.h"

TEST(UninstallEntry, TenValuesInOrderWithTheirSizes) {
  const std::wstring dir = L"C:\\Program Files\\Korvale Server";
  struct Expected {
    const wchar_t* name;
    DWORD type;
    std::wstring text;
    DWORD number;
  };
  const Expected expected[] = {
      {L"DisplayName", REG_SZ, DisplayName, 0},
      {L"DisplayVersion", REG_SZ, L"1.0.0", 0},
      {L"Publisher", REG_SZ, Publisher, 0},
      {L"URLInfoAbout", REG_SZ, std::wstring(VendorOrigin) + L"/hosting", 0},
      {L"InstallLocation", REG_SZ, dir, 0},
      {L"DisplayIcon", REG_SZ, dir + L"\\KorvaleServer.exe", 0},
      {L"UninstallString", REG_SZ, L"\"" + dir + L"\\KorvaleServer.exe\" uninstall", 0},
      {L"QuietUninstallString", REG_SZ, L"\"" + dir + L"\\KorvaleServer.exe\" uninstall --quiet", 0},
      {L"NoModify", REG_DWORD, L"", 1},
      {L"NoRepair", REG_DWORD, L"", 1},
  };
  const auto values = UninstallEntryValues(dir, "not comparable");
  ASSERT_EQ(values.size(), std::size(expected));
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "value " << i);
    EXPECT_STREQ(values[i].name, expected[i].name);
    EXPECT_EQ(values[i].type, expected[i].type);
    const auto data = RegistryValueData(values[i]);
    if (expected[i].type == REG_SZ) {
      EXPECT_EQ(values[i].text, expected[i].text);
      ASSERT_EQ(data.size(), (expected[i].text.size() + 1) * 2);
      EXPECT_EQ(data[data.size() - 1], 0);
      EXPECT_EQ(data[data.size() - 2], 0);
    } else {
      ASSERT_EQ(data.size(), 4u);
      EXPECT_EQ(data[0], 1);
      EXPECT_EQ(data[1] | data[2] | data[3], 0);
    }
  }
  EXPECT_EQ(RegistryValueData(values[1]).size(), 12u);  // "1.0.0" and its NUL
}

TEST(UninstallEntry, ItsVersionIsTheReleaseWhenComparable) {
  const struct {
    const char* release;
    const wchar_t* shown;
  } cases[] = {
      {"2.4.1", L"2.4.1"},      {"2.10", L"2.10"},       {"7", L"7"},      {"1.2.3.4", L"1.2.3.4"}, {"", L"1.0.0"},
      {"2.4.1-beta", L"1.0.0"}, {"1.2.3.4.5", L"1.0.0"}, {"v2", L"1.0.0"}, {"2..1", L"1.0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.release);
    EXPECT_EQ(InstalledVersionText(c.release), c.shown);
    const auto values = UninstallEntryValues(L"C:\\Korvale", c.release);
    ASSERT_EQ(values.size(), 10u);
    EXPECT_STREQ(values[1].name, L"DisplayVersion");
    EXPECT_EQ(values[1].text, c.shown);
  }
}
