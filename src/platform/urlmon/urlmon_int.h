// Inside the urlmon layer: the response-head reader and the cookie jar,
// which read what servers send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/com.h"

// Bounds of a response head.
constexpr size_t kUrlmonMaxHead = 64 * 1024;
constexpr size_t kUrlmonMaxFields = 256;

struct UrlmonResponseHead {
  int status = 0;
  std::string statusLine;
  std::vector<std::pair<std::string, std::string>> fields;  // in order, values trimmed
  int64_t contentLength = -1;  // -1: none given
  std::string location;
  std::vector<std::string> setCookies;
  bool basicChallenge = false;  // a WWW-Authenticate of the Basic scheme
};

// The length of the head at the front of data, through its blank line
// (CR LF CR LF, or LF LF); 0 while it is not complete; -1 when it cannot
// be a head within kUrlmonMaxHead.
int64_t urlmon_head_end(const char* data, size_t size);
// Reads a head: "HTTP/d.d NNN reason" and "name: value" lines. False for
// anything else, more than kUrlmonMaxFields fields, or a Content-Length
// that is not one decimal number.
bool urlmon_parse_head(const char* data, size_t size, UrlmonResponseHead& out);

// ---- Cookie jar ------------------------------------------------------------
// Bounds: cookies per host, hosts, bytes of one cookie.
constexpr size_t kUrlmonMaxCookiesPerHost = 50;
constexpr size_t kUrlmonMaxCookieHosts = 300;
constexpr size_t kUrlmonMaxCookieBytes = 4096;

// Stores one Set-Cookie value received from host for a request of path, as
// RFC 6265 section 5.3 says: a Domain the host does not belong to refuses
// the cookie (false), one it belongs to makes a domain cookie; Max-Age,
// else Expires, sets its end, and an end already past removes it. False
// for a cookie without a name.
// secure: the cookie came over https; a Secure cookie from plain http is
// refused (false), as RFC 6265bis says.
bool urlmon_cookie_store(const std::string& host, const std::string& requestPath, const std::string& setCookie,
                         bool secure = false);
// "name=value; ..." for a request of path on host, "" when none matches;
// a Secure cookie only for a request over https (secure).
std::string urlmon_cookie_header(const std::string& host, const std::string& path, bool secure = false);

// ---- Proxies --------------------------------------------------------------
// Where a request for scheme://host:port goes first: a forward proxy of the
// process settings, read from the environment once (http_proxy for http;
// https_proxy, else HTTPS_PROXY, for https; the upper-case HTTP_PROXY is
// never read, as a CGI program gets it from a request header) unless
// no_proxy (or NO_PROXY) names the host.
// no_proxy: comma-separated host names, each matching itself and its
// subdomains (a leading dot is ignored), addresses matching only
// themselves (never as the end of another address),
// "*" matching every host. A proxy is "[http://]host[:port]" (port 1080
// when none is given).
struct UrlmonRoute {
  bool viaProxy = false;
  std::string host;  // the proxy's, or the target's
  int32_t port = 0;
};
// False, with the reason, for a proxy setting that cannot be used (another
// scheme, no host): the request then fails instead of going direct.
bool urlmon_route_for(const std::string& scheme, const std::string& host, int32_t port, UrlmonRoute& route,
                      std::string& reason);
// Whether the no_proxy list names the host.
bool urlmon_no_proxy_matches(const std::string& list, const std::string& host);

// ---- TLS ------------------------------------------------------------------
// https runs over OpenSSL: the server's chain is verified against the
// system's trust store (the ca-certificates store OpenSSL is built with,
// or what SSL_CERT_FILE / SSL_CERT_DIR name) and, when the process
// settings' ZOM_CA_FILE names a PEM file, against the certificates in it
// too; the certificate must name the host (or address) of the URL. There
// is no switch that turns the checks off. TLS 1.2 is the least version.
struct ssl_st;
class UrlmonTlsLink {
 public:
  UrlmonTlsLink() = default;
  ~UrlmonTlsLink();
  UrlmonTlsLink(const UrlmonTlsLink&) = delete;
  UrlmonTlsLink& operator=(const UrlmonTlsLink&) = delete;

  // The handshake over the connected socket fd (not owned: the caller
  // closes it after this link has gone) with host:port, within silenceMs
  // of quiet (-1: no limit); reads and writes later keep that limit.
  // S_OK; INET_E_INVALID_CERTIFICATE when the chain or the name does not
  // verify, INET_E_SECURITY_PROBLEM for any other failure; reason says why
  // (a server that answers with something other than TLS "does not speak
  // TLS"; one that stays silent gave no answer within the limit). The
  // name is matched against the certificate's subjectAltName only.
  HRESULT start(int fd, const std::string& host, int32_t port, int silenceMs, std::string& reason);
  bool send(const char* bytes, size_t n);
  // Bytes read (> 0), 0 at the peer's orderly end, -1 on a failure,
  // silence or an end without TLS's closing message (a cut).
  long receive(char* buffer, size_t room);
  // The last receive failed because the peer stayed silent.
  bool silenced() const { return silenced_; }
  // The handshake failed without a byte from the peer (silence or a close).
  bool unanswered() const { return unanswered_; }

 private:
  ssl_st* ssl_ = nullptr;
  bool silenced_ = false;
  bool unanswered_ = false;
};
