#include "sys/download.h"

#include <windows.h>
#include <urlmon.h>

#include "sys/system_dlls.h"

namespace {

// Hands the URL download's progress reports on and leaves everything else as the download does
// it. It lives on the caller's stack for the one synchronous download call, so it counts no
// references.
class ProgressCallback final : public IBindStatusCallback {
 public:
  ProgressCallback(DownloadProgress progress, void* context) : progress_(progress), context_(context) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IBindStatusCallback))) {
      *object = static_cast<IBindStatusCallback*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE OnProgress(ULONG received, ULONG total, ULONG status, LPCWSTR) override {
    if (status == BINDSTATUS_DOWNLOADINGDATA || status == BINDSTATUS_ENDDOWNLOADDATA) {
      progress_(context_, received, total);
    }
    return S_OK;
  }
  // A failure here would fail the download; the bind settings stay as the download made them.
  HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD*, BINDINFO*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

 private:
  DownloadProgress progress_;
  void* context_;
};

}  // namespace

Result DownloadToFile(const std::wstring& url, const std::wstring& path, DownloadProgress progress, void* context) {
  // A copy cached by an earlier download would be handed back without asking the server, so a
  // release fetched twice could be an old one. Usually there is no entry and this does nothing.
  static_cast<void>(SystemDll::DeleteUrlCacheEntryW(url.c_str()));
  ProgressCallback callback(progress, context);
  const HRESULT result =
      SystemDll::URLDownloadToFileW(nullptr, url.c_str(), path.c_str(), 0, progress ? &callback : nullptr);
  return SUCCEEDED(result) ? Succeeded() : Failed(HresultError(result));
}
