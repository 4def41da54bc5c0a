#include "sys/files.h"

namespace {

constexpr DWORD ChunkSize = 65536;

// Others may go on reading and writing the file meanwhile. A folder does not open without
// backup semantics, so it reads as empty like a missing file.
UniqueFileHandle OpenForReading(const std::wstring& path) {
  return UniqueFileHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

enum class ChunkedRead { Ended, Failed, TooLong };

// Appends what is left of the file to bytes, by the chunk, up to its end; stops at the first
// failed read (the thread's error is that read's), or before a chunk that would take bytes past
// limit.
ChunkedRead ReadChunks(HANDLE file, std::string& bytes, std::size_t limit) {
  char chunk[16384];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
      return ChunkedRead::Failed;
    }
    if (got == 0) {
      return ChunkedRead::Ended;
    }
    if (bytes.size() + got > limit) {
      return ChunkedRead::TooLong;
    }
    bytes.append(chunk, got);
  }
}

}  // namespace

bool PathExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

FileStart ReadPlainFileStart(const std::wstring& path, std::size_t limit) {
  FileStart start;
  const UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) {
    start.error = LastSystemError();
    return start;
  }
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    return start;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) {
    start.error = LastSystemError();
    return start;
  }
  const DWORD notPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  if ((info.dwFileAttributes & notPlain) != 0 || info.nNumberOfLinks != 1) {
    return start;
  }
  start.bytes.resize(limit);
  std::size_t filled = 0;
  while (filled < limit) {
    DWORD got = 0;
    if (!ReadFile(file.get(), start.bytes.data() + filled, static_cast<DWORD>(limit - filled), &got, nullptr)) {
      start.error = LastSystemError();
      start.bytes.clear();
      return start;
    }
    if (got == 0) {
      break;
    }
    filled += got;
  }
  start.bytes.resize(filled);
  start.read = true;
  return start;
}

std::string ReadWholeFile(const std::wstring& path) {
  const UniqueFileHandle file = OpenForReading(path);
  if (!file) {
    return {};
  }
  std::string content;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0 && size.QuadPart < (1 << 30)) {
    content.reserve(static_cast<size_t>(size.QuadPart));
  }
  // What was read before a failed read is what the file gives.
  static_cast<void>(ReadChunks(file.get(), content, SIZE_MAX));
  return content;
}

BoundedRead ReadFileUpTo(const std::wstring& path, std::size_t limit) {
  BoundedRead read;
  const UniqueFileHandle file = OpenForReading(path);
  if (!file) {
    read.error = LastSystemError();
    return read;
  }
  // Read by the chunk rather than by the announced size, which a file still being written can
  // outgrow; one byte past the limit is enough to know.
  switch (ReadChunks(file.get(), read.bytes, limit)) {
    case ChunkedRead::Ended:
      break;
    case ChunkedRead::Failed:
      read.error = LastSystemError();
      read.bytes.clear();
      break;
    case ChunkedRead::TooLong:
      read.bytes.clear();
      read.tooLong = true;
      break;
  }
  return read;
}

UniqueFileHandle OpenUnchangeable(const std::wstring& path) {
  return UniqueFileHandle(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

Result OpenDiskFile(const std::wstring& path, UniqueFileHandle& file) {
  file.reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) {
    return Failed(LastSystemError());
  }
  // The handle's own view: the object it holds is the one read from.
  BY_HANDLE_FILE_INFORMATION facts{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &facts) ||
      (facts.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    file.reset();
    return Failed(Win32Error(ERROR_BAD_FILE_TYPE));
  }
  return Succeeded();
}

Result CopyFromHandle(HANDLE source, const std::wstring& destination, CopyProgress progress, void* context) {
  LARGE_INTEGER start{};
  LARGE_INTEGER size{};
  if (!SetFilePointerEx(source, start, nullptr, FILE_BEGIN) || !GetFileSizeEx(source, &size)) {
    return Failed(LastSystemError());
  }
  const UniqueFileHandle target(
      CreateFileW(destination.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!target) {
    return Failed(LastSystemError());
  }
  std::string chunk(ChunkSize, '\0');
  std::uint64_t copied = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(source, chunk.data(), ChunkSize, &got, nullptr)) {
      return Failed(LastSystemError());
    }
    if (got == 0) {
      return Succeeded();
    }
    DWORD written = 0;
    if (!WriteFile(target.get(), chunk.data(), got, &written, nullptr) || written != got) {
      return Failed(LastSystemError());
    }
    copied += got;
    if (progress) {
      progress(context, copied, static_cast<std::uint64_t>(size.QuadPart));
    }
  }
}

UniqueFileHandle OpenObjectItself(const std::wstring& path, DWORD access) {
  return UniqueFileHandle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr));
}
