// The cookie jar of RFC 6265: host-only and domain cookies with their
// expiry, bounded, under one lock.
#include <arpa/inet.h>
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/urlmon/urlmon.h"
#include "platform/urlmon/urlmon_int.h"

namespace {

// A cookie as RFC 6265 section 5.3 keeps it. Host-only cookies go back to
// the host that set them; the others to their domain and every host below.
struct Cookie {
  std::string name, value, path;
  bool hostOnly = true;
  bool secure = false;  // goes back over https only
  int64_t expires = 0;  // seconds since 1970; 0: ends with the process
};

struct Jar {
  std::mutex lock;
  std::map<std::string, std::vector<Cookie>> byHost;  // lower-case host or domain
};

Jar& jar() {
  static Jar* j = new Jar();  // lives to the end; bindings may run at exit
  return *j;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The default path of a cookie: the request path up to its last "/".
std::string defaultPath(const std::string& requestPath) {
  std::string p = requestPath.substr(0, requestPath.find('?'));
  size_t slash = p.rfind('/');
  if (p.empty() || p[0] != '/' || slash == 0 || slash == std::string::npos) return "/";
  return p.substr(0, slash);
}

bool pathMatches(const std::string& cookiePath, const std::string& requestPath) {
  if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0) return false;
  return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' ||
         requestPath[cookiePath.size()] == '/' || requestPath[cookiePath.size()] == '?';
}

bool isAddress(const std::string& host) {
  if (host.find(':') != std::string::npos) return true;  // IPv6
  in_addr a;
  return inet_pton(AF_INET, host.c_str(), &a) == 1;
}

// RFC 6265 section 5.1.3: the host is the domain or a name below it; an
// address only matches itself.
bool domainMatches(const std::string& host, const std::string& domain) {
  if (host == domain) return true;
  return !isAddress(host) && host.size() > domain.size() &&
         host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
         host[host.size() - domain.size() - 1] == '.';
}

// RFC 6265 section 5.1.1: a cookie date, tolerant of the forms servers
// write. -1 when it is no date.
int64_t parseCookieDate(const std::string& text) {
  static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
  auto delimiter = [](unsigned char c) {
    return c == 0x09 || (c >= 0x20 && c <= 0x2f) || (c >= 0x3b && c <= 0x40) || (c >= 0x5b && c <= 0x60) ||
           (c >= 0x7b && c <= 0x7e);
  };
  bool haveTime = false, haveDay = false, haveMonth = false, haveYear = false;
  int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && delimiter(static_cast<unsigned char>(text[i]))) ++i;
    size_t end = i;
    while (end < text.size() && !delimiter(static_cast<unsigned char>(text[end]))) ++end;
    const std::string token = text.substr(i, end - i);
    i = end;
    if (token.empty()) continue;
    // Leading digits of the token (1 to max of them), and the count.
    auto digits = [&](size_t from, size_t least, size_t most, int& out) {
      size_t n = 0;
      out = 0;
      while (from + n < token.size() && n < most && std::isdigit(static_cast<unsigned char>(token[from + n])))
        out = out * 10 + (token[from + n++] - '0');
      if (n < least || (from + n < token.size() && std::isdigit(static_cast<unsigned char>(token[from + n]))))
        return std::string::npos;
      return from + n;
    };
    if (!haveTime) {
      int h, m, sec;
      size_t at = digits(0, 1, 2, h);
      if (at != std::string::npos && at < token.size() && token[at] == ':') {
        size_t at2 = digits(at + 1, 1, 2, m);
        if (at2 != std::string::npos && at2 < token.size() && token[at2] == ':' &&
            digits(at2 + 1, 1, 2, sec) != std::string::npos) {
          haveTime = true;
          hour = h;
          minute = m;
          second = sec;
          continue;
        }
      }
    }
    if (!haveDay) {
      int d;
      if (digits(0, 1, 2, d) != std::string::npos) {
        haveDay = true;
        day = d;
        continue;
      }
    }
    if (!haveMonth && token.size() >= 3) {
      const std::string m = lower(token.substr(0, 3));
      for (int k = 0; k < 12 && !haveMonth; ++k)
        if (m == kMonths[k]) {
          haveMonth = true;
          month = k + 1;
        }
      if (haveMonth) continue;
    }
    if (!haveYear) {
      int y;
      if (digits(0, 2, 4, y) != std::string::npos) {
        haveYear = true;
        year = y;
      }
    }
  }
  if (haveYear && year >= 70 && year <= 99) year += 1900;
  if (haveYear && year >= 0 && year <= 69) year += 2000;
  if (!haveTime || !haveDay || !haveMonth || !haveYear || day < 1 || day > 31 || year < 1601 || hour > 23 ||
      minute > 59 || second > 59)
    return -1;
  // Days from the civil date (proleptic Gregorian), without the C library's
  // local time or its range.
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

int64_t nowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

bool expired(const Cookie& c, int64_t now) { return c.expires != 0 && c.expires <= now; }

}  // namespace

bool urlmon_cookie_store(const std::string& host, const std::string& requestPath, const std::string& setCookie,
                         bool secure) {
  if (host.empty() || setCookie.size() > kUrlmonMaxCookieBytes) return false;
  size_t semi = setCookie.find(';');
  std::string pair = setCookie.substr(0, semi);
  size_t eq = pair.find('=');
  if (eq == std::string::npos) return false;
  Cookie c;
  c.name = trim(pair.substr(0, eq));
  c.value = trim(pair.substr(eq + 1));
  c.path = defaultPath(requestPath);
  if (c.name.empty()) return false;
  for (char ch : c.name + c.value)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) return false;
  const int64_t now = nowSeconds();
  const std::string requestHost = lower(host);
  std::string domain;
  // RFC 6265 section 5.2: the last usable Max-Age wins over any Expires,
  // a Max-Age that is no number is passed over, and the last Path counts
  // (one that does not start with "/" stands for the default path).
  bool haveMaxAge = false;
  int64_t maxAgeEnd = 0, expiresEnd = 0;
  while (semi != std::string::npos) {
    size_t next = setCookie.find(';', semi + 1);
    std::string attr = trim(setCookie.substr(semi + 1, next == std::string::npos ? std::string::npos : next - semi - 1));
    size_t aeq = attr.find('=');
    std::string an = lower(trim(attr.substr(0, aeq)));
    std::string av = aeq == std::string::npos ? std::string() : trim(attr.substr(aeq + 1));
    if (an == "path") c.path = !av.empty() && av[0] == '/' ? av : defaultPath(requestPath);
    if (an == "secure") c.secure = true;
    if (an == "domain" && !av.empty()) domain = lower(av[0] == '.' ? av.substr(1) : av);
    if (an == "max-age" && !av.empty() && (std::isdigit(static_cast<unsigned char>(av[0])) || av[0] == '-')) {
      bool number = true;
      for (size_t k = av[0] == '-' ? 1 : 0; k < av.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(av[k]))) number = false;
      if (number && av != "-") {
        errno = 0;
        long long seconds = std::strtoll(av.c_str(), nullptr, 10);
        if (errno == ERANGE) seconds = av[0] == '-' ? -1 : LLONG_MAX;
        haveMaxAge = true;
        maxAgeEnd = seconds <= 0 ? 1 : (seconds > INT64_MAX / 2 - now ? INT64_MAX / 2 : now + seconds);
      }
    }
    if (an == "expires") {
      const int64_t at = parseCookieDate(av);
      if (at >= 0) expiresEnd = at > 0 ? at : 1;
    }
    semi = next;
  }
  c.expires = haveMaxAge ? maxAgeEnd : expiresEnd;
  // A Secure cookie set over plain http could overwrite the https site's
  // own (RFC 6265bis section 5.7): refused.
  if (c.secure && !secure) return false;
  // A Domain the host does not belong to is refused whole. One without an
  // inner dot may be a public suffix ("com"): it stands only for the host
  // itself, as host-only (no list of suffixes here to tell more).
  std::string key = requestHost;
  if (!domain.empty()) {
    if (!domainMatches(requestHost, domain)) return false;
    if (domain.find('.') == std::string::npos) {
      if (domain != requestHost) return false;
    } else {
      key = domain;
      c.hostOnly = false;
    }
  }
  const bool remove = expired(c, now);
  Jar& j = jar();
  std::lock_guard<std::mutex> hold(j.lock);
  auto it = j.byHost.find(key);
  if (it == j.byHost.end()) {
    if (remove) return true;
    if (j.byHost.size() >= kUrlmonMaxCookieHosts) return false;
    it = j.byHost.emplace(key, std::vector<Cookie>()).first;
  }
  auto& list = it->second;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const Cookie& o) {
                              return (o.name == c.name && o.path == c.path) || expired(o, now);
                            }),
             list.end());
  if (remove) return true;
  if (list.size() >= kUrlmonMaxCookiesPerHost) list.erase(list.begin());  // the oldest goes
  list.push_back(c);
  return true;
}

std::string urlmon_cookie_header(const std::string& host, const std::string& path, bool secure) {
  const std::string h = lower(host);
  const int64_t now = nowSeconds();
  Jar& j = jar();
  std::lock_guard<std::mutex> hold(j.lock);
  std::string out;
  // The host's own cookies, then those of each domain above it.
  for (size_t at = 0; at != std::string::npos;) {
    const std::string key = h.substr(at);
    auto it = j.byHost.find(key);
    if (it != j.byHost.end()) {
      for (const Cookie& c : it->second) {
        if ((c.hostOnly && at != 0) || (c.secure && !secure) || expired(c, now) || !pathMatches(c.path, path))
          continue;
        if (!out.empty()) out += "; ";
        out += c.name + "=" + c.value;
      }
    }
    if (isAddress(h)) break;
    at = h.find('.', at);
    if (at != std::string::npos) ++at;
  }
  return out;
}

void urlmon_clear_cookies() {
  Jar& j = jar();
  std::lock_guard<std::mutex> hold(j.lock);
  j.byHost.clear();
}
