/*
 * Carries HTTP exchanges over TCP: a connection holds a stream, the stream owns a socket and one
 * buffer over it, and requests and responses pass through that buffer to the socket's send and
 * receive. A read first waits under the silence limit and the least rate, and the buffer keeps how
 * the input ended as flags that the connection later turns into a transfer result. The handle is
 * atomic and the connection's stream pointer changes under a mutex, because an abort may come from
 * another thread while a read is blocked.
 */
#include "basictk/baselib/ziz_httpsock.h"

#include <arpa/inet.h>
#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "basictk/baselib/ziz_clock.h"
#include "basictk/baselib/ziz_error.h"
#include "basictk/baselib/ziz_process.h"

namespace {
const char kSource[] = "basictk\\baselib\\srcnet\\httpsocket";
}

// ---- Addresses ------------------------------------------------------------------------

HttpSocketAddress::HttpSocketAddress(const char* host, int32_t port) : m_port(port) {
  if (host) m_host = host;
  else if (!zizGetHostName(m_host)) m_host = "localhost";
}

bool http_parse_dotted(const char* text, unsigned char address[4]) {
  if (!text) return false;
  int a[4];
  char extra;
  if (std::sscanf(text, "%i.%i.%i.%i%c", &a[0], &a[1], &a[2], &a[3], &extra) != 4) return false;
  for (int i = 0; i < 4; ++i) {
    if (a[i] < 0 || a[i] > 255) return false;
    address[i] = static_cast<unsigned char>(a[i]);
  }
  return true;
}

bool http_resolve_host(const char* name, unsigned char address[4]) {
  // An IPv6 address names no IPv4 one (the lookup would read "::1" as 1).
  if (!name || !*name || std::strchr(name, ':') != nullptr) return false;
  if (http_parse_dotted(name, address)) return true;
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return false;
  bool ok = false;
  for (addrinfo* a = found; a && !ok; a = a->ai_next) {
    if (a->ai_family != AF_INET) continue;
    const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    // The copy has to come before freeaddrinfo, which releases the address along with the list.
    std::memcpy(address, &in->sin_addr.s_addr, 4);  // already in network order
    ok = true;
  }
  freeaddrinfo(found);
  return ok;
}

// ---- HttpSocket --------------------------------------------------------------------------

HttpSocket::~HttpSocket() { close(); }

// Reads errno, so it has to run straight after the failed call, before a close or other call can
// change it.
void HttpSocket::recordError() { m_error = errno == ENOBUFS ? zizErrNoStreamResource : zizMapSystemError(); }

void HttpSocket::close() {
  int h = m_handle.load();
  if (h < 0) return;
  // The hook runs while the handle is still open. From the destructor the call reaches this
  // class's own empty closing(), so a derived class that relies on its override must close
  // earlier.
  closing();
  ::close(h);
  m_handle.store(-1);
}

// Leaves m_handle set: the descriptor stays allocated until close() releases it, so its number
// cannot be reused under a thread still reading from it.
void HttpSocket::shutdown() {
  int h = m_handle.load();
  if (h >= 0) ::shutdown(h, SHUT_RDWR);
}

int http_connect_tcp(const char* host, int32_t port, const zizTimeStamp& wait, void (*created)(int, void*),
                     void* arg) {
  sockaddr_storage to;
  std::memset(&to, 0, sizeof to);
  socklen_t length;
  in6_addr v6;
  // IPv6 literals are taken here first because http_resolve_host refuses a name with a colon.
  if (host != nullptr && inet_pton(AF_INET6, host, &v6) == 1) {
    sockaddr_in6* in = reinterpret_cast<sockaddr_in6*>(&to);
    in->sin6_family = AF_INET6;
    in->sin6_port = htons(static_cast<uint16_t>(port));
    in->sin6_addr = v6;
    length = sizeof *in;
  } else {
    unsigned char bytes[4];
    if (!http_resolve_host(host, bytes)) {
      // HttpSocket::connect tests for this value to recognise a name that did not resolve, so the
      // two must stay in step.
      errno = EHOSTUNREACH;
      return -1;
    }
    sockaddr_in* in = reinterpret_cast<sockaddr_in*>(&to);
    in->sin_family = AF_INET;
    in->sin_port = htons(static_cast<uint16_t>(port));
    std::memcpy(&in->sin_addr.s_addr, bytes, 4);
    length = sizeof *in;
  }
  // Created close-on-exec: a child process never inherits the connection.
  int h = zizSocketCreate(to.ss_family, SOCK_STREAM, 0, kSource, 251);
  if (h < 0) return -1;
  // From this call on the receiver of the handle owns it, which is why the failure path below
  // closes it only when created is null.
  if (created) created(h, arg);

  // Connect without blocking so that an unanswered connect gives up.
  int flags = fcntl(h, F_GETFL, 0);
  fcntl(h, F_SETFL, flags | O_NONBLOCK);
  int r = ::connect(h, reinterpret_cast<sockaddr*>(&to), length);
  if (r != 0 && errno == EINPROGRESS) {
    pollfd p = {h, POLLOUT, 0};
    int n;
    do {
      n = poll(&p, 1, zizPollMilliseconds(wait));
    } while (n < 0 && errno == EINTR);
    int error = 0;
    socklen_t len = sizeof error;
    // Writable only means that the connect has finished, not that it succeeded; SO_ERROR holds the
    // outcome, with 0 for a connection.
    if (n == 1 && getsockopt(h, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) {
      r = 0;
    } else {
      // No event within the wait becomes ETIMEDOUT, a refused or failed connect gives its own
      // code, and otherwise errno from poll or getsockopt stands.
      errno = n == 0 ? ETIMEDOUT : error ? error : errno;
      r = -1;
    }
  }
  if (r != 0) {
    // close may overwrite errno, which the caller reads to learn why the connect failed.
    const int e = errno;
    if (!created) ::close(h);
    errno = e;
    return -1;
  }
  // Puts back the flags read before the connect, so that later receives and sends block again.
  fcntl(h, F_SETFL, flags);
  return h;
}

bool HttpSocket::connect(const HttpSocketAddress& address, const zizTimeStamp& wait) {
  struct Made {
    static void note(int h, void* self) {
      auto* s = static_cast<HttpSocket*>(self);
      // Stored before the hook runs, so created() can already use handle().
      s->m_handle.store(h);
      s->created();
    }
  };
  const int h = http_connect_tcp(address.host().c_str(), address.port(), wait, &Made::note, this);
  if (h < 0) {
    // The handle tells how far the attempt got: still -1 means there is nothing to close, and an
    // unresolved name leaves the last error code as it was. With a handle stored, the error is
    // recorded before close() can disturb errno.
    if (m_handle.load() < 0) {  // the name did not resolve, or no socket was made
      if (errno != EHOSTUNREACH) recordError();
      return false;
    }
    recordError();
    close();
    return false;
  }
  return true;
}

int64_t HttpSocket::receive(char* buffer, int64_t room) {
  int64_t got = 0;
  if (!zizSocketReceive(m_handle.load(), buffer, room, &got, false)) {
    recordError();
    return -1;
  }
  return got;
}

int64_t HttpSocket::send(const char* bytes, int64_t count) {
  int64_t sent = 0;
  if (!zizSocketSend(m_handle.load(), bytes, count, &sent, false)) {
    recordError();
    return -1;
  }
  return sent;
}

// ---- HttpSocketStreamBuf --------------------------------------------------------------

HttpSocketStreamBuf::HttpSocketStreamBuf(HttpSocket* socket)
    : zizBufBase(4096), gensbuf(4096), m_socket(socket) {}

void HttpSocketStreamBuf::setLeastRate(int64_t bytesPerSecond, const zizTimeStamp& window) {
  m_rate.set(bytesPerSecond, window);
}

// The silence deadline is fixed once at entry, while the rate window is looked up on each pass.
// With a 30 s time-out and a window ending in 5 s, the first wait lasts at most 5 s; the rate is
// then checked again and the 30 s deadline still stands.
bool HttpSocketStreamBuf::waitReadable() {
  const int handle = m_socket->handle();
  const int64_t never = INT64_MAX;
  const int64_t start = zizClockNowUs();
  const int64_t silenceEnd =
      m_timeout.isInfinite() ? never : start + m_timeout.seconds * 1000000 + m_timeout.micro;
  for (;;) {
    const int64_t now = zizClockNowUs();
    if (!m_rate.keepsUp(now)) return false;
    int64_t until = silenceEnd;
    if (m_rate.windowEndUs() >= 0) until = std::min(until, m_rate.windowEndUs());
    if (until == never) return true;  // the receive waits without limit
    if (now >= silenceEnd) return false;
    zizTimeStamp wait = zizTimeStamp::make(0, until - now);
    wait.normalise();
    // A false result decides nothing by itself: the loop reads the clock again and lets the rate
    // or the deadline end the read.
    if (zizSocketWaitReadable(handle, wait)) return true;
  }
}

int64_t HttpSocketStreamBuf::readSome(char* buffer, int64_t n) {
  // The end is final: once set, later reads fail at once without touching the socket.
  if (m_ended) return -1;
  if (!waitReadable()) {
    m_timedOut = true;
    m_ended = true;
    return -1;
  }
  int64_t got = m_socket->receive(buffer, n);
  if (got <= 0) {
    // 0 is an orderly close by the peer and leaves m_failed false; only a negative count marks a
    // broken connection.
    m_failed = got < 0;
    m_ended = true;
    return -1;
  }
  if (m_rate.active()) m_rate.arrived(got, zizClockNowUs());
  return got;
}

std::streamsize HttpSocketStreamBuf::xsgetn(char* s, std::streamsize n) {
  if (n <= 0) return 0;
  std::streamsize avail = egptr() - gptr();
  if (avail <= 0) {
    // Only an empty buffer may be bypassed, or bytes would arrive out of order. With 100 bytes
    // waiting, a request for 10000 returns those 100, and the next call reads straight into the
    // caller's memory.
    if (n >= bufferSize()) {
      int64_t got = readSome(s, n);
      return got > 0 ? static_cast<std::streamsize>(got) : 0;
    }
    if (traits_type::eq_int_type(underflow(), traits_type::eof())) return 0;
    avail = egptr() - gptr();
  }
  if (n > avail) n = avail;
  std::memcpy(s, gptr(), static_cast<size_t>(n));
  gbump(static_cast<int>(n));
  return n;
}

std::streamsize HttpSocketStreamBuf::xsputn(const char* s, std::streamsize n) {
  if (n < bufferSize()) return std::streambuf::xsputn(s, n);
  // Bytes already waiting in the put area must go out first to keep the order; if that fails, none
  // of the new ones are sent.
  if (sync() != 0) return 0;
  std::streamsize done = 0;
  while (done < n) {
    int64_t w = writeAll(s + done, n - done);
    // The count so far is returned, so the caller sees a short write.
    if (w < 0) break;
    done += static_cast<std::streamsize>(w);
  }
  return done;
}

int64_t HttpSocketStreamBuf::writeSome(const char* bytes, int64_t n) {
  int64_t sent = m_socket->send(bytes, n);
  return sent < 0 ? -1 : sent;
}

// ---- HttpSocketStream -------------------------------------------------------------------

namespace {
// Ready when the socket is readable or bytes already wait in the buffer.
class SocketInputEvent : public zizSocketEvent {
 public:
  SocketInputEvent(int socket, const HttpSocketStreamBuf* buffer) : zizSocketEvent(socket, 0), m_buffer(buffer) {}
  // An ended stream counts as ready too, because a read on it returns at once.
  bool pending() const override { return m_buffer->buffered() > 0 || m_buffer->ended(); }

 private:
  const HttpSocketStreamBuf* m_buffer;
};
}  // namespace

// Presents the one buffer to the channel pair as both its input and its output, and passes
// time-out calls on to it. It owns neither buffer nor socket, so the release methods do nothing;
// HttpSocketStream::closeResource frees both.
class HttpSocketStream::Owner : public zizConnection {
 public:
  explicit Owner(HttpSocketStreamBuf* sb) : m_sb(sb) { setBuffer(sb); }
  zizEventSource* newEventSource() override {
    return new SocketInputEvent(handle(), m_sb);
  }
  void setTimeout(const zizTimeStamp& t) override { m_sb->setTimeout(t); }
  zizTimeStamp timeout() const override { return m_sb->timeout(); }
  bool timedOut() const override { return m_sb->timedOut(); }
  int handle() const { return m_socket ? m_socket->handle() : -1; }
  HttpSocket* m_socket = nullptr;

 protected:
  std::streambuf* inputBuffer() override { return m_sb; }
  void releaseInput() override {}
  std::streambuf* outputBuffer() override { return m_sb; }
  void releaseOutput() override {}

 private:
  HttpSocketStreamBuf* m_sb;
};

HttpSocketStream::HttpSocketStream() = default;

HttpSocketStream::~HttpSocketStream() {
  close();
  // Harmless if the resource is already closed, since closeResource leaves the pointers null.
  closeResource();
}

// Accepts one socket at a time and refuses null. After true the stream owns the socket and deletes
// it in closeResource.
bool HttpSocketStream::attachSocket(HttpSocket* socket) {
  if (!socket || m_socket) return false;
  m_socket = socket;
  m_buffer = new HttpSocketStreamBuf(socket);
  m_owner = new Owner(m_buffer);
  m_owner->m_socket = socket;
  zizChannelPair::attach(m_owner, zizNetworkFormat());
  return true;
}

bool HttpSocketStream::connectTo(const HttpSocketAddress& address, const zizTimeStamp& wait) {
  HttpSocket* s = createSocket();
  if (!s->connect(address, wait)) {
    delete s;
    return false;
  }
  return attachSocket(s);
}

bool HttpSocketStream::closeResource() {
  bool ok = true;
  // Waiting output is flushed while the handle is still open. A failed flush makes the result
  // false but does not stop the teardown.
  if (m_buffer && m_socket && m_socket->handle() >= 0 && m_buffer->pubsync() != 0) ok = false;
  // The channels let go of the buffer before it is deleted; then owner, buffer and socket go in
  // that order, each before the object it points to.
  setInBuffer(nullptr);
  setOutBuffer(nullptr);
  zizChannel::attach(nullptr, nullptr);
  delete m_owner;
  delete m_buffer;
  delete m_socket;
  m_owner = nullptr;
  m_buffer = nullptr;
  m_socket = nullptr;
  return ok;
}

void HttpSocketStream::setReadTimeout(const zizTimeStamp& t) {
  if (m_buffer) m_buffer->setTimeout(t);
}

void HttpSocketStream::setLeastRate(int64_t bytesPerSecond, const zizTimeStamp& window) {
  if (m_buffer) m_buffer->setLeastRate(bytesPerSecond, window);
}

bool HttpSocketStream::timedOut() const { return m_buffer && m_buffer->timedOut(); }

bool HttpSocketStream::failed() const { return m_buffer && m_buffer->failed(); }

// ---- openSocket (shared by every connection) ---------------------------------------------

HttpSocketStream* HttpConnection::openSocket(const zizCSBuf& host, int32_t port) {
  HttpSocketStream* stream = new HttpSocketStream;
  if (!stream->connectTo(HttpSocketAddress(host.c_str(), port), connectTimeout())) {
    delete stream;
    return nullptr;
  }
  // Replaces the network value format set by attachSocket, since HTTP heads are text.
  stream->setFormat(zizTextFormat());
  return stream;
}

// ---- HttpSocketConnection ------------------------------------------------------------------

HttpSocketConnection::~HttpSocketConnection() { closeStream(); }

bool HttpSocketConnection::connect(const zizCSBuf& host, int32_t port) {
  disconnect();
  {
    std::lock_guard<std::mutex> hold(m_abortLock);
    if (m_aborted) return false;
  }
  HttpSocketStream* s = openSocket(host, port);
  if (!s) return false;
  s->setReadTimeout(readTimeout());
  s->setLeastRate(leastRate(), rateWindow());
  std::lock_guard<std::mutex> hold(m_abortLock);
  // Checked a second time because openSocket runs without the lock, and an abort during it finds
  // no stream to shut down.
  if (m_aborted) {
    delete s;
    return false;
  }
  m_socketStream = s;
  return true;
}

// Takes the pointer out under the lock, then closes outside it, so a slow flush does not hold up
// abort(), and abort() cannot reach a stream that is being deleted.
bool HttpSocketConnection::disconnect() {
  HttpSocketStream* s;
  {
    std::lock_guard<std::mutex> hold(m_abortLock);
    s = m_socketStream;
    m_socketStream = nullptr;
  }
  if (!s) return true;
  s->close();
  delete s;
  return true;
}

void HttpSocketConnection::abort() {
  std::lock_guard<std::mutex> hold(m_abortLock);
  m_aborted = true;
  // Only shuts the socket down; the stream stays in place for its own thread to close. Holding the
  // lock keeps disconnect() from deleting it meanwhile.
  if (m_socketStream && m_socketStream->socket()) m_socketStream->socket()->shutdown();
}

// The flags live in the stream's buffer, so ask before disconnect(); without a stream the answer
// is kHttpTransferOk.
int HttpSocketConnection::transferFailure() {
  if (!m_socketStream) return kHttpTransferOk;
  if (m_socketStream->timedOut()) return kHttpTransferTimedOut;
  return m_socketStream->failed() ? kHttpTransferBroken : kHttpTransferOk;
}

bool HttpSocketConnection::sendHead() {
  if (!m_socketStream) return false;
  request().writeTo(*m_socketStream);
  m_socketStream->flush();
  return m_socketStream->good();
}

bool HttpSocketConnection::finishBody() {
  if (!m_socketStream) return false;
  m_socketStream->flush();
  return m_socketStream->good();
}

bool HttpSocketConnection::waitResponse(const zizTimeStamp& timeout) {
  return m_socketStream && m_socketStream->zizTimedWait(timeout);
}

bool HttpSocketConnection::readHead() { return m_socketStream && response().readFrom(*m_socketStream); }

std::streambuf* HttpSocketConnection::bodyStream() { return m_socketStream ? m_socketStream->buffer() : nullptr; }

// The same buffer as bodyStream(): body bytes written here follow the head, and finishBody()
// flushes what is left.
std::streambuf* HttpSocketConnection::requestBodyStream() {
  return m_socketStream ? m_socketStream->buffer() : nullptr;
}
