#include "winint/product_key.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <optional>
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

TEST(ProductKey, RemembersTheDataFolderUntilTheKeyIsDeleted) {
  DeleteProductKey();
  EXPECT_EQ(ReadRememberedDataFolder(), std::nullopt);
  FileIdentity identity;
  identity.volume = 0x1122334455667788;
  for (BYTE i = 0; i < 16; ++i) {
    identity.fileId[i] = static_cast<BYTE>(0xA0 + i);
  }
  ASSERT_TRUE(RememberDataFolder(identity));
  EXPECT_EQ(ReadRememberedDataFolder(), identity);

  // As an administrator reads it: the volume's serial, then the file ID, lowest bytes first.
  BYTE stored[32] = {};
  DWORD size = sizeof stored;
  DWORD type = 0;
  ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, ProductKey, L"DataFolderId", RRF_RT_ANY, &type, stored, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  ASSERT_EQ(size, 24u);
  EXPECT_EQ(stored[0], 0x88);
  EXPECT_EQ(stored[7], 0x11);
  EXPECT_EQ(stored[8], 0xA0);
  EXPECT_EQ(stored[23], 0xAF);

  // The release version beside it leaves it alone, and the uninstall's deletion takes it.
  RememberReleaseVersionValue("2.4.1");
  EXPECT_EQ(ReadRememberedDataFolder(), identity);
  DeleteProductKey();
  EXPECT_EQ(ReadRememberedDataFolder(), std::nullopt);
}

TEST(ProductKey, ADataFolderValueOfAnotherShapeReadsAsNothing) {
  const BYTE bytes[25] = {1, 2, 3};
  const wchar_t text[] = L"0123456789abcdef01234567";
  const struct {
    const char* why;
    DWORD type;
    const void* data;
    DWORD size;
  } cases[] = {
      {"one byte short", REG_BINARY, bytes, 23},
      {"one byte more", REG_BINARY, bytes, 25},
      {"empty", REG_BINARY, bytes, 0},
      {"a text", REG_SZ, text, sizeof text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, ProductKey, L"DataFolderId", c.type, c.data, c.size), ERROR_SUCCESS);
    EXPECT_EQ(ReadRememberedDataFolder(), std::nullopt);
  }
  DeleteProductKey();
}

TEST(ProductKey, MarksAnUpdatePendingUntilItIsCleared) {
  DeleteProductKey();
  EXPECT_FALSE(UpdatePendingIsSet());
  EXPECT_TRUE(ClearUpdatePending()) << "nothing to clear, without a key";
  RememberReleaseVersionValue("2.4.1");
  WriteUpdatePending("2.4.1");
  EXPECT_TRUE(UpdatePendingIsSet());
  wchar_t text[16] = {};
  DWORD size = sizeof text;
  ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, ProductKey, L"UpdatePending", RRF_RT_REG_SZ, nullptr, text, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(text), L"2.4.1");
  // A previous version that remembered none still marks the update.
  WriteUpdatePending("");
  EXPECT_TRUE(UpdatePendingIsSet());
  EXPECT_TRUE(ClearUpdatePending());
  EXPECT_FALSE(UpdatePendingIsSet());
  EXPECT_EQ(ReadRememberedReleaseVersion(), "2.4.1") << "the other values stay";
  DeleteProductKey();
}
