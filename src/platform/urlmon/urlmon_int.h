// Inside the urlmon layer: the response-head reader and the cookie jar,
// which read what servers send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
bool urlmon_cookie_store(const std::string& host, const std::string& requestPath, const std::string& setCookie);
// "name=value; ..." for a request of path on host, "" when none matches.
std::string urlmon_cookie_header(const std::string& host, const std::string& path);
