// Language and locale selection.
#include "coretools/lang.h"

#include <atomic>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "basictk/baselib/ziz_tls.h"
#include "coretools/codeset.h"
#include "coretools/codeset_int.h"
#include "coretools/ct_chario.h"
#include "coretools/vyk_fmt.h"
#include "basictk/report/dbg_err.h"

namespace {

// The process's language settings: set up once from the environment (by
// start-up, or by the first query of a program that skips it) and read by
// every thread after; the setters are for start-up and for a session's
// explicit switch. The values are atomics, so a query on another thread is
// never a data race. The first five are the multi-thread-safe set's names.
struct LangSettings {
  std::atomic<int> preset_flag{0};
  std::atomic<int> language{0};
  std::atomic<int> lang_is_japanese{0};
  std::atomic<int> generic_mb_checked{0};
  std::atomic<int> generic_mb{0};
  // Language recorded for the data file: lang_check_file_save stores its choice here, and the mode
  // does not follow it.
  std::atomic<int> file_lang{0};
  std::atomic<int> keep_process_lang{0};
  // Raised by lang_force_c once its own set-up is done. While it is 1, a later set-up leaves the
  // mode at 0 even for a name the table knows, such as "french".
  std::atomic<int> forced_c{0};
};
LangSettings g_lang;
// Held while the settings are set up from the environment: a query on
// another thread waits for the set-up instead of seeing half of it.
std::recursive_mutex g_set_up_lock;
std::string g_last_vyk_lang;  // under g_set_up_lock

// The release store pairs with the acquire loads of the two flags, so a thread that sees a flag
// set also sees the values stored before it.
void guarded_write(std::atomic<int>* slot, const char* name, int value) {
  if (thrMTSafeStaticsFind(name))
    dbg_err_crash("AbortIfInMTSafeSet", "The program uses static/global data (%s) in an unproper way",
                  name);
  slot->store(value, std::memory_order_release);
}

// The locale table: built-in rows, and rows a program may add from a file.
struct Table {
  std::mutex lock;
  bool built = false;
  std::vector<lang_locale_row> rows;
};
Table& table() {
  static Table t;
  return t;
}

// The caller holds t.lock. The old rows are replaced, so a rebuild also drops rows that came from
// a file.
void build_table_locked(Table& t) {
  // Order matters, since the lookups stop at the first match: "usascii" gives 0 although later
  // rows pair it with 6 and 11, and value 9 finds "chinese_tw" before "cht". Those later "usascii"
  // rows still make 6 and 11 known to lang_locale_known.
  static const lang_locale_row kRows[] = {
      {"usascii", 0},  {"C", 0},          {"japanese", 1},   {"french", 2},
      {"german", 3},   {"russian", 4},    {"ru", 4},         {"italian", 5},
      {"spanish", 7},  {"usascii", 6},    {"korean", 8},     {"chinese_tw", 9},
      {"chinese_cn", 10}, {"usascii", 11}, {"hebrew", 12},   {"cht", 9},
      {"chinese-traditional", 9}, {"chs", 10}, {"chinese-simplified", 10}, {"hebrew", 12},
  };
  t.rows.assign(std::begin(kRows), std::end(kRows));
  t.built = true;
}

// The table, built when it was not, under its lock.
struct TableHold {
  // Member order counts: hold locks t.lock, so t must be initialised first, and the constructor
  // body then builds under the lock. The mutex is not recursive, so code with a TableHold in scope
  // must not call a function that makes another.
  Table& t = table();
  std::lock_guard<std::mutex> hold{t.lock};
  TableHold() {
    if (!t.built) build_table_locked(t);
  }
};

void add_row(const char* name, int value) {
  lang_locale_row r{};
  // A name longer than 63 characters is cut and still terminated.
  std::snprintf(r.name, sizeof r.name, "%s", name);
  r.value = value;
  TableHold h;
  h.t.rows.push_back(r);
}

// Blank names: every byte below '!' as a signed value.
bool is_blank_name(const char* s) {
  // The cast makes bytes from 0x80 up negative, so a name made of such bytes counts as blank just
  // as spaces do, and so does an empty one.
  for (; *s; ++s)
    if (static_cast<signed char>(*s) >= '!') return false;
  return true;
}

// Gives "usascii" with the built-in rows. "C" is the answer when a file loaded with add 0 has
// replaced them and brought no row of value 0. The result is a copy, because the rows may move
// once the lock is released.
std::string first_plain_name() {
  TableHold h;
  for (const lang_locale_row& r : h.t.rows)
    if (r.value == 0) return r.name;
  return "C";
}

// Whether this thread is setting the mode up: a query from inside the
// set-up (a report it prints) takes the mode so far.
thread_local bool t_setting_up = false;
struct SettingUp {
  // Evaluated before the constructor sets the flag, so a nested object gets false here and leaves
  // the flag up for the set-up still running around it.
  bool outer = !t_setting_up;
  SettingUp() { t_setting_up = true; }
  ~SettingUp() {
    if (outer) t_setting_up = false;
  }
};

// The set-up from the environment, once, for a query made before it.
void set_up_from_env() {
  // Without this return, a query made during the set-up would pass the recursive lock, find
  // preset_flag still 0 and start the set-up again from inside itself.
  if (t_setting_up) return;
  std::lock_guard<std::recursive_mutex> hold(g_set_up_lock);
  // Second look, now under the lock: a thread that had to wait finds the mode already published.
  if (g_lang.preset_flag.load(std::memory_order_acquire)) return;
  lang_init_from_env();
}

}  // namespace

// ---- mode properties ----

int lang_codepage_of_mode(int mode) {
  if (mode == -1) mode = lang_get_mode();
  switch (mode) {
    case 1: return 932;
    case 8: return 949;
    case 9: return 950;
    case 10: return 936;
    default: return 0;
  }
}

int lang_mode_is_multibyte(int mode) {
  return mode == 1 || mode == 6 || mode == 8 || mode == 9 || mode == 10;
}
int lang_mode_is_hebrew(int mode) { return mode == 12; }
int lang_mode_is_generic(int mode) { return mode == 6 || mode == 11; }
int lang_get_is_japanese(void) {
  if (!g_lang.preset_flag.load(std::memory_order_acquire)) set_up_from_env();
  return g_lang.lang_is_japanese.load(std::memory_order_relaxed);
}

// ---- the mode ----

int lang_get_mode(void) {
  if (!g_lang.preset_flag.load(std::memory_order_acquire)) set_up_from_env();
  return g_lang.language.load(std::memory_order_relaxed);
}

int lang_set_mode(int mode) {
  // Read without running the set-up, so on a first call the result is the initial 0 and not what
  // the environment would have given.
  int previous = g_lang.language.load(std::memory_order_relaxed);
  guarded_write(&g_lang.language, "language", mode);
  guarded_write(&g_lang.lang_is_japanese, "lang_is_japanese", mode == LANG_JAPANESE);
  // Last: a thread that sees the flag sees the mode.
  guarded_write(&g_lang.preset_flag, "preset_flag", 1);
  // Narrow text of the layers below follows the mode from now on.
  wchar16_set_codeset(codeset_process_conversion());
  return previous;
}

namespace {

// VYK_LANG (exported as LANG) or else LANG; null when neither is usable.
const char* get_env_lang() {
  const char* v = std::getenv("VYK_LANG");
  if (v) {
    g_last_vyk_lang = v;
    if (is_blank_name(v)) {
      vyk_printf("WANRNING: VYK_LANG=%s is an invalid setting.\n", v);
    } else {
      // Programs started later inherit the choice through LANG. The value is then read back from
      // the environment, so the pointer is good until LANG is next changed.
      setenv("LANG", v, 1);
      return std::getenv("LANG");
    }
  }
  return std::getenv("LANG");
}

}  // namespace

// The mode is published once, when it is known.
int lang_init_from_env(void) {
  std::lock_guard<std::recursive_mutex> hold(g_set_up_lock);
  SettingUp setting_up;
  std::string default_name = first_plain_name();
  for (char& c : default_name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  int v = 0;
  // Stays 0 for a missing or blank name and while C is forced. The function returns v and not
  // mode, so a caller can get -1 or -2, or a table value that did not become the mode.
  int mode = 0;
  const char* name = get_env_lang();
  if (name) {
    std::string copy = name;  // setlocale may reuse the environment's storage
    v = lang_value_of_name(copy.c_str());
    if (v == -1) {
      lang_platform_setlocale(copy.c_str());
      mode = lang_generic_mode();
    } else if (v == -2 || g_lang.forced_c.load()) {
      std::setlocale(LC_ALL, "C");
    } else {
      mode = v;
      lang_platform_setlocale(copy.c_str());
    }
  } else if (dbg_code_get() != 0) {
    vyk_printf("\nWARNING: LANG environment is not set. Using default (%s).\n", default_name.c_str());
  }
  // Keeps '.' as the decimal point whatever locale was chosen, so numbers printed and parsed by
  // the C library do not change with the language. It has to follow the calls above, since LC_ALL
  // sets this category too.
  std::setlocale(LC_NUMERIC, "C");
  lang_set_mode(mode);
  return v;
}

int lang_force_c(void) {
  std::lock_guard<std::recursive_mutex> hold(g_set_up_lock);
  setenv("LANG", "C", 1);
  setenv("LC_ALL", "C", 1);
  // Needed beside LANG, because get_env_lang prefers VYK_LANG and would copy its old value back
  // over LANG.
  setenv("VYK_LANG", "C", 1);
  std::setlocale(LC_ALL, "C");
  lang_set_mode(0);
  // Down during the set-up below, which then looks "C" up in the table like another name; raised
  // afterwards for later set-ups.
  g_lang.forced_c.store(0);
  int r = lang_init_from_env();
  g_lang.forced_c.store(1);
  return r;
}

int lang_forced_c(void) { return g_lang.forced_c.load(); }

int lang_force_default(void) {
  std::lock_guard<std::recursive_mutex> hold(g_set_up_lock);
  setenv("LANG", first_plain_name().c_str(), 1);
  return lang_init_from_env();
}

// ---- the locale table ----

void lang_locale_init(void) {
  Table& t = table();
  std::lock_guard<std::mutex> hold(t.lock);
  // A query that came first has already built the table through TableHold. Rows added since then
  // are kept, because nothing is rebuilt here.
  if (t.built) {
    out_printf("lang_locale_init: The locale table is already initialized!\n");
    return;
  }
  build_table_locked(t);
}

int lang_locale_count(void) {
  TableHold h;
  return static_cast<int>(h.t.rows.size());
}

int lang_value_of_name(const char* name) {
  TableHold h;
  if (!name) return -1;
  if (is_blank_name(name)) return -2;
  for (const lang_locale_row& r : h.t.rows)
    if (strcasecmp(r.name, name) == 0) return r.value;
  return -1;
}

lang_locale_row lang_locale_find(int value) {
  TableHold h;
  for (const lang_locale_row& r : h.t.rows)
    if (r.value == value) return r;
  // An unknown value gives an empty name with value 0. As 0 is also a real language, test the name
  // or call lang_locale_known to tell the two apart.
  return lang_locale_row{};
}

int lang_locale_known(int value) {
  TableHold h;
  for (const lang_locale_row& r : h.t.rows)
    if (r.value == value) return 1;
  return 0;
}

int lang_ext_language_value(const char* keyword) {
  static const struct {
    const char* keyword;
    int value;
  } kKeywords[] = {
      {"ENGLISH", 0}, {"C", 0},           {"JAPANESE", 1},   {"FRENCH", 2},
      {"GERMAN", 3},  {"RUSSIAN", 4},     {"ITALIAN", 5},    {"SPANISH", 7},
      {"GENERIC_LANG", 6}, {"KOREAN", 8}, {"CHINESE_TW", 9}, {"CHINESE_CN", 10},
      {"GENERIC_LANG_SB", 11}, {"HEBREW", 12},
  };
  if (!keyword) return -1;
  // Case matters here, unlike in lang_value_of_name: "FRENCH" gives 2 and "french" gives -1.
  for (const auto& k : kKeywords)
    if (std::strcmp(k.keyword, keyword) == 0) return k.value;
  return -1;
}

// ---- generic locales ----

int lang_generic_mode(void) {
  // The environment is read once and the answer kept, so a later change of the variable has no
  // effect until lang_test_reset.
  if (!g_lang.generic_mb_checked.load(std::memory_order_acquire)) {
    int mb = 0;
    const char* v = std::getenv("CUSTOM_LOCALE_IS_MULTIBYTE");
    if (v) {
      size_t n = std::strlen(v);
      if (n >= 1 && n <= 31) mb = strcasecmp(v, "true") == 0;
    }
    guarded_write(&g_lang.generic_mb, "generic_mb", mb);
    guarded_write(&g_lang.generic_mb_checked, "generic_mb_checked", 1);
  }
  return g_lang.generic_mb.load(std::memory_order_relaxed) ? LANG_GENERIC : LANG_GENERIC_SB;
}

int lang_generic_text_dir(char* dst) {
  if (!lang_mode_is_generic(lang_get_mode())) return 0;
  const char* v = std::getenv("CUSTOM_LOCALE_TEXT_DIR");
  if (!v) return 0;
  size_t n = std::strlen(v);
  // 31 characters and the terminator fill the 32 bytes of dst. A longer value is refused whole
  // instead of being cut, and dst stays untouched.
  if (n < 1 || n > 31) return 0;
  std::memcpy(dst, v, n + 1);
  return 1;
}

// ---- switching ----

int lang_switch_locale(int mode) {
  const char* name = nullptr;
  switch (mode) {
    case 1: name = "japanese"; break;
    case 8: name = "korean"; break;
    case 9: name = "cht"; break;
    case 10: name = "chs"; break;
    case 6: break;
    default: return 0;
  }
  if (name) {
    // The mode changes after the platform has accepted the locale, so a failed switch leaves the
    // old mode in force.
    if (!lang_platform_setlocale(name)) return 0;
    lang_set_mode(mode);
  }
  std::setlocale(LC_NUMERIC, "C");
  return 1;
}

void lang_reset_c(void) {
  std::setlocale(LC_ALL, "C");
  lang_set_mode(0);
}

void lang_reset_c2(void) { lang_reset_c(); }

int lang_set_file_lang(int lang) { return g_lang.file_lang.exchange(lang); }

int lang_get_file_lang(void) { return g_lang.file_lang.load(); }

int lang_set_keep_process_lang(int on) { return g_lang.keep_process_lang.exchange(on); }

namespace {

// A failed switch ends in the C locale and mode 0, and the 0 returned still tells the caller that
// it failed.
int switch_or_reset(int mode) {
  int r = lang_switch_locale(mode);
  if (!r) lang_reset_c();
  return r;
}

}  // namespace

int lang_check_file_load(int file_lang) {
  int mode = lang_get_mode();
  // An unknown language counts as the session's own, so such a file loads without a warning or a
  // switch.
  if (!lang_locale_known(file_lang)) file_lang = mode;
  if (file_lang == mode) return 0;
  if (mode != 0) {
    out_printf(
        "Warning:: Loading a non-english file into another non-english session\n"
        "The data integrity is not guranteed\n");
    return 0;
  }
  // The session is in mode 0 here. A Japanese file (1) switches the process, while a French one
  // (2) is single-byte and changes nothing.
  if (lang_mode_is_multibyte(file_lang)) return switch_or_reset(file_lang);
  return 0;
}

int lang_check_file_save(int file_lang) {
  int mode = lang_get_mode();
  int c = lang_locale_known(file_lang) ? file_lang : mode;
  int r = 0;
  if (c != mode) {
    if (mode != 0)
      out_printf(
          "Warning:: A non-english file is saved under a non-english session\n"
          "Data integrity is not guaranteed\n");
    else if (lang_mode_is_multibyte(c))
      r = switch_or_reset(c);
  }
  // mode is still the value from before a switch, so going from 0 to 8 leaves c at 8. In mode 1, a
  // file of language 2 is recorded as 2, or as 1 with keep_process_lang on, and a file of language
  // 0 as 1.
  if (mode != 0 && (file_lang == 0 || g_lang.keep_process_lang.load())) c = mode;
  lang_set_file_lang(c);
  return r;
}

// ---- Hebrew letters ----

int lang_byte_is_hebrew(int byte, int only_in_mode) {
  // These are the 27 Hebrew letters, final forms included, of the single-byte Hebrew code pages.
  if (byte < 0xE0 || byte > 0xFA) return 0;
  return !only_in_mode || lang_get_mode() == LANG_HEBREW;
}

int wchar_is_hebrew(wchar16 unit, int only_in_mode) {
  wchar16 s[2] = {unit, 0};
  char b[8] = {0};
  wstostr(b, s);
  return lang_byte_is_hebrew(static_cast<unsigned char>(b[0]), only_in_mode);
}

// ---- extra locale rows ----

int langLoadExtTbl(const char* path, int add) {
  if (!path) return 100;  // E_ERROR
  ct_text_file* f = ct_text_open(path, "r");
  if (!f) {
    out_printf("langLoadExtTbl: File \"%s\" could not be opened.\n", path);
    return -1;
  }
  // The old rows go after the file has opened, so a wrong path leaves the table as it was. built
  // stays true, which keeps the built-in rows from coming back, and the block releases the lock
  // before add_row takes it.
  if (!add) {
    TableHold h;
    h.t.rows.clear();
  }
  // The states go one way: lines are skipped up to [LOCALE], then up to {WINDOWS}, and then read
  // as entries until a line with a bracket or brace. "FRENCH fr_FR" adds the name fr_FR with value
  // 2.
  enum { kFindLocale, kFindWindows, kEntries } state = kFindLocale;
  char line[82];
  while (ct_text_gets(line, 81, f)) {
    if (line[0] == 0) break;
    if (line[0] == '!') continue;
    bool brackets = std::strpbrk(line, "[]") != nullptr;
    if (state == kFindLocale) {
      const char* b = std::strchr(line, '[');
      if (b && std::strncmp(b, "[LOCALE]", 8) == 0) state = kFindWindows;
      continue;
    }
    if (state == kFindWindows) {
      const char* b = std::strchr(line, '{');
      if (b && std::strncmp(b, "{WINDOWS}", 9) == 0) {
        state = kEntries;
        continue;
      }
      if (brackets) break;
      continue;
    }
    if (std::strpbrk(line, "[]{}")) break;
    line[std::strcspn(line, "\n")] = 0;
    char* save = nullptr;
    char* keyword = strtok_r(line, " \t\r", &save);
    char* name = keyword ? strtok_r(nullptr, " \t\r", &save) : nullptr;
    if (!keyword) continue;
    int value = lang_ext_language_value(keyword);
    if (value < 0)
      out_printf("Unrecognized language \"%s\" in %s.\n", keyword, path);
    else if (name)
      add_row(name, value);
  }
  ct_text_close(f);
  return 0;
}

int lang_load_ext_default(int add) {
  const char* dir = std::getenv("VYK_DIRECTORY");
  if (!dir) return -1;
  char path[257];
  int n = std::snprintf(path, sizeof path, "%s/text/vyk_i18n.res", dir);
  // snprintf returns the length it needed, so more than 256 means the path was cut.
  if (n < 0 || n > 256) return -1;
  return langLoadExtTbl(path, add);
}

// The mode and preset_flag are left alone, so no new set-up from the environment follows.
void lang_test_reset(void) {
  g_lang.forced_c.store(0);
  g_lang.generic_mb_checked.store(0);
  g_lang.generic_mb.store(0);
  g_lang.file_lang.store(0);
  g_lang.keep_process_lang.store(0);
  Table& t = table();
  std::lock_guard<std::mutex> hold(t.lock);
  build_table_locked(t);
}

// ---- multi-thread-safe registration ----

void mt_share_lang_is_japanese(void) { thrMTSafeStaticsAdd("lang_is_japanese"); }
void mt_unshare_lang_is_japanese(void) { thrMTSafeStaticsRemove("lang_is_japanese"); }
void mt_share_preset_flag(void) { thrMTSafeStaticsAdd("preset_flag"); }
void mt_unshare_preset_flag(void) { thrMTSafeStaticsRemove("preset_flag"); }
void mt_share_language(void) { thrMTSafeStaticsAdd("language"); }
void mt_unshare_language(void) { thrMTSafeStaticsRemove("language"); }
void mt_share_generic_mb_checked(void) { thrMTSafeStaticsAdd("generic_mb_checked"); }
void mt_unshare_generic_mb_checked(void) { thrMTSafeStaticsRemove("generic_mb_checked"); }
void mt_share_generic_mb(void) { thrMTSafeStaticsAdd("generic_mb"); }
void mt_unshare_generic_mb(void) { thrMTSafeStaticsRemove("generic_mb"); }
