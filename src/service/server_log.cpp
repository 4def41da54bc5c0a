#include "service/server_log.h"

#include "product/layout.h"
#include "sys/process.h"

bool ServerLogNeedsRotation(std::uint64_t size) { return size > ServerLogRotateAbove; }

UniqueFileHandle OpenServerLog(const std::wstring& dataFolder) {
  const std::wstring logsDir = ServerLogsDir(dataFolder);
  const std::wstring logPath = ServerLogPath(dataFolder);
  // An existing folder is the normal case; a real failure shows as a failed open below.
  CreateDirectoryW(logsDir.c_str(), nullptr);

  WIN32_FILE_ATTRIBUTE_DATA info = {};
  if (GetFileAttributesExW(logPath.c_str(), GetFileExInfoStandard, &info)) {
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (ServerLogNeedsRotation(size)) {
      // Fails while another program holds the log without delete sharing; the server then
      // appends to the oversized file.
      MoveFileExW(logPath.c_str(), (logPath + L".1").c_str(), MOVEFILE_REPLACE_EXISTING);
    }
  }

  // Append data is the only right, so the server cannot overwrite what is already there; no
  // delete sharing, so nothing can rotate the log away under a running server.
  SECURITY_ATTRIBUTES inheritable = InheritableAttributes();
  return UniqueFileHandle(CreateFileW(logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inheritable, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}
