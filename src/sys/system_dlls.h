// The system DLLs that are not KnownDLLs, reached only through these wrappers. Windows looks for
// such a DLL in the program's own folder before System32, and setup is usually started from a
// Downloads folder where a web page can drop files; so none of them is in the import table, and
// each is loaded from System32 on first use and kept for the rest of the process. A wrapper whose
// DLL or function cannot be loaded fails the way its caller already handles.
#pragma once

#include <windows.h>
#include <bcrypt.h>

struct IUnknown;
struct IBindStatusCallback;

namespace SystemDll {

// The function of that name in module, typed like its declaration; null when either is missing.
// Also for the calls of DLLs that every process has loaded (kernel32, ntdll) that not every
// Windows has, or that no header declares.
template <typename Function>
Function Lookup(HMODULE module, const char* name) {
  if (module == nullptr) {
    return nullptr;
  }
  // Through the generic function pointer type, which converts to any other without a warning.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// urlmon.dll; an error result when it cannot be loaded.
HRESULT URLDownloadToFileW(IUnknown* caller, LPCWSTR url, LPCWSTR path, DWORD reserved, IBindStatusCallback* callback);

// wininet.dll; FALSE when it cannot be loaded.
BOOL DeleteUrlCacheEntryW(LPCWSTR url);

// bcrypt.dll; STATUS_DLL_NOT_FOUND when it or the function cannot be loaded.
NTSTATUS BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* provider, LPCWSTR algorithm, LPCWSTR implementation,
                                     ULONG flags);
NTSTATUS BCryptCreateHash(BCRYPT_ALG_HANDLE provider, BCRYPT_HASH_HANDLE* hash, PUCHAR hashObject, ULONG hashObjectSize,
                          PUCHAR secret, ULONG secretSize, ULONG flags);
NTSTATUS BCryptHashData(BCRYPT_HASH_HANDLE hash, PUCHAR input, ULONG inputSize, ULONG flags);
NTSTATUS BCryptFinishHash(BCRYPT_HASH_HANDLE hash, PUCHAR output, ULONG outputSize, ULONG flags);
NTSTATUS BCryptDestroyHash(BCRYPT_HASH_HANDLE hash);
NTSTATUS BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE provider, ULONG flags);
NTSTATUS BCryptGetProperty(BCRYPT_HANDLE object, LPCWSTR property, PUCHAR output, ULONG outputSize, ULONG* resultSize,
                           ULONG flags);
NTSTATUS BCryptImportKeyPair(BCRYPT_ALG_HANDLE provider, BCRYPT_KEY_HANDLE importKey, LPCWSTR blobType,
                             BCRYPT_KEY_HANDLE* key, PUCHAR input, ULONG inputSize, ULONG flags);
NTSTATUS BCryptVerifySignature(BCRYPT_KEY_HANDLE key, void* paddingInfo, PUCHAR hash, ULONG hashSize, PUCHAR signature,
                               ULONG signatureSize, ULONG flags);
NTSTATUS BCryptDestroyKey(BCRYPT_KEY_HANDLE key);

}  // namespace SystemDll
