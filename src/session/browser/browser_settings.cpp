// The process-wide settings of the browser streams: libraries and entry
// points, the agent text, the log-in with the origins it may go to,
// cookies; and the authenticator that answers with the log-in.
#include <cstring>
#include <list>
#include <mutex>
#include <set>
#include <string>

#include "basictk/baselib/ziz_http.h"
#include "basictk/baselib/ziz_text.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "session/browser/browser_auth.h"
#include "session/browser/browser_int.h"
#include "session/browser/browser_stream.h"

namespace {

struct Settings {
  std::mutex lock;
  std::u16string tag = u"Glimmerfall";
  std::u16string user, password;
  bool haveUser = false, havePassword = false;
  std::set<std::string> origins;
  bool platformFetched = false;
  std::string platform;  // the browser's agent text without its ")"
  // Every agent text made so far: handed-out pointers stay valid.
  std::list<std::u16string> agents;
  std::list<std::string> agentsNarrow;
  bool agentCurrent = false;
  bool urlmonTried = false, wininetTried = false;
  UrlmonLibrary urlmon = nullptr, wininet = nullptr;
};

Settings& settings() {
  static Settings* s = new Settings();
  return *s;
}

bool complete(const Settings& s) { return s.haveUser && !s.user.empty() && s.havePassword; }

void* entry(bool wininet, const char* name) {
  Settings& s = settings();
  std::lock_guard<std::mutex> hold(s.lock);
  bool& tried = wininet ? s.wininetTried : s.urlmonTried;
  UrlmonLibrary& lib = wininet ? s.wininet : s.urlmon;
  if (!tried) {
    tried = true;
    lib = urlmon_load_library(wininet ? "wininet.dll" : "urlmon.dll");
  }
  // Looked up at each call: a found entry is the same every time.
  return lib ? urlmon_get_proc_address(lib, name) : nullptr;
}

}  // namespace


std::u16string browser_wide(const std::string& utf8) {
  std::u16string out;
  if (!wchar16_from_utf8(utf8.data(), utf8.size(), out)) {
    out.clear();
    for (unsigned char c : utf8) out += static_cast<char16_t>(c);
  }
  return out;
}

wchar16* browser_core_copy(const std::u16string& text) {
  auto* p = static_cast<wchar16*>(getmem(static_cast<int>((text.size() + 1) * sizeof(wchar16))));
  std::memcpy(p, text.data(), text.size() * sizeof(wchar16));
  p[text.size()] = 0;
  return p;
}

std::string browser_origin(const std::string& url) {
  zizCSBuf scheme, host, path;
  int32_t port = 0;
  if (!http_parse_url(url.c_str(), scheme, host, port, path) || host.isEmptyBuf()) return std::string();
  const bool v6 = std::strchr(host.c_str(), ':') != nullptr;
  std::string o = std::string(scheme.c_str()) + "://" + (v6 ? "[" : "") + host.c_str() + (v6 ? "]:" : ":") +
                  std::to_string(port);
  for (char& c : o) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return o;
}

void* browser_urlmon_entry(const char* name) { return entry(false, name); }
void* browser_wininet_entry(const char* name) { return entry(true, name); }

const wchar16* browser_user_agent() {
  Settings& s = settings();
  bool fetch;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    fetch = !s.platformFetched;
  }
  std::string platform;
  if (fetch) {
    char buffer[256] = {};
    uint32_t size = sizeof buffer;
    auto obtain = reinterpret_cast<UrlmonUserAgentFn>(browser_urlmon_entry("ObtainUserAgentString"));
    HRESULT hr = obtain ? obtain(0, buffer, &size) : E_FAIL;
    // The text ends at its closing parenthesis, cut so the tag goes inside.
    int end = SUCCEEDED(hr) ? static_cast<int>(size) - 2 : 0;
    if (end < 0) end = 0;
    if (end > static_cast<int>(sizeof buffer) - 1) end = sizeof buffer - 1;
    buffer[end] = 0;
    platform = buffer;
  }
  std::lock_guard<std::mutex> hold(s.lock);
  if (fetch && !s.platformFetched) {
    s.platformFetched = true;
    s.platform = platform;
    s.agentCurrent = false;
  }
  if (!s.agentCurrent) {
    std::u16string agent = browser_wide(s.platform) + u"; " + s.tag + u")";
    s.agents.push_back(agent);
    s.agentsNarrow.push_back(wchar16_to_utf8(agent.c_str()));
    s.agentCurrent = true;
  }
  return s.agents.back().c_str();
}

const char* browser_user_agent_narrow() {
  browser_user_agent();
  Settings& s = settings();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.agentsNarrow.back().c_str();
}

int browser_set_agent_tag(const wchar16* tag) {
  Settings& s = settings();
  std::lock_guard<std::mutex> hold(s.lock);
  s.tag = tag ? std::u16string(tag) : std::u16string(u"Glimmerfall");
  s.agentCurrent = false;
  return 0;
}

int browser_set_credentials(const wchar16* user, const wchar16* password) {
  Settings& s = settings();
  bool became;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    bool before = complete(s);
    s.haveUser = user != nullptr;
    s.user = user ? std::u16string(user) : std::u16string();
    s.havePassword = password != nullptr;
    s.password = password ? std::u16string(password) : std::u16string();
    became = !before && complete(s);
  }
  if (became) browser_windows_give_authenticators();
  return 0;
}

wchar16* browser_get_auth_user() {
  Settings& s = settings();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.haveUser ? browser_core_copy(s.user) : nullptr;
}

wchar16* browser_get_auth_password() {
  Settings& s = settings();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.havePassword ? browser_core_copy(s.password) : nullptr;
}

int browser_allow_login_origin(const wchar16* url) {
  std::string origin = browser_origin(wchar16_to_utf8(url));
  if (origin.empty()) return -1;
  Settings& s = settings();
  std::lock_guard<std::mutex> hold(s.lock);
  s.origins.insert(origin);
  return 0;
}

bool browser_login_allowed_for(const wchar16* url) {
  std::string origin = browser_origin(wchar16_to_utf8(url));
  Settings& s = settings();
  std::lock_guard<std::mutex> hold(s.lock);
  return !origin.empty() && s.origins.count(origin) > 0;
}

void browser_answer_login(const std::string& url, wchar16** user, wchar16** password) {
  if (user) *user = nullptr;
  if (password) *password = nullptr;
  if (!user || !password) return;
  std::string origin = url.empty() ? std::string() : browser_origin(url);
  Settings& s = settings();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!complete(s) || origin.empty() || !s.origins.count(origin)) return;
  *user = com_task_text(s.user.data(), s.user.size());
  *password = com_task_text(s.password.data(), s.password.size());
}

int browser_set_cookie(const wchar16* url, const wchar16* name, const wchar16* data) {
  auto set = reinterpret_cast<UrlmonSetCookieFn>(browser_wininet_entry("InternetSetCookieW"));
  return set && set(url, name, data) ? 0 : -1;
}

int browser_set_cookie_text(const wchar16* url, const wchar16* data) { return browser_set_cookie(url, nullptr, data); }

// ---- BrowserAuthenticator ----

BrowserAuthenticator::BrowserAuthenticator(BrowserWindow* window, BrowserWindowLocation location)
    : window_(window), location_(location) {}

HRESULT BrowserAuthenticator::Authenticate(HWND* window, wchar16** user, wchar16** password) {
  return AuthenticateEx(window, user, password, nullptr);
}

HRESULT BrowserAuthenticator::AuthenticateEx(HWND* window, wchar16** user, wchar16** password,
                                             const AUTHENTICATEINFO* info) {
  if (window) *window = 0;
  std::string url;
  if (info && info->url) url = wchar16_to_utf8(info->url);
  else if (location_ && window_) url = wchar16_to_utf8(location_(window_));
  browser_answer_login(url, user, password);
  return S_OK;
}
