// Holds a folder the way a virus scanner or a backup agent does for a moment: a handle on the
// folder itself that shares nothing, so the system refuses to rename or delete the folder while
// the handle is open (a file open inside it does not stop a rename in the test Windows).
//   holdfolder FOLDER
//       holds FOLDER, prints "held", and lets go when a line (or the end) of input comes
//   holdfolder FOLDER READY SERVICE MS WATCH
//       prints "waiting" once the service SERVICE is open; waits until the path READY exists,
//       holds FOLDER and prints "held T"; waits until SERVICE reports STOPPED and prints
//       "stopped T"; MS milliseconds later prints "watch present" or "watch absent" for the path
//       WATCH, lets go and prints "released T"
// T is GetTickCount64. Exit 0; 2 when FOLDER cannot be opened, 3 when SERVICE cannot be, 4 when
// READY or STOPPED did not come within 300 s.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "hold_until_input.h"
#include "sys/handles.h"

namespace {

constexpr ULONGLONG PatienceMs = 300000;

bool Exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

UniqueFileHandle Hold(const wchar_t* folder) {
  return UniqueFileHandle(
      CreateFileW(folder, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

void Say(const char* what) {
  std::printf("%s %llu\n", what, GetTickCount64());
  std::fflush(stdout);
}

bool Stopped(SC_HANDLE service) {
  SERVICE_STATUS status = {};
  return QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOPPED;
}

// A test helper may poll: the point is to act within milliseconds of what it waits for.
template <typename Condition>
bool PollFor(Condition condition) {
  const ULONGLONG start = GetTickCount64();
  while (!condition()) {
    if (GetTickCount64() - start > PatienceMs) {
      return false;
    }
    Sleep(2);
  }
  return true;
}

int HoldUntilAfterStop(const wchar_t* folder, const wchar_t* ready, const wchar_t* serviceName, DWORD delayMs,
                       const wchar_t* watch) {
  const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  const UniqueServiceHandle service(manager ? OpenServiceW(manager.get(), serviceName, SERVICE_QUERY_STATUS) : nullptr);
  if (!service) {
    return 3;
  }
  std::printf("waiting\n");
  std::fflush(stdout);
  if (!PollFor([ready] { return Exists(ready); })) {
    return 4;
  }
  UniqueFileHandle held = Hold(folder);
  if (!held) {
    return 2;
  }
  Say("held");
  if (!PollFor([&service] { return Stopped(service.get()); })) {
    return 4;
  }
  Say("stopped");
  Sleep(delayMs);
  std::printf("watch %s\n", Exists(watch) ? "present" : "absent");
  held.reset();
  Say("released");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  if (argc == 2) {
    return HoldUntilInput(Hold(argv[1]));
  }
  if (argc == 6) {
    return HoldUntilAfterStop(argv[1], argv[2], argv[3], static_cast<DWORD>(std::wcstoul(argv[4], nullptr, 10)),
                              argv[5]);
  }
  std::fprintf(stderr, "usage: holdfolder FOLDER | holdfolder FOLDER READY SERVICE MS WATCH\n");
  return 16;
}
