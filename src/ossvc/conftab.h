// Option tables: ten numbered tables of option rows. Each row names an
// option, the kind of value it takes (a type keyword, or one allowed value),
// and the functions that apply a value, report the current one and list
// the allowed ones. Table 0 is the core's own; 1 to 9 are handed out.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

enum { CONF_TABLES = 10, CONF_NAME = 32, CONF_TYPE = 80 };

struct config_option_row;
// For a "#MULTILINE" row: (open file, value text, line counter, user value).
// Otherwise: (value id, value text, option name, user value).
typedef int (*ConfSetFn)(intptr_t first, const wchar16* value, const void* third, int user);
// Answers by the row's type: int, double (through the double form), text,
// array of texts (first element is the value) or the value id.
typedef intptr_t (*ConfGetFn)(const wchar16* name);
typedef double (*ConfGetRealFn)(const wchar16* name);
typedef const char* const* (*ConfListFn)(const config_option_row* row);
typedef int (*ConfFilterFn)(const wchar16* keyword, const wchar16* type);

struct config_option_row {
  wchar16 name[CONF_NAME];
  wchar16 type[CONF_TYPE];
  int value_id;
  ConfSetFn set;
  ConfGetFn get;
  ConfListFn list;
  int visibility;
  int settable;
  int spare;
  int flags;
  wchar16* default_text;
  wchar16* help;
  int user;
};

struct config_decl_record {
  char name[CONF_NAME];
  char type[CONF_TYPE];
  int value_id;
  ConfSetFn set;
  ConfGetFn get;
  int visibility;
  int spare;
  int flags;
  int unused;
  const wchar16* help;
};

// ---- Table store ----
config_option_row* config_table_get(int table);
int config_table_rows(int table);  // -1 when never created
int config_free_table_number();
int config_table_free(int table);

// ---- Declaration ----
int set_config_table_entry(int table, const char* name, const char* type, int value_id,
                           ConfSetFn set, ConfGetFn get, ConfListFn list, int visibility,
                           int spare, int flags, const wchar16* default_text, int user);
int set_config_table_entry_short(int table, const char* name, const char* type, int value_id,
                                 ConfSetFn set, ConfGetFn get, ConfListFn list, int visibility,
                                 int spare, int flags);
int set_config_table_record(int table, const config_decl_record* record);
int set_config_table_records(int table, const config_decl_record* records);
int config_rows_kind_set(int table, const char* const* names, int count, int visibility);

// ---- Row lookup ----
int config_row_find_name(const wchar16* name, const config_option_row* rows, int count, int start);
int config_find_row(wchar16* keyword, const wchar16* value, const config_option_row* rows,
                    int count, int* exact);
int config_type_is_standard(const wchar16* type);
int config_type_is_keyword(const wchar16* type);  // the six and "#EXCEPT"

// ---- Value queries ----
const wchar16* config_option_value(int table, const wchar16* keyword, ConfFilterFn filter,
                                   wchar16* buffer);
const wchar16* config_option_value_row(int table, const wchar16* keyword, ConfFilterFn filter,
                                       int row, wchar16* buffer);
const char* config_option_value_narrow(int table, const wchar16* keyword, ConfFilterFn filter);
int config_get_option_entry(const wchar16* keyword, wchar16* out);
int config_get_option_entry_code(const wchar16* keyword, wchar16* out);
// *out: a new array of count 260-unit texts, released with rlsmem.
int config_option_values(const wchar16* keyword, wchar16 (**out)[260], int* count);

// ---- Session setting ----
int config_option_set_session_low(const wchar16* keyword, const wchar16* value);
int config_option_set_session(const wchar16* keyword, const wchar16* value);
void config_record_session_value(const wchar16* keyword, const wchar16* value, int row,
                                 const config_option_row* rows);

// The current-configuration hook ("add_to_current_config"), looked up once.
typedef int (*ConfRecordFn)(const wchar16* keyword, wchar16* value, const wchar16* second,
                            int index, int kind, const wchar16* source,
                            const config_option_row* rows, int flag);
ConfRecordFn config_record_hook(int* available);
