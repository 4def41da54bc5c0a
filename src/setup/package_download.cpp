/*
 * Brings a package to a path by download or by copy while the console title shows the progress.
 * Both ways hand ShowProgress and a TitleProgress on their own stack to the transfer, and set the
 * plain title again afterwards, even when it failed.
 */
#include "setup/package_download.h"

#include <windows.h>

#include "product/build_config.h"
#include "sys/decimal_text.h"
#include "sys/download.h"
#include "sys/files.h"
#include "sys/text_join.h"

std::wstring DownloadTitle(const std::wstring& name, std::uint64_t received, std::uint64_t total,
                           const wchar_t* doing) {
  // Without a total the number is whole megabytes: 5242880 bytes give 5. Otherwise it is a
  // percentage rounded down, 50 of 200 giving 25, and held at 100 when more arrives than was
  // announced.
  const std::uint64_t number = total == 0 ? received / 1048576 : received >= total ? 100 : received * 100 / total;
  return Join({DisplayName, L" - ", doing, L" ", name, L" (", DecimalText(number), total == 0 ? L" MB)" : L"%)"});
}

bool IsTitleDue(std::optional<std::uint64_t> lastChange, std::uint64_t now) {
  // The difference is unsigned, so now must not lie before lastChange.
  return !lastChange || now - *lastChange >= TitleInterval;
}

namespace {

struct TitleProgress {
  const std::wstring& name;
  const wchar_t* doing;
  std::optional<std::uint64_t> lastChange;
};

void ShowProgress(void* context, std::uint64_t received, std::uint64_t total) {
  auto& progress = *static_cast<TitleProgress*>(context);
  const std::uint64_t now = GetTickCount64();
  if (IsTitleDue(progress.lastChange, now)) {
    // Moved only when the title changes, so frequent calls cannot keep putting off the next
    // change.
    progress.lastChange = now;
    SetConsoleTitleW(DownloadTitle(progress.name, received, total, progress.doing).c_str());
  }
}

}  // namespace

Result DownloadPackage(const std::wstring& url, const std::wstring& path, const std::wstring& name) {
  TitleProgress progress{name, L"downloading", std::nullopt};
  const Result downloaded = DownloadToFile(url, path, ShowProgress, &progress);
  SetConsoleTitleW(DisplayName);
  return downloaded;
}

Result CopyPackage(const std::wstring& file, const std::wstring& path, const std::wstring& name) {
  UniqueFileHandle source;
  if (const Result opened = OpenDiskFile(file, source); !opened) {
    return opened;
  }
  TitleProgress progress{name, L"copying", std::nullopt};
  const Result copied = CopyFromHandle(source.get(), path, ShowProgress, &progress);
  SetConsoleTitleW(DisplayName);
  return copied;
}
