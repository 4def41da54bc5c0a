// Owners for everything the system hands out and wants back: kernel handles, service handles,
// event sources, registry keys, modules, blocks from LocalAlloc and CoTaskMemAlloc, the
// environment block, and the two handles of a new process (the CNG handles are the hashing code's
// own, in sys/digest.h). Every kind is a UniqueAny over a small traits struct that names its empty
// value and its close call. Empty is what the calls that make that kind give on failure:
// INVALID_HANDLE_VALUE for files and folders (UniqueFileHandle) and for searches
// (UniqueFindHandle), null for every other kind, so each owner adopts exactly what its calls
// return.
//
// A call that returns through an out-parameter writes straight into its owner through put(),
// which closes whatever the owner held first.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <utility>

template <typename Traits>
class UniqueAny {
 public:
  using Value = typename Traits::Value;

  UniqueAny() noexcept = default;
  explicit UniqueAny(Value value) noexcept : value_(value) {}
  UniqueAny(UniqueAny&& other) noexcept : value_(other.release()) {}
  UniqueAny& operator=(UniqueAny&& other) noexcept {
    if (this != &other) {
      reset(other.release());
    }
    return *this;
  }
  UniqueAny(const UniqueAny&) = delete;
  UniqueAny& operator=(const UniqueAny&) = delete;
  ~UniqueAny() { reset(); }

  Value get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return Traits::IsSet(value_); }

  // Gives the value up without closing it; the owner is empty afterwards.
  Value release() noexcept { return std::exchange(value_, Traits::Empty()); }

  // Closes what the owner held. The thread's last error survives the close, so a caller can still
  // read why the call before it failed.
  void reset(Value value = Traits::Empty()) noexcept {
    const Value old = std::exchange(value_, value);
    if (Traits::IsSet(old)) {
      const DWORD error = GetLastError();
      Traits::Close(old);
      SetLastError(error);
    }
  }

  // For a call that returns the value through a pointer: the owner is emptied and its slot
  // handed over, so what the call writes is owned from then on.
  Value* put() noexcept {
    reset();
    return &value_;
  }

 private:
  Value value_ = Traits::Empty();
};

// The traits of a kind whose empty value is null.
template <typename T>
struct NullIsEmpty {
  using Value = T;
  static Value Empty() noexcept { return nullptr; }
  static bool IsSet(Value value) noexcept { return value != nullptr; }
};

struct KernelHandleTraits : NullIsEmpty<HANDLE> {
  static void Close(HANDLE handle) noexcept { CloseHandle(handle); }
};
using UniqueHandle = UniqueAny<KernelHandleTraits>;

// The traits of a kind whose empty value is INVALID_HANDLE_VALUE.
struct InvalidIsEmpty {
  using Value = HANDLE;
  static Value Empty() noexcept { return INVALID_HANDLE_VALUE; }
  static bool IsSet(Value value) noexcept { return value != INVALID_HANDLE_VALUE; }
};

// A file or folder, as CreateFileW and OpenFileById open it.
struct FileHandleTraits : InvalidIsEmpty {
  static void Close(HANDLE handle) noexcept { CloseHandle(handle); }
};
using UniqueFileHandle = UniqueAny<FileHandleTraits>;

// A search of a folder's names, as FindFirstFileExW begins it.
struct FindHandleTraits : InvalidIsEmpty {
  static void Close(HANDLE search) noexcept { FindClose(search); }
};
using UniqueFindHandle = UniqueAny<FindHandleTraits>;

struct ServiceHandleTraits : NullIsEmpty<SC_HANDLE> {
  static void Close(SC_HANDLE handle) noexcept { CloseServiceHandle(handle); }
};
using UniqueServiceHandle = UniqueAny<ServiceHandleTraits>;

// A source of the event log, as RegisterEventSourceW opens it.
struct EventSourceTraits : NullIsEmpty<HANDLE> {
  static void Close(HANDLE source) noexcept { DeregisterEventSource(source); }
};
using UniqueEventSource = UniqueAny<EventSourceTraits>;

struct RegistryKeyTraits : NullIsEmpty<HKEY> {
  static void Close(HKEY key) noexcept { RegCloseKey(key); }
};
using UniqueRegistryKey = UniqueAny<RegistryKeyTraits>;

struct ModuleTraits : NullIsEmpty<HMODULE> {
  static void Close(HMODULE module) noexcept { FreeLibrary(module); }
};
using UniqueModule = UniqueAny<ModuleTraits>;

// A block that a security or SID conversion allocated with LocalAlloc, as the pointer type the
// call writes (void* for a security descriptor, wchar_t* for a text).
template <typename T>
struct LocalMemoryTraits : NullIsEmpty<T*> {
  static void Close(T* memory) noexcept { LocalFree(memory); }
};
template <typename T>
using UniqueLocalMemory = UniqueAny<LocalMemoryTraits<T>>;

// A block from the COM task allocator, such as a known folder's path.
template <typename T>
struct CoTaskMemoryTraits : NullIsEmpty<T*> {
  static void Close(T* memory) noexcept { CoTaskMemFree(memory); }
};
template <typename T>
using UniqueCoTaskMemory = UniqueAny<CoTaskMemoryTraits<T>>;

struct EnvironmentStringsTraits : NullIsEmpty<wchar_t*> {
  static void Close(wchar_t* block) noexcept { FreeEnvironmentStringsW(block); }
};
using UniqueEnvironmentStrings = UniqueAny<EnvironmentStringsTraits>;

// The two handles CreateProcessW hands back, owned together: empty when neither is set, and
// closing closes both.
struct ProcessInformationTraits {
  using Value = PROCESS_INFORMATION;
  static Value Empty() noexcept { return {}; }
  static bool IsSet(const Value& info) noexcept { return info.hProcess != nullptr || info.hThread != nullptr; }
  static void Close(const Value& info) noexcept {
    if (info.hThread != nullptr) {
      CloseHandle(info.hThread);
    }
    if (info.hProcess != nullptr) {
      CloseHandle(info.hProcess);
    }
  }
};
using UniqueProcessInformation = UniqueAny<ProcessInformationTraits>;

// Keeps the process handle of the pair and closes its thread handle.
inline UniqueHandle TakeProcessHandle(UniqueProcessInformation& owned) {
  const PROCESS_INFORMATION info = owned.release();
  const UniqueHandle thread(info.hThread);
  return UniqueHandle(info.hProcess);
}
