#include "winint/product_key.h"

#include <windows.h>

#include <array>
#include <cstring>

#include "product/product.h"
#include "rules/release_version.h"
#include "sys/utf8.h"

namespace {

constexpr wchar_t ReleaseVersionValue[] = L"ReleaseVersion";
constexpr wchar_t DataFolderValue[] = L"DataFolderId";
constexpr wchar_t UpdatePendingValue[] = L"UpdatePending";

using IdentityBytes = std::array<BYTE, 24>;
static_assert(sizeof(IdentityBytes) == sizeof(FileIdentity::volume) + sizeof(FileIdentity::fileId));

// The volume's number first, least significant byte first, as Windows (little-endian on every
// processor it runs on) keeps it in memory, then the file's ID.
IdentityBytes BytesOf(const FileIdentity& identity) {
  IdentityBytes bytes = {};
  std::memcpy(bytes.data(), &identity.volume, sizeof identity.volume);
  std::memcpy(bytes.data() + sizeof identity.volume, identity.fileId.data(), identity.fileId.size());
  return bytes;
}

FileIdentity IdentityOf(const IdentityBytes& bytes) {
  FileIdentity identity;
  std::memcpy(&identity.volume, bytes.data(), sizeof identity.volume);
  std::memcpy(identity.fileId.data(), bytes.data() + sizeof identity.volume, identity.fileId.size());
  return identity;
}

// Creates the key when it is missing; it inherits the permissions of HKLM\Software. The outcome
// is the caller's to pass over.
void SetTextValue(const wchar_t* name, const std::string& utf8) {
  const std::wstring text = Utf8ToWide(utf8);
  static_cast<void>(RegSetKeyValueW(HKEY_LOCAL_MACHINE, ProductKey, name, REG_SZ, text.c_str(),
                                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))));
}

}  // namespace

std::string ReadRememberedReleaseVersion() {
  // Room for four numbers of nine digits and their dots; anything longer is no version.
  wchar_t text[64] = {};
  DWORD size = sizeof text;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, ProductKey, ReleaseVersionValue, RRF_RT_REG_SZ, nullptr, text, &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  std::string version;
  for (const wchar_t* c = text; *c != L'\0'; ++c) {
    if (*c > 0x7F) {
      return {};
    }
    version += static_cast<char>(*c);
  }
  return version;
}

void RememberReleaseVersionValue(const std::string& version) {
  // Only what a later run can compare: anything else would hold no floor and look like one.
  if (!ParseReleaseVersion(version)) {
    return;
  }
  // Not remembered, a later run only accepts older releases than it would have.
  SetTextValue(ReleaseVersionValue, version);
}

std::optional<FileIdentity> ReadRememberedDataFolder() {
  IdentityBytes bytes = {};
  DWORD size = sizeof bytes;
  // A longer value does not fit and fails the call.
  if (RegGetValueW(HKEY_LOCAL_MACHINE, ProductKey, DataFolderValue, RRF_RT_REG_BINARY, nullptr, bytes.data(), &size) !=
          ERROR_SUCCESS ||
      size != sizeof bytes) {
    return std::nullopt;
  }
  return IdentityOf(bytes);
}

Result RememberDataFolder(const FileIdentity& identity) {
  const IdentityBytes bytes = BytesOf(identity);
  const LSTATUS status = RegSetKeyValueW(HKEY_LOCAL_MACHINE, ProductKey, DataFolderValue, REG_BINARY, bytes.data(),
                                         static_cast<DWORD>(bytes.size()));
  return status == ERROR_SUCCESS ? Succeeded() : Failed(Win32Error(static_cast<DWORD>(status)));
}

void WriteUpdatePending(const std::string& previousVersion) {
  // Not written, a run cut off after the swap leaves the new version in place, as before there
  // was a marker.
  SetTextValue(UpdatePendingValue, previousVersion);
}

bool UpdatePendingIsSet() {
  return RegGetValueW(HKEY_LOCAL_MACHINE, ProductKey, UpdatePendingValue, RRF_RT_ANY, nullptr, nullptr, nullptr) ==
         ERROR_SUCCESS;
}

bool ClearUpdatePending() {
  const LSTATUS status = RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, ProductKey, UpdatePendingValue);
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

void DeleteProductKey() { static_cast<void>(RegDeleteTreeW(HKEY_LOCAL_MACHINE, ProductKey)); }
