#include "basictk/baselib/ziz_http.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_http_int.h"
#include "basictk/baselib/ziz_reason.h"

using namespace zizhttp;

namespace {
std::mutex& limitsLock() {
  static std::mutex m;
  return m;
}
HttpLimits& limitsSetting() {
  static HttpLimits limits;
  return limits;
}
}  // namespace

HttpLimits http_default_limits() {
  std::lock_guard<std::mutex> hold(limitsLock());
  return limitsSetting();
}

void http_set_default_limits(const HttpLimits& limits) {
  std::lock_guard<std::mutex> hold(limitsLock());
  limitsSetting() = limits;
}

zizTimeStamp http_default_connect_timeout() { return http_default_limits().connectTimeout; }
zizTimeStamp http_default_read_timeout() { return http_default_limits().readTimeout; }

void HttpRateWatch::set(int64_t bytesPerSecond, const zizTimeStamp& window) {
  const int64_t us = window.isInfinite() || window.seconds < 0 ? 0 : window.seconds * 1000000 + window.micro;
  m_rate = bytesPerSecond > 0 && us > 0 ? bytesPerSecond : 0;
  m_windowUs = m_rate ? us : 0;
}

void HttpRateWatch::arrived(int64_t bytes, int64_t nowUs) {
  if (!m_rate) return;
  if (m_windowEndUs < 0) {
    // The rate counts from the first byte: the wait for it is the read
    // time-out's.
    m_windowEndUs = nowUs + m_windowUs;
    m_windowBytes = 0;
  }
  m_windowBytes += bytes;
}

bool HttpRateWatch::keepsUp(int64_t nowUs) {
  if (m_failed) return false;
  if (!m_rate || m_windowEndUs < 0 || nowUs < m_windowEndUs) return true;
  // In 128 bits, so that no setting overflows.
  const __int128 need = static_cast<__int128>(m_rate) * m_windowUs / 1000000;
  if (m_windowBytes < need) {
    m_failed = true;
    return false;
  }
  m_windowEndUs = nowUs + m_windowUs;
  m_windowBytes = 0;
  return true;
}

// ---- URL operations -----------------------------------------------------------------

bool http_split_url(const char* url, zizCSBuf& scheme, zizCSBuf& host, int32_t& port, zizCSBuf& user,
                    zizCSBuf& password, zizCSBuf& path) {
  const char* u = url ? url : "";
  std::string rest = wordsFrom(u, 1, ":");
  if (rest.empty()) return false;
  scheme = buf(word(u, 0, ":"));
  std::string authority = word(rest.c_str(), 0, "/");
  std::string hostPart = authority;
  user = zizCSBuf::empty();
  password = zizCSBuf::empty();
  if (wordCount(authority.c_str(), "@") >= 2) {
    std::string info = word(authority.c_str(), 0, "@");
    hostPart = word(authority.c_str(), 1, "@");
    if (wordCount(info.c_str(), ":") < 2) {
      user = buf(info);
    } else {
      user = buf(word(info.c_str(), 0, ":"));
      password = buf(word(info.c_str(), 1, ":"));
    }
  }
  if (!hostPart.empty() && hostPart[0] == '[') {
    // An IPv6 address in brackets (RFC 3986 3.2.2): the host is the
    // address without them; a port may follow the closing one.
    const size_t close = hostPart.find(']');
    if (close == std::string::npos || close == 1 ||
        hostPart.find_first_not_of("0123456789abcdefABCDEF:.", 1) != close)
      return false;
    host = buf(hostPart.substr(1, close - 1));
    const std::string after = hostPart.substr(close + 1);
    if (after.empty()) {
      port = -1;
    } else {
      long v = 0;
      port = after[0] == ':' && zizParseWholeLong(after.c_str() + 1, &v) && v >= 0 && v <= 65535
                 ? static_cast<int32_t>(v)
                 : 0;
    }
  } else if (wordCount(hostPart.c_str(), ":") < 2) {
    port = -1;
    host = buf(hostPart);
  } else {
    long v = 0;
    std::string number = word(hostPart.c_str(), 1, ":");
    port = zizParseWholeLong(number.c_str(), &v) && v >= 0 && v <= 65535 ? static_cast<int32_t>(v) : 0;
    host = buf(word(hostPart.c_str(), 0, ":"));
  }
  if (host.isEmptyBuf()) {
    path = zizCSBuf::empty();
  } else {
    std::string tail = wordsFrom(rest.c_str(), 1, "/");
    std::string p = "/" + tail;
    // "http://h/" asks for "/", not "//".
    if (!tail.empty() && rest.back() == '/') p += '/';
    path = buf(p);
  }
  return true;
}

bool http_parse_url_credentials(const char* url, zizCSBuf& scheme, zizCSBuf& host, int32_t& port,
                                zizCSBuf& path, zizCSBuf& user, zizCSBuf& password) {
  if (!http_split_url(url, scheme, host, port, user, password, path)) return false;
  if (port == -1) {
    std::string s = lower(scheme.c_str());
    if (s == "http") port = 80;
    else if (s == "https") port = 443;
    else if (s == "ftp") port = 21;
    else return false;
  }
  return port != 0;
}

bool http_parse_url(const char* url, zizCSBuf& scheme, zizCSBuf& host, int32_t& port, zizCSBuf& path) {
  zizCSBuf user, password;
  return http_parse_url_credentials(url, scheme, host, port, path, user, password);
}

zizCSBuf http_make_url(const char* host, int32_t port, const char* path) {
  std::string out = "http://";
  out += http_host_value(host, port).c_str();
  const char* p = path ? path : "";
  if (*p != '/') out += '/';
  out += p;
  return buf(out);
}

zizCSBuf http_host_value(const char* host, int32_t port) {
  std::string out = host ? host : "";
  // An IPv6 address is named in brackets, as in its URL.
  if (out.find(':') != std::string::npos) out = "[" + out + "]";
  if (port != 80) out += ":" + std::to_string(port);
  return buf(out);
}

namespace {
bool mustEscape(unsigned char c) {
  return c == ' ' || c == '%' || c == '&' || c == '<' || c == '>' || c >= 0x80 || !std::isprint(c);
}
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

namespace {
// RFC 3986 section 5.2.4, over a path that starts with "/".
std::string removeDotSegments(const std::string& path) {
  std::vector<std::string> kept;
  bool slashAfter = false;
  size_t at = 1;
  for (;;) {
    size_t end = path.find('/', at);
    std::string segment = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (segment == ".") {
      slashAfter = true;
    } else if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
      slashAfter = true;
    } else {
      kept.push_back(segment);
      slashAfter = false;
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  std::string out;
  for (const std::string& segment : kept) out += "/" + segment;
  if (out.empty() || slashAfter) out += "/";
  return out;
}

bool hasScheme(const std::string& reference) {
  size_t i = 0;
  while (i < reference.size() && (std::isalnum(static_cast<unsigned char>(reference[i])) ||
                                  reference[i] == '+' || reference[i] == '-' || reference[i] == '.'))
    ++i;
  return i > 0 && i < reference.size() && reference[i] == ':' &&
         std::isalpha(static_cast<unsigned char>(reference[0]));
}
}  // namespace

namespace {
std::string resolvePath(const char* path, std::string ref) {
  const size_t q = ref.find('?');
  std::string refPath = ref.substr(0, q);
  std::string query = q == std::string::npos ? std::string() : ref.substr(q);
  std::string base = path && *path ? path : "/";
  if (base[0] != '/') base = "/" + base;
  const size_t baseQuery = base.find('?');
  std::string basePath = base.substr(0, baseQuery);
  std::string target;
  if (refPath.empty()) {
    target = basePath;
    if (q == std::string::npos && baseQuery != std::string::npos) query = base.substr(baseQuery);
  } else if (refPath[0] == '/') {
    target = removeDotSegments(refPath);
  } else {
    target = removeDotSegments(basePath.substr(0, basePath.rfind('/') + 1) + refPath);
  }
  return target + query;
}
}  // namespace

std::string http_resolve_location(const char* host, int32_t port, const char* path, const char* location) {
  return http_resolve_reference("http", host, port, path, location);
}

std::string http_resolve_reference(const char* scheme, const char* host, int32_t port, const char* path,
                                   const char* location) {
  std::string ref = location ? location : "";
  const std::string base = lower(scheme && *scheme ? scheme : "http");
  if (hasScheme(ref)) return ref;
  // The fragment is never sent; the query stays with the path it follows.
  ref = ref.substr(0, ref.find('#'));
  if (ref.compare(0, 2, "//") == 0) {
    // A network-path reference: its authority, and its path with the dot
    // segments removed (RFC 3986 section 5.2.2).
    const size_t pathAt = ref.find_first_of("/?", 2);
    const std::string authority = ref.substr(0, pathAt);
    std::string rest = pathAt == std::string::npos ? std::string() : ref.substr(pathAt);
    const size_t q = rest.find('?');
    std::string refPath = rest.substr(0, q);
    const std::string query = q == std::string::npos ? std::string() : rest.substr(q);
    return base + ":" + authority + (refPath.empty() ? refPath : removeDotSegments(refPath)) + query;
  }
  const bool defaultPort = (base == "https" && port == 443) || (base == "http" && port == 80);
  const std::string name = host ? host : "";
  // An IPv6 address is named in brackets, as in its URL.
  const std::string named = name.find(':') != std::string::npos ? "[" + name + "]" : name;
  return base + "://" + named + (defaultPort ? "" : ":" + std::to_string(port)) + resolvePath(path, ref);
}

bool http_scheme_step_allowed(const char* fromScheme, const char* toUrl) {
  if (lower(fromScheme ? fromScheme : "") != "https") return true;
  const std::string to = toUrl ? toUrl : "";
  return lower(to.substr(0, 6)) == "https:";
}


bool http_url_escape(const char* text, zizCSBuf& out) {
  if (!text) return false;
  std::string o;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (mustEscape(*p)) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", *p);
      o += hex;
    } else {
      o += static_cast<char>(*p);
    }
  }
  out = buf(o);
  return true;
}

bool http_url_unescape(const char* text, zizCSBuf& out) {
  if (!text) return false;
  std::string o;
  for (const char* p = text; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '%') {
      int hi = hexValue(p[1]);
      int lo = hi < 0 ? -1 : hexValue(p[2]);
      if (lo < 0) {
        out = zizCSBuf::empty();
        return false;
      }
      o += static_cast<char>(hi * 16 + lo);
      p += 2;
    } else if (mustEscape(c)) {
      out = zizCSBuf::empty();
      return false;
    } else {
      o += static_cast<char>(c);
    }
  }
  out = buf(o);
  return true;
}

// ---- HttpConnection ---------------------------------------------------------------------

HttpConnection::HttpConnection() {
  const HttpLimits limits = http_default_limits();
  m_connectTimeout = limits.connectTimeout;
  m_readTimeout = limits.readTimeout;
  m_leastRate = limits.leastRate;
  m_rateWindow = limits.rateWindow;
  resetHeads();
}

// ---- The response body ----

void HttpConnection::BodyBuf::attach(std::streambuf* inner, const HttpBodyFrame& frame) {
  m_inner = inner;
  m_kind = frame.kind;
  m_left = frame.kind == HttpFraming::kNone ? 0 : frame.kind == HttpFraming::kLength ? frame.length : -1;
  m_chunks = HttpChunkDecoder();
  m_decoded.clear();
  m_decodedAt = 0;
  setg(m_area, m_area, m_area);
}

std::streamsize HttpConnection::BodyBuf::pullChunked(char* s, std::streamsize n) {
  char raw[4096];
  while (m_decodedAt == m_decoded.size()) {
    m_decoded.clear();
    m_decodedAt = 0;
    if (m_chunks.status() == HttpChunkDecoder::kDone) {
      m_owner->bodyEnded(true);
      return 0;
    }
    // A bad coding or a close before the last chunk: a cut body.
    const std::streamsize got = m_chunks.status() == HttpChunkDecoder::kBad ? 0 : m_inner->sgetn(raw, sizeof raw);
    if (got <= 0) {
      if (m_chunks.status() == HttpChunkDecoder::kBad)
        zizReasonSet("the chunked answer of %s:%d is broken: %s", m_owner->host().c_str(), m_owner->port(),
                     m_chunks.failure().c_str());
      m_owner->bodyEnded(false);
      return 0;
    }
    m_chunks.feed(raw, static_cast<size_t>(got), m_decoded);
  }
  const size_t take = std::min(static_cast<size_t>(n), m_decoded.size() - m_decodedAt);
  std::memcpy(s, m_decoded.data() + m_decodedAt, take);
  m_decodedAt += take;
  return static_cast<std::streamsize>(take);
}

std::streamsize HttpConnection::BodyBuf::pull(char* s, std::streamsize n) {
  if (m_inner && m_kind == HttpFraming::kRefused) {
    zizReasonSet("the answer of %s:%d has a transfer coding that is not decoded", m_owner->host().c_str(),
                 m_owner->port());
    m_owner->bodyEnded(false);
    return 0;
  }
  if (m_inner && m_kind == HttpFraming::kChunked) return pullChunked(s, n);
  if (!m_inner || m_left == 0) {
    if (m_inner) m_owner->bodyEnded(true);
    return 0;
  }
  if (m_left > 0 && n > m_left) n = static_cast<std::streamsize>(m_left);
  std::streamsize got = m_inner->sgetn(s, n);
  if (got <= 0) {
    // Without a length the server's close ends the body (HTTP/1.0); with
    // one, an end before it is a cut body.
    m_owner->bodyEnded(m_left < 0 && m_owner->transferFailure() == kHttpTransferOk);
    return 0;
  }
  if (m_left > 0) m_left -= got;
  return got;
}

HttpConnection::BodyBuf::int_type HttpConnection::BodyBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  std::streamsize got = pull(m_area, sizeof m_area);
  if (got <= 0) return traits_type::eof();
  setg(m_area, m_area, m_area + got);
  return traits_type::to_int_type(*gptr());
}

std::streamsize HttpConnection::BodyBuf::xsgetn(char* s, std::streamsize n) {
  if (n <= 0) return 0;
  std::streamsize avail = egptr() - gptr();
  if (avail > 0) {
    if (n > avail) n = avail;
    std::memcpy(s, gptr(), static_cast<size_t>(n));
    gbump(static_cast<int>(n));
    return n;
  }
  // Large reads go straight into the caller's buffer.
  return pull(s, n);
}

void HttpConnection::bodyEnded(bool complete) {
  if (complete) return;
  m_bodyFailed = true;
  if (transferFailure() == kHttpTransferTimedOut) m_timedOut = true;
  setState(kZizStateBroken);
}

HttpConnection::~HttpConnection() {
  // The transport is gone by now: its destructor ended the exchange.
  setInBuffer(nullptr);
  setOutBuffer(nullptr);
}

bool HttpConnection::askCredentials(const zizCSBuf&, const zizCSBuf&, zizCSBuf&, zizCSBuf&, bool) { return false; }

bool HttpConnection::parseUrl(const char* url, zizCSBuf& host, int32_t& port, zizCSBuf& path) {
  zizCSBuf scheme;
  if (!http_parse_url(url, scheme, host, port, path)) return false;
  return lower(scheme.c_str()) == "http";
}

bool HttpConnection::setUrl(const char* url) {
  zizCSBuf host, path, scheme, user, password;
  int32_t port = 0;
  if (!parseUrl(url, host, port, path)) return false;
  http_parse_url_credentials(url, scheme, host, port, path, user, password);
  if (!setTarget(host.c_str(), port, path.c_str())) return false;
  if (!user.isEmptyBuf()) setCredentials(user.c_str(), password.c_str());
  return true;
}

bool HttpConnection::setTarget(const char* host, int32_t port, const char* path) {
  if (!host || !path || port < 0 || port > 65535) {
    m_host = zizCSBuf::empty();
    return false;
  }
  m_host = host;
  m_port = port;
  m_path = path;
  return true;
}

void HttpConnection::setCredentials(const char* user, const char* password) {
  m_user = user ? user : "";
  if (m_user.isEmptyBuf()) {
    m_password = zizCSBuf::empty();
    m_authenticate = false;
    return;
  }
  m_password = password ? password : "";
  m_authenticate = true;
}

void HttpConnection::setGet() {
  m_method = "GET";
  m_isPost = m_binaryBody = false;
  // A length left from an earlier POST would make the server wait for a body.
  m_request.entity.contentLength.clear();
}

void HttpConnection::setHead() {
  m_method = "HEAD";
  m_isPost = m_binaryBody = false;
  m_request.entity.contentLength.clear();
}

void HttpConnection::setPost(int64_t length) {
  m_method = "POST";
  m_isPost = true;
  m_binaryBody = length == -2;
  if (length == -1 || length == -2) m_request.entity.contentLength.clear();
  else m_request.entity.contentLength.set(length);
}

bool HttpConnection::sendRequest() {
  if (m_state != kHttpIdle) {
    m_code = kHttpWrongState;
    return false;
  }
  if (m_method.isEmptyBuf() || m_host.isEmptyBuf() || !connect(m_host, m_port)) {
    m_code = kHttpFailed;
    return false;
  }
  m_request.method = m_method;
  m_request.path = m_path;
  m_request.request.host.set(http_host_value(m_host.c_str(), m_port));
  m_request.request.userAgent.set(zizCSBuf(kHttpUserAgent));
  if (m_authenticate) m_request.request.setAuthorization(m_user, m_password);
  else m_request.request.clearAuthorization();
  if (!sendHead()) {
    disconnect();
    m_code = kHttpFailed;
    return false;
  }
  m_state = kHttpSent;
  m_unfollowedLocation = zizCSBuf::empty();
  return true;
}

bool HttpConnection::sendTo(const char* host, int32_t port, const char* path) {
  if (!setTarget(host, port, path)) return false;
  return sendRequest();
}

void HttpConnection::attachBody(std::streambuf* sb, bool forReading, zizValueFormat* format) {
  clearState(kZizStateEnd | kZizStateForm | kZizStateBroken);
  setInBuffer(forReading ? sb : nullptr);
  setOutBuffer(forReading ? nullptr : sb);
  zizDevice::open(format);
}

bool HttpConnection::endExchange() {
  m_body.attach(nullptr, HttpBodyFrame());  // the transport's buffer goes with it
  bool ok = disconnect();
  if (ok) m_state = kHttpIdle;
  setInBuffer(nullptr);
  setOutBuffer(nullptr);
  return ok;
}

bool HttpConnection::closeResource() { return endExchange(); }

bool HttpConnection::closeStream() {
  if (isOpen()) return close();
  return endExchange();
}

bool HttpConnection::receive(const zizTimeStamp& timeout) {
  if (m_state != kHttpSent) {
    m_code = kHttpWrongState;
    return true;
  }
  const bool unlimited = timeout.isInfinite();
  const zizTimeStamp deadline = unlimited ? timeout : zizTimeStamp::sum(zizTimeStamp::now(), timeout);
  zizTimeStamp remaining = timeout;
  int redirects = 0, authPasses = 0;
  m_bodyFailed = m_timedOut = false;
  for (;;) {
    // A server that stays silent longer than the read time-out has gone.
    zizTimeStamp wait = remaining;
    if (!m_readTimeout.isInfinite() && (unlimited || zizTimeStamp::compare(remaining, m_readTimeout)))
      wait = m_readTimeout;
    if (!waitResponse(wait)) {
      m_timedOut = true;
      // A transport that knows more (a refused connection) has said so.
      zizReasonSetIfNone("no answer from %s:%d within %lld s", m_host.c_str(), static_cast<int>(m_port),
                         static_cast<long long>((wait.toMilliseconds() + 999) / 1000));
      return false;
    }
    if (!readHead()) {
      m_timedOut = transferFailure() == kHttpTransferTimedOut;  // a head that dripped
      closeStream();
      m_code = kHttpFailed;
      return true;
    }
    const int32_t status = m_response.status;
    m_code = status;
    if (status >= 300 && status <= 305) {
      closeStream();
      zizCSBuf location;
      if (!m_response.response.location.get(location)) return true;
      zizCSBuf host, path;
      int32_t port = 0;
      const std::string from = scheme();
      const std::string target =
          http_resolve_reference(from.c_str(), m_host.c_str(), m_port, m_path.c_str(), location.c_str());
      if (!http_scheme_step_allowed(from.c_str(), target.c_str())) {
        zizReasonSet("%s://%s:%d redirected to %s, which leaves https", from.c_str(), m_host.c_str(), m_port,
                     target.c_str());
        m_unfollowedLocation = location;
        return true;
      }
      // A POST body cannot be sent again: its redirect is left to the caller.
      if (m_isPost || redirects >= kHttpMaxRedirects || !parseUrl(target.c_str(), host, port, path)) {
        m_unfollowedLocation = location;
        return true;
      }
      // Another origin (scheme, host or port) gets no log-in of this one.
      if (lower(host.c_str()) != lower(m_host.c_str()) || port != m_port || scheme() != from) setCredentials("", "");
      if (!sendTo(host.c_str(), port, path.c_str())) {
        m_code = status;
        m_unfollowedLocation = location;
        return true;
      }
      ++redirects;
      m_credentialsRetry = false;
    } else if (status == 401) {
      closeStream();
      zizCSBuf realm;
      if (!m_response.response.realm.get(realm)) return true;
      if (m_isPost || authPasses >= kHttpMaxAuthRetries) return true;
      zizCSBuf user, password;
      if (!askCredentials(http_make_url(m_host.c_str(), m_port, m_path.c_str()), realm, user, password,
                          m_credentialsRetry))
        return true;
      setCredentials(user.c_str(), password.c_str());
      if (!sendRequest()) return true;
      ++authPasses;
      m_credentialsRetry = true;
    } else {
      if (!m_response.entity.lastModified.present()) {
        zizTime t;
        zizTime::now(t);
        m_response.entity.lastModified.set(t);
      }
      if (!m_response.entity.contentLength.present()) m_response.entity.contentLength.set(0);
      m_credentialsRetry = false;
      std::streambuf* sb = bodyStream();
      if (!sb) {
        closeStream();
        m_code = kHttpNoBody;
        return true;
      }
      int64_t length = -1;
      if (m_response.lengthGiven) m_response.entity.contentLength.get(length);
      zizCSBuf coding;
      const bool coded = m_response.general.transferEncoding.get(coding);
      const HttpBodyFrame frame =
          http_body_frame(m_method.equalsText("HEAD"), status, coded ? coding.c_str() : nullptr, length);
      if (frame.kind == HttpFraming::kChunked || frame.kind == HttpFraming::kRefused) {
        // A length beside a transfer coding is not the body's (RFC 9112
        // section 6.3): callers must not hold the body to it.
        m_response.lengthGiven = false;
        m_response.entity.contentLength.set(0);
      }
      m_body.attach(sb, frame);
      attachBody(&m_body, true, m_isPost ? zizBinaryFormat() : zizTextFormat());
      m_state = kHttpReading;
      return true;
    }
    if (!unlimited) {
      zizTimeStamp now = zizTimeStamp::now();
      if (zizTimeStamp::compare(now, deadline)) return false;
      remaining = zizTimeStamp::difference(deadline, now);
    }
  }
}

bool HttpConnection::checkOk() {
  setGet();
  if (!sendRequest()) return false;
  receive(zizTimeStamp::infinite());
  return m_code == 200;
}

bool HttpConnection::checkOkAt(const char* host, int32_t port, const char* path) {
  if (!setTarget(host, port, path)) return false;
  return checkOk();
}

bool HttpConnection::checkHead() {
  setHead();
  if (!sendRequest()) return false;
  receive(zizTimeStamp::infinite());
  closeStream();
  return m_code == 200;
}

bool HttpConnection::checkHeadUrl(const char* url) {
  if (!setUrl(url)) return false;
  return checkHead();
}

bool HttpConnection::checkHeadAt(const char* host, int32_t port, const char* path) {
  if (!setTarget(host, port, path)) return false;
  return checkHead();
}

bool HttpConnection::startPost(int64_t length) {
  setPost(length);
  if (!sendRequest()) return false;
  std::streambuf* sb = requestBodyStream();
  if (!sb) {
    closeStream();
    m_code = kHttpNoBody;
    return false;
  }
  attachBody(sb, false, m_binaryBody ? zizBinaryFormat() : zizTextFormat());
  return true;
}

bool HttpConnection::open(const char* url, int64_t length) {
  setUrl(url);
  return startPost(length);
}

bool HttpConnection::checkPosted(bool wait) {
  if (m_state != kHttpSent) {
    m_code = kHttpWrongState;
    return false;
  }
  bool finished = finishBody();
  setOutBuffer(nullptr);  // the body buffer belongs to the transport and may be gone
  if (!finished) {
    closeStream();
    m_code = kHttpFailed;
    return false;
  }
  if (wait) receive(zizTimeStamp::infinite());
  return m_code == 200 || m_code == 201;
}

zizOStream* HttpConnection::outputStream() {
  return m_state == kHttpSent && m_isPost ? static_cast<zizOStream*>(this) : nullptr;
}

zizIStream* HttpConnection::inputStream() {
  return m_state == kHttpReading ? static_cast<zizIStream*>(this) : nullptr;
}

bool HttpConnection::isUnfollowedRedirect() const {
  return m_code >= 300 && m_code <= 305 && !m_unfollowedLocation.isEmptyBuf();
}

zizCSBuf HttpConnection::redirectUrl() const {
  return buf(http_resolve_reference(scheme().c_str(), m_host.c_str(), m_port, m_path.c_str(),
                                    m_unfollowedLocation.c_str()));
}

void HttpConnection::resetHeads() {
  m_request.reset();
  m_response.reset();
}
