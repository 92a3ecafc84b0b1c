// Freshness checks of cached directory listings by modification time.
#include "fileaccess/hfz_fresh.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#include <atomic>

#include <cstring>
#include <ctime>

#include "fileaccess/hfz_dircache.h"
#include "basictk/report/dbg_err.h"

namespace {

std::atomic<int> g_mode{2};

constexpr int64_t kNsPerSecond = 1000000000;
constexpr int64_t kLocalWindow = 2 * kNsPerSecond;

// File-system magic numbers (statfs f_type).
constexpr long kNfs = 0x6969, kSmb = 0x517B, kCifs = 0xFF534D42L, kSmb2 = 0xFE534D42L,
               kCoda = 0x73757245, kAfs = 0x5346414F, kMsdos = 0x4d44, kExfat = 0x2011BAB0;

long fs_type(const char* path) {
  struct statfs sf;
  return statfs(path, &sf) == 0 ? static_cast<long>(sf.f_type) : -1;
}

int64_t now_ns() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

void log_time(const char* path, const char* word, int64_t t) {
  time_t seconds = static_cast<time_t>(t / kNsPerSecond);
  struct tm local;
  localtime_r(&seconds, &local);
  out_printf("nt_cache> %s %s %d/%d/%d %02d:%02d:%02d:%03d\n", path, word, local.tm_mon + 1,
             local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
             static_cast<int>((t % kNsPerSecond) / 1000000));
}

}  // namespace

int nt_cache_set_mode(int mode) {
  return g_mode.exchange(mode);
}

int nt_cache_get_mode() { return g_mode; }

int nt_cache_is_network_path(const char* path) {
  if (path == nullptr) return 0;
  long t = fs_type(path);
  return t == kNfs || t == kSmb || t == kCifs || t == kSmb2 || t == kCoda || t == kAfs;
}

int nt_cache_is_network_drive(char) { return 0; }
int nt_cache_is_samba(char) { return 0; }

// File systems whose stamps are too coarse (two seconds on FAT) never
// qualify; neither does a path whose file system cannot be asked.
int nt_cache_drive_allows(const char* path) {
  if (g_mode == 0 || path == nullptr) return 0;
  long t = fs_type(path);
  return t != -1 && t != kMsdos && t != kExfat;
}

int nt_cache_file_time(const char* path, int64_t* file_time) {
  struct stat st;
  if (path == nullptr || stat(path, &st) != 0) return 0;
  if (file_time) *file_time = static_cast<int64_t>(st.st_mtim.tv_sec) * kNsPerSecond + st.st_mtim.tv_nsec;
  return 1;
}

// Network file systems: the server's clock is not known here, so their
// listings are always too recent to trust.
int nt_cache_too_recent(const char* path, int64_t file_time) {
  if (nt_cache_is_network_path(path)) {
    if (dir_cache_debug()) out_printf("nt_cache> can't get remote system time for %s\n", path);
    return 1;
  }
  int64_t now = now_ns();
  // A stamp in the future cannot be judged: treat it as too recent.
  if (file_time <= now && now - file_time > kLocalWindow) return 0;
  if (dir_cache_debug()) {
    log_time(path, "TOO RECENT", file_time);
    log_time("", "(adjusted local time)", now);
  }
  return 1;
}

int nt_cache_start(const char* path, int* permission, int64_t* file_time) {
  if (permission) *permission = 0;
  if (g_mode == 0) return 0;
  int allows = nt_cache_drive_allows(path);
  if (permission) *permission = allows;
  if (!allows) return 0;
  int64_t t = 0;
  if (!nt_cache_file_time(path, &t)) return 0;
  if (file_time) *file_time = t;
  return nt_cache_too_recent(path, t) ? 0 : 1;
}

int nt_cache_check(const char* path, int64_t saved_time) {
  if (g_mode == 0) return 0;
  int64_t t = 0;
  bool same = nt_cache_file_time(path, &t) && t == saved_time;
  if (dir_cache_debug()) log_time(path, same ? "OK" : "STALE", t);
  return same ? 1 : 0;
}
