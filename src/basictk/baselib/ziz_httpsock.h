// The socket transport of the HTTP client: every exchange opens a TCP
// connection of its own, writes the request head (and body) into it and
// reads the response until the server closes it (HTTP/1.0, one request per
// connection).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "basictk/baselib/ziz_gensbuf.h"
#include "basictk/baselib/ziz_http.h"
#include "basictk/baselib/ziz_stream.h"

// A port and a host name; a null host name means the local host's name.
class HttpSocketAddress {
 public:
  HttpSocketAddress(const char* host, int32_t port);
  const zizCSBuf& host() const { return m_host; }
  int32_t port() const { return m_port; }

 private:
  int32_t m_port;
  zizCSBuf m_host;
};

// "%i.%i.%i.%i" and nothing after it, each number 0..255 (a leading 0 reads
// as octal, 0x as hexadecimal): the four address bytes in order.
bool http_parse_dotted(const char* text, unsigned char address[4]);
// A dotted address as it stands, else the first IPv4 address the system's
// lookup gives; false when the name resolves to nothing or is an IPv6
// address.
bool http_resolve_host(const char* name, unsigned char address[4]);

// The one TCP connect of both HTTP clients: to host:port (an IPv6 address
// as it stands, else resolved as http_resolve_host does), close-on-exec, giving up after wait (seconds
// kInfinite: no limit). The connected handle (blocking), or -1 with errno
// set (ETIMEDOUT when the wait passed). created, when given, is handed the
// handle before the connect starts, so that another thread can shut it
// down; the handle is then the caller's also when the connect fails (it
// closes it), else a failed connect closes it here.
int http_connect_tcp(const char* host, int32_t port, const zizTimeStamp& wait, void (*created)(int, void*) = nullptr,
                     void* arg = nullptr);

// One TCP socket (handle -1 when closed) and the last error code.
class HttpSocket {
 public:
  HttpSocket() = default;
  virtual ~HttpSocket();  // closes the handle
  HttpSocket(const HttpSocket&) = delete;
  HttpSocket& operator=(const HttpSocket&) = delete;

  virtual void closing() {}  // just before the handle is closed
  virtual void created() {}  // just after the socket is made
  // Resolves, creates and connects; gives up after the wait. False (handle
  // closed) on failure.
  virtual bool connect(const HttpSocketAddress& address, const zizTimeStamp& wait);
  // Up to room bytes; 0 when the peer closed the connection, -1 on failure.
  virtual int64_t receive(char* buffer, int64_t room);
  // The count sent, -1 on failure.
  virtual int64_t send(const char* bytes, int64_t count);

  void close();
  // Ends both directions at once; a read blocked in another thread returns.
  void shutdown();
  int handle() const { return m_handle.load(); }
  int32_t lastError() const { return m_error; }

 private:
  void recordError();
  std::atomic<int> m_handle{-1};
  int32_t m_error = 0;
};

// Both directions over one socket through 4096-byte areas. Reads end the
// stream with the "timed out" flag set when the socket stays silent for the
// read time-out (seconds kInfinite: no limit), or when, from the first byte
// on, a window of the least rate passes with fewer bytes than the rate asks
// for, so that a server that drips cannot hold a read for ever.
class HttpSocketStreamBuf : public gensbuf {
 public:
  explicit HttpSocketStreamBuf(HttpSocket* socket);
  int64_t readSome(char* buffer, int64_t n) override;
  int64_t writeSome(const char* bytes, int64_t n) override;

  void setTimeout(const zizTimeStamp& t) { m_timeout = t; }
  zizTimeStamp timeout() const { return m_timeout; }
  // bytesPerSecond 0 (the default) or a window of no length: no least rate.
  void setLeastRate(int64_t bytesPerSecond, const zizTimeStamp& window);
  bool timedOut() const { return m_timedOut; }
  bool ended() const { return m_ended; }
  // The connection ended in an error (reset) rather than by a close.
  bool failed() const { return m_failed; }
  int64_t buffered() const { return egptr() - gptr(); }

 protected:
  // A read answers what has arrived (at least one byte, or the end) rather
  // than waiting for the whole count; large reads go straight into the
  // caller's buffer.
  std::streamsize xsgetn(char* s, std::streamsize n) override;
  // A write of a whole area or more goes out at once, after what waits.
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  // Waits until the socket is readable; false (timed out) when the silence
  // or the rate window passes first.
  bool waitReadable();

  HttpSocket* m_socket;
  zizTimeStamp m_timeout = zizTimeStamp::infinite();
  HttpRateWatch m_rate;
  bool m_timedOut = false;
  bool m_ended = false;
  bool m_failed = false;
};

// A pair of stream channels over one socket: the output side writes into
// it, the input side reads from it, and the input side can be waited on.
class HttpSocketStream : public zizChannelPair {
 public:
  HttpSocketStream();
  ~HttpSocketStream() override;

  virtual bool isValid() { return true; }
  // Takes the connected socket: makes the buffer over it and attaches both
  // channels with the network value format.
  virtual bool attachSocket(HttpSocket* socket);
  // A new socket connected to the address, attached; false on failure.
  virtual bool connectTo(const HttpSocketAddress& address, const zizTimeStamp& wait);
  virtual HttpSocket* createSocket() { return new HttpSocket; }

  bool closeResource() override;  // closes the socket
  void setReadTimeout(const zizTimeStamp& t);
  void setLeastRate(int64_t bytesPerSecond, const zizTimeStamp& window);
  bool timedOut() const;
  bool failed() const;
  HttpSocket* socket() const { return m_socket; }
  HttpSocketStreamBuf* buffer() const { return m_buffer; }

 private:
  class Owner;
  HttpSocket* m_socket = nullptr;
  HttpSocketStreamBuf* m_buffer = nullptr;
  Owner* m_owner = nullptr;
};

class HttpSocketConnection : public HttpConnection {
 public:
  HttpSocketConnection() = default;
  ~HttpSocketConnection() override;

  bool connect(const zizCSBuf& host, int32_t port) override;
  bool disconnect() override;
  bool sendHead() override;
  bool finishBody() override;
  bool waitResponse(const zizTimeStamp& timeout) override;
  bool readHead() override;
  std::streambuf* bodyStream() override;
  std::streambuf* requestBodyStream() override;
  void abort() override;
  int transferFailure() override;

  HttpSocketStream* socketStream() const { return m_socketStream; }

 private:
  HttpSocketStream* m_socketStream = nullptr;
  std::mutex m_abortLock;  // abort() against connect() and disconnect() in another thread
  bool m_aborted = false;  // after abort() no new socket is opened
};
