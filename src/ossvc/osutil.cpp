#include "ossvc/osutil.h"

#include <gcrypt.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fileaccess/hfz.h"
#include "fileaccess/hfz_io.h"
#include "basictk/report/dbg_err.h"

namespace {

void trace_dummy(const char* name) {
  if (!dbg_code_is_off()) out_printf("DUMMY - %s\n", name);
}

char g_rcp_buffer[RCP_UNC_SIZE];

// The release marker; the pattern searched for is its part before the first digit.
const char kReleaseMarker[] = "QOR/*RLSE19.1";
constexpr int kReleaseWindow = 4096;
constexpr int kReleaseDigits = 6;

// The scrambler's key setting. The default was chosen once and files may
// hold texts scrambled with it: never change it.
char g_scramble_key[9] = "ZomViewr";

}  // namespace

void get_key_buffer() { trace_dummy("get_key_buffer"); }
void x11_encode_true_color() { trace_dummy("x11_encode_true_color"); }
void x11_decode_true_color() { trace_dummy("x11_decode_true_color"); }
void x_create_cmap_graphics() { trace_dummy("x_create_cmap_graphics"); }
void x_create_gc_graphics() { trace_dummy("x_create_gc_graphics"); }
void x_create_visual_graphics() { trace_dummy("x_create_visual_graphics"); }
void x_has_input_device() { trace_dummy("x_has_input_device"); }
void x_pseudocolor_mapsize() { trace_dummy("x_pseudocolor_mapsize"); }
void max_pseudocolor_map_size() { trace_dummy("max_pseudocolor_map_size"); }
void x_setup_color_map() { trace_dummy("x_setup_color_map"); }
void x_setup_gc() { trace_dummy("x_setup_gc"); }
int is_bad_japanese_server() {
  trace_dummy("is_bad_japanese_server");
  return 0;
}
int dummy_putxyres(void*, void*, void*, void*) {
  trace_dummy("putxyres");
  return 0;
}
int vyk_set_input_devices_allowed() {
  trace_dummy("vyk_set_input_devices_allowed");
  return 0;
}
int set_get_display_func() {
  trace_dummy("set_get_display_func");
  return 0;
}
int set_init_active_area_func() {
  trace_dummy("set_init_active_area_func");
  return 0;
}
int dummy_getpid() {
  static bool traced = false;
  if (!traced && !dbg_code_is_off()) {
    traced = true;
    trace_dummy("getpid");
  }
  return 0;
}
int dummy_getpid_2() {
  static bool traced = false;
  if (!traced && !dbg_code_is_off()) {
    traced = true;
    trace_dummy("getpid");
  }
  return 0;
}

void* mem_zero(void* buffer, size_t length) {
  if (buffer && length) std::memset(buffer, 0, length);
  return buffer;
}

void* mem_copy(const void* source, void* destination, size_t length) {
  if (source && destination && length) std::memmove(destination, source, length);
  return destination;
}

int os_process_id() { return int(getpid()); }
int os_stricmp(const char* a, const char* b) { return strcasecmp(a, b); }
double os_round(double x) { return double((long long)(x + 0.5)); }

int os_pack_rgb(const double colour[3]) {
  int packed = 0;
  for (int i = 0; i < 3; ++i) packed = packed << 8 | (int(colour[i] * 255 + 0.5) & 0xFF);
  return packed;
}

int os_lowest_bit(unsigned value) { return value ? __builtin_ctz(value) + 1 : 0; }

void os_clear_pair(int* a, int* b) {
  if (a) *a = 0;
  if (b) *b = 0;
}

const char* os_empty_text() { return ""; }
int os_stub_true() { return 1; }
int os_stub_minus_one() { return -1; }
int os_stub_one() { return 1; }
int os_stub_zero(...) { return 0; }
void os_stub_nothing() {}
void os_stub_nothing_2() {}
void os_stub_nothing_3() {}

const char* rcp_to_unc(const char* path) {
  if (!path) return nullptr;
  const char* first = std::strchr(path, ':');
  if (!first) {
    if (!dbg_code_is_off())
      out_printf("No host specifiers in rcp cmd - \"%s\", no translation.\n", path);
    return path;
  }
  const char* second = std::strchr(first + 1, ':');
  bool drive_colon = first == path + 1 &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (!second && !drive_colon) {
    if (!dbg_code_is_off())
      out_printf("No drive specifier in rcp cmd - \"%s\", no translation.\n", path);
    return path;
  }
  int n;
  if (second && second == first + 2) {
    const char* rest = second + 1;
    n = std::snprintf(g_rcp_buffer, sizeof g_rcp_buffer, "\\\\%.*s\\%c$%s%s",
                      int(first - path), path, first[1], *rest == '\\' ? "" : "\\", rest);
  } else {
    n = std::snprintf(g_rcp_buffer, sizeof g_rcp_buffer, "%s", path);
  }
  // A translation that does not fit is refused: the path comes back cut as a copy.
  if (n >= int(sizeof g_rcp_buffer)) std::snprintf(g_rcp_buffer, sizeof g_rcp_buffer, "%s", path);
  return g_rcp_buffer;
}

namespace {

// Fills buf from the file up to room bytes; the bytes read (0 at the end
// or on a failed read).
int read_more(VykFile* file, unsigned char* buf, int room) {
  int count = 0;
  if (room <= 0 || hfz_read_file(file, room, &count, buf) != 0 || count < 0) return 0;
  return count;
}

}  // namespace

double os_file_release_number(const char* path) {
  if (!path) return 0.0;
  VykFile* file = hfz_open_path(path, "rb", 0);
  if (!file) return 0.0;
  const int m = int(std::strcspn(kReleaseMarker, "0123456789"));  // "QOR/*RLSE"
  const unsigned char* pat = reinterpret_cast<const unsigned char*>(kReleaseMarker);
  int shift[256];
  for (int& s : shift) s = m;
  for (int i = 0; i < m - 1; ++i) shift[pat[i]] = m - 1 - i;

  double result = 17.0;
  unsigned char buf[kReleaseWindow];
  int have = read_more(file, buf, int(sizeof buf));
  int pos = 0;  // start of the window in buf
  bool eof = have < int(sizeof buf);
  // Keeps the unread tail and fills the buffer up again from the file.
  auto refill = [&]() {
    std::memmove(buf, buf + pos, size_t(have - pos));
    have -= pos;
    pos = 0;
    int room = int(sizeof buf) - have;
    int got = read_more(file, buf + have, room);
    have += got;
    eof = got < room;
  };
  for (;;) {
    if (pos + m > have) {
      if (eof) break;
      refill();
      continue;
    }
    int j = m - 1;
    while (j >= 0 && buf[pos + j] == pat[j]) --j;
    if (j >= 0) {
      pos += shift[buf[pos + m - 1]];
      continue;
    }
    // Match: the number is in the bytes after the pattern.
    if (have - (pos + m) < kReleaseDigits && !eof) refill();
    int avail = have - (pos + m);
    if (avail > kReleaseDigits) avail = kReleaseDigits;
    char digits[kReleaseDigits + 1] = {};
    std::memcpy(digits, buf + pos + m, size_t(avail > 0 ? avail : 0));
    if (result != 0) result = std::atof(digits);
    break;
  }
  hfz_close_and_free(&file);
  return result;
}

const char* os_scramble_key() { return g_scramble_key; }

int os_scramble_key_set(const char* key) {
  if (!key || std::strlen(key) != 8) return 0;
  std::memcpy(g_scramble_key, key, 9);
  return 1;
}

void os_scramble_password(const char* text, char* out) {
  if (!out) return;
  out[0] = 0;
  if (!text) return;
  static bool started = false;
  if (!started) {
    gcry_check_version(nullptr);
    started = true;
  }
  gcry_cipher_hd_t cipher;
  if (gcry_cipher_open(&cipher, GCRY_CIPHER_DES, GCRY_CIPHER_MODE_ECB, 0) != 0) return;
  // A weak key is still set; the scramble only has to be reversible.
  gcry_cipher_setkey(cipher, g_scramble_key, 8);
  char* o = out;
  for (size_t at = 0, n = std::strlen(text); at < n; at += 8) {
    unsigned char block[8];
    std::memset(block, ' ', sizeof block);
    std::memcpy(block, text + at, n - at < 8 ? n - at : 8);
    unsigned char enc[8];
    if (gcry_cipher_encrypt(cipher, enc, 8, block, 8) != 0) break;
    for (unsigned char b : enc) o += std::sprintf(o, "%2.2x", b);
  }
  *o = 0;
  gcry_cipher_close(cipher);
}
