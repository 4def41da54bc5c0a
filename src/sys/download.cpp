#include "sys/download.h"

#include <windows.h>

#include "sys/system_dlls.h"

bool DownloadToFile(const std::wstring& url, const std::wstring& path) {
  // A copy cached by an earlier download would be handed back without asking the server, so a
  // release fetched twice could be an old one. Usually there is no entry and this does nothing.
  SystemDll::DeleteUrlCacheEntryW(url.c_str());
  return SUCCEEDED(SystemDll::URLDownloadToFileW(nullptr, url.c_str(), path.c_str(), 0, nullptr));
}
