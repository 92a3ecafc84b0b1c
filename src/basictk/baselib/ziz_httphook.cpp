#include "basictk/baselib/ziz_httphook.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

#include "basictk/baselib/ziz_clock.h"
#include "basictk/baselib/ziz_httpsock.h"

// ---- The hooks ----------------------------------------------------------------------------

namespace {

// Installed once at start-up, before any exchange; atomic so that a
// connection made on another thread sees them whole.
std::atomic<HttpOpenHook> g_open{nullptr};
std::atomic<HttpPostDataHook> g_postData{nullptr};
std::atomic<HttpPostFileHook> g_postFile{nullptr};
std::atomic<HttpPullHook> g_pull{nullptr};
std::atomic<HttpStatusHook> g_status{nullptr};
std::atomic<HttpCloseHook> g_close{nullptr};
std::atomic<HttpHeadHook> g_head{nullptr};
std::atomic<HttpFreeHook> g_free{nullptr};
std::atomic<bool> g_useHooks{false};

class ForwardingTransport : public HttpHookTransport {
 public:
  int open(const wchar16* url, const wchar16* headers, HttpHookHandle* handle) override {
    *handle = nullptr;
    HttpOpenHook h = http_get_open_hook();
    return h ? h(url, headers, handle) : -1;
  }
  int close(HttpHookHandle handle) override {
    HttpCloseHook h = http_get_close_hook();
    return h ? h(handle) : -1;
  }
  int postData(const wchar16* url, const wchar16* headers, const void* bytes, int64_t count,
               HttpHookHandle* handle) override {
    *handle = nullptr;
    HttpPostDataHook h = http_get_post_data_hook();
    return h ? h(url, headers, bytes, count, handle) : -1;
  }
  int postFile(const wchar16* url, const wchar16* headers, const wchar16* path, HttpHookHandle* handle) override {
    *handle = nullptr;
    HttpPostFileHook h = http_get_post_file_hook();
    return h ? h(url, headers, path, handle) : -1;
  }
  int pull(HttpHookHandle handle, char* buffer, int room) override {
    HttpPullHook h = http_get_pull_hook();
    return h ? h(handle, buffer, room) : -1;
  }
  int head(const wchar16* url, const wchar16* headers, HttpHookHandle* handle) override {
    *handle = nullptr;
    HttpHeadHook h = http_get_head_hook();
    return h ? h(url, headers, handle) : -1;
  }
  int status(HttpHookHandle handle, wchar16** text) override {
    *text = nullptr;
    HttpStatusHook h = http_get_status_hook();
    return h ? h(handle, text) : -1;
  }
  void freeText(wchar16** text) override {
    HttpFreeHook h = http_get_free_hook();
    if (h && *text) h(text);
    *text = nullptr;
  }
};

bool passed(const zizTimeStamp& start, const zizTimeStamp& limit) {
  if (limit.isInfinite()) return false;
  return !zizTimeStamp::compare(zizTimeStamp::sum(start, limit), zizTimeStamp::now());
}

// What the browser side's signal moves: waiters note the count before
// they ask their stream, and sleep until it moves. A browser side that
// has never signalled is asked again every 20 ms; one that signals wakes
// its waiters itself, and is asked again after a second only in case a
// change went unsignalled.
struct Signal {
  std::mutex lock;
  std::condition_variable moved;
  uint64_t count = 0;
  bool used = false;  // the browser side has signalled
};
Signal& signal() {
  static Signal* s = new Signal();  // lives to the end: streams may signal at exit
  return *s;
}
constexpr auto kUnsignalledWait = std::chrono::milliseconds(20);
constexpr auto kSignalledWait = std::chrono::seconds(1);

uint64_t signalCount() {
  Signal& s = signal();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.count;
}

// Waits until the signal moves past seen, at most until the limit from
// start has passed (or kUnsignalledWait).
void waitForSignal(uint64_t seen, const zizTimeStamp& start, const zizTimeStamp& limit) {
  Signal& s = signal();
  std::unique_lock<std::mutex> hold(s.lock);
  const std::chrono::microseconds most = s.used ? kSignalledWait : kUnsignalledWait;
  auto until = std::chrono::steady_clock::now() + most;
  if (!limit.isInfinite()) {
    const zizTimeStamp end = zizTimeStamp::sum(start, limit);
    const zizTimeStamp now = zizTimeStamp::now();
    if (!zizTimeStamp::compare(end, now)) return;
    const zizTimeStamp left = zizTimeStamp::difference(end, now);
    const auto rest = std::chrono::seconds(left.seconds) + std::chrono::microseconds(left.micro);
    if (rest < most) until = std::chrono::steady_clock::now() + rest;
  }
  s.moved.wait_until(hold, until, [&] { return s.count != seen; });
}

}  // namespace

void http_hook_signal() {
  Signal& s = signal();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    ++s.count;
    s.used = true;
  }
  s.moved.notify_all();
}

void http_set_open_hook(HttpOpenHook h) { g_open = h; }
HttpOpenHook http_get_open_hook() { return g_open; }
void http_set_post_data_hook(HttpPostDataHook h) { g_postData = h; }
HttpPostDataHook http_get_post_data_hook() { return g_postData; }
void http_set_post_file_hook(HttpPostFileHook h) { g_postFile = h; }
HttpPostFileHook http_get_post_file_hook() { return g_postFile; }
void http_set_pull_hook(HttpPullHook h) { g_pull = h; }
HttpPullHook http_get_pull_hook() { return g_pull; }
void http_set_status_hook(HttpStatusHook h) { g_status = h; }
HttpStatusHook http_get_status_hook() { return g_status; }
void http_set_close_hook(HttpCloseHook h) { g_close = h; }
HttpCloseHook http_get_close_hook() { return g_close; }
void http_set_head_hook(HttpHeadHook h) { g_head = h; }
HttpHeadHook http_get_head_hook() { return g_head; }
void http_set_free_hook(HttpFreeHook h) { g_free = h; }
HttpFreeHook http_get_free_hook() { return g_free; }

bool http_hooks_installed() {
  return g_open && g_postData && g_postFile && g_pull && g_status && g_close && g_head && g_free;
}

HttpHookTransport* http_shared_hook_transport() {
  static ForwardingTransport transport;
  return &transport;
}

void http_set_use_hooks(int flag) { g_useHooks = flag != 0; }
bool http_use_hooks() { return g_useHooks; }

HttpConnection* http_create_connection() {
  if (http_use_hooks() && http_hooks_installed()) return new HttpHookConnection(http_shared_hook_transport());
  return new HttpSocketConnection;
}

// ---- HttpStreamBuf ----------------------------------------------------------------------------

HttpStreamBuf::HttpStreamBuf(HttpHookHandle handle, HttpHookTransport* transport, const std::atomic<bool>* abort,
                             zizDevice* owner)
    : zizBufBase(4096), zizIStreamBuf(4096), m_handle(handle), m_transport(transport), m_abort(abort), m_owner(owner) {}

int64_t HttpStreamBuf::readSome(char* buffer, int64_t n) {
  m_timedOut = false;
  zizTime::now(m_lastRead);
  int64_t got = 0;
  zizTimeStamp quietSince = zizTimeStamp::now();
  if (m_failed) return -1;
  while (got < n && !(m_abort && m_abort->load())) {
    if (!m_rate.keepsUp(zizClockNowUs())) {
      m_timedOut = true;
      break;
    }
    int room = n - got > 1 << 30 ? 1 << 30 : static_cast<int>(n - got);
    const uint64_t seen = signalCount();
    int r = m_transport->pull(m_handle, buffer + got, room);
    if (r == kHttpPullFailed) {
      m_failed = true;
      if (m_owner) m_owner->setState(kZizStateBroken);
    }
    if (r < 0) break;
    if (r > room) r = room;  // a hook never delivers more than asked
    if (r > 0) {
      got += r;
      m_rate.arrived(r, zizClockNowUs());
      quietSince = zizTimeStamp::now();
      continue;
    }
    if (passed(quietSince, m_timeout)) {
      m_timedOut = true;
      break;
    }
    // Bytes already read go up at once; the caller asks again.
    if (got > 0) break;
    waitForSignal(seen, quietSince, m_timeout);
  }
  return got > 0 ? got : -1;
}

// ---- HttpHookConnection ------------------------------------------------------------------------

HttpHookConnection::HttpHookConnection(HttpHookTransport* transport) : m_transport(transport) {}

HttpHookConnection::~HttpHookConnection() {
  closeStream();
  freeHeadText();
  dropBodyFile();
  delete m_bodyBuffer;
}

void HttpHookConnection::freeHeadText() {
  if (m_headText) m_transport->freeText(&m_headText);
  m_headText = nullptr;
}

void HttpHookConnection::dropBodyFile() {
  if (m_bodyFile.isOpen()) m_bodyFile.close();
  if (!m_bodyFilePath.nameBuf().isEmptyBuf()) unlink(m_bodyFilePath.text());
  m_bodyFilePath = zizPath();
}

bool HttpHookConnection::connect(const zizCSBuf& host, int32_t port) {
  m_host = host;
  m_port = port;
  return true;
}

bool HttpHookConnection::parseUrl(const char* url, zizCSBuf& host, int32_t& port, zizCSBuf& path) {
  zizCSBuf scheme;
  if (!http_parse_url(url, scheme, host, port, path)) return false;
  std::string s = scheme.c_str();
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (s != "http" && s != "https") return false;
  m_scheme = s;
  return true;
}

zizCSBuf HttpHookConnection::targetUrl() const {
  std::string url = m_scheme + "://";
  // An IPv6 address is named in brackets, as in its URL.
  const bool v6 = std::strchr(m_host.c_str(), ':') != nullptr;
  url += v6 ? "[" : "";
  url += m_host.c_str();
  url += (v6 ? "]:" : ":") + std::to_string(m_port);
  url += path().c_str();
  return zizCSBuf(url.c_str());
}

zizCSBuf HttpHookConnection::extraHeaders() {
  std::string text;
  zizCSBuf type;
  if (request().entity.contentType.get(type)) {
    text += "Content-Type: ";
    text += type.c_str();
    text += "\r\n";
  }
  request().extensions.appendTo(text);
  return zizCSBuf(text.c_str());
}

bool HttpHookConnection::sendHead() {
  freeHeadText();
  zizWSBuf url, headers;
  url.assignNarrow(targetUrl().c_str());
  headers.assignNarrow(extraHeaders().c_str());
  m_handle = nullptr;
  if (method().equalsText("GET")) {
    m_transport->open(url.c_str(), headers.c_str(), &m_handle);
    return m_handle != nullptr;
  }
  if (method().equalsText("HEAD")) {
    m_transport->head(url.c_str(), headers.c_str(), &m_handle);
    return m_handle != nullptr;
  }
  if (method().equalsText("POST")) {
    dropBodyFile();
    // A private file (mode 0600, made and opened in one step); the
    // descriptor is kept, so nobody can swap the name in between.
    int fd = -1;
    zizPath name;
    if (!name.makeTempName("", &fd)) return false;
    m_bodyFilePath = name;
    if (!m_bodyFile.openDescriptor(fd, name.text(), kZizIn | kZizOut, zizTextFormatBinary())) {
      ::close(fd);
      dropBodyFile();
      return false;
    }
    return true;
  }
  return false;
}

std::streambuf* HttpHookConnection::requestBodyStream() {
  return m_bodyFile.isOpen() ? m_bodyFile.outBuffer() : nullptr;
}

bool HttpHookConnection::finishBody() {
  if (!m_bodyFile.isOpen()) return false;
  bool written = m_bodyFile.close();
  zizWSBuf url, headers, file;
  url.assignNarrow(targetUrl().c_str());
  headers.assignNarrow(extraHeaders().c_str());
  file.assignNarrow(m_bodyFilePath.text());
  m_handle = nullptr;
  if (written) m_transport->postFile(url.c_str(), headers.c_str(), file.c_str(), &m_handle);
  dropBodyFile();
  return m_handle != nullptr;
}

bool HttpHookConnection::waitResponse(const zizTimeStamp& timeout) {
  freeHeadText();
  zizTimeStamp start = zizTimeStamp::now();
  // The browser connects only now (for a POST, once the body is handed
  // over): its connect time-out runs first, then the wait for the answer.
  zizTimeStamp limit = timeout;
  if (!limit.isInfinite() && !connectTimeout().isInfinite()) limit = zizTimeStamp::sum(limit, connectTimeout());
  for (;;) {
    wchar16* text = nullptr;
    const uint64_t seen = signalCount();
    int status = m_transport->status(m_handle, &text);
    if (status != 0) {
      m_headText = text;
      return true;
    }
    if (text) m_transport->freeText(&text);
    if (passed(start, limit)) return false;
    waitForSignal(seen, start, limit);
  }
}

bool HttpHookConnection::readHead() {
  if (!m_headText) m_transport->status(m_handle, &m_headText);
  if (!m_headText) return false;
  zizCSBuf narrow;
  narrow.assignWide(m_headText);
  freeHeadText();
  // The browser separates the lines; the head reader wants them ended and
  // the head closed by an empty line.
  std::string text = narrow.c_str();
  if (text.empty() || text.back() != '\n') text += '\n';
  text += '\n';
  zizStrStream sb(text.data(), static_cast<int64_t>(text.size()));
  zizIStream in;
  zizStreamAttach(in, &sb, zizTextFormat());
  return response().readFrom(in);
}

std::streambuf* HttpHookConnection::bodyStream() {
  delete m_bodyBuffer;
  m_bodyBuffer = new HttpStreamBuf(m_handle, m_transport, &m_aborted, this);
  m_bodyBuffer->setTimeout(readTimeout());
  m_bodyBuffer->setLeastRate(leastRate(), rateWindow());
  return m_bodyBuffer;
}

int HttpHookConnection::transferFailure() {
  if (!m_bodyBuffer) return kHttpTransferOk;
  if (m_bodyBuffer->timedOut()) return kHttpTransferTimedOut;
  return m_bodyBuffer->failed() ? kHttpTransferBroken : kHttpTransferOk;
}

bool HttpHookConnection::disconnect() {
  freeHeadText();
  delete m_bodyBuffer;
  m_bodyBuffer = nullptr;
  dropBodyFile();
  if (!m_handle) return false;
  m_transport->close(m_handle);
  m_handle = nullptr;
  return true;
}
