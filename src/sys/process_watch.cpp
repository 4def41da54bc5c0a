#include "sys/process_watch.h"

#include <tlhelp32.h>

namespace {

LONGLONG MsOf(const FILETIME& time) {
  ULARGE_INTEGER value = {};
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  return static_cast<LONGLONG>(value.QuadPart / 10000);
}

std::wstring ImageOf(HANDLE process) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = static_cast<DWORD>(path.size());
    if (QueryFullProcessImageNameW(process, 0, path.data(), &size)) {
      path.resize(size);
      return path;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      break;
    }
    path.resize(path.size() * 4);
  }
  return {};
}

}  // namespace

std::optional<std::vector<ListedProcess>> ListProcesses() {
  const UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) {
    return std::nullopt;
  }
  std::vector<ListedProcess> processes;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    // Made in its place at the end, never moved there.
    ListedProcess& listed = processes.emplace_back();
    listed.processId = entry.th32ProcessID;
    listed.parentId = entry.th32ParentProcessID;
    listed.exeName = entry.szExeFile;
  }
  if (GetLastError() != ERROR_NO_MORE_FILES) {
    return std::nullopt;
  }
  return processes;
}

WatchedProcess OpenForWatching(DWORD processId) {
  WatchedProcess watched;
  watched.handle.reset(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!watched.handle) {
    watched.outcome = GetLastError() == ERROR_ACCESS_DENIED ? ProcessOpen::Denied : ProcessOpen::Gone;
    return watched;
  }
  FILETIME created = {};
  FILETIME exited = {};
  FILETIME kernel = {};
  FILETIME user = {};
  if (!GetProcessTimes(watched.handle.get(), &created, &exited, &kernel, &user)) {
    watched.handle.reset();
    watched.outcome = ProcessOpen::Denied;
    return watched;
  }
  watched.outcome = ProcessOpen::Opened;
  watched.createdMs = MsOf(created);
  watched.image = ImageOf(watched.handle.get());
  return watched;
}

LONGLONG SystemTimeMs() {
  FILETIME now = {};
  GetSystemTimeAsFileTime(&now);
  return MsOf(now);
}
