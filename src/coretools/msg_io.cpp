// File calls, message-file headers and the error file of the catalogue.
#include <sys/stat.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "basictk/baselib/thr.h"
#include "basictk/baselib/ziz_text.h"
#include "coretools/ct_hooks.h"
#include "coretools/codeset.h"
#include "coretools/ct_file.h"
#include "coretools/ct_startup.h"
#include "coretools/ct_chario.h"
#include "coretools/msg_cat.h"
#include "coretools/msg_int.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "basictk/bind/vyk_pending.h"

namespace {

// C streams: the core's own file calls while no file-access layer is there.
void* stdio_open(const char* path, const char* mode) { return fopen(path, mode); }
void stdio_close(void* f) { fclose(static_cast<FILE*>(f)); }
int stdio_read(void* f, int size, int* count, void* buffer) {
  size_t n = fread(buffer, 1, static_cast<size_t>(size), static_cast<FILE*>(f));
  *count = static_cast<int>(n);
  return n == 0 && ferror(static_cast<FILE*>(f)) ? -1 : 0;
}
int stdio_seek(void* f, int64_t offset) {
  return fseeko(static_cast<FILE*>(f), static_cast<off_t>(offset), SEEK_SET) == 0 ? 0 : -1;
}
int64_t stdio_size(void* f) {
  FILE* s = static_cast<FILE*>(f);
  struct stat st;
  if (fstat(fileno(s), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}
int stdio_rewind(void* f) {
  rewind(static_cast<FILE*>(f));
  return 0;
}
FILE* stdio_stream(void* f) { return static_cast<FILE*>(f); }
char* stdio_gets(void* f, char* buf, int n) { return fgets(buf, n, static_cast<FILE*>(f)); }
int stdio_puts(void* f, const char* text) { return fputs(text, static_cast<FILE*>(f)) < 0 ? -1 : 0; }

const CtFileOps kStdioOps = {stdio_open,   stdio_close,  stdio_read,  stdio_seek, stdio_size,
                             stdio_rewind, stdio_stream, stdio_gets, stdio_puts};

thrMutex*& ops_lock_slot() {
  static thrMutex* m = new thrMutex(false);
  return m;
}
thrMutex& ops_lock() { return *ops_lock_slot(); }
CtFileOps g_ops = kStdioOps;

CtFileOps current_ops() {
  thrLockGuard guard(ops_lock());
  return g_ops;
}

}  // namespace

void ct_file_set_ops(const CtFileOps* ops) {
  thrLockGuard guard(ops_lock());
  g_ops = ops ? *ops : kStdioOps;
}

void ct_file_ops_unload() {
  delete ops_lock_slot();
  ops_lock_slot() = nullptr;
  g_ops = kStdioOps;
}

struct MsgFile {
  CtFileOps ops;  // the calls that opened it
  void* file;
};

MsgFile* msg_file_open(const char* path, const char* mode) {
  if (!path || !*path) return nullptr;
  CtFileOps ops = current_ops();
  // The file exactly as found, never another version of it.
  void* file = ops.open(path, mode);
  if (!file) return nullptr;
  return new MsgFile{ops, file};
}

void msg_file_close(MsgFile* f) {
  if (!f) return;
  f->ops.close(f->file);
  delete f;
}

size_t msg_file_read(MsgFile* f, void* buf, size_t n) {
  size_t got = 0;
  while (got < n) {  // as many reads as it takes
    size_t left = n - got;
    int want = left > 0x40000000u ? 0x40000000 : static_cast<int>(left);
    int count = 0;
    if (f->ops.read(f->file, want, &count, static_cast<char*>(buf) + got) != 0 || count <= 0)
      break;
    got += static_cast<size_t>(count);
  }
  return got;
}

int msg_file_seek(MsgFile* f, long offset) { return f->ops.seek(f->file, offset); }

long msg_file_size(MsgFile* f) { return static_cast<long>(f->ops.size(f->file)); }

int msg_file_rewind(MsgFile* f) { return f->ops.rewind(f->file); }

wchar16* msg_file_wgets(MsgFile* f, wchar16* buf, int n) {
  // 16-bit lines come from the object's own stream: the code-set reader
  // works on C streams.
  FILE* stream = f->ops.stream(f->file);
  if (!stream) return nullptr;
  return wstr_fgets_stream(buf, n, stream);
}

char* msg_file_gets(MsgFile* f, char* buf, int n) { return f->ops.gets(f->file, buf, n); }

int msg_file_puts(MsgFile* f, const char* text) { return f->ops.puts(f->file, text); }

// Message files are found along slot orders, the text-language switch is
// kept and the location mode set by the layers above
// (basictk/bind/vyk_pending.h).
int msg_search_file(const char* name, const char* ext, const char* order, char* out, int room) {
  if (!name || !*name || !order || !*order || !out || room <= 0) return 0;
  std::vector<wchar16> wide_name(std::strlen(name) + 1), wide_ext(std::strlen(ext ? ext : "") + 1);
  strtows(wide_name.data(), name);
  strtows(wide_ext.data(), ext ? ext : "");
  wchar16 found[260] = {0};
  auto search = core_hooks().search_no_ver;
  if (!search || !search(wide_name.data(), ext && *ext ? wide_ext.data() : nullptr, order, 0, found))
    return 0;
  const std::string narrow = wchar16_to_narrow(found);
  size_t n = narrow.size();
  if (n == 0 || static_cast<int>(n) >= room) return 0;
  std::memcpy(out, narrow.c_str(), n + 1);
  return 1;
}

int msg_lang_text_switch() {
  auto fn = core_hooks().lang_text_switch_get;
  return fn ? fn() : 0;
}
int msg_lang_text_switch_set(int on) {
  auto fn = core_hooks().lang_text_switch_set;
  return fn ? fn(on) : 0;
}
int msg_defer_locations(int on) {
  auto fn = core_hooks().defer_locations;
  return fn ? fn(on) : 0;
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
  std::fputs(wchar16_to_narrow(text).c_str(), g_error_file);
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
  msg_append_error(wchar16_from_narrow(text).c_str());
}
