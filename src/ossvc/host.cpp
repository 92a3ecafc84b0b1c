#include "ossvc/host.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "coretools/codeset.h"
#include "coretools/ct_startup.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/report/dbg_err.h"

namespace {

constexpr int kHostTraceCode = 3985241;
constexpr int kComputerNameMax = 64;
constexpr int kUserNameMax = 32;

void copy_cut(char* dst, int size, const char* src) {
  if (size <= 0) return;
  std::snprintf(dst, size_t(size), "%s", src ? src : "");
}

void narrow_to_w(wchar16* dst, int max_units, const char* src) {
  // ASCII and the active code set: convert through a buffer large enough.
  std::vector<wchar16> tmp(std::strlen(src) + 1);
  strtows(tmp.data(), src);
  int i = 0;
  for (; i < max_units - 1 && tmp[size_t(i)]; ++i) dst[i] = tmp[size_t(i)];
  dst[i] = 0;
}

// ---- Platform record ----

void fill_processor(char* out) {
  FILE* f = std::fopen("/proc/cpuinfo", "r");
  if (!f) {
    copy_cut(out, OS_INFO_FIELD, os_processor_type_name(586));
    return;
  }
  std::string model, vendor;
  int mhz = -1;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    if (line[0] == '\n') break;  // the first processor only
    char* colon = std::strchr(line, ':');
    if (!colon) continue;
    std::string key(line, size_t(colon - line));
    while (!key.empty() && std::isspace((unsigned char)key.back())) key.pop_back();
    std::string value(colon + 1);
    while (!value.empty() && std::isspace((unsigned char)value.front())) value.erase(0, 1);
    while (!value.empty() && std::isspace((unsigned char)value.back())) value.pop_back();
    if (key == "model name" && model.empty()) model = value;
    else if (key == "vendor_id" && vendor.empty()) vendor = value;
    else if (key == "cpu MHz" && mhz < 0) mhz = int(std::atof(value.c_str()));
  }
  std::fclose(f);
  std::string text;
  char buf[OS_INFO_FIELD * 2];
  if (!model.empty()) {
    std::snprintf(buf, sizeof buf, "%s %s ", text.c_str(), model.c_str());
    text = buf;
  }
  if (!vendor.empty()) {
    std::snprintf(buf, sizeof buf, "%s %s ", text.c_str(), vendor.c_str());
    text = buf;
  }
  if (mhz >= 0) {
    std::snprintf(buf, sizeof buf, "%s %d MHz", text.c_str(), mhz);
    text = buf;
  }
  std::snprintf(buf, sizeof buf, "%s \n", text.c_str());
  copy_cut(out, OS_INFO_FIELD, buf);
}

// ---- Host-name cache ----

struct HostCacheEntry {
  VykHostEnt* ent = nullptr;
  char name[HOSTCACHE_NAME] = {};
  int alias_capacity = 0;
  int alias_count = 0;  // aliases plus one
  int addr_capacity = 0;
  int addr_count = 0;   // addresses plus one
  time_t last_used = 0;
};

HostCacheEntry g_cache[HOSTCACHE_SIZE];
int g_cache_used = 0;
char g_last_name[HOSTCACHE_NAME + 1] = {};
int g_last_index = -1;
int g_short_names = 0;

char* mem_strdup(const char* s) {
  size_t n = std::strlen(s);
  char* d = static_cast<char*>(getmem(int(n + 1)));
  std::memcpy(d, s, n);
  return d;
}

void release_entry_contents(HostCacheEntry& e) {
  rlsmem(e.ent->h_name);
  e.ent->h_name = nullptr;
  for (char** a = e.ent->h_aliases; a && *a; ++a) rlsmem_and_null(a);
  for (char** a = e.ent->h_addr_list; a && *a; ++a) rlsmem_and_null(a);
}

void grow_list(char*** list, int* capacity, int needed) {
  if (*capacity >= needed) return;
  char** bigger = static_cast<char**>(getmem(needed * int(sizeof(char*))));
  if (*list) {
    std::memcpy(bigger, *list, size_t(*capacity) * sizeof(char*));
    rlsmem(*list);
  }
  *list = bigger;
  *capacity = needed;
}

int store_entry(const char* looked_up, const VykHostEnt& src) {
  int index;
  if (g_cache_used < HOSTCACHE_SIZE) {
    index = g_cache_used++;
    HostCacheEntry& e = g_cache[index];
    e = HostCacheEntry();
    e.ent = static_cast<VykHostEnt*>(getmem(int(sizeof(VykHostEnt))));
  } else {
    index = 0;
    for (int i = 1; i < HOSTCACHE_SIZE; ++i)
      if (g_cache[i].last_used < g_cache[index].last_used) index = i;
    release_entry_contents(g_cache[index]);
  }
  HostCacheEntry& e = g_cache[index];
  e.ent->h_name = mem_strdup(src.h_name ? src.h_name : "");
  int na = 0;
  while (src.h_aliases && src.h_aliases[na]) ++na;
  grow_list(&e.ent->h_aliases, &e.alias_capacity, na + 1);
  for (int i = 0; i < na; ++i) e.ent->h_aliases[i] = mem_strdup(src.h_aliases[i]);
  e.ent->h_aliases[na] = nullptr;
  e.alias_count = na + 1;
  e.ent->h_addrtype = src.h_addrtype;
  e.ent->h_length = src.h_length;
  int nd = 0;
  while (src.h_addr_list && src.h_addr_list[nd]) ++nd;
  grow_list(&e.ent->h_addr_list, &e.addr_capacity, nd + 1);
  for (int i = 0; i < nd; ++i) {
    e.ent->h_addr_list[i] = static_cast<char*>(getmem(src.h_length));
    std::memcpy(e.ent->h_addr_list[i], src.h_addr_list[i], size_t(src.h_length));
  }
  e.ent->h_addr_list[nd] = nullptr;
  e.addr_count = nd + 1;
  copy_cut(e.name, HOSTCACHE_NAME, looked_up);
  e.last_used = time(nullptr);
  return index;
}

bool first_label_matches(const char* cached, const char* name) {
  const char* dot = std::strchr(cached, '.');
  size_t n = dot ? size_t(dot - cached) : std::strlen(cached);
  return std::strlen(name) == n && strncasecmp(cached, name, n) == 0;
}

bool entry_matches(const HostCacheEntry& e, const char* name) {
  if (std::strcmp(e.name, name) == 0) return true;
  if (g_short_names && first_label_matches(e.name, name)) return true;
  if (e.ent->h_name && std::strcmp(e.ent->h_name, name) == 0) return true;
  for (char** a = e.ent->h_aliases; a && *a; ++a)
    if (std::strcmp(*a, name) == 0) return true;
  return false;
}

// The operating system's lookup (IPv4 addresses, the canonical name).
bool os_lookup(const char* name, std::string* canonical, std::vector<in_addr>* addrs) {
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* res = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &res) != 0 || !res) return false;
  *canonical = res->ai_canonname ? res->ai_canonname : name;
  for (addrinfo* p = res; p; p = p->ai_next) {
    in_addr a = reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr;
    bool seen = false;
    for (const in_addr& b : *addrs) seen = seen || b.s_addr == a.s_addr;
    if (!seen) addrs->push_back(a);
  }
  freeaddrinfo(res);
  return !addrs->empty();
}

int g_net_flags = 0;


char g_display_host[256];
wchar16 g_computer_name[kComputerNameMax + 1];
bool g_computer_name_set = false;
wchar16 g_user_name[kUserNameMax + 1];
wchar16 g_user_name_prev[kUserNameMax + 1];
wchar16 g_user_name_upper[kUserNameMax + 1];
bool g_user_name_set = false;

}  // namespace

int os_is_win9x() { return 0; }

const char* os_platform_name(int platform_id) {
  switch (platform_id) {
    case 2: return "Windows NT";
    case 1: return "Windows 95";
    default: return "Unknown";
  }
}

const char* os_processor_type_name(int processor_type) {
  switch (processor_type) {
    case 386: return "386";
    case 486: return "486";
    case 586: return "Pentium";
    case 4000: return "Mips R4000";
    case 21064: return "Alpha 21064";
    default: return "Unknown";
  }
}

const OsInfo* os_cpu_description() {
  static OsInfo info;
  static bool filled = false;
  if (filled) return &info;
  filled = true;
  utsname u;
  int major = 0, minor = 0, build = 0;
  if (uname(&u) == 0) {
    copy_cut(info.platform, OS_INFO_FIELD, u.sysname);
    std::sscanf(u.release, "%d.%d.%d", &major, &minor, &build);
  } else {
    copy_cut(info.platform, OS_INFO_FIELD, os_platform_name(0));
  }
  std::snprintf(info.version, OS_INFO_FIELD, "%1d.%1d", major, minor);
  std::snprintf(info.build, OS_INFO_FIELD, "%1d", build & 0xFFFF);
  info.spare[0] = 0;
  fill_processor(info.processor);
  return &info;
}

int os_computer_name_low(char* buffer, int size) { return os_get_computer_name(buffer, size); }

int os_computer_name_w(wchar16* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  char name[kComputerNameMax + 1];
  if (!os_computer_name_low(name, sizeof name)) {
    buffer[0] = 0;
    return 0;
  }
  narrow_to_w(buffer, size < kComputerNameMax + 1 ? size : kComputerNameMax + 1, name);
  return 1;
}

const wchar16* os_computer_name_cached() {
  if (!g_computer_name_set) {
    os_computer_name_w(g_computer_name, kComputerNameMax + 1);
    g_computer_name_set = true;
  }
  return g_computer_name;
}

const char* os_display_host() {
  const char* display = std::getenv("DISPLAY");
  if (display) {
    const char* colon = std::strchr(display, ':');
    size_t n = colon ? size_t(colon - display) : std::strlen(display);
    if (n > 255) n = 255;
    std::string host(display, n);
    if (!host.empty() && host != "unix") {
      copy_cut(g_display_host, sizeof g_display_host, host.c_str());
      return g_display_host;
    }
  }
  os_computer_name_low(g_display_host, sizeof g_display_host);
  return g_display_host;
}

int os_user_name_low(char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  passwd pw;
  passwd* found = nullptr;
  char work[4096];
  if (getpwuid_r(getuid(), &pw, work, sizeof work, &found) != 0 || !found || !pw.pw_name ||
      !*pw.pw_name)
    return 0;
  copy_cut(buffer, size, pw.pw_name);
  return 1;
}

const wchar16* os_user_name() {
  if (!g_user_name_set) {
    g_user_name_set = true;
    char name[kUserNameMax + 1];
    if (!os_user_name_low(name, sizeof name)) {
      const char* env = nullptr;
      for (const char* var : {"USER", "user", "USERNAME"}) {
        env = std::getenv(var);
        if (env && *env) break;
        env = nullptr;
      }
      copy_cut(name, sizeof name, env ? env : "nobody");
    }
    narrow_to_w(g_user_name, kUserNameMax + 1, name);
  }
  return g_user_name;
}

const wchar16* os_user_name_upper() {
  const wchar16* name = os_user_name();
  int i = 0;
  for (; name[i]; ++i)
    g_user_name_upper[i] = (name[i] >= u'a' && name[i] <= u'z') ? wchar16(name[i] - 32) : name[i];
  g_user_name_upper[i] = 0;
  return g_user_name_upper;
}

const wchar16* os_user_name_swap(const wchar16* text) {
  const wchar16* name = os_user_name();
  std::memcpy(g_user_name_prev, name, sizeof g_user_name_prev);
  if (text) {
    int i = 0;
    for (; i < kUserNameMax && text[i]; ++i) g_user_name[i] = text[i];
    g_user_name[i] = 0;
  }
  return g_user_name_prev;
}

const VykHostEnt* vyk_gethostbyname(const char* name) {
  if (!name) return nullptr;
  bool trace = dbg_code_is(kHostTraceCode) != 0;
  if (trace) out_printf("vyk_gethostbyname( %s ): ", name);
  if (g_last_index >= 0 && std::strcmp(g_last_name, name) == 0) {
    if (trace) out_printf("cache HIT (matched last)\n");
    g_cache[g_last_index].last_used = time(nullptr);
    return g_cache[g_last_index].ent;
  }
  int found = -1;
  for (int i = 0; i < g_cache_used && found < 0; ++i)
    if (entry_matches(g_cache[i], name)) found = i;
  if (found >= 0) {
    g_cache[found].last_used = time(nullptr);
    if (trace) out_printf("cache HIT\n");
  } else {
    os_socket_startup();
    std::string canonical;
    std::vector<in_addr> addrs;
    bool ok = os_lookup(name, &canonical, &addrs);
    if (trace) out_printf("cache MISS\n");
    if (ok) {
      std::vector<char*> list;
      for (in_addr& a : addrs) list.push_back(reinterpret_cast<char*>(&a));
      list.push_back(nullptr);
      char* no_aliases[1] = {nullptr};
      VykHostEnt ent = {const_cast<char*>(canonical.c_str()), no_aliases, AF_INET,
                        int(sizeof(in_addr)), list.data()};
      found = store_entry(name, ent);
    }
  }
  if (found < 0) return nullptr;
  copy_cut(g_last_name, sizeof g_last_name, name);
  g_last_index = found;
  return g_cache[found].ent;
}

void hostcache_enable_short_names() { g_short_names = 1; }
int hostcache_short_names_enabled() { return g_short_names; }
int hostcache_count() { return g_cache_used; }

int os_socket_startup() { return 1; }

int os_network_flags_set(int bits) {
  if (bits == 0)
    g_net_flags = 0;
  else
    g_net_flags |= bits;
  return 1;
}

int os_network_flags_test(int bits) { return (g_net_flags & bits) == bits ? 1 : 0; }
int os_network_flags() { return g_net_flags; }

int os_network_check() {
  os_network_flags_set(0);
  char host[32] = {};
  char computer[32] = {};
  if (gethostname(host, sizeof host - 1) != 0 || !os_computer_name_low(computer, sizeof computer)) {
    os_network_flags_set(NETCHK_NO_NAMES);
  } else {
    if (char* dot = std::strchr(host, '.')) *dot = 0;
    if (strcasecmp(host, computer) != 0) {
      os_network_flags_set(NETCHK_NAME_MISMATCH);
    } else {
      for (const char* p = host; *p; ++p)
        if (!std::isalnum((unsigned char)*p) && *p != '-' && *p != '_')
          os_network_flags_set(NETCHK_BAD_NAME_CHAR);
    }
  }
  if (std::getenv("OLD_NETWORK_CHECKS")) {
    const VykHostEnt* e = vyk_gethostbyname(host);
    if (!e || !e->h_addr_list[0]) {
      os_network_flags_set(NETCHK_NO_LOOKUP);
    } else {
      char dotted[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, e->h_addr_list[0], dotted, sizeof dotted);
      if (std::strspn(dotted, "0.") == std::strlen(dotted)) os_network_flags_set(NETCHK_NO_LOOKUP);
    }
  }
  // Loop-back test: listen on any port, connect to the host's first address.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  int client = -1;
  bool ok = listener >= 0;
  sockaddr_in addr = {};
  socklen_t len = sizeof addr;
  if (ok) {
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = 0;
    ok = bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
         getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0 &&
         listen(listener, 1) == 0;
  }
  if (ok) {
    client = socket(AF_INET, SOCK_STREAM, 0);
    const VykHostEnt* e = vyk_gethostbyname(host);
    ok = client >= 0 && e && e->h_addr_list[0];
    if (ok) {
      sockaddr_in to = {};
      to.sin_family = AF_INET;
      to.sin_port = addr.sin_port;
      std::memcpy(&to.sin_addr, e->h_addr_list[0], sizeof to.sin_addr);
      ok = connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
  }
  if (!ok) os_network_flags_set(NETCHK_NO_SOCKETS);
  if (client >= 0) {
    shutdown(client, SHUT_RDWR);
    close(client);
  }
  if (listener >= 0) close(listener);
  return g_net_flags == 0 ? 1 : 0;
}

const unsigned char* os_local_address() {
  static unsigned char address[4];
  char name[kComputerNameMax + 1];
  if (!os_computer_name_low(name, sizeof name)) return nullptr;
  const VykHostEnt* e = vyk_gethostbyname(name);
  if (!e || !e->h_addr_list[0] || e->h_length < 4) return nullptr;
  std::memcpy(address, e->h_addr_list[0], 4);
  return address;
}

int os_sleep_seconds(int seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return seconds;
}


int os_putenv(const char* text) {
  if (!text) return -1;
  // putenv keeps the pointer: hand it a copy that lives for the process.
  return putenv(strdup(text));
}
