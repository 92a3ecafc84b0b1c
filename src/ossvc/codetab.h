// Code tables between the national character sets and Unicode, the
// conversion of core text to Unicode (euro and florin handling), the loaders
// that fill a Unicode-indexed table of core characters, a parser of
// label|'value' texts and four language switches.
//
// The table rows are generated at build time from the platform's iconv
// (tools/codetab). Nothing here is locked: the tables, switches and the euro
// cell are process-wide and set from the host's thread.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

struct code_table_desc;
typedef void (*code_table_loader)(code_table_desc desc);

struct code_table_desc {
  const int32_t (*rows)[3];  // rows of three ints, a final row of zeros
  int32_t row_count;         // including the final zero row
  const char* text_format;   // "%i %i" or "%i %i %i"
  int32_t unicode_column;
  int32_t jis_column;        // -1: JIS derived from the Shift-JIS column
  int32_t sjis_column;       // -1 when none
  int32_t native_column;     // the table's own code for the direct loaders, or -1
  int32_t lang_mode;         // 1 Japanese, 8 Korean, 9/10 Chinese, 12 Hebrew
  code_table_loader loader;
  int32_t jis_x0212;         // 1: supplementary set (EUC prefix 0x8F)
};

enum {
  CODE_TABLE_JIS_X0201 = 0,
  CODE_TABLE_JIS_X0208 = 1,
  CODE_TABLE_JIS_X0212 = 2,
  CODE_TABLE_KSC5601_HANGUL = 3,
  CODE_TABLE_BIG5 = 4,
  CODE_TABLE_GB2312 = 5,
  CODE_TABLE_ISO8859_8 = 6,
  CODE_TABLE_COUNT = 7,
};
extern const code_table_desc code_tables[CODE_TABLE_COUNT];
extern const int code_table_count;

// 65536 cells by Unicode value: the core character, 0 when unknown. Made
// (zeroed) on first use; the loaders fill it.
wchar16* unicode_to_core();
void unicode_to_core_clear();

// Copies source to destination turning the core character of byte 0xA4 into
// U+20AC unless the florin switch is on; always terminates the destination
// (room: source length + 1). Answers the characters converted.
int VykWstrToUnicode(const wchar16* source, wchar16* destination);
int vyk_wstr_to_unicode_fwd(void* ignored, const wchar16* source, wchar16* destination);
int wstr_copy_count(int n, const wchar16* source, wchar16* destination);
int wstr_copy_count_fwd(int n, const wchar16* source, wchar16* destination);
wchar16 euro_core_char();  // the euro cell (set on first use)

// Florin display: pairs {core character, display character} sorted by the first.
struct florin_pair {
  uint16_t core;
  uint16_t display;
};
int implement__display_florin(int flag);
int florin_display_get();
int florin_pair_compare(const void* key, const void* pair);
// Installs (or with null removes) a florin pair table owned by the caller.
void florin_table_set(florin_pair* pairs, int count);

int sjis_user_area_index(wchar16 code);

void code_table_load_jis(code_table_desc desc);
void code_table_load_euc(code_table_desc desc);
void code_table_load_gb(code_table_desc desc);
void code_table_load_big5(code_table_desc desc);
void code_table_load_single_byte(code_table_desc desc);
// Runs the loaders of every table of the language mode; answers how many ran.
int code_tables_load_mode(int lang_mode);

// Builds both 65536-cell tables (caller's) from the tables that have a JIS
// or Shift-JIS column.
void code_tables_build_both(uint16_t* unicode_to_euc, uint16_t* euc_to_unicode);

// label|'value' texts. Mode 0: the text before the last separator; 1: the
// part after it (the whole text without one); 2: as 1, null without one;
// 3: the text as it is. Quotes are then stripped. A new getmem text.
wchar16* parse_quoted_value(const wchar16* text, int mode);
wchar16* parse_quoted_value_default(const wchar16* text);
int quoted_value_mode_set(int mode);  // previous
int quoted_value_mode_get();

// Language switches (each 1 at start); setters answer the previous value.
int lang_menus_switch_set(int value);
int lang_menus_switch_get();
int lang_help_switch_set(int value);
int lang_help_switch_get();
int lang_text_switch_set(int value);
int lang_text_switch_get();
int lang_spare_switch_set(int value);
int lang_spare_switch_get();
