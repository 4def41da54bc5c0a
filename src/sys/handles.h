// One owner type per kind of Windows handle. Empty is null for every kind: a file open that
// fails with INVALID_HANDLE_VALUE is adopted through AdoptFileHandle, which maps it to null.
#pragma once

#include <windows.h>
#include <bcrypt.h>

#include <memory>

#include "sys/system_dlls.h"

struct KernelHandleCloser {
  using pointer = HANDLE;
  void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, KernelHandleCloser>;

inline UniqueHandle AdoptFileHandle(HANDLE handle) {
  return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

struct ServiceHandleCloser {
  using pointer = SC_HANDLE;
  void operator()(SC_HANDLE handle) const noexcept { CloseServiceHandle(handle); }
};
using UniqueServiceHandle = std::unique_ptr<SC_HANDLE__, ServiceHandleCloser>;

struct RegistryKeyCloser {
  using pointer = HKEY;
  void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
using UniqueRegistryKey = std::unique_ptr<HKEY__, RegistryKeyCloser>;

struct ModuleCloser {
  using pointer = HMODULE;
  void operator()(HMODULE module) const noexcept { FreeLibrary(module); }
};
using UniqueModule = std::unique_ptr<HINSTANCE__, ModuleCloser>;

struct AlgorithmProviderCloser {
  using pointer = BCRYPT_ALG_HANDLE;
  void operator()(BCRYPT_ALG_HANDLE provider) const noexcept { SystemDll::BCryptCloseAlgorithmProvider(provider, 0); }
};
using UniqueAlgorithmProvider = std::unique_ptr<void, AlgorithmProviderCloser>;

struct HashObjectCloser {
  using pointer = BCRYPT_HASH_HANDLE;
  void operator()(BCRYPT_HASH_HANDLE hash) const noexcept { SystemDll::BCryptDestroyHash(hash); }
};
using UniqueHashObject = std::unique_ptr<void, HashObjectCloser>;

// The two handles CreateProcessW hands back, owned together.
struct OwnedProcess {
  UniqueHandle process;
  UniqueHandle thread;

  static OwnedProcess Adopt(const PROCESS_INFORMATION& info) {
    return {UniqueHandle(info.hProcess), UniqueHandle(info.hThread)};
  }
};
