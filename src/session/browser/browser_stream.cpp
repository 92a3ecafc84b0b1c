// Browser streams: one bind-status callback per request.
#include "session/browser/browser_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "basictk/baselib/ziz_httphook.h"
#include "basictk/baselib/ziz_reason.h"
#include "basictk/baselib/ziz_text.h"
#include "basictk/report/dbg_err.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "platform/urlmon/urlmon.h"
#include "session/browser/browser_auth.h"
#include "session/browser/browser_int.h"

namespace {

// The request body of a post file: read as the request goes out.
class FileBody final : public ComStreamBase {
 public:
  explicit FileBody(int fd) : fd_(fd) {}
  HRESULT Read(void* buffer, uint32_t count, uint32_t* done) override {
    if (done) *done = 0;
    ssize_t k;
    do {
      k = ::read(fd_, buffer, count);
    } while (k < 0 && errno == EINTR);
    if (k < 0) return STG_E_READFAULT;
    if (done) *done = static_cast<uint32_t>(k);
    return k == 0 ? S_FALSE : S_OK;
  }
  HRESULT Write(const void*, uint32_t, uint32_t* done) override {
    if (done) *done = 0;
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position) override {
    int whence = origin == STREAM_SEEK_SET ? SEEK_SET : origin == STREAM_SEEK_CUR ? SEEK_CUR : SEEK_END;
    off_t at = ::lseek(fd_, static_cast<off_t>(move), whence);
    if (at < 0) return STG_E_INVALIDFUNCTION;
    if (position) *position = static_cast<uint64_t>(at);
    return S_OK;
  }
  HRESULT Stat(uint64_t* size) override {
    struct stat st;
    if (!size || fstat(fd_, &st) != 0) return E_FAIL;
    *size = static_cast<uint64_t>(st.st_size);
    return S_OK;
  }

 private:
  ~FileBody() override { ::close(fd_); }
  int fd_;
};

}  // namespace

// One request. Its count is shared by its three interfaces; its lock
// guards every field, since the engine notifies from its own thread while
// the client polls from others.
class BrowserStream final : public ComObject<IBindStatusCallback, IHttpNegotiate> {
  // Wakes the HTTP client's waits once the change it guards is made (its
  // destructor runs after the lock taken after it is released).
  struct Signalling {
    ~Signalling() { http_hook_signal(); }
  };

 public:
  BrowserStream(const std::string& url, bool head) : url_(url), origin_(browser_origin(url)), head_(head) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    return com_query_interfaces(iid, object, static_cast<IBindStatusCallback*>(this),
                                static_cast<IHttpNegotiate*>(this), &auth_);
  }

  // ---- IBindStatusCallback ----
  HRESULT OnStartBinding(uint32_t, IBinding* binding) override {
    std::lock_guard<std::mutex> hold(lock_);
    binding_ = binding;
    return S_OK;
  }
  HRESULT GetPriority(int32_t*) override { return E_NOTIMPL; }
  HRESULT OnLowResource(uint32_t) override { return E_NOTIMPL; }
  HRESULT OnProgress(uint64_t, uint64_t maximum, uint32_t status, const wchar16* text) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (status == BINDSTATUS_REDIRECTING && text) {
      url_ = wchar16_to_utf8(text);
      if (browser_origin(url_) != origin_) crossed_ = true;
    } else if (maximum > 0 && maximum <= static_cast<uint64_t>(INT64_MAX)) {
      expected_ = static_cast<int64_t>(maximum);
    }
    return S_OK;
  }
  HRESULT OnStopBinding(HRESULT result, const wchar16* error) override {
    Signalling wake;
    std::lock_guard<std::mutex> hold(lock_);
    // The HTTP client sees only a stream without an answer: the engine's
    // reason (an untrusted certificate, a proxy that refused) is kept for
    // the thread that reads or asks for the status.
    if (FAILED(result) && result != E_ABORT && error && *error) {
      why_ = wchar16_to_narrow(error);
      zizDebugReport("Browser stream to %s failed: %s", url_.c_str(), why_.c_str());
    }
    binding_ = nullptr;
    finished_ = true;
    result_ = result;
    return S_OK;
  }
  HRESULT GetBindInfo(uint32_t* bindf, BINDINFO* info) override {
    if (!bindf || !info) return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(lock_);
    *bindf = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_GETNEWESTVERSION | BINDF_PULLDATA;
    if (head_) {
      info->dwBindVerb = BINDVERB_CUSTOM;
      info->szCustomVerb = com_task_text(u"HEAD", 4);
    } else if (body_ || bodyFile_) {
      info->dwBindVerb = BINDVERB_POST;
      info->stgmedData.tymed = body_ ? TYMED_HGLOBAL : TYMED_ISTREAM;
      if (body_) info->stgmedData.hGlobal = body_;
      else info->stgmedData.pstm = bodyFile_;
      info->stgmedData.pUnkForRelease = static_cast<IBindStatusCallback*>(this);
      AddRef();
      info->cbstgmedData = bodyLength_;
    } else {
      info->dwBindVerb = BINDVERB_GET;
    }
    return S_OK;
  }
  HRESULT OnDataAvailable(uint32_t, uint64_t, FORMATETC*, STGMEDIUM* medium) override {
    Signalling wake;
    std::lock_guard<std::mutex> hold(lock_);
    if (finished_ || !medium || medium->tymed != TYMED_ISTREAM) return E_ABORT;
    if (!data_ && medium->pstm) {
      data_ = medium->pstm;
      data_->AddRef();
    }
    return S_OK;
  }
  HRESULT OnObjectAvailable(REFIID, IUnknown*) override { return E_NOTIMPL; }

  // ---- IHttpNegotiate ----
  HRESULT BeginningTransaction(const wchar16*, const wchar16*, uint32_t, wchar16** additional) override {
    if (!additional) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    *additional = requestHeaders_;
    requestHeaders_ = nullptr;
    return S_OK;
  }
  HRESULT OnResponse(uint32_t code, const wchar16* headers, const wchar16*, wchar16** additional) override {
    if (additional) *additional = nullptr;
    Signalling wake;
    std::lock_guard<std::mutex> hold(lock_);
    status_ = static_cast<int>(code);
    response_ = headers ? std::u16string(headers) : std::u16string();
    haveResponse_ = headers != nullptr;
    return S_OK;
  }

  // ---- The client's side ----
  // Before the open: the header text, and the body (a block or a file).
  void setRequestHeaders(const std::u16string& text) { requestHeaders_ = com_task_text(text.data(), text.size()); }
  void setBody(HGLOBAL block, uint64_t length) {
    body_ = block;
    bodyLength_ = length;
  }
  void setBodyFile(IStream* file, uint64_t length) {
    bodyFile_ = file;
    bodyLength_ = length;
  }
  void failOpen() {
    std::lock_guard<std::mutex> hold(lock_);
    finished_ = true;
    status_ = 500;
    result_ = E_FAIL;
  }

  int read(char* buffer, int capacity) {
    std::lock_guard<std::mutex> hold(lock_);
    // Whether it had finished before reading: a stream finishes only after
    // its last byte was handed over.
    const bool finished = finished_;
    uint32_t got = 0;
    if (data_ && buffer && capacity > 0) {
      HRESULT hr = data_->Read(buffer, static_cast<uint32_t>(capacity), &got);
      if (FAILED(hr)) got = 0;
    }
    delivered_ += got;
    if (got == 0 && finished) {
      if (SUCCEEDED(result_)) return -1;
      // Read on the reader's thread: the cause goes to it.
      if (result_ != E_ABORT) {
        if (!why_.empty() && delivered_ == 0)
          zizReasonSetKind(result_ == INET_E_CANNOT_CONNECT ? kZizReasonUnreachable : kZizReasonOther, "%s",
                           why_.c_str());
        else if (expected_ >= 0)
          zizReasonSet("the connection to %s was lost after %lld of %lld bytes", hostPort().c_str(),
                       static_cast<long long>(delivered_), static_cast<long long>(expected_));
        else
          zizReasonSet("the connection to %s was lost after %lld bytes", hostPort().c_str(),
                       static_cast<long long>(delivered_));
      }
      return kBrowserReadFailed;
    }
    return static_cast<int>(got);
  }

  int status(wchar16** headText) {
    if (headText) *headText = nullptr;
    std::lock_guard<std::mutex> hold(lock_);
    if (!data_ && !finished_) return 0;
    if (headText && haveResponse_) *headText = browser_core_copy(response_);
    // A transfer that ended without a response is no answer to wait for;
    // its cause goes to the thread that asks.
    if (status_ == 0 && finished_ && result_ != E_ABORT) {
      if (!why_.empty())
        zizReasonSetKind(result_ == INET_E_CANNOT_CONNECT ? kZizReasonUnreachable : kZizReasonOther, "%s",
                         why_.c_str());
      else if (result_ == INET_E_CANNOT_CONNECT)
        zizReasonSetKind(kZizReasonUnreachable, "cannot connect to %s", hostPort().c_str());
      else
        zizReasonSet("no answer from %s", hostPort().c_str());
    }
    return status_ != 0 ? status_ : 500;
  }

  void close() {
    IBinding* binding;
    {
      std::lock_guard<std::mutex> hold(lock_);
      binding = binding_;
      // The engine holds its binding until OnStopBinding, which takes
      // this lock: aborting under it is safe.
      if (binding) binding->Abort();
    }
    Release();
  }

  int64_t size() {
    std::lock_guard<std::mutex> hold(lock_);
    return expected_;
  }

  // "host:port" of the request's origin, for the reasons of a failure.
  std::string hostPort() const {
    const size_t scheme = origin_.find("://");
    return scheme == std::string::npos ? origin_ : origin_.substr(scheme + 3);
  }

  // The URL a log-in may be given for: none after a redirect to another origin.
  bool loginUrl(std::string& url) {
    std::lock_guard<std::mutex> hold(lock_);
    url = url_;
    return !crossed_;
  }

 private:
  // The embedded authenticator: counted with the stream.
  class StreamAuth final : public ComPart<BrowserStream, IAuthenticateEx> {
   public:
    using ComPart::ComPart;
    HRESULT Authenticate(HWND* window, wchar16** user, wchar16** password) override {
      return AuthenticateEx(window, user, password, nullptr);
    }
    HRESULT AuthenticateEx(HWND* window, wchar16** user, wchar16** password, const AUTHENTICATEINFO* info) override {
      if (window) *window = 0;
      std::string url;
      bool mayLogIn = owner().loginUrl(url);
      if (info && info->url) url = wchar16_to_utf8(info->url);
      if (!mayLogIn) url.clear();
      browser_answer_login(url, user, password);
      return S_OK;
    }
  };

  ~BrowserStream() override {
    if (data_) data_->Release();
    com_global_free(body_);
    if (bodyFile_) bodyFile_->Release();
    com_task_mem_free(requestHeaders_);
  }

  std::mutex lock_;
  HGLOBAL body_ = nullptr;
  IStream* bodyFile_ = nullptr;
  uint64_t bodyLength_ = 0;
  IBinding* binding_ = nullptr;
  IStream* data_ = nullptr;
  wchar16* requestHeaders_ = nullptr;
  std::u16string response_;
  bool haveResponse_ = false;
  bool finished_ = false;
  HRESULT result_ = S_OK;
  int status_ = 0;
  int64_t expected_ = -1;
  int64_t delivered_ = 0;
  std::string url_;
  std::string why_;  // the engine's reason of a failed transfer
  std::string origin_;
  bool head_;
  bool crossed_ = false;
  StreamAuth auth_{this};
};

namespace {

enum class Op { Open, Pull, Head, PostData, PostFile };

const char* opName(Op op) {
  switch (op) {
    case Op::Open: return "browser_stream_open";
    case Op::Pull: return "browser_stream_pull";
    case Op::Head: return "browser_stream_head";
    case Op::PostData: return "browser_stream_post_data";
    case Op::PostFile: return "browser_stream_post_file";
  }
  return "";
}

int openStream(Op op, const wchar16* url, const wchar16* extra, const void* bytes, int64_t length,
               const wchar16* path, BrowserStreamHandle* out) {
  std::string u = wchar16_to_utf8(url);
  auto* stream = new BrowserStream(u, op == Op::Head);
  std::u16string headers = u"User-Agent: ";
  headers += browser_user_agent();
  headers += u"\r\n";
  if (extra) headers += extra;
  stream->setRequestHeaders(headers);
  bool bodyFailed = false;
  if (op == Op::PostData && bytes) {
    if (length == 0) length = static_cast<int64_t>(std::strlen(static_cast<const char*>(bytes)));
    if (length > 0) {
      HGLOBAL block = com_global_alloc(static_cast<uint64_t>(length));
      if (block) {
        std::memcpy(block, bytes, static_cast<size_t>(length));
        stream->setBody(block, static_cast<uint64_t>(length));
      } else {
        bodyFailed = true;
      }
    }
  } else if (op == Op::PostFile) {
    // Any path; the file is streamed, so its size is not bounded by memory.
    int fd = path ? ::open(wchar16_to_narrow(path).c_str(), O_RDONLY | O_CLOEXEC) : -1;
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      stream->setBodyFile(new FileBody(fd), static_cast<uint64_t>(st.st_size));
    } else {
      if (fd >= 0) ::close(fd);
      bodyFailed = true;
    }
  }
  void* handle = stream;
  *out = stream;
  browser_init_streams_once();
  auto start = reinterpret_cast<UrlmonOpenStreamFn>(
      browser_urlmon_entry(op == Op::Pull ? "URLOpenPullStreamW" : "URLOpenStreamW"));
  int rc = 0;
  if (bodyFailed || !start || FAILED(start(nullptr, url, 0, stream))) {
    stream->failOpen();
    rc = -1;
  }
  if (browser_log_level() > 0) {
    handle = browser_log_register(stream, url, opName(op), op == Op::PostFile && rc == 0 ? path : nullptr);
    *out = handle;
  }
  return rc;
}

}  // namespace

int browser_stream_open(const wchar16* url, const wchar16* extra, BrowserStreamHandle* stream) {
  return openStream(Op::Open, url, extra, nullptr, 0, nullptr, stream);
}
int browser_stream_pull(const wchar16* url, const wchar16* extra, BrowserStreamHandle* stream) {
  return openStream(Op::Pull, url, extra, nullptr, 0, nullptr, stream);
}
int browser_stream_head(const wchar16* url, const wchar16* extra, BrowserStreamHandle* stream) {
  return openStream(Op::Head, url, extra, nullptr, 0, nullptr, stream);
}
int browser_stream_post_data(const wchar16* url, const wchar16* extra, const void* bytes, int64_t length,
                             BrowserStreamHandle* stream) {
  return openStream(Op::PostData, url, extra, bytes, length < 0 ? 0 : length, nullptr, stream);
}
int browser_stream_post_file(const wchar16* url, const wchar16* extra, const wchar16* path,
                             BrowserStreamHandle* stream) {
  return openStream(Op::PostFile, url, extra, nullptr, 0, path, stream);
}

int browser_stream_read(BrowserStreamHandle handle, char* buffer, int capacity) {
  BrowserStream* s = browser_log_stream(handle);
  if (!s) return -1;
  int n = s->read(buffer, capacity);
  if (n > 0) browser_log_data(handle, buffer, n);
  return n;
}

int browser_stream_status(BrowserStreamHandle handle, wchar16** headText) {
  BrowserStream* s = browser_log_stream(handle);
  if (!s) {
    if (headText) *headText = nullptr;
    return 0;
  }
  wchar16* text = nullptr;
  int status = s->status(&text);
  if (status != 0) browser_log_response(handle, text);
  if (headText) *headText = text;
  else rlsmem(text);
  return status;
}

int browser_stream_close(BrowserStreamHandle handle) {
  BrowserStream* s = browser_log_stream(handle);
  if (!s) return 0;
  browser_log_closed(handle);
  s->close();
  return 0;
}

int64_t browser_stream_size(BrowserStreamHandle handle) {
  BrowserStream* s = browser_log_stream(handle);
  return s ? s->size() : -1;
}

void freeBrowserText(wchar16** text) {
  if (!text) return;
  rlsmem(*text);
  *text = nullptr;
}

void browser_install_transport() {
  http_set_open_hook(&browser_stream_open);
  http_set_post_data_hook(&browser_stream_post_data);
  http_set_post_file_hook(&browser_stream_post_file);
  http_set_pull_hook(&browser_stream_read);
  http_set_status_hook(&browser_stream_status);
  http_set_close_hook(&browser_stream_close);
  http_set_head_hook(&browser_stream_head);
  http_set_free_hook(&freeBrowserText);
  http_set_use_hooks(1);
}

void browser_end_transport() {
  urlmon_stop_all(5000);
  browser_log_write(0);
}

void browser_unload() {
  browser_log_unload();
  urlmon_unload();
}
