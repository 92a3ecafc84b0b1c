// Option tables.
#include "ossvc/conftab.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "coretools/codeset.h"
#include "coretools/ct_string.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "basictk/bind/vyk_bind.h"

namespace {

struct Table {
  bool made = false;
  std::vector<config_option_row> rows;
};
Table g_tables[CONF_TABLES];

std::recursive_mutex& lock() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

const wchar16* const kStandard[] = {u"#NONSTD", u"#INT", u"#DOUBLE", u"#STRING", u"#MULTILINE",
                                    u"#MULTISTR"};

void upper_into(wchar16* dst, int room, const char* src) {
  wchar16 wide[CONF_TYPE * 3] = {0};
  char cut[CONF_TYPE * 3];
  std::snprintf(cut, sizeof cut, "%s", src);
  strtows(wide, cut);
  wstr_upper_ncopy(wide, dst, room - 1);
  dst[room - 1] = 0;
}

wchar16* new_copy(const wchar16* text) { return text ? wstr_dup(text) : nullptr; }

int append(int table, config_option_row row) {
  std::lock_guard<std::recursive_mutex> guard(lock());
  g_tables[table].rows.push_back(row);
  return 0;
}

void make_table(int table) {
  std::lock_guard<std::recursive_mutex> guard(lock());
  g_tables[table].made = true;
}

config_option_row make_row(const char* name, const char* type, int value_id, ConfSetFn set,
                           ConfGetFn get, ConfListFn list, int visibility, int spare, int flags) {
  config_option_row row{};
  upper_into(row.name, CONF_NAME, name);
  upper_into(row.type, CONF_TYPE, type);
  row.value_id = value_id;
  row.set = set;
  row.get = get;
  row.list = list;
  row.visibility = visibility;
  row.settable = 1;
  row.spare = spare;
  row.flags = (flags & 0xF) ? flags : (flags & 0xC00);
  return row;
}

// Declarations into table 0 that are listed must be fully specified.
bool refused(int table, int visibility, const char* type, const char* name, bool get_missing) {
  if (table != 0 || visibility != 1) return false;
  if (std::strcmp(type, "#NONSTD") == 0) {
    xar_fatal_error("set_config_table_entry",
                    vyk_sprintf(nullptr, "NONSTANDARD for option %s is not allowed!\n", name));
    return true;
  }
  if (get_missing) {
    xar_fatal_error("set_config_table_entry",
                    vyk_sprintf(nullptr, "NULLFN for option %s is not allowed!\n", name));
    return true;
  }
  return false;
}

thread_local wchar16 t_number[64];

}  // namespace

// ---- Table store ----

config_option_row* config_table_get(int table) {
  if (table < 0 || table >= CONF_TABLES) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(lock());
  if (!g_tables[table].made) return nullptr;
  return g_tables[table].rows.data();
}

int config_table_rows(int table) {
  if (table < 0 || table >= CONF_TABLES) return -1;
  std::lock_guard<std::recursive_mutex> guard(lock());
  return g_tables[table].made ? static_cast<int>(g_tables[table].rows.size()) : -1;
}

int config_free_table_number() {
  std::lock_guard<std::recursive_mutex> guard(lock());
  for (int i = 1; i < CONF_TABLES; ++i)
    if (!g_tables[i].made) return i;
  return -1;
}

int config_table_free(int table) {
  if (table < 1 || table >= CONF_TABLES) return -1;
  std::lock_guard<std::recursive_mutex> guard(lock());
  for (config_option_row& row : g_tables[table].rows) {
    rlsmem(row.default_text);
    rlsmem(row.help);
  }
  g_tables[table] = Table{};
  return 0;
}

// ---- Declaration ----

int set_config_table_entry(int table, const char* name, const char* type, int value_id,
                           ConfSetFn set, ConfGetFn get, ConfListFn list, int visibility,
                           int spare, int flags, const wchar16* default_text, int user) {
  if (table < 0 || table >= CONF_TABLES) return 92;
  make_table(table);
  if (!name || !*name || !type || !*type) return 3;
  if (refused(table, visibility, type, name, !get && std::strcmp(type, "#EXCEPT") != 0)) return 26;
  config_option_row row = make_row(name, type, value_id, set, get, list, visibility, spare, flags);
  row.default_text = new_copy(default_text);
  row.user = user;
  return append(table, row);
}

int set_config_table_entry_short(int table, const char* name, const char* type, int value_id,
                                 ConfSetFn set, ConfGetFn get, ConfListFn list, int visibility,
                                 int spare, int flags) {
  return set_config_table_entry(table, name, type, value_id, set, get, list, visibility, spare,
                                flags, nullptr, 0);
}

int set_config_table_record(int table, const config_decl_record* r) {
  if (table < 0 || table >= CONF_TABLES || !r) return 92;
  make_table(table);
  char name[CONF_NAME + 1] = {0}, type[CONF_TYPE + 1] = {0};
  std::memcpy(name, r->name, CONF_NAME);
  std::memcpy(type, r->type, CONF_TYPE);
  if (!name[0] || !type[0]) return 3;
  config_option_row row =
      make_row(name, type, r->value_id, r->set, r->get, nullptr, r->visibility, r->spare, r->flags);
  row.help = new_copy(r->help);
  append(table, row);
  if (refused(table, r->visibility, type, name, !r->get)) return 26;
  return 0;
}

int set_config_table_records(int table, const config_decl_record* records) {
  int n = 0;
  for (; records && records[n].name[0]; ++n) set_config_table_record(table, &records[n]);
  return n;
}

int config_rows_kind_set(int table, const char* const* names, int count, int visibility) {
  if (table < 0 || table >= CONF_TABLES || !names || count <= 0) return 0;
  std::lock_guard<std::recursive_mutex> guard(lock());
  int changed = 0;
  for (config_option_row& row : g_tables[table].rows) {
    for (int i = 0; i < count; ++i) {
      if (names[i] && wstr_cmp_str(row.name, names[i]) == 0) {
        row.visibility = visibility;
        ++changed;
        break;
      }
    }
  }
  return changed;
}

// ---- Row lookup ----

int config_row_find_name(const wchar16* name, const config_option_row* rows, int count, int start) {
  if (!name || !rows) return -1;
  for (int i = start < 0 ? 0 : start; i < count; ++i)
    if (wstr_icmp(rows[i].name, name) == 0) return i;
  return -1;
}

int config_type_is_standard(const wchar16* type) {
  if (!type) return 0;
  for (const wchar16* k : kStandard)
    if (wstr_cmp(type, k) == 0) return 1;
  return 0;
}

int config_type_is_keyword(const wchar16* type) {
  return config_type_is_standard(type) || (type && wstr_cmp(type, u"#EXCEPT") == 0);
}

int config_find_row(wchar16* keyword, const wchar16* value, const config_option_row* rows,
                    int count, int* exact) {
  if (!keyword) return -1;
  wstr_upper_copy(keyword, keyword);
  int dummy = 0;
  if (!exact) exact = &dummy;
  *exact = 1;
  std::u16string upper_value;
  for (const wchar16* v = value; v && *v; ++v) upper_value.push_back(wchar_upper(*v));
  bool met = false;
  for (int i = config_row_find_name(keyword, rows, count, 0); i >= 0;
       i = config_row_find_name(keyword, rows, count, i + 1)) {
    met = true;
    if (config_type_is_keyword(rows[i].type)) {
      *exact = 0;
      return i;
    }
    if (wstr_cmp(upper_value.c_str(), rows[i].type) == 0) return i;
  }
  return met ? -5 : -1;
}

// ---- Value queries ----

const wchar16* config_option_value_row(int table, const wchar16* keyword, ConfFilterFn filter,
                                       int index, wchar16* buffer) {
  std::lock_guard<std::recursive_mutex> guard(lock());
  const config_option_row* rows = config_table_get(table);
  int count = config_table_rows(table);
  if (!rows || !keyword || index < 0 || index >= count) return nullptr;
  const config_option_row& row = rows[index];
  if (!row.get) return nullptr;
  if (filter && !filter(keyword, row.type)) return nullptr;
  wchar16* number = buffer ? buffer : t_number;
  if (!config_type_is_keyword(row.type)) {
    intptr_t id = row.get(row.name);
    for (int i = index; i >= 0 && i < count; i = config_row_find_name(row.name, rows, count, i + 1))
      if (rows[i].value_id == id) return rows[i].type;
    return nullptr;
  }
  if (wstr_cmp(row.type, u"#INT") == 0) {
    vyk_wsprintf(number, "%d", static_cast<int>(row.get(row.name)));
    return number;
  }
  if (wstr_cmp(row.type, u"#DOUBLE") == 0) {
    double v = reinterpret_cast<ConfGetRealFn>(reinterpret_cast<void (*)()>(row.get))(row.name);
    vyk_wsprintf(number, "%lf", v);
    return number;
  }
  if (wstr_cmp(row.type, u"#MULTILINE") == 0 || wstr_cmp(row.type, u"#MULTISTR") == 0)
    return reinterpret_cast<const wchar16*>(row.get(row.name));
  auto* array = reinterpret_cast<wchar16* const*>(row.get(row.name));
  return array ? array[0] : nullptr;
}

const wchar16* config_option_value(int table, const wchar16* keyword, ConfFilterFn filter,
                                   wchar16* buffer) {
  const config_option_row* rows = config_table_get(table);
  int first = config_row_find_name(keyword, rows, config_table_rows(table), 0);
  if (first < 0) return nullptr;
  return config_option_value_row(table, keyword, filter, first, buffer);
}

const char* config_option_value_narrow(int table, const wchar16* keyword, ConfFilterFn filter) {
  thread_local char narrow[260 * 3];
  const wchar16* value = config_option_value(table, keyword, filter, nullptr);
  if (!value) return nullptr;
  wchar16 cut[260] = {0};
  wstr_ncopy(cut, value, 259);
  wstostr(narrow, cut);
  return narrow;
}

int config_get_option_entry(const wchar16* keyword, wchar16* out) {
  if (!keyword || !out) return -2;
  wchar16 number[64];
  const wchar16* value = config_option_value(0, keyword, nullptr, number);
  if (!value) return -4;
  wstr_ncopy(out, value, 80);
  out[80] = 0;
  return wstr_len(value) > 80 ? -6 : 0;
}

int config_get_option_entry_code(const wchar16* keyword, wchar16* out) {
  int status = config_get_option_entry(keyword, out);
  if (status == -2) return -2;
  return status == -4 ? -5 : 0;
}

int config_option_values(const wchar16* keyword, wchar16 (**out)[260], int* count) {
  if (!keyword || !out) return -2;
  *out = nullptr;
  if (count) *count = 0;
  std::lock_guard<std::recursive_mutex> guard(lock());
  const config_option_row* rows = config_table_get(0);
  int first = config_row_find_name(keyword, rows, config_table_rows(0), 0);
  if (first < 0 || !rows[first].get) return -4;
  std::vector<std::u16string> values;
  const config_option_row& row = rows[first];
  if (wstr_cmp(row.type, u"#MULTILINE") == 0 || wstr_cmp(row.type, u"#MULTISTR") == 0 ||
      wstr_cmp(row.type, u"#INT") == 0 || wstr_cmp(row.type, u"#DOUBLE") == 0 ||
      !config_type_is_keyword(row.type)) {
    wchar16 number[64];
    if (const wchar16* v = config_option_value_row(0, keyword, nullptr, first, number)) values.emplace_back(v);
  } else if (auto* array = reinterpret_cast<wchar16* const*>(row.get(row.name))) {
    // The array is an expandable array of texts: its count comes with it.
    int n = XAR_COUNT(&array);
    for (int i = 0; i < n; ++i)
      if (array[i]) values.emplace_back(array[i]);
  }
  if (values.empty()) return -4;
  auto* texts = static_cast<wchar16(*)[260]>(getmem(static_cast<int>(values.size() * 520)));
  int status = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i].size() > 259) status = -6;
    wstr_ncopy(texts[i], values[i].c_str(), 259);
    texts[i][259] = 0;
  }
  *out = texts;
  if (count) *count = static_cast<int>(values.size());
  return status;
}

// ---- Session setting ----

ConfRecordFn config_record_hook(int* available) {
  static ConfRecordFn hook = nullptr;
  static bool looked = false;
  std::lock_guard<std::recursive_mutex> guard(lock());
  // Kept once a host has bound it.
  if (!looked) {
    hook = vyk_call_as<ConfRecordFn>("add_to_current_config");
    looked = vyk_is_bound("add_to_current_config") != 0;
  }
  if (available) *available = hook && vyk_is_bound("add_to_current_config");
  return hook;
}

void config_record_session_value(const wchar16* keyword, const wchar16* value, int row,
                                 const config_option_row* rows) {
  config_record_hook(nullptr)(keyword, wstr_dup(value ? value : u""), nullptr, row, 80,
                              u"Current Session", rows, 0);
}

int config_option_set_session_low(const wchar16* keyword, const wchar16* value) {
  config_option_row* rows = config_table_get(0);
  int count = config_table_rows(0);
  if (!rows || count <= 0 || !keyword) return -4;
  wchar16 key[CONF_NAME] = {0};
  wstr_ncopy(key, keyword, CONF_NAME - 1);
  int exact = 0;
  int i = config_find_row(key, value, rows, count, &exact);
  if (i == -1) return -4;
  if (i < 0) return -2;
  const config_option_row& row = rows[i];
  if (config_type_is_keyword(row.type) && (!value || !*value)) return -2;
  if (!row.set || !row.settable) return -2;
  row.set(row.value_id, value ? value : u"", row.name, row.user);
  config_record_session_value(keyword, value, i, rows);
  return 0;
}

int config_option_set_session(const wchar16* keyword, const wchar16* value) {
  int status = config_option_set_session_low(keyword, value);
  return status == -2 || status == -5 ? status : 0;
}
