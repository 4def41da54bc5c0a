#include "sys/lock_file.h"

#include <windows.h>

#include "sys/private_folder.h"

FileLock TakeFileLock(const std::wstring& path) {
  FileLock lock;
  const UniqueLocalMemory<void> descriptor = DescriptorFromSddl(PrivateFileSddl());
  if (!descriptor) {
    lock.error = LastSystemError();
    return lock;
  }
  // The descriptor applies only when this call makes the file; no sharing at all, so that any
  // other open that reads, writes or deletes it is refused while the lock is held.
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor.get(), FALSE};
  lock.file.reset(CreateFileW(path.c_str(), GENERIC_READ, 0, &attributes, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!lock.file) {
    lock.error = LastSystemError();
  }
  return lock;
}

bool IsHeldElsewhere(const SystemError& error) { return !error.isHresult && error.code == ERROR_SHARING_VIOLATION; }
