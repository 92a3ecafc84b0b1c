// The two libraries by name, their entry points by name, and the entries
// that are not the engine itself.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "basictk/baselib/ziz_http.h"
#include "basictk/baselib/ziz_text.h"
#include "platform/urlmon/urlmon.h"
#include "platform/urlmon/urlmon_int.h"

HRESULT urlmon_open_stream(IUnknown* caller, const wchar16* url, uint32_t reserved, IBindStatusCallback* callback);

namespace {

// size goes in as the buffer's room and comes out as the bytes needed or copied. A null or short
// buffer gets E_OUTOFMEMORY with the needed size, so a caller can ask for the size first and then
// call again.
HRESULT obtainUserAgent(uint32_t, char* buffer, uint32_t* size) {
  if (!size) return E_INVALIDARG;
  const uint32_t need = sizeof kUrlmonUserAgent;
  if (!buffer || *size < need) {
    *size = need;
    return E_OUTOFMEMORY;
  }
  std::memcpy(buffer, kUrlmonUserAgent, need);
  *size = need;
  return S_OK;
}

BOOL setCookie(const wchar16* url, const wchar16* name, const wchar16* data) {
  if (!url || !data) return 0;
  zizCSBuf scheme, host, path;
  int32_t port = 0;
  if (!http_parse_url(wchar16_to_utf8(url).c_str(), scheme, host, port, path) || host.isEmptyBuf()) return 0;
  // Without a name, data has to carry the whole "name=value" text itself; anything after the
  // value, such as attributes, is passed on to the jar in both cases.
  std::string cookie = name ? wchar16_to_utf8(name) + "=" + wchar16_to_utf8(data) : wchar16_to_utf8(data);
  const bool secure = strcasecmp(scheme.c_str(), "https") == 0;
  return urlmon_cookie_store(host.c_str(), path.c_str(), cookie, secure) ? 1 : 0;
}

// URLDownloadToFileW: the engine's transfer into a file, waited for here.
class FileSink final : public ComObject<IBindStatusCallback, IHttpNegotiate> {
 public:
  // The sink holds its own reference on the caller's callback until its destructor runs; outer may
  // be null, and then the sink answers alone.
  FileSink(int fd, IBindStatusCallback* outer) : fd_(fd), outer_(outer) {
    if (outer_) outer_->AddRef();
  }
  // The caller's log-ins answer for the file's transfer.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (outer_ && (iid == IID_IAuthenticate || iid == IID_IAuthenticateEx)) return outer_->QueryInterface(iid, object);
    return ComObject::QueryInterface(iid, object);
  }
  HRESULT OnStartBinding(uint32_t r, IBinding* b) override { return outer_ ? outer_->OnStartBinding(r, b) : S_OK; }
  HRESULT GetPriority(int32_t*) override { return E_NOTIMPL; }
  HRESULT OnLowResource(uint32_t) override { return E_NOTIMPL; }
  HRESULT OnProgress(uint64_t p, uint64_t m, uint32_t s, const wchar16* t) override {
    return outer_ ? outer_->OnProgress(p, m, s, t) : S_OK;
  }
  // The outer callback runs before the lock is taken, so its code never runs under lock_, and
  // wait() cannot return until it has finished. The result is stored before done_ lets the waiter
  // go on.
  HRESULT OnStopBinding(HRESULT result, const wchar16* error) override {
    if (outer_) outer_->OnStopBinding(result, error);
    std::lock_guard<std::mutex> hold(lock_);
    result_ = result;
    done_ = true;
    ended_.notify_all();
    return S_OK;
  }
  // The outer callback is not asked here: a file download is a GET with these flags whatever the
  // caller would have chosen.
  HRESULT GetBindInfo(uint32_t* bindf, BINDINFO* info) override {
    *bindf = BINDF_ASYNCHRONOUS | BINDF_GETNEWESTVERSION;
    info->dwBindVerb = BINDVERB_GET;
    return S_OK;
  }
  HRESULT OnDataAvailable(uint32_t, uint64_t, FORMATETC*, STGMEDIUM* m) override {
    if (!m || m->tymed != TYMED_ISTREAM) return E_ABORT;
    char buffer[16384];
    for (;;) {
      uint32_t got = 0;
      HRESULT hr = m->pstm->Read(buffer, sizeof buffer, &got);
      if (hr != S_OK || got == 0) break;
      const char* p = buffer;
      while (got > 0) {
        // write may take fewer bytes than offered, so the inner loop goes on from where it stopped
        // until this chunk is in the file.
        ssize_t k = ::write(fd_, p, got);
        if (k <= 0) return E_ABORT;
        p += k;
        got -= static_cast<uint32_t>(k);
      }
    }
    return S_OK;
  }
  HRESULT OnObjectAvailable(REFIID, IUnknown*) override { return E_NOTIMPL; }
  HRESULT BeginningTransaction(const wchar16* url, const wchar16* headers, uint32_t r, wchar16** more) override {
    *more = nullptr;
    // An outer callback without IHttpNegotiate leaves n null; the request then goes on with no
    // extra headers.
    ComPtr<IHttpNegotiate> n;
    if (outer_) outer_->QueryInterface(IID_IHttpNegotiate, n.out_void());
    return n ? n->BeginningTransaction(url, headers, r, more) : S_OK;
  }
  // Keeps the status for wait() to judge; the outer callback is not told of the response.
  HRESULT OnResponse(uint32_t code, const wchar16*, const wchar16*, wchar16** more) override {
    *more = nullptr;
    std::lock_guard<std::mutex> hold(lock_);
    status_ = code;
    return S_OK;
  }
  // Blocks until OnStopBinding has run. A transfer that itself succeeded still fails here unless
  // the status is 2xx: a 404 page that arrived whole gives INET_E_DOWNLOAD_FAILURE, and so does a
  // status_ still at 0.
  HRESULT wait() {
    std::unique_lock<std::mutex> hold(lock_);
    ended_.wait(hold, [&] { return done_; });
    if (FAILED(result_)) return result_;
    return status_ >= 200 && status_ < 300 ? S_OK : INET_E_DOWNLOAD_FAILURE;
  }

 private:
  ~FileSink() override {
    if (outer_) outer_->Release();
  }
  // Borrowed: downloadToFile opens and closes it.
  int fd_;
  IBindStatusCallback* outer_;
  // Guards done_, result_ and status_, which the callbacks write and wait() reads.
  std::mutex lock_;
  std::condition_variable ended_;
  bool done_ = false;
  HRESULT result_ = S_OK;
  uint32_t status_ = 0;
};

// Makes the asynchronous binding look synchronous: it starts the transfer with a FileSink and
// sleeps in wait() until the sink is told of the end. The file is truncated before the transfer
// starts, so a failed download leaves it empty or partly written.
HRESULT downloadToFile(IUnknown* caller, const wchar16* url, const wchar16* file, uint32_t,
                       IBindStatusCallback* callback) {
  if (!url || !file) return E_INVALIDARG;
  int fd = ::open(wchar16_to_narrow(file).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return static_cast<HRESULT>(0x80070005);  // the file cannot be written
  auto* sink = new FileSink(fd, callback);
  HRESULT hr = urlmon_open_stream(caller, url, 0, sink);
  // Waits only if the binding was started; otherwise the start's own error is returned.
  if (SUCCEEDED(hr)) hr = sink->wait();
  sink->Release();
  // Closing can report a late write error, which turns a success into a failure but does not
  // replace an earlier error.
  if (::close(fd) != 0 && SUCCEEDED(hr)) hr = INET_E_DOWNLOAD_FAILURE;
  return hr;
}

struct Entry {
  const char* library;
  const char* name;
  void* function;
};

// The static_cast to each entry's function type lets the compiler check the signature before void*
// erases it. Library names must be spelled as in kLibraries, since the lookup compares them
// exactly.
const Entry kEntries[] = {
    {"urlmon.dll", "URLOpenStreamW", reinterpret_cast<void*>(static_cast<UrlmonOpenStreamFn>(&urlmon_open_stream))},
    {"urlmon.dll", "URLOpenPullStreamW",
     reinterpret_cast<void*>(static_cast<UrlmonOpenStreamFn>(&urlmon_open_stream))},
    {"urlmon.dll", "URLDownloadToFileW",
     reinterpret_cast<void*>(static_cast<UrlmonDownloadToFileFn>(&downloadToFile))},
    {"urlmon.dll", "ObtainUserAgentString", reinterpret_cast<void*>(static_cast<UrlmonUserAgentFn>(&obtainUserAgent))},
    {"wininet.dll", "InternetSetCookieW", reinterpret_cast<void*>(static_cast<UrlmonSetCookieFn>(&setCookie))},
};
const char* const kLibraries[] = {"urlmon.dll", "wininet.dll"};

std::mutex g_withdrawnLock;
// Keys have the form "urlmon.dll!URLOpenStreamW"; callers hold g_withdrawnLock. The set is never
// destroyed, so lookups still work while the process's static objects are being torn down.
std::set<std::string>& withdrawn() {
  static std::set<std::string>* s = new std::set<std::string>();
  return *s;
}

}  // namespace

UrlmonLibrary urlmon_load_library(const char* name) {
  if (!name) return nullptr;
  // The handle is the address of the array element, so lib must be a reference; the address of a
  // loop copy would dangle after the return.
  for (const char* const& lib : kLibraries)
    if (strcasecmp(lib, name) == 0) return &lib;
  return nullptr;
}

// Entry names are matched with their case, unlike library names in urlmon_load_library. A
// withdrawn entry gives null, just as an unknown one does.
void* urlmon_get_proc_address(UrlmonLibrary library, const char* name) {
  if (!library || !name) return nullptr;
  const char* lib = *static_cast<const char* const*>(library);
  for (const Entry& e : kEntries) {
    if (std::strcmp(e.library, lib) != 0 || std::strcmp(e.name, name) != 0) continue;
    std::lock_guard<std::mutex> hold(g_withdrawnLock);
    return withdrawn().count(std::string(lib) + "!" + name) ? nullptr : e.function;
  }
  return nullptr;
}

void urlmon_set_entry_withdrawn(const char* library, const char* entry, bool out) {
  if (!library || !entry) return;
  std::string lib = library;
  // Lower case matches the spelling in kLibraries, from which the lookup builds its key. A change
  // affects later lookups only; a pointer already handed out keeps working.
  for (char& c : lib) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::lock_guard<std::mutex> hold(g_withdrawnLock);
  if (out) withdrawn().insert(lib + "!" + entry);
  else withdrawn().erase(lib + "!" + entry);
}
