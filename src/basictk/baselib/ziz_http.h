// The HTTP/1.0 client: one HttpConnection carries one exchange at a time
// with one server, over a transport chosen by its subclass
// (HttpSocketConnection in ziz_httpsock.h, HttpHookConnection in
// ziz_httphook.h), and it is the stream through which the request body is
// written and the response body read.
//
// A typical exchange:
//
//   HttpSocketConnection c;
//   c.setUrl("http://host:8080/service");
//   c.setCredentials("user", "secret");       // optional
//   if (c.startPost(body.size())) {           // head sent, state 1
//     c.outputStream()->write(body.data(), body.size());
//     c.checkPosted(true);                    // body ended, response read
//   }
//   if (c.resultCode() == 200)
//     c.inputStream()->read(...);             // until it answers 0
//   c.closeStream();                          // ends the exchange (state 0)
//
// Nothing throws. Operations answer a truth value and leave the outcome in
// resultCode(): the HTTP status of the last response (4xx and 5xx are
// ordinary results), or a negative client code (kHttpNoBody,
// kHttpFailed, kHttpWrongState).
//
// Safety rules of this client:
// - credentials in a URL (user:password@host) are split off by setUrl into
//   the connection's credentials; they travel only in the Authorization
//   header, never in the Host value or in the hook transport's URL;
// - redirects are followed at most kHttpMaxRedirects times, for GET and
//   HEAD only, and credentials are dropped when a redirect changes the
//   scheme, host or port;
// - a 401 is answered with new credentials at most kHttpMaxAuthRetries
//   times, and not for a POST (its body cannot be sent again);
// - redirects to a relative "location" are resolved against the target
//   (RFC 3986) and followed like absolute ones; a redirect from https to
//   anything else is never followed (the 3xx is the answer);
// - connects give up after connectTimeout(), and the wait for a response
//   "without limit" and every body read give up after readTimeout() of
//   silence; from the first byte of the response on, the transfer must
//   average leastRate() bytes a second over every rateWindow(), so that a
//   server that drips ends the exchange too (the socket transport);
// - a body is read up to its Content-Length and no further (nothing for a
//   HEAD, 204 or 304), or decoded from the chunked coding (any other
//   transfer coding is refused: the body ends broken); a body that ends short of it, a transfer that timed
//   out and a connection that broke end the body stream with its "broken"
//   state set (bodyFailed() says so), never as a normal end.
#pragma once

#include <atomic>
#include <cstdint>
#include <streambuf>
#include <string>

#include "basictk/baselib/ziz_httpframe.h"
#include "basictk/baselib/ziz_httphead.h"
#include "basictk/baselib/ziz_os.h"
#include "basictk/baselib/ziz_stream.h"
#include "basictk/baselib/ziz_string.h"

class HttpSocketStream;

// Negative result codes.
enum : int32_t {
  kHttpNoBody = -1,      // the transport gave no body (or request-body) stream
  kHttpFailed = -2,      // no method or host, connect or send failed, bad response head
  kHttpWrongState = -5,  // an operation was called in the wrong state
};

// Transfer failures of a transport (transferFailure).
enum : int32_t {
  kHttpTransferOk = 0,
  kHttpTransferTimedOut = 1,
  kHttpTransferBroken = 2,
};

// Exchange states.
enum : int32_t {
  kHttpIdle = 0,
  kHttpSent = 1,     // request sent; the request body (of a POST) is open
  kHttpReading = 2,  // the response body is open for reading
};

constexpr int kHttpMaxRedirects = 10;
constexpr int kHttpMaxAuthRetries = 3;

// The time limits a new connection starts with. They are a process
// setting: set at start-up (or by a test, before its connections are
// made); every connection made afterwards copies them.
struct HttpLimits {
  // A connect that takes longer fails.
  zizTimeStamp connectTimeout = zizTimeStamp::make(5, 0);
  // Silence allowed before the response starts and between its bytes.
  zizTimeStamp readTimeout = zizTimeStamp::make(30, 0);
  // From the first byte on, each window must bring leastRate bytes a
  // second on average (0: no least rate): 1 KB/s over 30 s.
  int64_t leastRate = 1024;
  zizTimeStamp rateWindow = zizTimeStamp::make(30, 0);
};
HttpLimits http_default_limits();
void http_set_default_limits(const HttpLimits& limits);
zizTimeStamp http_default_connect_timeout();  // http_default_limits().connectTimeout
zizTimeStamp http_default_read_timeout();     // http_default_limits().readTimeout

// The least-rate rule of one transfer, kept by a transport's body buffer:
// from the first byte on, every window must bring bytesPerSecond × window
// bytes. Times are zizClockNowUs() readings.
class HttpRateWatch {
 public:
  // bytesPerSecond 0 or a window of no length: no rule (the default).
  void set(int64_t bytesPerSecond, const zizTimeStamp& window);
  bool active() const { return m_rate > 0; }
  void arrived(int64_t bytes, int64_t nowUs);
  // False once a window has ended short of the rate (and from then on);
  // otherwise true, with the next window begun when one has ended.
  bool keepsUp(int64_t nowUs);
  // The end of the current window; -1 before the first byte or without a rule.
  int64_t windowEndUs() const { return m_rate > 0 ? m_windowEndUs : -1; }

 private:
  int64_t m_rate = 0;
  int64_t m_windowUs = 0;
  int64_t m_windowEndUs = -1;
  int64_t m_windowBytes = 0;
  bool m_failed = false;
};

// The absolute URL a "location" names, resolved against the target host,
// port and path as RFC 3986 section 5 does (an absolute URL stands as it
// is; "//h/p", "/p", "p", "../p", "?q" are resolved; dot segments removed).
std::string http_resolve_location(const char* host, int32_t port, const char* path, const char* location);
// The same against a base of the given scheme ("http" or "https"; the
// port is left out when it is the scheme's default): a network-path
// reference "//h/p" takes that scheme, and its path loses its dot segments.
std::string http_resolve_reference(const char* scheme, const char* host, int32_t port, const char* path,
                                   const char* location);
// The scheme rule of every road: from an https origin only an https URL
// may follow (a redirect, an address the server announces). False for a
// step from https to anything else.
bool http_scheme_step_allowed(const char* fromScheme, const char* toUrl);

class HttpConnection : public zizIOStream {
 public:
  ~HttpConnection() override;
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // ---- Virtual operations (the transports implement 2 to 9) ----
  // 0: always true.
  virtual bool isValid() { return true; }
  // 1: asked after a 401 with a Basic realm. url is the target as
  // http_make_url writes it, retry is true when the request that drew the
  // 401 already carried credentials this operation supplied. True with user
  // and password filled sends the request again; the base answers false.
  virtual bool askCredentials(const zizCSBuf& url, const zizCSBuf& realm, zizCSBuf& user, zizCSBuf& password,
                              bool retry);
  // 2: prepares the transport for the target; false on failure.
  virtual bool connect(const zizCSBuf& host, int32_t port) = 0;
  // 3: releases what the transport holds for the exchange; true when it did.
  virtual bool disconnect() = 0;
  // 4: sends (or hands over) the request head; false on failure.
  virtual bool sendHead() = 0;
  // 5: ends the request body; false on failure.
  virtual bool finishBody() = 0;
  // 6: waits until a response can be read or the time passes (seconds
  // kInfinite: no limit); false on time-out.
  virtual bool waitResponse(const zizTimeStamp& timeout) = 0;
  // 7: fills response() from the response head; false when it cannot be
  // read or parsed.
  virtual bool readHead() = 0;
  // 8: the transport's response-body buffer, or null. Owned by the transport.
  virtual std::streambuf* bodyStream() = 0;
  // 9: the transport's request-body buffer, or null. Owned by the transport.
  virtual std::streambuf* requestBodyStream() = 0;
  // 10: http_parse_url, then true only for the scheme "http" (any case).
  virtual bool parseUrl(const char* url, zizCSBuf& host, int32_t& port, zizCSBuf& path);
  // The scheme of the current target, lower case ("http" unless the
  // transport carries TLS and an https URL was set).
  virtual std::string scheme() const { return "http"; }
  // 11: a new socket stream to the target (the caller owns it), or null.
  virtual HttpSocketStream* openSocket(const zizCSBuf& host, int32_t port);
  // Makes a read or wait that blocks in another thread give up soon (the
  // socket is shut down); the exchange then ends as a failed read would,
  // and the connection opens no further socket. Safe to call from any
  // thread while the exchange runs. The hook transport ends a body it is
  // pulling after the current pull.
  virtual void abort() {}
  // How the transport's transfer of the current exchange has gone:
  // kHttpTransferTimedOut when a time limit passed, kHttpTransferBroken
  // when the connection broke (rather than ended), else kHttpTransferOk
  // (the base's answer).
  virtual int transferFailure() { return kHttpTransferOk; }

  // ---- Target, method, credentials ----
  // parseUrl, then setTarget; credentials in the URL become the
  // connection's credentials. False (previous target kept) when it does not
  // parse.
  bool setUrl(const char* url);
  // A null host or path or a port outside 0..65535 empties the host: false.
  bool setTarget(const char* host, int32_t port, const char* path);
  // An empty user switches authentication off (the password is not kept).
  void setCredentials(const char* user, const char* password);
  void setGet();
  void setHead();
  // length -1: no Content-Length; -2: none and a binary body stream; any
  // other value: the Content-Length.
  void setPost(int64_t length);

  // ---- Exchanges ----
  // Connects and sends the head (state 0 -> 1). False with the reason in
  // resultCode().
  bool sendRequest();
  bool sendTo(const char* host, int32_t port, const char* path);
  // The response loop (redirects, 401). False only when the wait timed
  // out; otherwise true with the outcome in resultCode(), and state 2 when
  // a body is readable.
  bool receive(const zizTimeStamp& timeout);
  // GET and receive without limit; true for 200 (the body is readable).
  bool checkOk();
  bool checkOkAt(const char* host, int32_t port, const char* path);
  // HEAD, receive without limit, close; true for 200.
  bool checkHead();
  bool checkHeadUrl(const char* url);
  bool checkHeadAt(const char* host, int32_t port, const char* path);
  // POST with the length (see setPost), sendRequest, and the request body
  // open for writing through outputStream().
  bool startPost(int64_t length);
  bool open(const char* url, int64_t length);  // setUrl (not checked), startPost
  // Ends the request body; with wait, receives without limit. True for 200
  // or 201.
  bool checkPosted(bool wait);

  // The connection as the request-body stream (state 1 of a POST), or null.
  zizOStream* outputStream();
  // The connection as the response-body stream (state 2), or null.
  zizIStream* inputStream();
  // Ends the exchange: disconnects the transport and, when that succeeds,
  // goes back to state 0. Also the stream library's close of the device.
  bool closeStream();

  // A 300-305 whose location was not followed; redirectUrl makes it absolute.
  bool isUnfollowedRedirect() const;
  zizCSBuf redirectUrl() const;

  // Empties every header group of request and response.
  void resetHeads();

  // ---- Time-outs ----
  void setConnectTimeout(const zizTimeStamp& t) { m_connectTimeout = t; }
  zizTimeStamp connectTimeout() const { return m_connectTimeout; }
  void setReadTimeout(const zizTimeStamp& t) { m_readTimeout = t; }
  zizTimeStamp readTimeout() const { return m_readTimeout; }
  // bytesPerSecond 0: no least rate. Takes effect at the next connect.
  void setLeastRate(int64_t bytesPerSecond, const zizTimeStamp& window) {
    m_leastRate = bytesPerSecond;
    m_rateWindow = window;
  }
  int64_t leastRate() const { return m_leastRate; }
  zizTimeStamp rateWindow() const { return m_rateWindow; }

  // The body being read did not end as it should: it stopped short of its
  // Content-Length, or the transfer timed out or broke. The stream then
  // has its "broken" state set as well.
  bool bodyFailed() const { return m_bodyFailed; }
  // The last exchange ended because a time limit passed: the wait for the
  // response or a read of the body.
  bool timedOut() const { return m_timedOut; }

  // ---- State ----
  int32_t resultCode() const { return m_code; }
  int32_t state() const { return m_state; }
  HttpRequest& request() { return m_request; }
  HttpResponse& response() { return m_response; }
  const HttpResponse& response() const { return m_response; }
  const zizCSBuf& method() const { return m_method; }
  const zizCSBuf& host() const { return m_host; }
  int32_t port() const { return m_port; }
  const zizCSBuf& path() const { return m_path; }
  bool isPost() const { return m_isPost; }
  bool binaryBody() const { return m_binaryBody; }
  bool authenticates() const { return m_authenticate; }
  const zizCSBuf& user() const { return m_user; }
  const zizCSBuf& unfollowedLocation() const { return m_unfollowedLocation; }

  // zizDevice: closing the device ends the exchange.
  bool closeResource() override;

 protected:
  HttpConnection();

 private:
  bool endExchange();
  // The halves read or write the transport's buffer (state bits cleared).
  void attachBody(std::streambuf* sb, bool forReading, zizValueFormat* format);
  bool sendAgain();  // sendRequest for a further pass of the response loop

  // The response body as the caller reads it: the transport's buffer cut
  // at the Content-Length, and the end checked.
  class BodyBuf : public std::streambuf {
   public:
    explicit BodyBuf(HttpConnection* owner) : m_owner(owner) {}
    // The transport's bytes framed as the head says (a refused coding
    // gives a body that ends broken at once).
    void attach(std::streambuf* inner, const HttpBodyFrame& frame);

   protected:
    int_type underflow() override;
    std::streamsize xsgetn(char* s, std::streamsize n) override;

   private:
    std::streamsize pull(char* s, std::streamsize n);
    std::streamsize pullChunked(char* s, std::streamsize n);
    HttpConnection* m_owner;
    std::streambuf* m_inner = nullptr;
    int64_t m_left = -1;
    HttpFraming m_kind = HttpFraming::kUntilClose;
    HttpChunkDecoder m_chunks;
    std::string m_decoded;  // decoded bytes not yet handed on
    size_t m_decodedAt = 0;
    char m_area[4096];
  };
  void bodyEnded(bool complete);

  HttpRequest m_request;
  HttpResponse m_response;
  BodyBuf m_body{this};
  bool m_bodyFailed = false;
  bool m_timedOut = false;
  int64_t m_leastRate = 0;
  zizTimeStamp m_rateWindow;
  int32_t m_state = kHttpIdle;
  int32_t m_code = 0;
  zizCSBuf m_method;
  zizCSBuf m_host;
  int32_t m_port = 80;
  zizCSBuf m_path;
  bool m_isPost = false;
  bool m_binaryBody = false;
  zizCSBuf m_unfollowedLocation;
  zizCSBuf m_user;
  zizCSBuf m_password;
  bool m_authenticate = false;
  bool m_credentialsRetry = false;
  zizTimeStamp m_connectTimeout;
  zizTimeStamp m_readTimeout;
};

// ---- URL operations ----
// Splits scheme:[//][user[:password]@]host[:port][/path]; port -1 when none
// is given; path "/" plus the rest (empty when there is no host). An IPv6
// host is given in brackets and handed back without them. False when there
// is nothing after the scheme or a bracketed host is not an address.
bool http_split_url(const char* url, zizCSBuf& scheme, zizCSBuf& host, int32_t& port, zizCSBuf& user,
                    zizCSBuf& password, zizCSBuf& path);
// http_split_url with the scheme's default port ("http" 80, "https" 443,
// "ftp" 21; others fail); port 0 or a port that is not a number fails. The
// host is the bare host name: user information is not part of it.
bool http_parse_url(const char* url, zizCSBuf& scheme, zizCSBuf& host, int32_t& port, zizCSBuf& path);
// http_parse_url that also hands back the user information.
bool http_parse_url_credentials(const char* url, zizCSBuf& scheme, zizCSBuf& host, int32_t& port,
                                zizCSBuf& path, zizCSBuf& user, zizCSBuf& password);
// "http://" host [":" port unless 80] ["/" unless the path starts with it] path
zizCSBuf http_make_url(const char* host, int32_t port, const char* path);
// host, or host:port when the port is not 80; an IPv6 host in brackets.
zizCSBuf http_host_value(const char* host, int32_t port);
// " ", "%", "&", "<", ">", non-printable bytes and bytes with the top bit
// set become %XX (upper-case hex). False for a null text.
bool http_url_escape(const char* text, zizCSBuf& out);
// %XX becomes its byte; a bad escape, a raw " ", "&", "<", ">", a top-bit
// or non-printable byte fails with out emptied. False for a null text.
bool http_url_unescape(const char* text, zizCSBuf& out);
