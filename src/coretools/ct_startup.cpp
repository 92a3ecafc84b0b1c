// Core start-up, process values, build identification, debug flags and
// small helpers.
#include "coretools/ct_startup.h"
#include "coretools/ct_hooks.h"

#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basictk/baselib/thr.h"
#include "basictk/ctmemmgr/clump.h"
#include "coretools/ct_signal.h"
#include "coretools/ct_status.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/lang.h"
#include "coretools/msg_int.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/bind/vyk_pending.h"
#include "basictk/report/dbg_err.h"

namespace {

// The system name and the standard directories belong to the layers above
// (basictk/bind/vyk_pending.h).
void fa_init_system_directory(const char* name) {
  if (auto fn = core_hooks().init_system_directory) fn(name);
}
const char* fa_system_dir_env_name() {
  auto fn = core_hooks().system_dir_env_name;
  return fn ? fn() : nullptr;
}
int fa_init_standard_dirs(const char* directory) {
  auto fn = core_hooks().init_standard_dirs;
  return fn ? fn(directory) : int(VYK_NOT_AVAILABLE);
}
int os_std_dirs_init() {
  auto fn = core_hooks().std_dirs_init;
  return fn ? fn() : int(VYK_NOT_AVAILABLE);
}

double now_seconds() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6;
}

struct Timing {
  int read = 0;
  int on = 0;
  double last_mark = 0;
};
Timing g_timing;

int g_trail_version = 0;
int g_trail_report = 0;

void trail_report(const char* name) {
  if (g_trail_report) dbg_err_crash(name, "caller should not be checking trail version");
}

template <typename Ch>
int text_len(const Ch* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

// Copies at most n characters (n < 0: all) into the holder's block, which is
// made, grown or reused.
template <typename Ch>
void assign_text(Ch** holder, const Ch* text, int n) {
  if (!holder) return;
  if (!text) {
    rlsmem_and_null(holder);
    return;
  }
  int len = text_len(text);
  if (n >= 0 && n < len) len = n;
  int need = (len + 1) * static_cast<int>(sizeof(Ch));
  if (!*holder) {
    *holder = static_cast<Ch*>(getmem(need));
  } else if (debug_getmem_size(*holder) < need) {
    *holder = static_cast<Ch*>(relocmem(*holder, need));
  }
  memmove(*holder, text, static_cast<size_t>(len) * sizeof(Ch));
  (*holder)[len] = 0;
}

int g_core_switch = 1;
int g_config_switch = 0;
int g_config_first_time = 1;
int g_switch_a = 0, g_switch_b = 0, g_switch_c = 0;
wchar16 g_name1[CORE_NAME_MAX + 1];
wchar16 g_name2[CORE_NAME_MAX + 1];
CoreObjectHook g_hooks[3];
int g_app_count = 0;
char** g_app_vector = nullptr;
const char* g_app_name = nullptr;
void* g_app_data = nullptr;
int g_worker_count = 0;

int set_name(wchar16* slot, const wchar16* name) {
  if (!name) {
    slot[0] = 0;
    return E_NO_ERROR;
  }
  int len = text_len(name);
  if (len > CORE_NAME_MAX) return E_ERROR;
  memcpy(slot, name, (static_cast<size_t>(len) + 1) * sizeof(wchar16));
  return E_NO_ERROR;
}

int swap_value(int* slot, int value) {
  int old = *slot;
  *slot = value;
  return old;
}

int call_hook(int i, void* object) { return g_hooks[i] ? g_hooks[i](object) : 1; }

// Machine-type codes and names, in their fixed order.
struct MachineType {
  int code;
  const char* name;
};
const MachineType kMachineTypes[] = {
    {1, "vax"},         {2, ""},           {3, "sun386"},      {4, "nec"},
    {21, "nec_risc"},   {5, "apollo"},     {7, "decstation"},  {8, "hp300"},
    {9, "ibm_ps2"},     {10, "ibm_rt"},    {11, "tek"},        {12, "hp800"},
    {13, "mitsubishi"}, {14, "ibm_rs6000"}, {15, ""},          {16, "dg"},
    {17, "i486"},       {18, "sun3"},      {19, "sun4"},       {22, "mips_risc"},
    {25, "m88k"},       {26, "alpha_vms"}, {24, "alpha_unix"}, {27, "alpha_nt"},
    {29, "i486_nt"},    {28, "r4000_nt"},  {30, "hitachi"},    {32, "power_nt"},
    {33, "nec_mips"},   {34, "i486_linux"}, {35, "ia64_nt"},
};

// Build identification: fixed values of this build.
const char kReleaseCode[] = "M-72-34";
const char kReleaseVersion[] = "Version M-72-34";
const int kReleaseNumberX10 = 240;  // release number 24.0
char g_build_date[16] = "2002380";  // year 2002, week 38, day 0
char g_release_copy[32];
char g_build_version[32];

struct DebugFlag {
  int value;  // -1: not read yet
  char* name;
};
DebugFlag* g_flags = nullptr;  // expandable array

DebugFlag* flag_slot(int n) {
  int have = g_flags ? XAR_COUNT(&g_flags) : 0;
  if (n >= have) {
    DebugFlag* first = static_cast<DebugFlag*>(
        xar_alloc_or_extend(&g_flags, n + 1 - have, sizeof(DebugFlag), 8));
    for (int i = 0; i < n + 1 - have; ++i) first[i] = DebugFlag{-1, nullptr};
  }
  return &g_flags[n];
}

void keep_name(DebugFlag* f, const char* name) {
  if (f->name || !name) return;
  size_t len = strlen(name);
  f->name = static_cast<char*>(getmem(static_cast<int>(len + 1)));
  memcpy(f->name, name, len + 1);
}

}  // namespace

// ---- Start-up ----

int core_timing_on() { return g_timing.on; }

void core_timing_start() {
  if (!g_timing.read) {
    g_timing.read = 1;
    g_timing.on = getenv("VYK_DISPLAY_TIMING") != nullptr;
  }
  if (!g_timing.on) return;
  g_timing.last_mark = now_seconds();
  core_timing_now("\nRunning Application");
}

void core_timing_mark(const char* label, const char* text) {
  if (!g_timing.on) return;
  double now = now_seconds();
  double d = now - g_timing.last_mark;
  if (d < 0) d = 0;
  long whole = static_cast<long>(d);
  long ms = static_cast<long>((d - static_cast<double>(whole)) * 1000);
  out_printf("%27s: %3ld.%03ld seconds: %s\n", label ? label : "", whole, ms, text ? text : "");
  g_timing.last_mark = now;
}

void core_timing_now(const char* label) {
  if (!g_timing.on) return;
  double now = now_seconds();
  long whole = static_cast<long>(now);
  long hundredths = static_cast<long>((now - static_cast<double>(whole)) * 100);
  out_printf("%s, time is %ld.%02ld seconds.\n", label ? label : "", whole, hundredths);
}

int primary_tool_init(int flag) {
  ct_hooks_install();
  vyk_fmt_install_report_hooks();
  core_timing_start();
  lang_init_from_env();
  sig_layer_init();
  mem_init(nullptr);
  static const struct {
    const char* name;
    int size;
  } kStdRows[] = {
      {"1*double", 8}, {"2*double", 16}, {"3*double", 24}, {"K_NAME_SIZE*wchar_t", 64},
      {"Ref_color", 152},
  };
  for (const auto& row : kStdRows)
    if (clump_row_for_size(row.size) < 0) clump_register_std(row.name, row.size);
  if (flag) os_std_dirs_init();
  core_timing_mark("PrimaryToolInit", "done");
  return 0;
}

void Initialize_Core_system() {
  if (dbg_code_get() == 6969) out_printf("Initialize_Core_system\n");
}

int Initialize_Toolkit_File_Man(const char* system_name, const char* directory) {
  if (dbg_code_get() == 6969) out_printf("Initialize_Toolkit_File_Man\n");
  if (system_name) {
    fa_init_system_directory(system_name);
    if (!directory) {
      const char* variable = fa_system_dir_env_name();
      directory = variable ? getenv(variable) : nullptr;
      if (!directory) {
        out_fprintf(stderr, "system directory not found, (check configuration)\n");
        qor_exit(4);
        return 4;  // only when an installed exit function returns
      }
    }
  }
  return fa_init_standard_dirs(directory);
}

// ---- Trail version ----

void trl_input_version_set(int version) { g_trail_version = version; }
int trl_input_version() {
  trail_report("trl_input_version");
  return g_trail_version;
}
int trl_vers_is_less(int v) {
  trail_report("trl_vers_is_less");
  return g_trail_version != 0 && g_trail_version < v;
}
int trl_vers_ge_lt(int low, int high) {
  trail_report("trl_vers_ge_lt");
  return low <= g_trail_version && g_trail_version < high;
}
int trl_vers_in_range(int low, int high) { return trl_vers_ge_lt(low, high); }
int trl_input_version_known() { return g_trail_version != 0; }
int trl_input_version_get(int* out) {
  if (out) *out = g_trail_version;
  return 0;
}
int trl_vers_check_report(int on) { return swap_value(&g_trail_report, on); }

// ---- String holders ----

void wstr_assign(wchar16** holder, const wchar16* text) { assign_text(holder, text, -1); }
void str_assign(char** holder, const char* text) { assign_text(holder, text, -1); }
void wstr_assign_n(wchar16** holder, const wchar16* text, int n) {
  assign_text(holder, text, n < 0 ? 0 : n);
}
void str_assign_n(char** holder, const char* text, int n) {
  assign_text(holder, text, n < 0 ? 0 : n);
}

// ---- Process values ----

void core_switch_set(int value) { g_core_switch = value; }
int core_switch() { return g_core_switch; }
int config_switch_set(int value) { return swap_value(&g_config_switch, value); }
int config_switch() { return g_config_switch; }
int config_first_time() { return g_config_first_time; }
void config_first_time_clear() { g_config_first_time = 0; }
int core_switch_a_set(int value) { return swap_value(&g_switch_a, value); }
int core_switch_a() { return g_switch_a; }
int core_switch_b_set(int value) { return swap_value(&g_switch_b, value); }
int core_switch_b() { return g_switch_b; }
int core_switch_c_set(int value) { return swap_value(&g_switch_c, value); }
int core_switch_c() { return g_switch_c; }
int core_name1_set(const wchar16* name) { return set_name(g_name1, name); }
int core_name2_set(const wchar16* name) { return set_name(g_name2, name); }
const wchar16* core_name1() { return g_name1; }
const wchar16* core_name2() { return g_name2; }
void core_hook1_set(CoreObjectHook hook) { g_hooks[0] = hook; }
void core_hook2_set(CoreObjectHook hook) { g_hooks[1] = hook; }
void core_hook3_set(CoreObjectHook hook) { g_hooks[2] = hook; }
int core_hook1_call(void* object) { return call_hook(0, object); }
int core_hook2_call(void* object) { return call_hook(1, object); }
int core_hook3_call(void* object) { return call_hook(2, object); }
void core_app_info_set(int count, char** vector, const char* name) {
  g_app_count = count;
  g_app_vector = vector;
  g_app_name = name;
}
void core_app_data_set(void* data) { g_app_data = data; }
int core_app_count() { return g_app_count; }
char** core_app_vector() { return g_app_vector; }
const char* core_app_name() { return g_app_name; }
void* core_app_data() { return g_app_data; }

int worker_count_set(const wchar16* text) {
  if (!thrIsThreadingEnabled()) return 0;
  if (!text || !text[0] || !wstr_is_int_text(text)) return -1;
  int n = 0;
  for (const wchar16* p = text; *p; ++p) {
    if (*p == u'-') return -1;
    n = n * 10 + (*p - u'0');
    if (n > 4) n = 5;  // stops growth; capped below
  }
  if (n < 1) return -1;
  g_worker_count = n > 4 ? 4 : n;
  return 0;
}

int worker_count() {
  if (mem_strict_mode()) return 1;
  if (g_worker_count > 0) return g_worker_count;
  return thrProcessorCount();
}

int regtest_log(const char* text) {
  static int read = 0;
  static char path[1024];
  if (!read) {
    read = 1;
    const char* v = getenv("VYK_TUTORIAL_INHOUSE_REGTEST");
    if (v) snprintf(path, sizeof path, "%s", v);
  }
  if (!path[0]) return 0;
  // The file as named, never another version of it.
  MsgFile* f = msg_file_open(path, "a");
  if (f) {
    if (text) msg_file_puts(f, text);
    msg_file_close(f);
  }
  return 1;
}

// ---- Build identification ----

int machine_type_get() { return MACHINE_TYPE_CODE; }

const char* machine_type_name(int code) {
  for (const MachineType& m : kMachineTypes)
    if (m.code == code) return m.name;
  return "";
}

const char* release_code() { return kReleaseCode; }
const char* release_version_text() { return kReleaseVersion; }
const char* release_code_copy() {
  if (!g_release_copy[0]) snprintf(g_release_copy, sizeof g_release_copy, "%s", kReleaseCode);
  return g_release_copy;
}

const char* build_date_code_of(const char* text, char* out, int size) {
  static const char kInvalid[] = "INVALID";
  auto invalid = [&]() {
    snprintf(out, static_cast<size_t>(size), "%s", kInvalid);
    return out;
  };
  int digits = text ? static_cast<int>(strlen(text)) : 0;
  if (digits < 4 || digits > 7) return invalid();
  long value = 0;
  for (int i = 0; i < digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return invalid();
    value = value * 10 + (text[i] - '0');
  }
  int day = 0;
  if (digits == 5 || digits == 7) {
    day = static_cast<int>(value % 10);
    value /= 10;
  }
  int week = static_cast<int>(value % 100);
  int year = static_cast<int>(value / 100);
  if (digits < 6) year = year < 85 ? 2000 + year : 1900 + year;
  if (year < 1985 || year > 2084 || week < 0 || week > 53) return invalid();
  snprintf(out, static_cast<size_t>(size), "%04d%02d%1d", year, week, day);
  return out;
}

const char* build_date_code() {
  char result[sizeof g_build_date];
  build_date_code_of(g_build_date, result, sizeof result);
  memcpy(g_build_date, result, sizeof g_build_date);
  return g_build_date;
}

const char* build_version_code() {
  snprintf(g_build_version, sizeof g_build_version, "%-d%s", kReleaseNumberX10,
           build_date_code());
  return g_build_version;
}

// ---- Numbered debug flags ----

int get_debug_flag(int n, const char* name) {
  if (dbg_code_is_off() || n < 0) return 0;
  DebugFlag* f = flag_slot(n);
  keep_name(f, name);
  if (f->value != -1) return f->value;
  char var[32];
  snprintf(var, sizeof var, "DEBUG_FLAG_%d", n);
  const char* used = var;
  const char* v = getenv(var);
  if (!v && f->name) {
    v = getenv(f->name);
    if (v) used = f->name;
  }
  f->value = v ? atoi(v) : 0;
  char line[512];
  snprintf(line, sizeof line, "%s: %d  (%s)", used, f->value, f->name ? f->name : "");
  out_printf("get_debug_flag: %s\n", line);
  return f->value;
}

int set_debug_flag(int n, int value) {
  if (n < 0) return 0;
  DebugFlag* f = flag_slot(n);
  int old = f->value;
  f->value = value;
  out_printf("set_debug_flag: flag_number:%d, (%s), prev_val:%d, val:%d\n", n,
             f->name ? f->name : "", old, value);
  return old;
}

void debug_flag_toggle(int n) {
  if (n < 0) return;
  int v = flag_slot(n)->value;
  set_debug_flag(n, v == 0 ? 1 : 0);
}

void debug_flags_print() {
  out_printf("*** Used debug_flags: ***\n");
  int count = g_flags ? XAR_COUNT(&g_flags) : 0;
  for (int i = 0; i < count; ++i)
    if (g_flags[i].name) out_printf("#%3d, (%s), val:%d\n", i, g_flags[i].name, g_flags[i].value);
}

void debug_flags_free() {
  int count = g_flags ? XAR_COUNT(&g_flags) : 0;
  for (int i = 0; i < count; ++i) rlsmem(g_flags[i].name);
  if (g_flags) XAR_FREE(&g_flags);
}

// ---- Small helpers ----

void get_time_of_day(int32_t* seconds, int32_t* microseconds) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  if (seconds) *seconds = static_cast<int32_t>(tv.tv_sec);
  if (microseconds) *microseconds = static_cast<int32_t>(tv.tv_usec / 1000 * 1000);
}

void memset_big(void* dst, int byte, int64_t n) {
  auto* p = static_cast<unsigned char*>(dst);
  while (n > 0) {
    int64_t piece = n > 65535 ? 65535 : n;
    memset(p, byte, static_cast<size_t>(piece));
    p += piece;
    n -= piece;
  }
}

void swap_memory(void* a, void* b, int64_t n) {
  unsigned char buffer[1000];
  auto* x = static_cast<unsigned char*>(a);
  auto* y = static_cast<unsigned char*>(b);
  while (n > 0) {
    size_t piece = static_cast<size_t>(n > 1000 ? 1000 : n);
    memcpy(buffer, x, piece);
    memcpy(x, y, piece);
    memcpy(y, buffer, piece);
    x += piece;
    y += piece;
    n -= static_cast<int64_t>(piece);
  }
}

void swap_doubles(double* a, double* b) {
  double t = *a;
  *a = *b;
  *b = t;
}
void swap_ints(int* a, int* b) {
  int t = *a;
  *a = *b;
  *b = t;
}
void swap_pointer(void** a, void** b) {
  void* t = *a;
  *a = *b;
  *b = t;
}

int wstr_is_int_text(const wchar16* text) {
  if (!text) return 0;
  if (*text == u'-') ++text;
  for (; *text; ++text)
    if (*text < u'0' || *text > u'9') return 0;
  return 1;
}

int ptr_array_index(void* const* array, int count, const void* p) {
  for (int i = 0; array && i < count; ++i)
    if (array[i] == p) return i;
  return -1;
}

namespace {
int next_offset(const char* buffer, int offset) {
  int32_t next;
  memcpy(&next, buffer + offset, sizeof next);
  return next;
}
}  // namespace

int offset_list_count(const char* buffer, int first, OffsetListFilter filter) {
  int n = 0;
  for (int o = first; o != 0; o = next_offset(buffer, o))
    if (!filter || filter(buffer, o)) ++n;
  return n;
}

int offset_list_last(const char* buffer, int first) {
  int last = 0;
  for (int o = first; o != 0; o = next_offset(buffer, o)) last = o;
  return last;
}

int offset_list_has(const char* buffer, int first, int offset) {
  for (int o = first; o != 0; o = next_offset(buffer, o))
    if (o == offset) return 1;
  return 0;
}

int os_get_computer_name(char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) {
    buffer[0] = 0;
    return 0;
  }
  snprintf(buffer, static_cast<size_t>(size), "%s", name);
  return 1;
}

int str_copy_checked(const char* text, int size, char* buffer) {
  if (!buffer || size < 1) return 1;
  int len = text ? static_cast<int>(strlen(text)) : 0;
  if (len > size - 1) {
    buffer[0] = 0;
    return 1;
  }
  memcpy(buffer, text ? text : "", static_cast<size_t>(len) + 1);
  return 0;
}

void path_convert_delims(char* path, int kind) {
  if (!path) return;
  for (char* p = path; *p; ++p) {
    if (kind == 3 && (*p == '\\' || *p == '|')) *p = '/';
    else if (kind == 4 && (*p == '/' || *p == '|')) *p = '\\';
  }
}
