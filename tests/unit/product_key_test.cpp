#include "winint/product_key.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "product/product.h"

namespace {

LSTATUS SetValue(DWORD type, const void* data, DWORD size) {
  return RegSetKeyValueW(HKEY_LOCAL_MACHINE, ProductKey, L"ReleaseVersion", type, data, size);
}

bool KeyExists() {
  HKEY key = nullptr;
  const bool exists = RegOpenKeyExW(HKEY_LOCAL_MACHINE, ProductKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
  if (exists) RegCloseKey(key);
  return exists;
}

}  // namespace

TEST(ProductKey, RemembersTheReleaseVersionUntilTheKeyIsDeleted) {
  DeleteProductKey();
  EXPECT_EQ(ReadRememberedReleaseVersion(), "");
  RememberReleaseVersionValue("2.10.0");
  EXPECT_EQ(ReadRememberedReleaseVersion(), "2.10.0");
  RememberReleaseVersionValue("2.11");
  EXPECT_EQ(ReadRememberedReleaseVersion(), "2.11");
  // What no later run could compare is not remembered.
  RememberReleaseVersionValue("2.12-beta");
  RememberReleaseVersionValue("");
  EXPECT_EQ(ReadRememberedReleaseVersion(), "2.11");

  // A value of the vendor's kind, REG_SZ with its terminating NUL.
  wchar_t stored[16] = {};
  DWORD size = sizeof stored;
  DWORD type = 0;
  ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, ProductKey, L"ReleaseVersion", RRF_RT_ANY, &type, stored, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(size, 5 * sizeof(wchar_t));

  DeleteProductKey();
  EXPECT_FALSE(KeyExists());
  EXPECT_EQ(ReadRememberedReleaseVersion(), "");
  DeleteProductKey();  // already gone: nothing happens
}

TEST(ProductKey, AValueNoVersionCouldBeReadsAsNothing) {
  const DWORD number = 2;
  ASSERT_EQ(SetValue(REG_DWORD, &number, sizeof number), ERROR_SUCCESS);
  EXPECT_EQ(ReadRememberedReleaseVersion(), "");

  const std::wstring longText(80, L'1');
  ASSERT_EQ(SetValue(REG_SZ, longText.c_str(), static_cast<DWORD>((longText.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  EXPECT_EQ(ReadRememberedReleaseVersion(), "");

  const wchar_t nonAscii[] = L"2.\x0661";
  ASSERT_EQ(SetValue(REG_SZ, nonAscii, sizeof nonAscii), ERROR_SUCCESS);
  EXPECT_EQ(ReadRememberedReleaseVersion(), "");
  DeleteProductKey();
}
