// http: pages of the control over the urlmon layer's binding engine.
#include "platform/webbrowser/webbrowser_http.h"

#include <mutex>

#include "platform/urlmon/urlmon.h"

namespace webbrowser {

// What the engine's thread and the control's thread share.
struct HttpFetchState {
  std::mutex lock;
  bool done = false;
  bool aborted = false;  // the control dropped the fetch
  HRESULT status = E_PENDING;
  std::string bytes;
  std::string message;
  ComPtr<IBinding> binding;
};

namespace {

constexpr HRESULT kPending = static_cast<HRESULT>(0x8000000A);  // E_PENDING

class Callback final : public ComObject<IBindStatusCallback, IAuthenticateEx> {
 public:
  Callback(std::shared_ptr<HttpFetchState> state, size_t budget, ComPtr<IAuthenticate> auth, HWND window,
           UINT msg, WPARAM word)
      : state_(std::move(state)), budget_(budget), auth_(std::move(auth)), window_(window), msg_(msg), word_(word) {
    if (auth_) auth_->QueryInterface(IID_IAuthenticateEx, auth_ex_.out_void());
  }

  // The log-ins only as far as the caller's authenticator has them.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if ((iid == IID_IAuthenticate && !auth_) || (iid == IID_IAuthenticateEx && !auth_ex_))
      return com_no_interface(object);
    return ComObject::QueryInterface(iid, object);
  }

  HRESULT OnStartBinding(uint32_t, IBinding* binding) override {
    std::lock_guard<std::mutex> hold(state_->lock);
    if (state_->aborted) return E_ABORT;
    state_->binding = ComPtr<IBinding>::attach(binding);
    return S_OK;
  }
  HRESULT GetPriority(int32_t* priority) override {
    if (priority) *priority = 0;
    return S_OK;
  }
  HRESULT OnLowResource(uint32_t) override { return S_OK; }
  HRESULT OnProgress(uint64_t, uint64_t, uint32_t, const wchar16*) override { return S_OK; }
  HRESULT GetBindInfo(uint32_t* bindf, BINDINFO* info) override {
    if (bindf) *bindf = BINDF_ASYNCHRONOUS | BINDF_GETNEWESTVERSION;
    if (info) info->dwBindVerb = BINDVERB_GET;
    return S_OK;
  }
  // The stream grows with the body: take what is new each time.
  HRESULT OnDataAvailable(uint32_t, uint64_t, FORMATETC*, STGMEDIUM* medium) override {
    if (!medium || medium->tymed != TYMED_ISTREAM || !medium->pstm) return E_ABORT;
    std::lock_guard<std::mutex> hold(state_->lock);
    if (state_->aborted) return E_ABORT;
    char buffer[16384];
    for (;;) {
      uint32_t got = 0;
      if (FAILED(medium->pstm->Read(buffer, sizeof buffer, &got)) || got == 0) break;
      if (state_->bytes.size() + got > budget_) {
        too_large_ = true;
        return E_ABORT;
      }
      state_->bytes.append(buffer, got);
    }
    return S_OK;
  }
  HRESULT OnObjectAvailable(REFIID, IUnknown*) override { return E_NOTIMPL; }
  HRESULT OnStopBinding(HRESULT result, const wchar16*) override {
    {
      std::lock_guard<std::mutex> hold(state_->lock);
      state_->binding.reset();
      state_->done = true;
      if (too_large_) {
        state_->status = INET_E_DOWNLOAD_FAILURE;
        state_->message = "page too large";
      } else {
        state_->status = result;
        if (FAILED(result)) state_->message = "the page could not be loaded";
      }
      if (FAILED(state_->status)) state_->bytes.clear();
      if (state_->aborted) return S_OK;
    }
    w32_post_message(window_, msg_, word_, 0);
    return S_OK;
  }

  // The control's site answers log-ins (its service provider).
  // The Ex form is told the URL that asked, so a log-in goes only where
  // its answerer allows.
  HRESULT Authenticate(HWND* window, wchar16** user, wchar16** password) override {
    return auth_->Authenticate(window, user, password);
  }
  HRESULT AuthenticateEx(HWND* window, wchar16** user, wchar16** password, const AUTHENTICATEINFO* info) override {
    return auth_ex_->AuthenticateEx(window, user, password, info);
  }

 private:
  ~Callback() override = default;
  std::shared_ptr<HttpFetchState> state_;
  size_t budget_;
  bool too_large_ = false;  // only the engine's thread touches it
  ComPtr<IAuthenticate> auth_;
  ComPtr<IAuthenticateEx> auth_ex_;
  HWND window_;
  UINT msg_;
  WPARAM word_;
};

ComPtr<IAuthenticate> authenticator_of(IUnknown* service) {
  ComPtr<IAuthenticate> auth;
  if (!service) return auth;
  ComPtr<IServiceProvider> sp;
  service->QueryInterface(IID_IServiceProvider, sp.out_void());
  if (sp) sp->QueryService(IID_IAuthenticate, IID_IAuthenticate, auth.out_void());
  return auth;
}

}  // namespace

HttpFetch::~HttpFetch() {
  if (!state_) return;
  ComPtr<IBinding> binding;
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->aborted = true;
    binding = state_->binding;
  }
  if (binding) binding->Abort();  // never waits for the engine
}

HRESULT HttpFetch::result(std::string* bytes, std::string* message) const {
  std::lock_guard<std::mutex> hold(state_->lock);
  if (!state_->done) {
    *message = "the page is still loading";
    return kPending;
  }
  *bytes = std::move(state_->bytes);
  *message = state_->message;
  return state_->status;
}

std::unique_ptr<HttpFetch> http_fetch_begin(const std::u16string& url, size_t budget, IUnknown* service,
                                            HWND window, UINT msg, WPARAM done_word, HRESULT* status,
                                            std::string* error) {
  *status = S_OK;
  auto open = reinterpret_cast<UrlmonOpenStreamFn>(
      urlmon_get_proc_address(urlmon_load_library("urlmon.dll"), "URLOpenStreamW"));
  if (!open) {
    *status = INET_E_UNKNOWN_PROTOCOL;
    *error = "http: pages are not available (no URLOpenStreamW)";
    return nullptr;
  }
  std::unique_ptr<HttpFetch> fetch(new HttpFetch());
  fetch->state_ = std::make_shared<HttpFetchState>();
  auto* cb = new Callback(fetch->state_, budget, authenticator_of(service), window, msg, done_word);
  HRESULT hr = open(nullptr, url.c_str(), 0, cb);
  cb->Release();
  if (FAILED(hr)) {
    *status = hr;
    *error = hr == INET_E_UNKNOWN_PROTOCOL ? "unknown protocol" : "not a valid http: URL";
    fetch->state_->aborted = true;
    return nullptr;
  }
  return fetch;
}

}  // namespace webbrowser
