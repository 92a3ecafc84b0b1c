// The graphics session record, the status gate and the debug options.
#include "tvr/tvrtoolkit/core/tvr_session.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "coretools/codeset.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/udata.h"
#include "coretools/wstr.h"
#include "coretools/vyk_fmt.h"
#include "ossvc/conffile.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

namespace {

// The functions below reach the session record through here. The first call builds it, and C++
// makes that construction happen once even when threads race to it.
TvrSession& session() {
  // Function-local: the status must read 3001 before any start-up code runs.
  struct Holder {
    TvrSession s{};
    Holder() {
      s.status.store(TVR_NOT_INITIALIZED);
      s.crash_level = TVR_CRASH_LEVEL_OFF;
      // While this is negative, tvrReadDebugOptions returns without opening a file;
      // tvrSessionInitialize sets it to 1.
      s.option_table = -1;
      s.session_flags[0] = 1;
    }
  };
  static Holder holder;
  return holder.s;
}

// Status and message change together under this lock; the gate reads the
// atomic status word alone.
std::mutex& status_lock() {
  static std::mutex m;
  return m;
}

// A name's position is its slot in debug_options and the index callers pass, so inserting or
// reordering names renumbers the options. Names must stay in upper case and within 31 characters,
// because parse_option_line raises its keyword to upper case before comparing.
const char* const kDebugOptionNames[TVR_DEBUG_OPTION_COUNT] = {
    "TVR_DBG_VERIFY_ALL",        "TVR_DBG_PRIM_RECORD",   "TVR_DBG_OUTLINE",
    "TVR_DBG_DISPLAY",           "TVR_DBG_DISPLAY_STATS", "TVR_DBG_LIFECYCLE",
    "TVR_DBG_BACKGROUND",        "TVR_DBG_LODGEN",        "TVR_DBG_INIT",
    "TVR_DBG_FORCE_FRONTBUFFER", "TVR_DBG_MEMORY_USE",    "TVR_DBG_SELECTION",
    "TVR_DBG_ACTIVITY",          "TVR_DBG_RASTER_EXPORT", "TVR_DBG_VECTOR_EXPORT",
    "TVR_DBG_PERSIST_SAVE",      "TVR_DBG_PERSIST_LOAD",  "TVR_DBG_PERSIST_PRINT_PRIMS",
};

constexpr double kPi = 3.14159265358979323846;

// The crash level from TVR_DEBUG_LEVEL: leading digits as atoi reads them;
// unset, negative or above 10000 gives 10000.
int read_debug_level() {
  const char* text = getenv("TVR_DEBUG_LEVEL");
  if (!text) return TVR_CRASH_LEVEL_OFF;
  // Text without leading digits reads as 0, which is a level in its own right and not the same as
  // unset.
  long v = strtol(text, nullptr, 10);
  if (v < 0 || v > TVR_CRASH_LEVEL_OFF) return TVR_CRASH_LEVEL_OFF;
  return static_cast<int>(v);
}

void apply_debug_level(TvrSession& s) {
  if (s.crash_level == TVR_CRASH_LEVEL_OFF) return;
  report_set_log(1);
  set_crash_by_signal(1);
  // A debug code that is already set is kept, and in embedded mode a code of 0 is left alone.
  if (dbg_code_get() == 0 && s.embedded_mode == 0) dbg_code_set(-1);
  if (!dbg_err_reports_enabled()) dbg_err_set_reports(1);
}

void build_circle_tables(TvrSession& s) {
  s.circle_span = TVR_CIRCLE_SPAN;
  // One turn is 2048 steps, about 0.003068 radians each. The sagitta is the gap between a unit arc
  // and its chord, here about 1.18e-6 for a single step.
  s.circle_step = static_cast<float>(2.0 * kPi / 2048.0);
  s.circle_step_sagitta = static_cast<float>(1.0 - cos(s.circle_step / 2.0));
  // Points on the unit circle, three floats each with z at 0. The table runs on beyond one turn so
  // that an arc can cross the starting point without wrapping its index.
  s.circle_table = static_cast<float*>(getmem((TVR_CIRCLE_SPAN + 1) * 3 * sizeof(float)));
  for (int i = 0; i <= 2048; ++i) {
    double a = i * static_cast<double>(s.circle_step);
    s.circle_table[3 * i] = i == 0 ? 1.0f : static_cast<float>(cos(a));
    s.circle_table[3 * i + 1] = i == 0 ? 0.0f : static_cast<float>(sin(a));
    s.circle_table[3 * i + 2] = 0.0f;
  }
  // Entry 2049 repeats entry 1, and so on. The ascending order matters: the source entry, 2048
  // places back, is already filled.
  for (int i = 2049; i <= TVR_CIRCLE_SPAN; ++i)
    memcpy(&s.circle_table[3 * i], &s.circle_table[3 * (i - 2048)], 3 * sizeof(float));
  // Indexed by the number of steps a chord spans, with 0 and 1 held at 0.0. The coarse table does
  // the same in steps of 6 degrees: two steps span 12 degrees, giving 1 - cos(6 degrees), about
  // 0.0055.
  for (int m = 0; m < TVR_FINE_SAGITTA_COUNT; ++m)
    s.fine_sagitta[m] = m < 2 ? 0.0 : 1.0 - cos(m * static_cast<double>(s.circle_step) / 2.0);
  for (int o = 0; o < TVR_COARSE_SAGITTA_COUNT; ++o)
    s.coarse_sagitta[o] = o < 2 ? 0.0 : 1.0 - cos(o * (kPi / 30.0) / 2.0);
}

// One option line "NAME value": the option's slot and value, or -1.
int parse_option_line(const char* line, int32_t* value) {
  while (*line == ' ' || *line == '\t') ++line;
  if (*line == '\0' || *line == '\n' || *line == '!' || *line == '#') return -1;
  char name[32];
  int n = 0;
  // The name runs to the first white space, so an equals sign is skipped only when a blank comes
  // before it: "tvr_dbg_init = 1" gives slot 8 and value 1.
  while (line[n] && !isspace(static_cast<unsigned char>(line[n]))) {
    if (n == 31) return -1;  // keywords are at most 31 characters
    name[n] = static_cast<char>(toupper(static_cast<unsigned char>(line[n])));
    ++n;
  }
  name[n] = '\0';
  const char* rest = line + n;
  while (*rest == ' ' || *rest == '\t' || *rest == '=') ++rest;
  char* end = nullptr;
  long v = strtol(rest, &end, 10);
  // No digits after the name rejects the line, while text after the number is ignored. The range
  // test matters where long is wider than 32 bits.
  if (end == rest || v < INT32_MIN || v > INT32_MAX) return -1;
  for (int i = 0; i < TVR_DEBUG_OPTION_COUNT; ++i) {
    if (strcmp(name, kDebugOptionNames[i]) == 0) {
      *value = static_cast<int32_t>(v);
      return i;
    }
  }
  return -1;
}

}  // namespace

TvrSession* tvrGetSession() { return &session(); }

const char* tvrStatusText(TvrStatus code) {
  // The cases expand from TVR_STATUS_LIST, so a code added there gets its text here. Two entries
  // with the same value would not compile.
  switch (code) {
#define TVR_STATUS_CASE(name, value, text) \
  case value:                              \
    return text;
    TVR_STATUS_LIST(TVR_STATUS_CASE)
#undef TVR_STATUS_CASE
  }
  return "";
}

int32_t tvrGetStatus() { return session().status.load(std::memory_order_acquire); }

TvrStatus TvrGetStatus(int32_t* status) {
  if (!status) return TVR_NULL_OUTPUT;
  *status = tvrGetStatus();
  return TVR_OK;
}

void tvrSetStatusV(int32_t code, const char* format, va_list args) {
  TvrSession& s = session();
  char text[TVR_STATUS_MESSAGE_SIZE];
  text[0] = '\0';
  if (format) {
    // Formatting consumes the copy, so the caller's list is still intact for its own va_end.
    va_list copy;
    va_copy(copy, args);
    const char* formatted = vyk_vsprintf(nullptr, format, copy);
    va_end(copy);
    if (formatted) {
      // Whole when it fits with its terminator, else the first 255 characters.
      snprintf(text, sizeof text, "%s", formatted);
    }
  }
  {
    // Formatting is done before the lock is taken, which keeps the locked part to a copy and a
    // store. Code that needs a matching status and message must use tvrGetStatusMessage, which
    // takes the same lock.
    std::lock_guard<std::mutex> hold(status_lock());
    memcpy(s.message, text, sizeof text);
    s.status.store(code, std::memory_order_release);
  }
  // With a crash level of 3000, status 3004 goes to dbg_err_crash, while 1005 is only printed, and
  // only when a debug code is set.
  if (code >= s.crash_level)
    dbg_err_crash("tvrSetStatus", "%s", text);
  else if (s.crash_level > 0 && dbg_code_get() != 0)
    out_printf("tvrSetStatus: %s\n", text);
}

void tvrSetStatus(int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  tvrSetStatusV(code, format, args);
  va_end(args);
}

// Answers the status that belongs to the copied message. A null buffer or a size below 1 gives the
// status alone; a short buffer gets a cut, terminated text.
int32_t tvrGetStatusMessage(char* buffer, int size) {
  std::lock_guard<std::mutex> hold(status_lock());
  if (buffer && size > 0) snprintf(buffer, static_cast<size_t>(size), "%s", session().message);
  return session().status.load();
}

int32_t tvrSessionInitialize(int16_t* first) {
  TvrSession& s = session();
  if (first) *first = 0;
  // Only a session at 3001 is built. A repeated call changes nothing and answers the current
  // status with *first at 0.
  if (tvrGetStatus() != TVR_NOT_INITIALIZED) return tvrGetStatus();
  s.crash_level = read_debug_level();
  apply_debug_level(s);
  // The status has to leave 3001 before the options are read, since tvrReadDebugOptions refuses an
  // uninitialised session. From here on tvrSetSessionFlag refuses changes too.
  tvrSetStatus(TVR_OK, "Tvr Session Initialize");

  // The session keeps its 18 debug options itself. "debug.tvr" is taken
  // from where configuration files live (the system directory, or the
  // current one only when the user asks for it), never from whatever
  // directory the host happens to run in.
  s.option_table = 1;
  wchar16 debug_file[CONF_LINE];
  // Read ahead of the table build, so that TVR_DBG_INIT already holds its value when the build
  // logs empty slots.
  if (config_locate_file(u"debug.tvr", debug_file)) tvrReadDebugOptions(debug_file);

  s.type_table = static_cast<TvrTypeInfo*>(getmem(TVR_TYPE_COUNT * sizeof(TvrTypeInfo)));
  s.instance_counters = new std::atomic<int32_t>[TVR_TYPE_COUNT];
  for (int i = 0; i < TVR_TYPE_COUNT; ++i) s.instance_counters[i].store(0);
  s.cq_mask_count = 0;
  s.cq_mask_widths = nullptr;
  s.udata_kind = udata_register_kind(nullptr, nullptr, nullptr);
  // The rows of the start-up table made the registrations it builds from.
  itvrTypeTableBuild(&s);
  build_circle_tables(s);
  if (first) *first = 1;
  // Read afresh, because a registration may have recorded another status during the build.
  return tvrGetStatus();
}

TvrStatus tvrSessionTerminate() {
  TvrSession& s = session();
  if (tvrGetStatus() == TVR_NOT_INITIALIZED) return TVR_FAILED;
  // Switched off first, or a level of 3001 or lower would send the closing status below to
  // dbg_err_crash.
  s.crash_level = TVR_CRASH_LEVEL_OFF;
  // The status returns to 3001 before the tables are released, so calls that check it are refused
  // from then on. Debug options and session flags keep their values for a later initialise.
  tvrSetStatus(TVR_NOT_INITIALIZED, "Tvr Session Terminate");
  rlsmem_and_null(&s.type_table);
  delete[] s.instance_counters;
  s.instance_counters = nullptr;
  rlsmem_and_null(&s.cq_mask_widths);
  s.cq_mask_count = 0;
  rlsmem_and_null(&s.circle_table);
  return TVR_OK;
}

TvrStatus tvrReadDebugOptions(const wchar16* file) {
  TvrSession& s = session();
  if (tvrGetStatus() == TVR_NOT_INITIALIZED) return TVR_FAILED;
  if (s.option_table < 0 || !file) return TVR_OK;
  if (wstr_len(file) >= 260) return TVR_OK;
  // Three bytes for each 16-bit unit, the most UTF-8 needs, and one for the terminator; longer
  // paths were turned away above.
  char path[3 * 260 + 1];
  wstostr(path, file);
  FILE* f = fopen(path, "r");
  if (!f) return TVR_OK;
  // Lines of at most 260 bytes, as option files are read; the rest of a
  // longer line is skipped.
  char line[262];
  while (fgets(line, sizeof line, f)) {
    size_t len = strlen(line);
    // The feof test spares a last line that has no newline.
    if (len > 0 && line[len - 1] != '\n' && !feof(f)) {
      int c;
      while ((c = fgetc(f)) != EOF && c != '\n') {
      }
    }
    int32_t value = 0;
    int slot = parse_option_line(line, &value);
    // Options the file does not name keep their values, and a later line for the same name wins.
    if (slot >= 0) s.debug_options[slot].store(value);
  }
  fclose(f);
  return TVR_OK;
}

int32_t tvrGetDebugOption(int32_t index) {
  if (index < 0 || index >= TVR_DEBUG_OPTION_COUNT) return 0;
  return session().debug_options[index].load(std::memory_order_relaxed);
}

// Answers the old value so that a caller can restore it. An index out of range also gives 0, which
// looks the same as an old value of 0.
int32_t tvrSetDebugOption(int32_t index, int32_t value) {
  if (index < 0 || index >= TVR_DEBUG_OPTION_COUNT) return 0;
  return session().debug_options[index].exchange(value);
}

const char* tvrDebugOptionName(int32_t index) {
  if (index < 0 || index >= TVR_DEBUG_OPTION_COUNT) return nullptr;
  return kDebugOptionNames[index];
}

int16_t tvrGetSessionFlag(int32_t index) {
  if (index < 0 || index >= TVR_SESSION_FLAG_COUNT) return 0;
  return session().session_flags[index];
}

int16_t tvrSetSessionFlag(int32_t index, int16_t value) {
  if (index < 0 || index >= TVR_SESSION_FLAG_COUNT) return 0;
  // Flags are plain words and can change only while the status is 3001. A refused change answers
  // 0, just like an old value of 0.
  if (tvrGetStatus() != TVR_NOT_INITIALIZED) return 0;
  int16_t old = session().session_flags[index];
  session().session_flags[index] = value;
  return old;
}

int16_t tvrGetEmbeddedFlag(int32_t index) { return index == 0 ? session().embedded_mode : 0; }

// May be changed at any time, but apply_debug_level reads it only during tvrSessionInitialize, so
// a value meant for that step must be set earlier.
int16_t tvrSetEmbeddedFlag(int32_t index, int16_t value) {
  if (index != 0) return 0;
  int16_t old = session().embedded_mode;
  session().embedded_mode = value;
  return old;
}

TvrStatus TvrReportObjectMemory() {
  if (tvrGetStatus() > TVR_GATE_READ || !itvrGetContext()) return TVR_NOT_STARTED;
  return itvrReportObjectMemory();
}

TvrStatus itvrReportObjectMemory() {
  TvrSession& s = session();
  out_printf("\n\n\n");
  int32_t total_count = 0;
  double total_k = 0.0;
  // Without a type table the loop is skipped, so a report after terminate shows zero objects.
  for (int t = 0; s.type_table && t < TVR_TYPE_COUNT; ++t) {
    int32_t n = s.instance_counters[t].load();
    if (n == 0) continue;
    // The product in 32 bits, as the report has always shown it; computed
    // unsigned so that a huge product wraps instead of overflowing.
    int32_t bytes = static_cast<int32_t>(static_cast<uint32_t>(n) *
                                         static_cast<uint32_t>(s.type_table[t].instance_size));
    // 512 objects of 200 bytes are 102400 bytes, shown as 100.00k. Rows of instance size 0 add to
    // the object count but contribute 0k, as their constructors size the records.
    double k = bytes / 1024.0;
    out_printf("%s: %d objects take %.2lfk\n", s.type_table[t].name, n, k);
    total_count += n;
    total_k += k;
  }
  out_printf("Total memory in use by memory handles: %d bytes\n",
             static_cast<int>(itvrHandleMemoryTotal()));
  // Overhead is reckoned at 20 bytes an object, so 512 objects show 10.00k.
  out_printf("%d total objects take %.2lfk memory with %.2lfk overhead\n", total_count, total_k,
             total_count * 20 / 1024.0);
  mem_print_stats();
  return TVR_OK;
}

TvrStatus TvrCQMaskSetScheme(const int32_t* widths, int32_t count) {
  return itvrCQMaskSetScheme(widths, count);
}

// Null widths clear the scheme whatever the count. Otherwise the session takes its own copy, and
// the caller keeps its array.
TvrStatus itvrCQMaskSetScheme(const int32_t* widths, int32_t count) {
  TvrSession& s = session();
  if (widths && count <= 0) return TVR_INVALID;
  rlsmem_and_null(&s.cq_mask_widths);
  s.cq_mask_count = 0;
  if (!widths) return TVR_OK;
  // The bound keeps the byte count, at most 4194304, well inside the int that getmem is given.
  if (count > (1 << 20)) return TVR_INVALID;
  s.cq_mask_widths = static_cast<int32_t*>(getmem(count * static_cast<int>(sizeof(int32_t))));
  memcpy(s.cq_mask_widths, widths, static_cast<size_t>(count) * sizeof(int32_t));
  s.cq_mask_count = count;
  return TVR_OK;
}

// Hands out the session's own array: callers must not release it, and it is gone after the next
// itvrCQMaskSetScheme or tvrSessionTerminate. Use itvrCQMaskCopyScheme to keep the widths longer.
TvrStatus itvrCQMaskGetScheme(int32_t** widths, int32_t* count) {
  if (!widths || !count) return TVR_INVALID;
  TvrSession& s = session();
  if (!s.cq_mask_widths) {
    dbg_err_warn("itvrCQMaskGetScheme", "no scheme has been defined");
    *widths = nullptr;
    *count = 0;
    return TVR_OK;
  }
  *widths = s.cq_mask_widths;
  *count = s.cq_mask_count;
  return TVR_OK;
}

// The array handed out is a separate getmem block for the caller to release. With no scheme the
// outputs are null and 0, and the status is still TVR_OK.
TvrStatus itvrCQMaskCopyScheme(int32_t** widths, int32_t* count) {
  int32_t* own = nullptr;
  int32_t n = 0;
  TvrStatus rc = itvrCQMaskGetScheme(&own, &n);
  if (rc != TVR_OK) return rc;
  *widths = nullptr;
  *count = n;
  if (own && n > 0) {
    *widths = static_cast<int32_t*>(getmem(n * static_cast<int>(sizeof(int32_t))));
    memcpy(*widths, own, static_cast<size_t>(n) * sizeof(int32_t));
  }
  return TVR_OK;
}

int32_t itvrGetUdataKind() { return session().udata_kind; }

// Answers a multiplier: key 11 gives 1 / 25.4, so 50.8 becomes 2.0. A key that is not in the table
// gives 0.0, so test the result before dividing by it.
double itvrKeyedDoubleLookup(int32_t unit) {
  static const struct {
    int32_t unit;
    double factor;
  } kUnits[] = {{1, 1.0},           {2, 12.0},           {11, 1.0 / 25.4},
                {12, 1.0 / 2.54},   {13, 100.0 / 2.54},  {14, 1.0 / 25400.0}};
  for (const auto& u : kUnits)
    if (u.unit == unit) return u.factor;
  return 0.0;
}
