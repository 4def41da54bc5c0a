#include "sys/system_dlls.h"

#include <urlmon.h>
#include <wininet.h>

#include "sys/handles.h"

namespace {

// Null when the DLL is not in System32; the folder the program started from is never searched.
HMODULE LoadSystemLibrary(const wchar_t* name) { return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32); }

HMODULE Urlmon() {
  static const UniqueModule module(LoadSystemLibrary(L"urlmon.dll"));
  return module.get();
}

HMODULE Wininet() {
  static const UniqueModule module(LoadSystemLibrary(L"wininet.dll"));
  return module.get();
}

HMODULE Bcrypt() {
  static const UniqueModule module(LoadSystemLibrary(L"bcrypt.dll"));
  return module.get();
}

const NTSTATUS CngMissing = static_cast<NTSTATUS>(STATUS_DLL_NOT_FOUND);

}  // namespace

namespace SystemDll {

// Each function is looked up again at every call: the calls are few, and none is in a loop that a
// lookup would slow, while a function kept would need a guarded static of its own.
HRESULT URLDownloadToFileW(IUnknown* caller, LPCWSTR url, LPCWSTR path, DWORD reserved, IBindStatusCallback* callback) {
  const auto function = Lookup<decltype(&::URLDownloadToFileW)>(Urlmon(), "URLDownloadToFileW");
  return function ? function(caller, url, path, reserved, callback) : HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
}

BOOL DeleteUrlCacheEntryW(LPCWSTR url) {
  const auto function = Lookup<decltype(&::DeleteUrlCacheEntryW)>(Wininet(), "DeleteUrlCacheEntryW");
  return function ? function(url) : FALSE;
}

NTSTATUS BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* provider, LPCWSTR algorithm, LPCWSTR implementation,
                                     ULONG flags) {
  const auto function = Lookup<decltype(&::BCryptOpenAlgorithmProvider)>(Bcrypt(), "BCryptOpenAlgorithmProvider");
  return function ? function(provider, algorithm, implementation, flags) : CngMissing;
}

NTSTATUS BCryptCreateHash(BCRYPT_ALG_HANDLE provider, BCRYPT_HASH_HANDLE* hash, PUCHAR hashObject, ULONG hashObjectSize,
                          PUCHAR secret, ULONG secretSize, ULONG flags) {
  const auto function = Lookup<decltype(&::BCryptCreateHash)>(Bcrypt(), "BCryptCreateHash");
  return function ? function(provider, hash, hashObject, hashObjectSize, secret, secretSize, flags) : CngMissing;
}

NTSTATUS BCryptHashData(BCRYPT_HASH_HANDLE hash, PUCHAR input, ULONG inputSize, ULONG flags) {
  const auto function = Lookup<decltype(&::BCryptHashData)>(Bcrypt(), "BCryptHashData");
  return function ? function(hash, input, inputSize, flags) : CngMissing;
}

NTSTATUS BCryptFinishHash(BCRYPT_HASH_HANDLE hash, PUCHAR output, ULONG outputSize, ULONG flags) {
  const auto function = Lookup<decltype(&::BCryptFinishHash)>(Bcrypt(), "BCryptFinishHash");
  return function ? function(hash, output, outputSize, flags) : CngMissing;
}

NTSTATUS BCryptDestroyHash(BCRYPT_HASH_HANDLE hash) {
  const auto function = Lookup<decltype(&::BCryptDestroyHash)>(Bcrypt(), "BCryptDestroyHash");
  return function ? function(hash) : CngMissing;
}

NTSTATUS BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE provider, ULONG flags) {
  const auto function = Lookup<decltype(&::BCryptCloseAlgorithmProvider)>(Bcrypt(), "BCryptCloseAlgorithmProvider");
  return function ? function(provider, flags) : CngMissing;
}

NTSTATUS BCryptGetProperty(BCRYPT_HANDLE object, LPCWSTR property, PUCHAR output, ULONG outputSize, ULONG* resultSize,
                           ULONG flags) {
  const auto function = Lookup<decltype(&::BCryptGetProperty)>(Bcrypt(), "BCryptGetProperty");
  return function ? function(object, property, output, outputSize, resultSize, flags) : CngMissing;
}

NTSTATUS BCryptImportKeyPair(BCRYPT_ALG_HANDLE provider, BCRYPT_KEY_HANDLE importKey, LPCWSTR blobType,
                             BCRYPT_KEY_HANDLE* key, PUCHAR input, ULONG inputSize, ULONG flags) {
  const auto function = Lookup<decltype(&::BCryptImportKeyPair)>(Bcrypt(), "BCryptImportKeyPair");
  return function ? function(provider, importKey, blobType, key, input, inputSize, flags) : CngMissing;
}

NTSTATUS BCryptVerifySignature(BCRYPT_KEY_HANDLE key, void* paddingInfo, PUCHAR hash, ULONG hashSize, PUCHAR signature,
                               ULONG signatureSize, ULONG flags) {
  const auto function = Lookup<decltype(&::BCryptVerifySignature)>(Bcrypt(), "BCryptVerifySignature");
  return function ? function(key, paddingInfo, hash, hashSize, signature, signatureSize, flags) : CngMissing;
}

NTSTATUS BCryptDestroyKey(BCRYPT_KEY_HANDLE key) {
  const auto function = Lookup<decltype(&::BCryptDestroyKey)>(Bcrypt(), "BCryptDestroyKey");
  return function ? function(key) : CngMissing;
}

}  // namespace SystemDll
