#include "ossvc/codetab.h"

#include <cstring>

#include "coretools/codeset.h"
#include "basictk/ctmemmgr/ct_sort.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/lang.h"
#include "basictk/report/dbg_err.h"

namespace {

constexpr int kTraceCode = 8642633;
constexpr wchar16 kEuroSign = 0x20AC;

wchar16* g_unicode_to_core = nullptr;
wchar16 g_euro_cell = 0;
int g_florin = 0;
florin_pair* g_florin_pairs = nullptr;
int g_florin_count = 0;

int g_lang_menus = 1;
int g_lang_help = 1;
int g_lang_text = 1;
int g_lang_spare = 1;
int g_quoted_mode = 1;

bool tracing() { return dbg_code_is(kTraceCode) != 0; }

const int32_t* row_at(const code_table_desc& d, int i) { return d.rows[i]; }
int data_rows(const code_table_desc& d) { return d.row_count > 0 ? d.row_count - 1 : 0; }

// JIS code of a row: its JIS column, else derived from the Shift-JIS column.
unsigned row_jis(const code_table_desc& d, const int32_t* row) {
  if (d.jis_column >= 0) return unsigned(row[d.jis_column]) & 0xFFFF;
  if (d.sjis_column < 0) return 0;
  unsigned code = unsigned(row[d.sjis_column]) & 0xFFFF;
  unsigned char hi = (unsigned char)(code >> 8), lo = (unsigned char)(code & 0xFF);
  if (hi == 0) return code;
  sjis_to_jis_pair(&hi, &lo);
  return unsigned(hi) << 8 | lo;
}

// Stores ch in the cell of unicode; with the trace on, names an overwrite.
// Answers whether the cell held a different non-zero character.
bool store_cell(wchar16* table, unsigned unicode, wchar16 ch) {
  wchar16 old = table[unicode & 0xFFFF];
  bool overwrite = old != 0 && old != ch;
  if (overwrite && tracing())
    out_printf("UNICODE: for 0x%x value 0x%x overwrites by 0x%x\n", unicode, unsigned(old),
               unsigned(ch));
  table[unicode & 0xFFFF] = ch;
  return overwrite;
}

// EUC bytes of a packed code to one core character; false unless the
// conversion consumes exactly those bytes.
bool euc_code_to_core(wchar16 euc, wchar16* ch) {
  char bytes[4] = {0, 0, 0, 0};
  int n = euc_put_char(bytes, euc);
  wchar16 out = 0;
  if (vyk_mbtowc(&out, bytes, n) != n) return false;
  *ch = out;
  return true;
}

typedef wchar16 (*EucOfRow)(const code_table_desc&, const int32_t*);

// Steps shared by the loaders that go through EUC bytes: convert, store,
// count. Rows below U+0100 are skipped as done when skip_latin is set.
void load_euc_rows(const code_table_desc& d, EucOfRow euc_of, bool skip_latin,
                   const char* summary) {
  wchar16* table = unicode_to_core();
  int read = 0, failed = 0;
  for (int i = 0; i < data_rows(d); ++i) {
    const int32_t* row = row_at(d, i);
    unsigned unicode = unsigned(row[d.unicode_column]) & 0xFFFF;
    if (skip_latin && unicode < 0x100) {
      ++read;
      continue;
    }
    wchar16 ch = 0;
    if (!euc_code_to_core(euc_of(d, row), &ch)) {
      ++failed;
      continue;
    }
    store_cell(table, unicode, ch);
    ++read;
  }
  if (tracing()) out_printf(summary, read, failed);
}

wchar16 jis_row_euc(const code_table_desc& d, const int32_t* row) {
  wchar16 jis = wchar16(row_jis(d, row));
  return d.jis_x0212 ? jis_to_euc_code2(jis) : jis_to_euc_code(jis);
}

wchar16 native_euc(const code_table_desc& d, const int32_t* row) {
  return wchar16(row[d.native_column]);
}

wchar16 native_gb(const code_table_desc& d, const int32_t* row) {
  return wchar16((unsigned(row[d.native_column]) + 0x8080) & 0xFFFF);
}

wchar16* new_copy(const wchar16* text) {
  int n = 0;
  while (text[n]) ++n;
  wchar16* copy = static_cast<wchar16*>(getmem((n + 1) * int(sizeof(wchar16))));
  std::memcpy(copy, text, size_t(n) * sizeof(wchar16));
  return copy;
}

bool is_blank(wchar16 c) { return c == u' ' || c == u'\t'; }

// Removes the escape before each escaped quote and answers the text between
// the quotes, when the text (after blanks) opens with one; in place.
void strip_quotes(wchar16* text) {
  wchar16* p = text;
  while (is_blank(*p)) ++p;
  if (*p != u'\'') return;
  ++p;
  wchar16* out = text;
  while (*p && *p != u'\'') {
    if (*p == u'\\' && p[1] == u'\'') ++p;
    *out++ = *p++;
  }
  *out = 0;
}

}  // namespace

wchar16* unicode_to_core() {
  if (!g_unicode_to_core)
    g_unicode_to_core = static_cast<wchar16*>(getmem(65536 * int(sizeof(wchar16))));
  return g_unicode_to_core;
}

void unicode_to_core_clear() {
  std::memset(unicode_to_core(), 0, 65536 * sizeof(wchar16));
}

wchar16 euro_core_char() {
  if (g_euro_cell == 0) {
    wchar16 out[4] = {0, 0, 0, 0};
    const char euro_byte[2] = {char(0xA4), 0};
    strtows(out, euro_byte);
    if (out[0] == 0 || out[1] != 0) {
      dbg_err_warn("(Windows)VykWstrToUnicode", "no wchar_t for char %x", 0xA4);
      out[0] = 0x00A4;
    }
    g_euro_cell = out[0];
  }
  return g_euro_cell;
}

int VykWstrToUnicode(const wchar16* source, wchar16* destination) {
  if (!source || !destination) return 0;
  int n = 0;
  if (g_florin) {
    for (; source[n]; ++n) destination[n] = source[n];
    destination[n] = 0;
    return n;
  }
  wchar16 euro = euro_core_char();
  for (; source[n]; ++n) destination[n] = source[n] == euro ? kEuroSign : source[n];
  destination[n] = 0;
  return n;
}

int vyk_wstr_to_unicode_fwd(void*, const wchar16* source, wchar16* destination) {
  return VykWstrToUnicode(source, destination);
}

int wstr_copy_count(int n, const wchar16* source, wchar16* destination) {
  if (!destination) return 0;
  int i = 0;
  if (source)
    for (; i < n && source[i]; ++i) destination[i] = source[i];
  destination[i] = 0;
  return i;
}

int wstr_copy_count_fwd(int n, const wchar16* source, wchar16* destination) {
  return wstr_copy_count(n, source, destination);
}

int florin_pair_compare(const void* key, const void* pair) {
  return int(*static_cast<const uint16_t*>(key)) -
         int(static_cast<const florin_pair*>(pair)->core);
}

void florin_table_set(florin_pair* pairs, int count) {
  g_florin_pairs = pairs;
  g_florin_count = pairs ? count : 0;
}

int implement__display_florin(int flag) {
  g_florin = flag ? 1 : 0;
  if (g_florin_pairs && g_florin_count > 0) {
    uint16_t key = euro_core_char();
    int at = 0;
    if (bsearch_elem_array(g_florin_count, florin_pair_compare, int(sizeof(florin_pair)), &key,
                           g_florin_pairs, &at)) {
      g_florin_pairs[at].display = g_florin ? 0x00A4 : kEuroSign;
    } else {
      dbg_err_crash("implement__display_florin", "could not find wchar_t %x in existing table",
                    unsigned(key));
    }
  }
  return g_florin;
}

int florin_display_get() { return g_florin; }

int sjis_user_area_index(wchar16 code) {
  unsigned hi = code >> 8, lo = code & 0xFF;
  if (hi >= 0xF0 && hi <= 0xF8 && lo >= 0x40 && lo <= 0xFC) return int(code) - 0x40;
  return 0;
}

const char kJisSummary[] = "\t(read %d codes, failed %d)\n";
const char kEucSummary[] = "\t [Read %d codes, Failed %d codes]\n";

void code_table_load_jis(code_table_desc desc) {
  load_euc_rows(desc, jis_row_euc, true, kJisSummary);
}

void code_table_load_euc(code_table_desc desc) {
  load_euc_rows(desc, native_euc, false, kEucSummary);
}

void code_table_load_gb(code_table_desc desc) {
  load_euc_rows(desc, native_gb, false, kEucSummary);
}

void code_table_load_big5(code_table_desc desc) {
  wchar16* table = unicode_to_core();
  int read = 0, failed = 0;
  for (int i = 0; i < data_rows(desc); ++i) {
    const int32_t* row = row_at(desc, i);
    unsigned code = unsigned(row[desc.native_column]) & 0xFFFF;
    const char bytes[3] = {char(code >> 8), char(code & 0xFF), 0};
    wchar16 ch = 0;
    if (vyk_mbtowc(&ch, bytes, 2) == 2) {
      store_cell(table, unsigned(row[desc.unicode_column]), ch);
      ++read;
    } else {
      out_printf("Unable to convert char-#[%d] [%X] \n", i + 1, code);
      ++failed;
    }
  }
  if (tracing()) out_printf(kEucSummary, read, failed);
}

void code_table_load_single_byte(code_table_desc desc) {
  wchar16* table = unicode_to_core();
  int read = 0, failed = 0;
  for (int i = 0; i < data_rows(desc); ++i) {
    const int32_t* row = row_at(desc, i);
    const char text[2] = {char(row[desc.native_column] & 0xFF), 0};
    wchar16 out[4] = {0, 0, 0, 0};
    strtows(out, text);
    if (store_cell(table, unsigned(row[desc.unicode_column]), out[0]))
      ++failed;
    else
      ++read;
  }
  if (tracing()) out_printf(kJisSummary, read, failed);
}

int code_tables_load_mode(int lang_mode) {
  int ran = 0;
  for (int i = 0; i < code_table_count; ++i) {
    if (code_tables[i].lang_mode != lang_mode) continue;
    code_tables[i].loader(code_tables[i]);
    ++ran;
  }
  return ran;
}

void code_tables_build_both(uint16_t* unicode_to_euc, uint16_t* euc_to_unicode) {
  if (!unicode_to_euc || !euc_to_unicode) return;
  for (int t = 0; t < code_table_count; ++t) {
    const code_table_desc& d = code_tables[t];
    // Only the tables that carry a JIS or Shift-JIS code relate to EUC.
    if (d.jis_column < 0 && d.sjis_column < 0) continue;
    for (int i = 0; i < data_rows(d); ++i) {
      const int32_t* row = row_at(d, i);
      unsigned unicode = unsigned(row[d.unicode_column]) & 0xFFFF;
      wchar16 euc = jis_to_euc_code(wchar16(row_jis(d, row)));
      if (euc_to_unicode[euc] != 0) continue;
      uint16_t old = unicode_to_euc[unicode];
      wchar16 ch = 0;
      if (old != 0 && old != euc && euc_code_to_core(euc, &ch) && tracing())
        out_printf("UNICODE: for 0x%x value 0x%x overwrites by 0x%x\n", unicode, unsigned(old),
                   unsigned(euc));
      unicode_to_euc[unicode] = euc;
      euc_to_unicode[euc] = uint16_t(unicode);
    }
    if (tracing()) out_printf("Read %d codes\n", d.row_count);
  }
}

wchar16* parse_quoted_value(const wchar16* text, int mode) {
  if (!text) return nullptr;
  wchar16* copy = new_copy(text);
  if (mode == 3) return copy;
  // Find the last unescaped separator, dropping the escape of escaped ones.
  wchar16* sep = nullptr;
  wchar16* out = copy;
  for (wchar16* p = copy; *p;) {
    if (*p == u'\\') {
      if (p[1] == u'|') {
        *out++ = u'|';
        p += 2;
        continue;
      }
      if (p[1] == 0) {  // a trailing escape stays and ends the text
        *out++ = *p++;
        break;
      }
      *out++ = *p++;
      *out++ = *p++;
      continue;
    }
    if (*p == u'|') sep = out;
    *out++ = *p++;
  }
  *out = 0;
  wchar16* result = copy;
  switch (mode) {
    case 0:
      if (sep) *sep = 0;
      break;
    case 1:
    case 2:
      if (sep) {
        const wchar16* rest = sep + 1;
        while (is_blank(*rest)) ++rest;
        result = new_copy(rest);
        rlsmem(copy);
      } else if (mode == 2) {
        rlsmem(copy);
        return nullptr;
      }
      break;
    default:
      break;
  }
  strip_quotes(result);
  return result;
}

wchar16* parse_quoted_value_default(const wchar16* text) {
  return parse_quoted_value(text, g_quoted_mode);
}

int quoted_value_mode_set(int mode) {
  int old = g_quoted_mode;
  g_quoted_mode = mode;
  return old;
}
int quoted_value_mode_get() { return g_quoted_mode; }

namespace {
int swap_value(int* slot, int value) {
  int old = *slot;
  *slot = value;
  return old;
}
}  // namespace

int lang_menus_switch_set(int value) { return swap_value(&g_lang_menus, value); }
int lang_menus_switch_get() { return g_lang_menus; }
int lang_help_switch_set(int value) { return swap_value(&g_lang_help, value); }
int lang_help_switch_get() { return g_lang_help; }
int lang_text_switch_set(int value) { return swap_value(&g_lang_text, value); }
int lang_text_switch_get() { return g_lang_text; }
int lang_spare_switch_set(int value) { return swap_value(&g_lang_spare, value); }
int lang_spare_switch_get() { return g_lang_spare; }
