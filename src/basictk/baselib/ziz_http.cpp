#include "basictk/baselib/ziz_http.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "basictk/baselib/ziz_http_int.h"

using namespace zizhttp;

zizTimeStamp http_default_connect_timeout() { return zizTimeStamp::make(5, 0); }
zizTimeStamp http_default_read_timeout() { return zizTimeStamp::make(120, 0); }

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
  if (wordCount(hostPart.c_str(), ":") < 2) {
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
  out += host ? host : "";
  if (port != 80) out += ":" + std::to_string(port);
  const char* p = path ? path : "";
  if (*p != '/') out += '/';
  out += p;
  return buf(out);
}

zizCSBuf http_host_value(const char* host, int32_t port) {
  std::string out = host ? host : "";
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

HttpConnection::HttpConnection()
    : m_connectTimeout(http_default_connect_timeout()), m_readTimeout(http_default_read_timeout()) {
  resetHeads();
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
  for (;;) {
    // A server that stays silent longer than the read time-out has gone.
    zizTimeStamp wait = remaining;
    if (!m_readTimeout.isInfinite() && (unlimited || zizTimeStamp::compare(remaining, m_readTimeout)))
      wait = m_readTimeout;
    if (!waitResponse(wait)) return false;
    if (!readHead()) {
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
      // A POST body cannot be sent again: its redirect is left to the caller.
      if (m_isPost || redirects >= kHttpMaxRedirects || !parseUrl(location.c_str(), host, port, path)) {
        m_unfollowedLocation = location;
        return true;
      }
      if (lower(host.c_str()) != lower(m_host.c_str()) || port != m_port) setCredentials("", "");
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
      attachBody(sb, true, m_isPost ? zizBinaryFormat() : zizTextFormat());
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
  zizCSBuf scheme, host, user, password, path;
  int32_t port = 0;
  if (http_split_url(m_unfollowedLocation.c_str(), scheme, host, port, user, password, path) &&
      !scheme.isEmptyBuf())
    return m_unfollowedLocation;
  std::string out = "http://";
  out += m_host.c_str();
  if (m_port != 0) out += ":" + std::to_string(m_port);
  out += m_unfollowedLocation.c_str();
  return buf(out);
}

void HttpConnection::resetHeads() {
  m_request.reset();
  m_response.reset();
}
