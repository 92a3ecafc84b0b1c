// The cookie jar: host-only cookies, bounded, under one lock.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/urlmon/urlmon.h"
#include "platform/urlmon/urlmon_int.h"

namespace {

struct Cookie {
  std::string name, value, path;
};

struct Jar {
  std::mutex lock;
  std::map<std::string, std::vector<Cookie>> byHost;  // lower-case host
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

}  // namespace

bool urlmon_cookie_store(const std::string& host, const std::string& requestPath, const std::string& setCookie) {
  if (host.empty() || setCookie.size() > kUrlmonMaxCookieBytes) return false;
  size_t semi = setCookie.find(';');
  std::string pair = setCookie.substr(0, semi);
  size_t eq = pair.find('=');
  if (eq == std::string::npos) return false;
  Cookie c{trim(pair.substr(0, eq)), trim(pair.substr(eq + 1)), defaultPath(requestPath)};
  if (c.name.empty()) return false;
  for (char ch : c.name + c.value)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) return false;
  bool remove = false;
  while (semi != std::string::npos) {
    size_t next = setCookie.find(';', semi + 1);
    std::string attr = trim(setCookie.substr(semi + 1, next == std::string::npos ? std::string::npos : next - semi - 1));
    size_t aeq = attr.find('=');
    std::string an = lower(trim(attr.substr(0, aeq)));
    std::string av = aeq == std::string::npos ? std::string() : trim(attr.substr(aeq + 1));
    if (an == "path" && !av.empty() && av[0] == '/') c.path = av;
    if (an == "max-age" && !av.empty()) remove = std::atoll(av.c_str()) <= 0;
    semi = next;
  }
  const std::string key = lower(host);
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
                            [&](const Cookie& o) { return o.name == c.name && o.path == c.path; }),
             list.end());
  if (remove) return true;
  if (list.size() >= kUrlmonMaxCookiesPerHost) list.erase(list.begin());  // the oldest goes
  list.push_back(c);
  return true;
}

std::string urlmon_cookie_header(const std::string& host, const std::string& path) {
  Jar& j = jar();
  std::lock_guard<std::mutex> hold(j.lock);
  auto it = j.byHost.find(lower(host));
  if (it == j.byHost.end()) return std::string();
  std::string out;
  for (const Cookie& c : it->second) {
    if (!pathMatches(c.path, path)) continue;
    if (!out.empty()) out += "; ";
    out += c.name + "=" + c.value;
  }
  return out;
}

void urlmon_clear_cookies() {
  Jar& j = jar();
  std::lock_guard<std::mutex> hold(j.lock);
  j.byHost.clear();
}
