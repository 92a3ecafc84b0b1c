// The binding engine: one thread per binding, its own socket, HTTP/1.0,
// with TLS over the socket for https and a forward proxy when one applies.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "basictk/baselib/ziz_base64.h"
#include "basictk/baselib/ziz_clock.h"
#include "basictk/baselib/ziz_http.h"
#include "basictk/baselib/ziz_httpframe.h"
#include "basictk/baselib/ziz_httpsock.h"
#include "basictk/baselib/ziz_text.h"
#include "basictk/life/zom_life.h"
#include "platform/urlmon/urlmon.h"
#include "platform/urlmon/urlmon_int.h"

// Fetches http and https URLs asynchronously and reports to the caller's IBindStatusCallback.
// startBinding checks the URL, enters a Binding in the Engine's running set and starts a thread,
// on which Run sends requests until one answer is final. Redirects and refused log-ins go round
// again; the final body goes through a DataPipe, which the callback receives as a stream. The
// Binding owns the socket and the pipe, so an Abort from another thread can wake a blocked
// connect, receive or append. At exit urlmon_stop_all has to run, and the threads have to finish,
// before urlmon_unload deletes the shared state.
void urlmon_release_bind_info(BINDINFO* info) {
  if (!info) return;
  com_task_mem_free(info->szCustomVerb);
  info->szCustomVerb = nullptr;
  com_release_stg_medium(&info->stgmedData);
  info->cbstgmedData = 0;
}

namespace {

// The limit is tested before an append, not after, so the unread bytes can pass 4 MiB by up to one
// appended piece.
constexpr size_t kPipeLimit = 4 << 20;    // body bytes buffered before the engine waits
constexpr size_t kPiece = 64 * 1024;

// Maps each byte to one UTF-16 unit without decoding, so header bytes above 0x7F keep their values
// even when they are not valid UTF-8. Text known to be UTF-8 goes through wide() instead.
std::u16string widen(const std::string& bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) out += static_cast<char16_t>(c);
  return out;
}

// ---- The body as it arrives --------------------------------------------------
class DataPipe final : public ComStreamBase {
 public:
  // Never blocks. An empty pipe answers E_PENDING while more may come and S_FALSE once end() was
  // called, so bytes still buffered at the end are handed out before S_FALSE appears.
  HRESULT Read(void* buffer, uint32_t count, uint32_t* done) override {
    if (done) *done = 0;
    std::unique_lock<std::mutex> hold(lock_);
    size_t avail = data_.size() - offset_;
    if (avail == 0) return ended_ ? S_FALSE : E_PENDING;
    size_t n = avail < count ? avail : count;
    std::memcpy(buffer, data_.data() + offset_, n);
    offset_ += n;
    // Reading only moves offset_. The string is emptied when fully read, or cut once more than 4
    // MiB of read bytes lie in front, which spares shifting the rest of the buffer on each small
    // read.
    if (offset_ == data_.size()) {
      data_.clear();
      offset_ = 0;
    } else if (offset_ > kPipeLimit) {
      data_.erase(0, offset_);
      offset_ = 0;
    }
    if (done) *done = static_cast<uint32_t>(n);
    // An append may be waiting for the unread count to fall below the limit.
    room_.notify_all();
    return S_OK;
  }
  HRESULT Write(const void*, uint32_t, uint32_t* done) override {
    if (done) *done = 0;
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT Seek(int64_t, uint32_t, uint64_t*) override { return STG_E_INVALIDFUNCTION; }
  // Reports the bytes appended so far, read or not; it grows while the body arrives and is not the
  // announced length.
  HRESULT Stat(uint64_t* size) override {
    if (!size) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    *size = total_;
    return S_OK;
  }

  // Waits while the reader is far behind; false once cancelled.
  bool append(const char* bytes, size_t n) {
    std::unique_lock<std::mutex> hold(lock_);
    // Counts unread bytes only, so read bytes still held in front of offset_ do not stall the
    // engine. The cancelled_ test lets an abort end the wait when nobody reads any more.
    room_.wait(hold, [&] { return cancelled_ || data_.size() - offset_ < kPipeLimit; });
    if (cancelled_) return false;
    data_.append(bytes, n);
    total_ += n;
    return true;
  }
  // Needs no notification, since Read does not wait; the next Read on an empty pipe sees the flag.
  void end() {
    std::lock_guard<std::mutex> hold(lock_);
    ended_ = true;
  }
  // Stops the writer only. Bytes already buffered stay readable, and each later append returns
  // false.
  void cancel() {
    std::lock_guard<std::mutex> hold(lock_);
    cancelled_ = true;
    room_.notify_all();
  }

 private:
  ~DataPipe() override = default;
  std::mutex lock_;
  std::condition_variable room_;
  std::string data_;
  size_t offset_ = 0;
  uint64_t total_ = 0;
  bool ended_ = false, cancelled_ = false;
};

// ---- Bindings ---------------------------------------------------------------
class Binding final : public ComObject<IBinding> {
 public:
  Binding() : pipe_(new DataPipe()) {}
  // Callable from any thread. The flag is set before the socket lock is taken: a socket registered
  // earlier is shut down here, and one registered later finds the flag in setSocket. The
  // descriptor is shut down but not closed, because the binding's thread may still be using its
  // number.
  HRESULT Abort() override {
    aborted_ = true;
    pipe_->cancel();
    std::lock_guard<std::mutex> hold(socketLock_);
    if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
    return S_OK;
  }
  bool aborted() const { return aborted_.load(); }
  // The pointer is borrowed; the binding's own reference keeps the pipe alive until the binding is
  // destroyed.
  DataPipe* pipe() const { return pipe_; }
  void setSocket(int fd) {
    std::lock_guard<std::mutex> hold(socketLock_);
    socket_ = fd;
    // Catches an abort that came before there was a socket to shut down.
    if (aborted_ && fd >= 0) ::shutdown(fd, SHUT_RDWR);
  }
  // Closing and forgetting the number happen under the lock Abort takes, so Abort cannot shut down
  // a descriptor that was closed and reused elsewhere in the process. A second call does nothing.
  void closeSocket() {
    std::lock_guard<std::mutex> hold(socketLock_);
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
  }

 private:
  ~Binding() override {
    closeSocket();
    pipe_->Release();
  }
  std::atomic<bool> aborted_{false};
  std::mutex socketLock_;
  int socket_ = -1;
  DataPipe* pipe_;
};

// Origins whose TLS handshake went unanswered: a plain server holds every
// handshake for the whole silence, and the layers above ask several times
// for one user action. Later bindings to the origin fail at once with the
// same reason for a while; a server that is mended is reached again after it.
constexpr int64_t kUnansweredMemoryUs = 60 * 1000000LL;
struct Unanswered {
  std::mutex lock;
  std::map<std::string, std::pair<int64_t, std::string>> byOrigin;  // until (clock µs), reason
};
// Returns the pointer itself by reference so that urlmon_unload can delete the object and null the
// slot.
Unanswered*& unansweredSlot() {
  static Unanswered* u = new Unanswered();
  return u;
}
Unanswered& unanswered() { return *unansweredSlot(); }
// True with the stored reason while the entry is still valid. An expired entry is erased on
// lookup, and the caller then tries the handshake again.
bool rememberedUnanswered(const std::string& origin, std::string& reason) {
  Unanswered& u = unanswered();
  std::lock_guard<std::mutex> hold(u.lock);
  auto it = u.byOrigin.find(origin);
  if (it == u.byOrigin.end()) return false;
  if (it->second.first <= zizClockNowUs()) {
    u.byOrigin.erase(it);
    return false;
  }
  reason = it->second.second;
  return true;
}
void rememberUnanswered(const std::string& origin, const std::string& reason) {
  Unanswered& u = unanswered();
  std::lock_guard<std::mutex> hold(u.lock);
  if (u.byOrigin.size() >= 256) u.byOrigin.clear();  // bounded; forgetting costs only a wait
  u.byOrigin[origin] = {zizClockNowUs() + kUnansweredMemoryUs, reason};
}

// The running bindings, so that the process can stop them at exit.
struct Engine {
  // Guards running. An entry is a plain pointer, valid because a binding's thread removes it under
  // this lock before dropping its reference.
  std::mutex lock;
  std::condition_variable idle;
  std::set<Binding*> running;
};
Engine*& engineSlot() {
  static Engine* e = new Engine();
  return e;
}
Engine& engine() { return *engineSlot(); }
struct Target {
  std::string scheme, host, path;
  int32_t port = 80;
  std::string origin() const {
    const bool v6 = host.find(':') != std::string::npos;
    return scheme + "://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
  }
};

bool parseTarget(const std::string& url, Target& t) {
  for (unsigned char c : url)
    if (c < 0x21 || c == 0x7f) return false;  // no spaces or line breaks into the request line
  // The fragment is for the client alone and is not sent to a server.
  std::string u = url.substr(0, url.find('#'));
  zizCSBuf scheme, host, path;
  int32_t port = 0;
  if (!http_parse_url(u.c_str(), scheme, host, port, path)) return false;
  t.scheme = scheme.c_str();
  for (char& c : t.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  t.host = host.c_str();
  for (char& c : t.host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  t.port = port;
  t.path = path.c_str();
  // The request line needs a path even when the URL has none.
  if (t.path.empty()) t.path = "/";
  return !t.host.empty();
}

// The time limits of the process's HTTP setting, in milliseconds (-1: none).
struct Limits {
  int connectMs = -1;
  int silenceMs = -1;
  HttpLimits http;
};
// Rounds up, so a short limit does not become zero: 0 s and 1 µs gives (1 + 999) / 1000 = 1 ms,
// and 2 s and 500 µs gives 2001 ms. Infinite or negative times become -1, which poll takes as no
// limit.
int milliseconds(const zizTimeStamp& t) {
  if (t.isInfinite() || t.seconds < 0) return -1;
  const int64_t ms = t.seconds * 1000 + (t.micro + 999) / 1000;
  return ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms);
}
Limits currentLimits() {
  Limits l;
  l.http = http_default_limits();
  l.connectMs = milliseconds(l.http.connectTimeout);
  l.silenceMs = milliseconds(l.http.readTimeout);
  return l;
}

// Header lines of the caller, each ending CR LF, empty lines dropped; with
// strip, Authorization and Cookie lines go too.
std::string headerLines(const std::string& text, bool strip) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    at = nl == std::string::npos ? text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A carriage return inside a line could be taken for a line end by the peer, so the whole line
    // is dropped. "A: 1\r\n\r\nB: 2" comes out as "A: 1\r\nB: 2\r\n"; losing the blank line keeps
    // the head from ending early.
    if (line.empty() || line.find('\r') != std::string::npos) continue;
    if (strip && (strncasecmp(line.c_str(), "Authorization:", 14) == 0 || strncasecmp(line.c_str(), "Cookie:", 7) == 0))
      continue;
    out += line + "\r\n";
  }
  return out;
}

// The HTTP client's own connect, with the binding told the handle first
// so that an abort can shut it down while the connect waits.
int connectTo(const std::string& host, int32_t port, Binding* b, int connectMs) {
  struct Made {
    static void note(int fd, void* binding) { static_cast<Binding*>(binding)->setSocket(fd); }
  };
  // Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500000 µs.
  const zizTimeStamp wait =
      connectMs < 0 ? zizTimeStamp::infinite() : zizTimeStamp::make(connectMs / 1000, (connectMs % 1000) * 1000);
  const int fd = http_connect_tcp(host.c_str(), port, wait, &Made::note, b);
  // On failure the binding must forget the handle it was told, or a later Abort would act on a
  // stale number.
  if (fd < 0) b->closeSocket();
  return fd;
}

// send may take only part of the buffer, so the loop advances until all is written. An interrupted
// call is repeated; any other failure gives false, with an unknown part already sent.
bool sendAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// Bytes read (>0), 0 at the peer's end, -1 on a failure, a reset or
// silence (silenced set).
ssize_t receive(int fd, char* buffer, size_t room, int silenceMs, bool* silenced = nullptr) {
  pollfd p = {fd, POLLIN, 0};
  int n;
  do {
    // A signal restarts the wait with the full limit. The limit covers one silence, not the whole
    // answer, so a peer that keeps sending small pieces does not reach it.
    n = poll(&p, 1, silenceMs);
  } while (n < 0 && errno == EINTR);
  if (n == 0 && silenced) *silenced = true;
  if (n != 1) return -1;
  ssize_t k;
  do {
    k = ::recv(fd, buffer, room, 0);
  } while (k < 0 && errno == EINTR);
  return k;
}

// The bytes of one exchange: the socket, and TLS over it for https.
struct Wire {
  int fd = -1;
  int silenceMs = -1;
  bool silenced = false;  // the last receive failed on silence
  std::unique_ptr<UrlmonTlsLink> tls;
  bool send(const char* p, size_t n) { return tls ? tls->send(p, n) : sendAll(fd, p, n); }
  ssize_t receive(char* buffer, size_t room) {
    if (!tls) return ::receive(fd, buffer, room, silenceMs, &silenced);
    const long k = tls->receive(buffer, room);
    // Recomputed on each receive, so a peer's end or a reset is not reported as silence.
    silenced = k < 0 && tls->silenced();
    return k;
  }
};

std::u16string wide(const std::string& text) {
  std::u16string out;
  wchar16_from_utf8(text.c_str(), text.size(), out);
  return out;
}

// One binding from start to stop, used on its own thread. url_, verb_, authorization_ and
// stripped_ carry over from one exchange to the next; a redirect or a log-in changes them and go()
// then calls exchange again.
class Run {
 public:
  Run(IBindStatusCallback* cb, Binding* b, std::string url) : cb_(cb), b_(b), url_(std::move(url)) {}
  void go();

 private:
  HRESULT exchange(bool& done);
  HRESULT tunnel(int fd);
  HRESULT sendBody(Wire& wire);
  HRESULT deliver(Wire& wire, const UrlmonResponseHead& head, std::string rest);

  IBindStatusCallback* cb_;
  Binding* b_;
  std::string url_;
  Target target_;
  BINDINFO info_{};
  uint32_t bindf_ = 0;
  std::string verb_ = "GET";
  std::string callerHeaders_;
  // Once a redirect has left the first origin this stays set, even if a later redirect returns
  // there.
  bool stripped_ = false;
  std::string authorization_;
  int authTries_ = 0, redirects_ = 0;
  ComPtr<IHttpNegotiate> negotiate_;
  std::string requestHead_;
  std::string reason_;  // why the binding failed, for OnStopBinding
  const Limits limits_ = currentLimits();  // as set when the binding began
};

// Makes the callbacks in order: OnStartBinding, GetBindInfo, the negotiation, the exchanges, then
// OnStopBinding exactly once on every path. A refused start gets its OnStopBinding at once, with
// E_ABORT and no request made.
void Run::go() {
  HRESULT result = S_OK;
  if (FAILED(cb_->OnStartBinding(0, b_))) {
    cb_->OnStopBinding(E_ABORT, nullptr);
    return;
  }
  // The medium starts out empty, so the release at the end has nothing to free if GetBindInfo
  // leaves it unfilled.
  info_.stgmedData.tymed = TYMED_NULL;
  info_.stgmedData.hGlobal = nullptr;
  info_.stgmedData.pUnkForRelease = nullptr;
  cb_->GetBindInfo(&bindf_, &info_);
  if (info_.dwBindVerb == BINDVERB_POST) verb_ = "POST";
  else if (info_.dwBindVerb == BINDVERB_PUT) verb_ = "PUT";
  else if (info_.dwBindVerb == BINDVERB_CUSTOM && info_.szCustomVerb) verb_ = wchar16_to_utf8(info_.szCustomVerb);
  // The verb goes into the request line as it stands. Allowing only upper-case letters keeps out
  // spaces and line breaks that would change the request; "Get" is refused with E_INVALIDARG.
  for (char c : verb_)
    if (!std::isupper(static_cast<unsigned char>(c))) result = E_INVALIDARG;
  if (verb_.empty()) result = E_INVALIDARG;
  // Optional: a callback without IHttpNegotiate leaves the pointer null, and both negotiation
  // steps are skipped.
  cb_->QueryInterface(IID_IHttpNegotiate, negotiate_.out_void());
  if (SUCCEEDED(result) && negotiate_) {
    std::u16string wurl;
    wchar16_from_utf8(url_.c_str(), url_.size(), wurl);
    wchar16* extra = nullptr;
    negotiate_->BeginningTransaction(wurl.c_str(), nullptr, 0, &extra);
    callerHeaders_ = wchar16_to_utf8(extra);
    // The extra headers were allocated by the callback for the engine to free; they are copied
    // first and reused for every exchange.
    com_task_mem_free(extra);
  }
  bool done = false;
  // Each pass makes one request on a new connection. S_OK with done still false means that a
  // redirect or new credentials call for another pass.
  while (SUCCEEDED(result) && !done) {
    if (b_->aborted()) result = E_ABORT;
    else result = exchange(done);
  }
  // An abort that arrives during the last exchange still turns success into E_ABORT.
  if (b_->aborted() && SUCCEEDED(result)) result = E_ABORT;
  // A binding that fails before deliver has not ended the pipe yet; ending it twice does no harm.
  b_->pipe()->end();
  urlmon_release_bind_info(&info_);
  negotiate_.reset();
  std::u16string why = FAILED(result) ? wide(reason_) : std::u16string();
  cb_->OnStopBinding(result, why.empty() ? nullptr : why.c_str());
}

// Sends exactly cbstgmedData bytes or fails, because the Content-Length already sent promised that
// count.
HRESULT Run::sendBody(Wire& wire) {
  const STGMEDIUM& m = info_.stgmedData;
  uint64_t length = info_.cbstgmedData;
  if (m.tymed == TYMED_HGLOBAL) {
    // The stated length comes from the callback, so it is checked against the block's real size
    // before memory is read.
    if (length > com_global_size(m.hGlobal)) return E_INVALIDARG;
    return wire.send(static_cast<const char*>(m.hGlobal), static_cast<size_t>(length)) ? S_OK
                                                                                         : INET_E_DOWNLOAD_FAILURE;
  }
  if (m.tymed == TYMED_ISTREAM && m.pstm) {
    // The same body may be sent again after a 401 or a 307 or 308 redirect, so each sending starts
    // from the beginning.
    if (FAILED(m.pstm->Seek(0, STREAM_SEEK_SET, nullptr))) return E_INVALIDARG;
    std::string piece(kPiece, '\0');
    uint64_t sent = 0;
    while (sent < length) {
      // The last piece is cut to what is left: 150000 bytes go as 65536, 65536 and 18928.
      uint32_t want = static_cast<uint32_t>(length - sent < kPiece ? length - sent : kPiece);
      uint32_t got = 0;
      HRESULT hr = m.pstm->Read(piece.data(), want, &got);
      if (FAILED(hr) || got == 0) return INET_E_DOWNLOAD_FAILURE;  // the body went short
      if (!wire.send(piece.data(), got)) return INET_E_DOWNLOAD_FAILURE;
      sent += got;
      if (b_->aborted()) return E_ABORT;
    }
    return S_OK;
  }
  // With no usable medium only an empty body can be sent.
  return length == 0 ? S_OK : E_INVALIDARG;
}

// CONNECT through the proxy on fd: S_OK once it answered 2xx and nothing more.
HRESULT Run::tunnel(int fd) {
  const bool v6 = target_.host.find(':') != std::string::npos;
  const std::string authority = (v6 ? "[" + target_.host + "]" : target_.host) + ":" + std::to_string(target_.port);
  const std::string head = "CONNECT " + authority + " HTTP/1.0\r\nHost: " + authority + "\r\n\r\n";
  if (!sendAll(fd, head.data(), head.size())) {
    reason_ = "the proxy closed the connection";
    return INET_E_CANNOT_CONNECT;
  }
  std::string data;
  char buffer[4096];
  int64_t end = 0;
  // Zero means the head is not complete yet; a negative result ends the loop and is refused below.
  while ((end = urlmon_head_end(data.data(), data.size())) == 0) {
    ssize_t k = receive(fd, buffer, sizeof buffer, limits_.silenceMs);
    if (k <= 0) {
      reason_ = "the proxy gave no answer to CONNECT " + authority;
      return INET_E_CANNOT_CONNECT;
    }
    data.append(buffer, static_cast<size_t>(k));
  }
  UrlmonResponseHead answer;
  // The server speaks only after the handshake starts: bytes beyond the
  // head cannot be the tunnel's.
  if (end < 0 || static_cast<size_t>(end) != data.size() ||
      !urlmon_parse_head(data.data(), static_cast<size_t>(end), answer)) {
    reason_ = "the proxy's answer to CONNECT " + authority + " is not HTTP";
    return INET_E_CANNOT_CONNECT;
  }
  if (answer.status < 200 || answer.status > 299) {
    // The proxy's text is cut to 200 bytes before it goes into the reason.
    std::string line = answer.statusLine.substr(0, 200);
    for (char& c : line)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';  // the reason is printed
    reason_ = "the proxy refused CONNECT " + authority + ": " + line;
    return INET_E_CANNOT_CONNECT;
  }
  return S_OK;
}

// Makes one request and decides what its answer means. done is set only when the answer is handed
// to deliver. S_OK without done asks go() for another pass, after this one has closed its socket
// and changed url_ or authorization_.
HRESULT Run::exchange(bool& done) {
  if (!parseTarget(url_, target_)) return INET_E_INVALID_URL;
  const bool secure = target_.scheme == "https";
  if (!secure && target_.scheme != "http") return INET_E_UNKNOWN_PROTOCOL;
  std::u16string wurl;
  wchar16_from_utf8(url_.c_str(), url_.size(), wurl);
  cb_->OnProgress(0, 0, BINDSTATUS_CONNECTING, wurl.c_str());
  UrlmonRoute route;
  // The route names the host to connect to, either the target itself or a proxy; target_ goes on
  // naming the server for TLS, cookies and the Host header.
  if (!urlmon_route_for(target_.scheme, target_.host, target_.port, route, reason_)) return INET_E_CANNOT_CONNECT;
  // Asked before connecting, so a remembered origin costs neither a connection nor another wait.
  // The lookup also fills reason_.
  if (secure && rememberedUnanswered(target_.origin(), reason_)) return INET_E_SECURITY_PROBLEM;
  Wire wire;
  wire.fd = connectTo(route.host, route.port, b_, limits_.connectMs);
  wire.silenceMs = limits_.silenceMs;
  if (wire.fd < 0) {
    // An IPv6 address is named in brackets, as in its URL.
    const bool v6 = route.host.find(':') != std::string::npos;
    reason_ = std::string("cannot connect to ") + (route.viaProxy ? "the proxy " : "") + (v6 ? "[" : "") +
              route.host + (v6 ? "]:" : ":") + std::to_string(route.port);
    // An abort makes the connect fail as well, so the flag is asked first; otherwise the caller
    // would be told of a network fault. The later failure paths do the same.
    return b_->aborted() ? E_ABORT : INET_E_CANNOT_CONNECT;
  }
  if (secure) {
    // A proxy only relays https: the tunnel must stand before the handshake, which then runs with
    // the target and not with the proxy.
    HRESULT hr = route.viaProxy ? tunnel(wire.fd) : S_OK;
    if (SUCCEEDED(hr)) {
      wire.tls = std::make_unique<UrlmonTlsLink>();
      hr = wire.tls->start(wire.fd, target_.host, target_.port, limits_.silenceMs, reason_);
      // Only a handshake that got no answer is remembered; one that failed for another reason is
      // tried afresh by the next binding.
      if (FAILED(hr) && wire.tls->unanswered()) rememberUnanswered(target_.origin(), reason_);
    }
    if (FAILED(hr)) {
      b_->closeSocket();
      return b_->aborted() ? E_ABORT : hr;
    }
  }
  // Other verbs send no body and no Content-Length, even when the callback supplied a medium.
  const bool body = verb_ == "POST" || verb_ == "PUT";
  // A plain request through a proxy names its whole target.
  std::string requestTarget = target_.path;
  if (route.viaProxy && !secure)
    requestTarget = "http://" + std::string(http_host_value(target_.host.c_str(), target_.port).c_str()) + target_.path;
  std::string head = verb_ + " " + requestTarget + " HTTP/1.0\r\n";
  head += "Host: " + std::string(http_host_value(target_.host.c_str(), target_.port).c_str()) + "\r\n";
  if (!authorization_.empty()) head += "Authorization: " + authorization_ + "\r\n";
  // Read from the store on each pass, so cookies set by a redirect or a 401 go out with the next
  // request.
  std::string cookies = urlmon_cookie_header(target_.host, target_.path, secure);
  if (!cookies.empty()) head += "Cookie: " + cookies + "\r\n";
  head += headerLines(callerHeaders_, stripped_);
  if (body) head += "Content-Length: " + std::to_string(info_.cbstgmedData) + "\r\n";
  head += "\r\n";
  // Kept for IHttpNegotiate::OnResponse, which is given the request beside the answer.
  requestHead_ = head;
  cb_->OnProgress(0, 0, BINDSTATUS_SENDINGREQUEST, wurl.c_str());
  HRESULT hr = wire.send(head.data(), head.size()) ? S_OK : INET_E_DOWNLOAD_FAILURE;
  if (SUCCEEDED(hr) && body) hr = sendBody(wire);
  if (FAILED(hr)) {
    b_->closeSocket();
    return b_->aborted() ? E_ABORT : hr;
  }
  // The response head.
  std::string data;
  char buffer[8192];
  int64_t headEnd = 0;
  while ((headEnd = urlmon_head_end(data.data(), data.size())) == 0) {
    ssize_t k = wire.receive(buffer, sizeof buffer);
    if (k <= 0) {
      b_->closeSocket();
      if (wire.silenced)
        reason_ = "no answer from " + target_.host + ":" + std::to_string(target_.port) + " within " +
                  std::to_string(limits_.silenceMs / 1000) + " s";
      return b_->aborted() ? E_ABORT : INET_E_DOWNLOAD_FAILURE;
    }
    // One read can bring body bytes along with the end of the head; they stay in data and go to
    // deliver later.
    data.append(buffer, static_cast<size_t>(k));
  }
  UrlmonResponseHead response;
  if (headEnd < 0 || !urlmon_parse_head(data.data(), static_cast<size_t>(headEnd), response)) {
    b_->closeSocket();
    return INET_E_DOWNLOAD_FAILURE;
  }
  // Stored before the status is judged, so that answers which are not delivered set their cookies
  // too.
  for (const std::string& c : response.setCookies) urlmon_cookie_store(target_.host, target_.path, c, secure);
  const int status = response.status;
  // Redirects: the browser's rule, a 303 (and a 301 or 302 of a POST)
  // goes on as GET without its body.
  if ((status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
      !response.location.empty() && redirects_ < kUrlmonMaxRedirects) {
    std::string next = http_resolve_reference(target_.scheme.c_str(), target_.host.c_str(), target_.port,
                                              target_.path.c_str(), response.location.c_str());
    Target t;
    // Never from https down to http: the host's cookies would follow in the clear.
    if (parseTarget(next, t) && (t.scheme == "https" || t.scheme == "http") &&
        http_scheme_step_allowed(target_.scheme.c_str(), next.c_str())) {
      b_->closeSocket();
      ++redirects_;
      // Credentials and the caller's Authorization and Cookie lines belong to the first origin.
      // The scheme is part of it, so a step from http to https on the same host strips them too.
      if (t.origin() != target_.origin()) {
        authorization_.clear();
        stripped_ = true;
        authTries_ = 0;
      }
      // A 307 or 308 keeps verb and body, so the medium must stay for the next pass. Otherwise it
      // is released now and its length zeroed, which go() can safely repeat at the end.
      if (status == 303 || ((status == 301 || status == 302) && verb_ == "POST")) {
        verb_ = "GET";
        com_release_stg_medium(&info_.stgmedData);
        info_.cbstgmedData = 0;
      }
      url_ = next;
      std::u16string wnext;
      wchar16_from_utf8(next.c_str(), next.size(), wnext);
      cb_->OnProgress(0, 0, BINDSTATUS_REDIRECTING, wnext.c_str());
      return S_OK;
    }
  }
  // Once the tries are used up, the 401 is delivered like any other answer.
  if (status == 401 && response.basicChallenge && authTries_ < kUrlmonMaxAuthTries) {
    ++authTries_;
    wchar16 *user = nullptr, *password = nullptr;
    HWND window = 0;
    ComPtr<IAuthenticateEx> ex;
    cb_->QueryInterface(IID_IAuthenticateEx, ex.out_void());
    // The extended interface is preferred because it also receives the URL; the plain one is asked
    // only when it is missing.
    if (ex) {
      AUTHENTICATEINFO ai{0, wurl.c_str()};
      ex->AuthenticateEx(&window, &user, &password, &ai);
    } else {
      ComPtr<IAuthenticate> a;
      cb_->QueryInterface(IID_IAuthenticate, a.out_void());
      if (a) a->Authenticate(&window, &user, &password);
    }
    std::string u = wchar16_to_utf8(user), p = wchar16_to_utf8(password);
    com_task_mem_free(user);
    com_task_mem_free(password);
    // The log-in the server just refused is not sent again: only new
    // credentials are worth another request.
    const std::string answer = u.empty() ? std::string()
                                         : std::string("Basic ") + http_base64_text((u + ":" + p).c_str()).c_str();
    // With no user name, or the same log-in as before, the 401 itself is delivered. New
    // credentials stay in authorization_ and go with each later request until a redirect changes
    // the origin.
    if (!answer.empty() && answer != authorization_) {
      b_->closeSocket();
      authorization_ = answer;
      return S_OK;
    }
  }
  done = true;
  // Passes on the body bytes that came with the head: 1000 bytes read with a head of 200 leave
  // 800.
  HRESULT r = deliver(wire, response, data.substr(static_cast<size_t>(headEnd)));
  b_->closeSocket();
  return r;
}

// Hands head and body to the callback and returns the binding's result. The caller closes the
// socket afterwards.
HRESULT Run::deliver(Wire& wire, const UrlmonResponseHead& head, std::string rest) {
  std::string coding;
  bool coded = false;
  // Repeated Transfer-Encoding fields are joined in order, so "gzip" and "chunked" are judged
  // together as "gzip,chunked".
  for (const auto& [name, value] : head.fields)
    if (strcasecmp(name.c_str(), "Transfer-Encoding") == 0) {
      coding += (coded ? "," : "") + value;
      coded = true;
    }
  const HttpBodyFrame frame = http_body_frame(verb_ == "HEAD", head.status, coded ? coding.c_str() : nullptr,
                                              head.contentLength);
  const bool chunked = frame.kind == HttpFraming::kChunked;
  // The head as the platform hands it over: status line and fields. A
  // decoded body is handed over without its framing fields, so that the
  // reader above takes its bytes as they come.
  std::string text = head.statusLine + "\r\n";
  for (const auto& [name, value] : head.fields) {
    if (chunked && (strcasecmp(name.c_str(), "Transfer-Encoding") == 0 ||
                    strcasecmp(name.c_str(), "Content-Length") == 0))
      continue;
    text += name + ": " + value + "\r\n";
  }
  std::u16string wtext = widen(text), wrequest = widen(requestHead_);
  if (negotiate_) {
    wchar16* more = nullptr;
    negotiate_->OnResponse(static_cast<uint32_t>(head.status), wtext.c_str(), wrequest.c_str(), &more);
    com_task_mem_free(more);
  }
  const bool noBody = frame.kind == HttpFraming::kNone;
  // -1 stands for a length not known beforehand, as with a chunked body or one that ends with the
  // connection. Progress then reports a maximum of 0.
  const int64_t expected = frame.kind == HttpFraming::kLength ? frame.length : noBody ? 0 : -1;
  const uint64_t maximum = expected > 0 ? static_cast<uint64_t>(expected) : 0;
  cb_->OnProgress(0, maximum, BINDSTATUS_BEGINDOWNLOADDATA, nullptr);
  FORMATETC format{0, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
  uint64_t got = 0;
  bool first = true;
  // Every notification offers the same pipe, with got as the running count of body bytes. An
  // answer without a body gets a single call that carries both the first and the last flag.
  auto notify = [&](uint32_t flags) {
    STGMEDIUM m;
    m.tymed = TYMED_ISTREAM;
    m.pstm = b_->pipe();
    m.pUnkForRelease = nullptr;
    if (first) flags |= BSCF_FIRSTDATANOTIFICATION;
    first = false;
    return cb_->OnDataAvailable(flags, got, &format, &m);
  };
  const std::string server = target_.host + ":" + std::to_string(target_.port);
  HRESULT result = S_OK;
  if (frame.kind == HttpFraming::kRefused) {
    reason_ = "the answer of " + server + " has the transfer coding \"" + coding.substr(0, 100) +
              "\", which is not decoded";
    result = INET_E_DOWNLOAD_FAILURE;
  } else if (!noBody) {
    HttpChunkDecoder chunks;
    HttpRateWatch rate;
    rate.set(limits_.http.leastRate, limits_.http.rateWindow);
    std::string decoded;
    // Bytes past the announced length are not part of the body: with 100 expected and 120 at hand,
    // 20 are dropped.
    if (expected >= 0 && static_cast<int64_t>(rest.size()) > expected) rest.resize(static_cast<size_t>(expected));
    std::string piece(kPiece, '\0');
    for (;;) {
      bool bad = false;
      if (chunked && !rest.empty()) {
        decoded.clear();
        chunks.feed(rest.data(), rest.size(), decoded);
        // rest now holds body bytes without their framing, possibly none when the piece held
        // framing only; the test below then skips the notification.
        rest.swap(decoded);
        if (chunks.status() == HttpChunkDecoder::kBad) {
          reason_ = "the chunked answer of " + server + " is broken: " + chunks.failure();
          bad = true;  // what came before the fault goes on, as from a cut body
        }
      }
      if (!rest.empty()) {
        // Appended before the callback is told, so that its Read finds the bytes. A callback that
        // leaves them unread stalls this thread here once 4 MiB have gathered, until another
        // thread reads or aborts.
        if (!b_->pipe()->append(rest.data(), rest.size())) {
          result = E_ABORT;
          break;
        }
        got += rest.size();
        rest.clear();
        cb_->OnProgress(got, maximum, BINDSTATUS_DOWNLOADINGDATA, nullptr);
        if (FAILED(notify(BSCF_INTERMEDIATEDATANOTIFICATION))) {
          result = E_ABORT;
          break;
        }
      }
      if (bad) {
        result = INET_E_DOWNLOAD_FAILURE;
        break;
      }
      // Tested before receiving, so an announced length of 0, or a body that came whole with the
      // head, does not wait on the socket.
      if (expected >= 0 && static_cast<int64_t>(got) >= expected) break;
      if (chunked && chunks.status() == HttpChunkDecoder::kDone) break;
      // The silence limit alone would let a peer trickle bytes for ever; this ends an answer that
      // is steadily too slow.
      if (!rate.keepsUp(zizClockNowUs())) {
        reason_ = server + " sent its answer slower than " + std::to_string(limits_.http.leastRate) + " bytes a second";
        result = INET_E_DOWNLOAD_FAILURE;
        break;
      }
      size_t want = kPiece;
      // Asks for no more than is still announced: with 100000 expected and 65536 received, 34464.
      if (expected >= 0 && static_cast<uint64_t>(expected) - got < want) want = static_cast<size_t>(expected - got);
      ssize_t k = wire.receive(piece.data(), want);
      if (k < 0 || b_->aborted()) {
        if (wire.silenced)
          reason_ = server + " went silent for " + std::to_string(limits_.silenceMs / 1000) + " s in its answer";
        result = b_->aborted() ? E_ABORT : INET_E_DOWNLOAD_FAILURE;
        break;
      }
      if (k == 0) {
        // The peer's end: whole only when nothing more was announced.
        if (expected >= 0 || chunked) result = INET_E_DOWNLOAD_FAILURE;
        break;
      }
      rate.arrived(k, zizClockNowUs());
      rest.assign(piece.data(), static_cast<size_t>(k));
    }
  }
  // Ended before the last notification, so that a reader draining the pipe in that call meets
  // S_FALSE and not E_PENDING.
  b_->pipe()->end();
  // A failed download still gets its last notification, since part of the body may be in the pipe;
  // OnStopBinding reports the failure. After an abort the callback hears only OnStopBinding.
  if (result != E_ABORT) {
    notify(BSCF_LASTDATANOTIFICATION);
    cb_->OnProgress(got, maximum, BINDSTATUS_ENDDOWNLOADDATA, nullptr);
  }
  return result;
}

// The body of a binding's thread. It owns one reference to the callback and one to the binding and
// drops both before it ends.
void runBinding(IBindStatusCallback* cb, Binding* b, std::string url) {
  // A write to a peer that has gone must fail, not end the process: TLS
  // writes through OpenSSL cannot ask send() to hold the signal back.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  // Changes the mask of this thread only; the rest of the process keeps its handling of the
  // signal.
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  {
    Run run(cb, b, std::move(url));
    run.go();
  }
  // Released before the binding leaves the running set, so whoever sees the set empty knows that
  // the engine no longer holds a callback.
  cb->Release();
  Engine& e = engine();
  {
    std::lock_guard<std::mutex> hold(e.lock);
    // Must come before the Release below: urlmon_stop_all calls Abort on the set's members under
    // this lock and relies on their being alive.
    e.running.erase(b);
    e.idle.notify_all();
  }
  b->Release();
}

// Errors in the arguments or the URL are returned at once and the callback hears nothing. After
// S_OK everything else, failures included, arrives through the callback on the new thread.
HRESULT startBinding(const wchar16* url, IBindStatusCallback* callback) {
  if (!url || !callback) return E_INVALIDARG;
  std::string u = wchar16_to_utf8(url);
  Target t;
  if (!parseTarget(u, t)) return INET_E_INVALID_URL;
  if (t.scheme != "http" && t.scheme != "https") return INET_E_UNKNOWN_PROTOCOL;
  auto* b = new Binding();
  // This reference belongs to the thread, which may outlive the caller's own.
  callback->AddRef();
  Engine& e = engine();
  {
    std::lock_guard<std::mutex> hold(e.lock);
    // Entered before the thread starts, so a stop cannot miss it and the thread's own erase,
    // however early, finds it.
    e.running.insert(b);  // the thread holds the creator's reference
  }
  // Left to its row (the transport's), whose stop aborts the bindings and
  // then joins their threads.
  ZomThread thread = zom_thread_start(ZOM_THREAD_URLMON_BINDING,
                                      [callback, b, u = std::move(u)]() mutable { runBinding(callback, b, std::move(u)); });
  // Without a thread nobody else will undo the steps above, so the entry and both references are
  // taken back here.
  if (!thread.joinable()) {
    {
      std::lock_guard<std::mutex> hold(e.lock);
      e.running.erase(b);
    }
    callback->Release();
    b->Release();
    return E_OUTOFMEMORY;
  }
  thread.leave_to_row();
  return S_OK;
}

}  // namespace

// The first and third arguments are not used.
HRESULT urlmon_open_stream(IUnknown*, const wchar16* url, uint32_t, IBindStatusCallback* callback) {
  return startBinding(url, callback);
}

// Aborts every running binding and waits up to the given time for the set to empty. Returns how
// many are left, so 0 means that all have finished their callbacks.
int urlmon_stop_all(int waitMilliseconds) {
  Engine& e = engine();
  std::unique_lock<std::mutex> hold(e.lock);
  for (Binding* b : e.running) b->Abort();
  // The wait lets go of the lock, which the threads need to remove themselves. A binding started
  // meanwhile is counted but was not aborted.
  e.idle.wait_for(hold, std::chrono::milliseconds(waitMilliseconds), [&] { return e.running.empty(); });
  return static_cast<int>(e.running.size());
}

// Call this only when no binding thread is left and none will start: the slots are initialised
// once, so they stay null afterwards and engine() and unanswered() have nothing to refer to.
void urlmon_unload() {
  delete engineSlot();
  engineSlot() = nullptr;
  delete unansweredSlot();
  unansweredSlot() = nullptr;
}
