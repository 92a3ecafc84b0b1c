// File calls, message-file headers and the error file of the catalogue.
#include <sys/stat.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basictk/baselib/thr.h"
#include "coretools/codeset.h"
#include "coretools/ct_startup.h"
#include "coretools/ct_chario.h"
#include "coretools/msg_cat.h"
#include "coretools/msg_int.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_io.h"

struct MsgFile {
  VykFile* file;
};

MsgFile* msg_file_open(const char* path, const char* mode) {
  if (!path || !*path) return nullptr;
  // Open kind 0: the file exactly as found, never another version of it.
  VykFile* file = hfz_open_path(path, mode, 0);
  if (!file) return nullptr;
  return new MsgFile{file};
}

void msg_file_close(MsgFile* f) {
  if (!f) return;
  hfz_close_and_free(&f->file);
  delete f;
}

size_t msg_file_read(MsgFile* f, void* buf, size_t n) {
  size_t got = 0;
  while (got < n) {  // as many reads as it takes
    size_t left = n - got;
    int want = left > 0x40000000u ? 0x40000000 : static_cast<int>(left);
    int count = 0;
    if (hfz_read_file(f->file, want, &count, static_cast<char*>(buf) + got) != 0 || count <= 0)
      break;
    got += static_cast<size_t>(count);
  }
  return got;
}

int msg_file_seek(MsgFile* f, long offset) { return hfz_set_file_position(f->file, offset); }

long msg_file_size(MsgFile* f) {
  // The end position, with the reading position put back.
  int64_t at = 0, end = 0;
  if (hfz_get_file_position(f->file, &at) != 0) return -1;
  bool ok = hfz_unwind_file(f->file) == 0 && hfz_get_file_position(f->file, &end) == 0;
  if (hfz_set_file_position(f->file, at) != 0 || !ok) return -1;
  return static_cast<long>(end);
}

int msg_file_rewind(MsgFile* f) { return hfz_rewind(f->file); }

wchar16* msg_file_wgets(MsgFile* f, wchar16* buf, int n) {
  // 16-bit lines come from the object's own stream: the code-set reader
  // works on C streams.
  FILE* stream = nullptr;
  if (hfz_get_stream(f->file, &stream) != 0 || !stream) return nullptr;
  return wstr_fgets_stream(buf, n, stream);
}

char* msg_file_gets(MsgFile* f, char* buf, int n) {
  int length = 0;
  int rc = hfz_fgets(f->file, n, &length, buf);
  // The last line may end the data without a line feed.
  return rc == 0 || (rc == HFZ_E_QUIT && length > 0) ? buf : nullptr;
}

namespace {

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int g_lang_text_switch = 0;
int g_defer_locations = 0;

}  // namespace

int msg_search_file(const char* name, const char* ext, const char* order, char* out, int room) {
  if (!name || !*name || !order || !*order || !out || (ext && *ext && *ext != '.')) return 0;
  std::string candidate = std::string(name) + (ext ? ext : "");
  bool has_dir = std::strchr(name, '/') != nullptr;
  if (!has_dir && !std::strstr(order, "CURRENT_DIR")) return 0;
  if (!file_exists(candidate) || static_cast<int>(candidate.size()) >= room) return 0;
  std::memcpy(out, candidate.c_str(), candidate.size() + 1);
  return 1;
}

int msg_lang_text_switch() { return g_lang_text_switch; }
int msg_lang_text_switch_set(int on) {
  int old = g_lang_text_switch;
  g_lang_text_switch = on;
  return old;
}
int msg_defer_locations(int on) {
  int old = g_defer_locations;
  g_defer_locations = on;
  return old;
}

const char* msg_core_version_code() { return build_version_code(); }

// ---- Header ----

namespace {

long leading_number(const char* field, int len) {
  int i = 0;
  while (i < len && field[i] == ' ') ++i;
  long v = 0;
  bool any = false;
  for (; i < len && std::isdigit(static_cast<unsigned char>(field[i])); ++i) {
    if (v < 100000000L) v = v * 10 + (field[i] - '0');
    any = true;
  }
  return any ? v : -1;
}

}  // namespace

int msg_read_header(MsgFile* f, MsgHeader* h) {
  unsigned char raw[MSG_HEADER_SIZE];
  std::memset(h, 0, sizeof *h);
  size_t got = msg_file_read(f, raw, sizeof raw);
  if (got < sizeof raw) return 0;
  raw[9] = 0;
  std::memcpy(h->kind, raw, 10);
  const char* c = reinterpret_cast<const char*>(raw);
  h->field10 = leading_number(c + 10, 20);
  h->field30 = leading_number(c + 30, 20);
  h->field50 = leading_number(c + 50, 20);
  h->field70 = leading_number(c + 70, 22);
  // The version text: after the number and one blank, up to the field's end.
  int i = 70;
  while (i < MSG_HEADER_SIZE && raw[i] == ' ') ++i;
  while (i < MSG_HEADER_SIZE && std::isdigit(raw[i])) ++i;
  if (i < MSG_HEADER_SIZE && raw[i] == ' ') ++i;
  int n = 0;
  while (i < MSG_HEADER_SIZE && raw[i] && raw[i] != '\n' && raw[i] != '\r' &&
         n < static_cast<int>(sizeof h->version) - 1)
    h->version[n++] = static_cast<char>(raw[i++]);
  h->version[n] = 0;
  return 1;
}

int msg_header_is(const MsgHeader* h, const char* kind) { return std::strcmp(h->kind, kind) == 0; }

int msg_version_ok(const char* version) {
  if (!version) return 0;
  const char* p = version;
  while (*p == ' ') ++p;
  while (*p && *p != ' ') ++p;  // first word
  while (*p == ' ') ++p;
  if (!*p) return 1;  // a single word
  const char* code = msg_core_version_code();
  return code && *code && std::strstr(p, code) != nullptr;
}

// ---- Error file ----

namespace {

thrMutex& error_file_lock() {
  static thrMutex* m = thrMutex::thrMutexStatic();
  return *m;
}
FILE* g_error_file = nullptr;
int g_errors_logged = 0;

}  // namespace

int msg_append_error(const wchar16* text) {
  if (!text) return -1;
  thrLockGuard guard(error_file_lock());
  if (!g_error_file) g_error_file = std::fopen("msgerror.txt", "a");
  if (!g_error_file) return -1;
  std::fputs(msg_narrow_of(text).c_str(), g_error_file);
  std::fflush(g_error_file);
  ++g_errors_logged;
  return 0;
}

void msg_error_file_close() {
  thrLockGuard guard(error_file_lock());
  if (g_error_file) std::fclose(g_error_file);
  g_error_file = nullptr;
}

int msg_error_logged() { return g_errors_logged; }

void msg_append_error_fmt(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char* text = vyk_vsprintf(nullptr, format, ap);
  va_end(ap);
  if (!text) return;
  msg_append_error(msg_wide_of(text).c_str());
}

std::basic_string<wchar16> msg_wide_of(const char* s) {
  std::basic_string<wchar16> w(std::strlen(s) + 1, 0);
  strtows(w.data(), s);
  w.resize(static_cast<size_t>(wstr_len(w.c_str())));
  return w;
}

std::string msg_narrow_of(const wchar16* w) {
  std::string s(static_cast<size_t>(wstr_len(w)) * 3 + 1, '\0');
  wstostr(s.data(), w);
  s.resize(std::strlen(s.c_str()));
  return s;
}
