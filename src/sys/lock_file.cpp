#include "sys/lock_file.h"

#include <windows.h>

FileLock TakeFileLock(const std::wstring& path) {
  // Delete on close needs the right to delete; a file left behind by hand is taken over.
  FileLock lock;
  lock.file.reset(CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!lock.file) {
    lock.error = LastSystemError();
  }
  return lock;
}

bool IsHeldElsewhere(const SystemError& error) { return !error.isHresult && error.code == ERROR_SHARING_VIOLATION; }
