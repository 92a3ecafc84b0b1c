// System name and directory, standard slots, directory resolution and path
// text conversions.
#include "fileaccess/hfz_sysdirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "basictk/baselib/ziz_text.h"
#include "coretools/codeset.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_seam.h"
#include "basictk/baselib/wchar16.h"
#include "basictk/report/dbg_err.h"
#include "basictk/baselib/ziz_thread_kept.h"

namespace {

enum { kPath = 260 };

std::mutex*& state_lock_slot() {
  static std::mutex* m = new std::mutex;
  return m;
}
std::mutex& state_lock() { return *state_lock_slot(); }
HfzSlotHooks g_hooks{};
char g_system_name[kPath];
wchar16 g_home[kPath];
bool g_started = false;

HfzSlotHooks hooks() {
  std::lock_guard<std::mutex> guard(state_lock());
  return g_hooks;
}


int slot_set(const char16_t* slot, const wchar16* dir, int kind) {
  HfzSlotHooks h = hooks();
  if (!h.set) return HFZ_SLOTS_NOT_AVAILABLE;
  return h.set(slot, dir, kind);
}

void copy_out(const std::u16string& text, wchar16* out) {
  size_t n = text.size() < kPath - 1 ? text.size() : kPath - 1;
  for (size_t i = 0; i < n; ++i) out[i] = text[i];
  out[n] = 0;
}


bool is_blank(const wchar16* w) {
  for (; *w; ++w)
    if (*w != ' ' && *w != '\t') return false;
  return true;
}

}  // namespace

void hfz_set_slot_hooks(const HfzSlotHooks* h) {
  std::lock_guard<std::mutex> guard(state_lock());
  g_hooks = h ? *h : HfzSlotHooks{};
}
void hfz_sysdirs_unload() {
  g_hooks = HfzSlotHooks{};
  delete state_lock_slot();
  state_lock_slot() = nullptr;
}

int hfz_slot_hooks_installed() { return hooks().set != nullptr; }
int hfz_slot_workspace_is_set() {
  HfzSlotHooks h = hooks();
  return h.workspace_is_set ? h.workspace_is_set() : 0;
}

const wchar16* hfz_slot_get(const wchar16* slot) {
  HfzSlotHooks h = hooks();
  return h.get ? h.get(slot) : nullptr;
}

// ---- System name and directory ----

int init_system_directory(const char* name) {
  {
    std::lock_guard<std::mutex> guard(state_lock());
    std::snprintf(g_system_name, sizeof g_system_name, "%s", name ? name : "");
  }
  if (const char* value = std::getenv(system_dir_env_name())) {
    std::u16string w = wchar16_from_narrow(value);
    slot_set(u"SYSTEM_DIRECTORY", w.c_str(), 0);
  }
  return 1;
}

const char* system_name_get() {
  std::lock_guard<std::mutex> guard(state_lock());
  if (!g_system_name[0]) std::snprintf(g_system_name, sizeof g_system_name, "VYK");
  return g_system_name;
}

const wchar16* system_name_get_w() {
  thread_local wchar16 ring[4][kPath];
  thread_local int next = 0;
  wchar16* out = ring[next];
  next = (next + 1) % 4;
  copy_out(wchar16_from_narrow(system_name_get()), out);
  return out;
}

const char* system_dir_env_name() {
  std::string upper = system_name_get();
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return vyk_sprintf(nullptr, "%s_DIRECTORY", upper.c_str());
}

const wchar16* get_system_directory() {
  HfzSlotHooks h = hooks();
  const wchar16* dir = h.get ? h.get(u"SYSTEM_DIRECTORY") : nullptr;
  if (!dir && h.get) {
    init_system_directory("VYK");
    dir = h.get(u"SYSTEM_DIRECTORY");
  }
  // Nothing configured: the folder above the program's own, as the build
  // and the installed tree lay them out (build/ for build/tools/<program>,
  // the prefix for <prefix>/bin/<program>).
  if (!dir && h.set) {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string parent = n > 0 ? std::string(self, static_cast<size_t>(n)) : "";
    for (int up = 0; up < 2 && !parent.empty(); ++up) {
      size_t cut = parent.find_last_of('/');
      parent = cut == std::string::npos || cut == 0 ? "/" : parent.substr(0, cut);
    }
    if (!parent.empty()) {
      h.set(u"SYSTEM_DIRECTORY", wchar16_from_narrow(parent.c_str()).c_str(), 0);
      dir = h.get(u"SYSTEM_DIRECTORY");
    }
  }
  // The library never ends its host over configuration: the caller gets null.
  if (!dir) out_fprintf(stderr, "system directory not found, (check configuration)\n");
  return dir;
}

int system_dir_subpath(const char* relative, wchar16* out) {
  if (!out) return 9;
  out[0] = 0;
  const wchar16* system = get_system_directory();
  if (!system) return 1;
  std::u16string text(system);
  text += wchar16_from_narrow(relative);
  if (text.size() >= 520) return 9;
  if (text.size() >= 2 && text.back() != '\\' && text.back() != '/') text.push_back('/');
  wchar16 full[520];
  if (hfz_full_path_w(text.c_str(), full) != 0) return 1;
  std::u16string result(full);
  if (!result.empty() && result.back() != '/') result.push_back('/');
  if (result.size() >= kPath) return 9;
  copy_out(result, out);
  return 0;
}

// ---- Standard slots ----

int sysdirs_current_dir_w(wchar16* out) {
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof buffer) || std::strlen(buffer) >= kPath) return 1;
  copy_out(wchar16_from_narrow(buffer), out);
  return 0;
}

const wchar16* get_user_home_dir() {
  std::lock_guard<std::mutex> guard(state_lock());
  if (!g_home[0]) {
    VykFile* home = nullptr;
    if (hfz_alloc_vyk_file(&home) == 0 && hfz_home_dir(home) == 0) {
      wchar16 full[kPath] = {0};
      if (hfz_get_full_path_w(home, full) == 0) wstr_copy(g_home, full);
    }
    hfz_free_vyk_file(&home);
  }
  return g_home;
}

int init_standard_dirs(const char* system_directory) {
  HfzSlotHooks h = hooks();
  if (!h.set) return HFZ_SLOTS_NOT_AVAILABLE;
  {
    std::lock_guard<std::mutex> guard(state_lock());
    if (g_started) return 0;
    g_started = true;
  }
  if (h.init) h.init();
  if (system_directory) {
    std::u16string w = wchar16_from_narrow(system_directory);
    h.set(u"SYSTEM_DIRECTORY", w.c_str(), 0);
  }
  wchar16 current[kPath];
  if (sysdirs_current_dir_w(current) == 0) h.set(u"VYK_STARTUP_DIR", current, 0);
  h.set(u"USR_HOME_DIR", get_user_home_dir(), 0);
  return h.set(u"CURRENT_DIR", u"", 4);
}

// ---- Directory resolution ----

int resolve_dir_path(const wchar16* name, wchar16* out) {
  if (!name || is_blank(name)) {
    wchar16 current[kPath] = {0};
    sysdirs_current_dir_w(current);
    if (out) wstr_copy(out, current);
    return 1;
  }
  std::string path = wchar16_to_narrow(name);
  if (path.size() >= kPath) return 0;
  // Canonicalised in place: never by changing into the directory, which
  // would move the process's current directory under other threads.
  char resolved[PATH_MAX];
  struct stat st;
  if (!realpath(path.c_str(), resolved) || stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode))
    return 0;
  if (std::strlen(resolved) >= kPath) return 0;
  if (out) copy_out(wchar16_from_narrow(resolved), out);
  return 1;
}

int dir_make_absolute_or_workspace(VykFile* file) {
  if (!hfz_is_valid(file)) return 92;
  HfzSlotHooks h = hooks();
  int type = 0;
  if (!h.workspace_is_set || !h.workspace_is_set() || hfz_has_location(file, &type))
    return hfz_make_absolute(file);
  const wchar16* value = h.get ? h.get(u"PDM_WORKSPACE") : nullptr;
  if (!value || !*value) return 100;
  return hfz_claim_path(file, wchar16_to_narrow(value).c_str(), 0);
}

// ---- Path text conversions ----

namespace {

const wchar16* keep(std::u16string text, int direction) {
  struct Buffers {
    std::u16string b[2];
  };
  thread_local ZizThreadKept<Buffers> t_buffers;
  std::u16string& b = t_buffers->b[direction];
  b = std::move(text);
  return b.c_str();
}

std::u16string runs_to_slash(const std::u16string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\') {
      out.push_back('/');
      while (i + 1 < s.size() && s[i + 1] == '\\') ++i;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

bool is_letter(wchar16 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

const wchar16* path_slash_to_windows(const wchar16* path) {
  std::u16string s(path ? path : u"");
  if (s.find('/') == std::u16string::npos) return keep(s, 0);
  std::u16string out;
  size_t from = 0;
  if (s.size() >= 4 && s.compare(0, 3, u"///") == 0) {
    out.push_back(s[3]);
    out.push_back(':');
    from = 4;
  }
  for (size_t i = from; i < s.size(); ++i) out.push_back(s[i] == '/' ? '\\' : s[i]);
  return keep(out, 0);
}

const wchar16* path_windows_to_slash(const wchar16* path) {
  std::u16string s(path ? path : u"");
  if (s.size() > 1 && s[1] != ':' && s.find('\\') == std::u16string::npos) return keep(s, 1);
  if (s.size() >= 2 && s[0] == '\\' && s[1] == '\\') return keep(u"//" + runs_to_slash(s.substr(2)), 1);
  if (s.size() >= 2 && is_letter(s[0]) && s[1] == ':') {
    if (s.size() < 3 || s[2] != '\\') return keep(u"", 1);
    return keep(u"///" + s.substr(0, 1) + runs_to_slash(s.substr(2)), 1);
  }
  return keep(runs_to_slash(s), 1);
}
