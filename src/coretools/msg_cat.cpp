// The message catalogue: index and message files, the key table and lookup.
#include "coretools/msg_cat.h"
#include "basictk/baselib/ziz_text.h"
#include "coretools/ct_hooks.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "basictk/baselib/thr.h"
#include "coretools/codeset.h"
#include "coretools/ct_status.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/msg_fmt.h"
#include "coretools/msg_idfile.h"
#include "coretools/msg_int.h"
#include "coretools/msg_trans.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "basictk/report/dbg_err.h"
#include "basictk/bind/vyk_bind.h"
#include "basictk/baselib/ziz_thread_kept.h"

namespace {

typedef std::basic_string<wchar16> wtext;

const char* const kIndexOrder =
    "CURRENT_DIR,PROJ_LANG_TEXT_DIR,PROJ_TEXT_DIR,USER_TEXT_DIR,CUSTOM_LOCALE_FONT_DIR,"
    "VYK_LANG_TEXT_DIR,VYK_TEXT_DIR,MACHINE_LANG_TEXT_DIR,VYK_FONT_DIR";
const char* const kOrderLangCmp =
    "CURRENT_DIR,PROJ_LANG_TEXT_DIR,PROJ_TEXT_DIR,CUSTOM_LOCALE_FONT_DIR,VYK_LANG_TEXT_DIR,"
    "VYK_TEXT_DIR,MACHINE_LANG_TEXT_DIR,MACHINE_TEXT_DIR,VYK_FONT_DIR";
const char* const kOrderLangOther = kIndexOrder;
const char* const kOrderCmp =
    "CURRENT_DIR,PROJ_TEXT_DIR,CUSTOM_LOCALE_FONT_DIR,VYK_TEXT_DIR,MACHINE_TEXT_DIR,VYK_FONT_DIR";
const char* const kOrderOther =
    "CURRENT_DIR,PROJ_TEXT_DIR,USER_TEXT_DIR,CUSTOM_LOCALE_FONT_DIR,VYK_TEXT_DIR";

enum {
  kMaxUnits = 1 << 28,
  kMaxSlots = 1 << 26,  // the key table never grows past this
  kReadChunk = 1 << 16,
  kTrailCut = 245,
  kPseudoRoom = 263,
  kPrefixedRoom = 260,
  kPathRoom = 1024
};

struct Slot {
  wchar16* key;
  wchar16* msg;
};

struct Catalogue {
  Slot* table = nullptr;
  int size = 0;
  int announced = 0;  // strings announced by compiled files
  int plain_lines = 0;
  int probe_limit = MSG_PROBE_LIMIT;
  int slot_sum = 0;    // slot counts of compiled files
  int slot_files = 0;  // compiled files that gave a slot count
  bool direct = true;  // first compiled file placed by its stored slots
  int loaded_files = 0;
  std::vector<wtext> files;
  std::vector<void*> blocks;  // texts owned by the catalogue
  bool trail = false;
  bool trail_resolved = false;
  int dup_fatal = 0;
};

Catalogue g_cat;
thrMutex* g_lock = nullptr;
int g_pseudo_room = -1;

thread_local wchar16 t_result[kPseudoRoom + 8];
thread_local ZizThreadKept<std::vector<char>> t_narrow;

bool is_key_char(wchar16 u) {
  if (u < 0x80) return std::isalnum(u) != 0;
  return std::iswalnum(static_cast<wint_t>(u)) != 0;
}
wchar16 key_lower(wchar16 u) {
  if (u >= 'A' && u <= 'Z') return static_cast<wchar16>(u + ('a' - 'A'));
  if (u < 0x80) return u;
  return static_cast<wchar16>(std::towlower(static_cast<wint_t>(u)));
}
bool is_digit(wchar16 u) { return u >= '0' && u <= '9'; }

// The key without a "%C" class prefix.
const wchar16* key_body(const wchar16* key) {
  if (key[0] == '%' && key[1] == 'C' && key[2]) return key + 3;
  return key;
}
int key_class(const wchar16* key) {
  if (key[0] == '%' && key[1] == 'C' && key[2]) return key[2];
  return MSG_NO_CLASS;
}

wchar16* own_copy(const wchar16* s) {
  int n = wstr_len(s);
  auto* p = static_cast<wchar16*>(getmem((n + 1) * 2));
  std::memcpy(p, s, static_cast<size_t>(n) * 2);
  p[n] = 0;
  g_cat.blocks.push_back(p);
  return p;
}
void own_release(void* p) {
  for (auto it = g_cat.blocks.begin(); it != g_cat.blocks.end(); ++it)
    if (*it == p) {
      g_cat.blocks.erase(it);
      break;
    }
  rlsmem(p);
}

void cut_newline(wchar16* line) {
  int n = wstr_len(line);
  if (n > 0 && line[n - 1] == '\n') line[--n] = 0;
  if (n > 0 && line[n - 1] == '\r') line[--n] = 0;
}
bool is_comment(const wchar16* line) { return line[0] == 0 || line[0] == '#'; }

void table_free() {
  rlsmem(g_cat.table);
  g_cat.table = nullptr;
  g_cat.size = 0;
}

void place_linear(Slot* table, int size, const Slot& s) {
  int slot = msg_hash(key_body(s.key), size);
  while (table[slot].key) slot = (slot + 1) % size;
  table[slot] = s;
}

void report_duplicate(const wchar16* key, const wchar16* file_name, int line) {
  if (g_cat.dup_fatal) {
    vyk_printf("Duplicate message in file %ws\n", file_name ? file_name : u"");
    vyk_printf("  %ws\n", key);
    serious_error_exit();
    return;
  }
  if (dbg_code_is_off()) return;
  vyk_printf("Duplicate message: '%ws'\n", key);
  msg_append_error_fmt("\nDuplicate Message: on line %d in file %ws\n  %ws\n", line,
                       file_name ? file_name : u"", key);
}

void report_not_loaded(const wchar16* key) {
  vyk_printf("Message DB wasn't loaded.\nMessage not found : %ws\n", key);
  out_printf("Please check text tree.\n");
  msg_append_error_fmt("\nMessage DB wasn't loaded.\nMessage Not Found:\n  %ws\n", key);
  if (dbg_code_is_9029_family()) serious_error_exit();
}

void trail_comment(const char* label, const wchar16* text) {
  wtext line = wchar16_from_narrow(label);
  line.append(text);
  if (line.size() > kTrailCut) line.resize(kTrailCut);
  if (auto comment = core_hooks().trail_comment) comment(line.c_str());
}

// ---- Compiled files ----

uint32_t le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void verify_compiled(const wchar16* text, const std::vector<unsigned char>& index, int pairs) {
  int bad = 0;
  bool dump = dbg_code_is(1958);
  for (int i = 0; i < pairs; ++i) {
    const wchar16* m = text + le32(&index[static_cast<size_t>(i) * 12 + 4]);
    const wchar16* back = str_to_wstr_temp(str_ret(m));
    if (back && wstr_cmp(back, m) == 0) continue;
    ++bad;
    if (!dump) break;
    int n = wstr_len(m);
    const unsigned char* a = reinterpret_cast<const unsigned char*>(m);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(back ? back : u"");
    int nb = back ? wstr_len(back) : 0;
    for (int k = 0; k < n * 2; ++k) {
      unsigned rb = k < nb * 2 ? b[k] : 0;
      if ((k + 1) % 4 == 0)
        out_printf("%c   %02x   %02x   %16p\n", a[k], a[k], rb, static_cast<const void*>(a + k));
      else
        out_printf("    %02x   %02x   %16p\n", a[k], rb, static_cast<const void*>(a + k));
    }
    out_printf("\n");
  }
  if (bad) {
    out_printf("ERROR: MESSAGE SYSTEM: Incorrectly generated message.cmp.\n");
    if (dump) out_printf("WCHAR_CONVERSION MISMATCH!!!! in %d messages.\n", bad);
  }
}

// The counts of a compiled file's header, checked against each other and,
// when the file's size is known, against the file. Sizes are worked out in
// 64 bits.
struct CompiledCounts {
  int64_t units, index_bytes, pairs, slots;  // slots 0: none given
  int64_t file_size;                         // -1: not known (a pipe)
};

bool compiled_counts(MsgFile* f, const MsgHeader& h, CompiledCounts* c) {
  c->file_size = msg_file_size(f);
  c->units = h.field30;
  c->index_bytes = h.field50;
  c->pairs = h.field10 > 0 ? h.field10 / 2 : 0;
  c->slots = h.field70 > 0 ? h.field70 : 0;
  if (c->units < 0 || c->index_bytes < 0 || h.field10 < 0 || c->units > kMaxUnits) return false;
  // Records beyond the index area.
  if (c->pairs * 12 > c->index_bytes) return false;
  // Areas beyond the file.
  if (c->file_size >= 0 && MSG_HEADER_SIZE + c->units * 2 + c->index_bytes > c->file_size)
    return false;
  // A table far sparser than the file's messages is no table of this file.
  if (c->slots > kMaxSlots || c->slots > 16 * c->pairs + 1024) return false;
  return true;
}

// Reads want bytes into out, which grows only as the bytes arrive. True when
// all of them came.
bool read_growing(MsgFile* f, int64_t want, std::vector<unsigned char>& out) {
  out.clear();
  while (static_cast<int64_t>(out.size()) < want) {
    size_t at = out.size();
    size_t n = static_cast<size_t>(std::min<int64_t>(want - static_cast<int64_t>(at), kReadChunk));
    out.resize(at + n);
    size_t got = msg_file_read(f, out.data() + at, n);
    out.resize(at + got);
    if (got < n) return false;
  }
  return true;
}

void load_hash_file(MsgFile* f, const wchar16* name, const MsgHeader& h, bool first) {
  if (!msg_version_ok(h.version)) {
    msg_version_refuse("msg_load_hash_file:", name);
    return;
  }
  CompiledCounts counts;
  if (!compiled_counts(f, h, &counts)) {
    report_fatal_error("msg_load_hash_file:", "Message file %ws is damaged.", name);
    return;
  }
  long units = static_cast<long>(counts.units);
  int pairs = static_cast<int>(counts.pairs);
  std::vector<unsigned char> raw, index;
  if (!read_growing(f, counts.units * 2, raw) || !read_growing(f, counts.index_bytes, index)) {
    report_fatal_error("msg_load_hash_file:", "Message file %ws is damaged.", name);
    return;
  }
  auto* text = static_cast<wchar16*>(getmem(static_cast<int>((units + 1) * 2)));
  for (long i = 0; i < units; ++i)
    text[i] = static_cast<wchar16>(raw[i * 2] | (raw[i * 2 + 1] << 8));
  text[units] = 0;  // every offset below ends inside the block
  for (int i = 0; i < pairs; ++i) {
    uint32_t ko = le32(&index[static_cast<size_t>(i) * 12]);
    uint32_t mo = le32(&index[static_cast<size_t>(i) * 12 + 4]);
    if (ko >= static_cast<uint32_t>(units) || mo >= static_cast<uint32_t>(units)) {
      rlsmem(text);
      report_fatal_error("msg_load_hash_file:", "Message file %ws is damaged.", name);
      return;
    }
  }
  g_cat.blocks.push_back(text);
  if (!dbg_code_is_off()) verify_compiled(text, index, pairs);
  bool direct = g_cat.direct && first;
  for (int i = 0; i < pairs; ++i) {
    const unsigned char* r = &index[static_cast<size_t>(i) * 12];
    wchar16* key = text + le32(r);
    wchar16* msg = text + le32(r + 4);
    uint32_t slot = le32(r + 8);
    // A stored slot is trusted only when it is in the table and still free.
    if (!direct || slot >= static_cast<uint32_t>(g_cat.size) || g_cat.table[slot].key) {
      int s = msg_hash_insert(key, name, 2 * i);
      if (s < 0) continue;
      slot = static_cast<uint32_t>(s);
    }
    g_cat.table[slot].key = key;
    g_cat.table[slot].msg = msg;
  }
}

// ---- Plain files ----

void report_conversions(const wchar16* file_name, int line_no, const char* translation,
                        const MsgConvRecord* problems, int recorded) {
  std::string fname = wchar16_to_narrow(file_name);
  std::string text = "\n**** " + fname + " Compile Errors ****\n";
  out_printf("%s", text.c_str());
  for (int i = 0; i < recorded; ++i) {
    char prefix[400];
    std::snprintf(prefix, sizeof prefix, "   %s(%-d): ", fname.c_str(), line_no);
    int col = static_cast<int>(std::strlen(prefix)) + problems[i].column;
    std::string one = std::string(msg_conv_problem_text(problems[i].problem)) + "\n" + prefix +
                      translation + "\n" + std::string(static_cast<size_t>(col - 1), ' ') + "^\n";
    text += one;
  }
  if (msg_append_error(wchar16_from_narrow(text.c_str()).c_str()) != 0) out_printf("%s", text.c_str());
  msg_error_file_close();
}

void load_plain_file(MsgFile* f, const wchar16* name) {
  wchar16 line[MSG_PLAIN_LINE];
  int line_no = 0;
  auto next = [&]() -> bool {
    if (!msg_file_wgets(f, line, MSG_PLAIN_LINE)) return false;
    ++line_no;
    cut_newline(line);
    return true;
  };
  bool strict = std::getenv("MSG_COMP_STRICT") != nullptr;
  while (next()) {
    if (is_comment(line)) continue;
    int slot = msg_hash_insert(line, name, line_no);
    if (slot < 0) continue;
    wchar16* key = own_copy(line);
    g_cat.table[slot].key = key;
    g_cat.table[slot].msg = nullptr;
    if (!next() || is_comment(line)) {
      out_printf("Missing message, after key string ");
      vyk_printf("on line %d in file %ws\n", line_no, name);
      vyk_printf("  %ws\n", key);
      msg_append_error_fmt("\nMissing Message (after key string): on line %d in file %ws\n",
                           line_no, name);
      msg_error_file_close();
      own_release(key);
      g_cat.table[slot].key = nullptr;
      continue;
    }
    g_cat.table[slot].msg = own_copy(line);
    if (!next()) break;
    if (is_comment(line) || !msg_lang_text_switch()) continue;
    own_release(g_cat.table[slot].msg);
    g_cat.table[slot].msg = own_copy(line);
    std::string narrow = wchar16_to_narrow(line);
    if (msg_check_conversions(narrow.c_str(), strict) > 0) {
      int recorded = 0;
      const MsgConvRecord* problems = msg_conv_problems(&recorded);
      report_conversions(name, line_no, narrow.c_str(), problems, recorded);
    }
  }
}

int count_lines(MsgFile* f) {
  wchar16 line[MSG_PLAIN_LINE];
  int n = 0;
  msg_file_rewind(f);
  while (msg_file_wgets(f, line, MSG_PLAIN_LINE)) ++n;
  return n;
}

bool file_listed(const wtext& name) {
  for (const wtext& n : g_cat.files)
    if (n == name) return true;
  return false;
}

}  // namespace

int msg_version_refuse(const char* function, const wchar16* name) {
  report_fatal_error(function, "Message file %ws and Drovik/E are different versions.", name);
  return 0;
}

int msg_hash(const wchar16* key, int size) {
  if (size <= 0) {
    if (dbg_code_is(1)) serious_error_exit();
    return 0;
  }
  uint32_t weight = 11, sum = 0;
  for (const wchar16* p = key; *p;) {
    wchar16 u = *p;
    if (u == '%') {
      if (!p[1]) break;
      p += is_digit(p[1]) && p[2] ? 3 : 2;
      continue;
    }
    if (is_key_char(u)) {
      weight += 7;
      sum += static_cast<uint32_t>(key_lower(u)) * weight;
    }
    ++p;
  }
  return static_cast<int>(sum % static_cast<uint32_t>(size));
}

int msg_key_equal(const wchar16* a, const wchar16* b) {
  auto skip = [](const wchar16*& p) {
    for (;;) {
      if (*p == '%') {
        p += is_digit(p[1]) ? 2 : 1;
      } else if (*p && !is_key_char(*p)) {
        ++p;
      } else {
        return;
      }
    }
  };
  for (;;) {
    skip(a);
    skip(b);
    if (!*a || !*b) return !*a && !*b;
    if (key_lower(*a) != key_lower(*b)) return 0;
    ++a;
    ++b;
  }
}

int msg_hash_resize(int n) {
  int used = 0;
  for (int i = 0; i < g_cat.size; ++i)
    if (g_cat.table[i].key) ++used;
  if (n < used || n < 0 || n > kMaxSlots) return -1;
  Slot* table = nullptr;
  if (n > 0) {
    table = static_cast<Slot*>(getmem_or_null(static_cast<int>(static_cast<int64_t>(n) * sizeof(Slot))));
    if (!table) return -1;
  }
  for (int i = 0; i < g_cat.size; ++i)
    if (g_cat.table[i].key) place_linear(table, n, g_cat.table[i]);
  rlsmem(g_cat.table);
  g_cat.table = table;
  g_cat.size = n;
  return 0;
}

int msg_hash_insert(const wchar16* key, const wchar16* file_name, int line) {
  const wchar16* body = key_body(key);
  for (;;) {
    if (g_cat.size == 0 && msg_hash_resize(MSG_PROBE_LIMIT) != 0) return -1;
    int slot = msg_hash(body, g_cat.size);
    int probes = 0;
    bool grow = false;
    while (g_cat.table[slot].key) {
      if (msg_key_equal(key_body(g_cat.table[slot].key), body))
        report_duplicate(key, file_name, line);
      slot = (slot + 1) % g_cat.size;
      ++probes;
      if (probes >= g_cat.size) {
        grow = true;  // full: no free slot to probe for
        break;
      }
      if (probes >= g_cat.probe_limit &&
          g_cat.size < 2 * (g_cat.plain_lines / 4 + g_cat.announced)) {
        grow = true;
        break;
      }
    }
    if (!grow) return slot;
    int n = static_cast<int>(g_cat.size * 1.618033);
    if (n <= g_cat.size) n = g_cat.size + 1;
    if (n > kMaxSlots || msg_hash_resize(n) != 0) return -1;
    ++g_cat.probe_limit;
  }
}

int msg_table_size() { return g_cat.size; }

int msg_addfile(const wchar16* name_in, int counting) {
  wtext name(name_in ? name_in : u"");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  if (name.size() >= MSG_FILE_NAME) name.resize(MSG_FILE_NAME - 1);
  if (file_listed(name)) return E_EXIST;
  // Name and extension: the extension follows the last dot of the last part.
  std::string narrow = wchar16_to_narrow(name.c_str());
  std::string base = narrow, ext;
  size_t dot = narrow.rfind('.');
  size_t slash = narrow.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    base = narrow.substr(0, dot);
    ext = narrow.substr(dot);
  }
  bool cmp = ext == ".cmp";
  const char* order = msg_lang_text_switch() ? (cmp ? kOrderLangCmp : kOrderLangOther)
                                             : (cmp ? kOrderCmp : kOrderOther);
  char path[kPathRoom];
  if (!msg_search_file(base.c_str(), ext.c_str(), order, path, sizeof path)) {
    if (!dbg_code_is_off())
      vyk_printf("File %ws with extension %ws was not found in any of %s\n",
                 wchar16_from_narrow(base.c_str()).c_str(), wchar16_from_narrow(ext.c_str()).c_str(), order);
    return E_NOT_FOUND;
  }
  MsgFile* f = msg_file_open(path, "rb");
  if (!f) return E_CANT_OPEN;
  MsgHeader h;
  bool have_header = msg_read_header(f, &h) != 0;
  bool compiled = have_header && msg_header_is(&h, "#compiled");
  bool id_based = have_header && msg_header_is(&h, "#ID-based");
  if (counting) {
    if (dbg_code_is(1958)) out_printf("msg_addfile:: %s \n", path);
    CompiledCounts counts;
    if (compiled && compiled_counts(f, h, &counts) && counts.file_size >= 0) {
      // Only counts the file can hold size the table; a damaged file is
      // refused when it is loaded, one of unknown size grows the table as
      // its entries arrive.
      g_cat.announced = static_cast<int>(std::min<int64_t>(
          int64_t{g_cat.announced} + h.field10, kMaxSlots));
      if (counts.slots > 0) {
        g_cat.slot_sum = static_cast<int>(std::min<int64_t>(
            int64_t{g_cat.slot_sum} + counts.slots, kMaxSlots));
        if (++g_cat.slot_files > 1) g_cat.direct = false;
      }
    } else if (compiled) {
      g_cat.direct = false;
    } else if (!id_based) {
      g_cat.plain_lines += count_lines(f);
    }
  } else {
    g_cat.files.push_back(name);
    bool first = g_cat.loaded_files++ == 0;
    if (compiled) {
      load_hash_file(f, name.c_str(), h, first);
    } else if (id_based) {
      msg_file_close(f);
      f = nullptr;
      msg_load_ID_file(path, name.c_str());
    } else {
      msg_file_rewind(f);
      load_plain_file(f, name.c_str());
    }
  }
  msg_file_close(f);
  return E_NO_ERROR;
}

int msg_load_index(const char* index_name, int add) {
  g_cat.trail = std::getenv("MSG_DB_TO_TRAIL") != nullptr;
  int old_defer = msg_defer_locations(1);
  std::string base(index_name ? index_name : "");
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".ndx") == 0)
    base.resize(base.size() - 4);
  char path[kPathRoom];
  MsgFile* index = nullptr;
  int status = E_NOT_FOUND;
  if (msg_search_file(base.c_str(), ".ndx", kIndexOrder, path, sizeof path)) {
    index = msg_file_open(path, "r");
    status = E_CANT_OPEN;
  }
  if (!index) {
    out_printf("Cannot initialize message system.\n");
    msg_defer_locations(old_defer);
    return status;
  }
  if (!add) {
    msg_catalogue_reset();
    g_cat.trail = std::getenv("MSG_DB_TO_TRAIL") != nullptr;
  }
  int errors_before = msg_error_logged();
  wchar16 line[MSG_INDEX_LINE];
  std::vector<wtext> names;
  while (msg_file_wgets(index, line, MSG_INDEX_LINE)) {
    cut_newline(line);
    if (line[0]) names.emplace_back(line);
  }
  for (const wtext& n : names) msg_addfile(n.c_str(), 1);
  if (!add) {
    int64_t n = g_cat.slot_sum;
    if (n == 0) n = (int64_t{g_cat.plain_lines} + g_cat.announced) * 2 * 2 / 3;
    msg_hash_resize(static_cast<int>(std::min<int64_t>(n, kMaxSlots)));
  } else {
    g_cat.direct = false;  // an added index grows the table as it fills
  }
  for (const wtext& n : names) msg_addfile(n.c_str(), 0);
  msg_file_close(index);
  msg_defer_locations(old_defer);
  if (!g_lock) g_lock = thrCreateMutex();  // kept to the end of the process
  if (msg_error_logged() != errors_before) {
    out_printf("Errors are in the file: msgerror.txt\n");
    return -1;
  }
  return E_NO_ERROR;
}

int msg_init(const char* index_name) { return msg_load_index(index_name, 0); }

const wchar16* msg_lookup_key(const wchar16* key, int* class_out, int report) {
  if (class_out) *class_out = MSG_NO_CLASS;
  if (!key) return nullptr;
  if (g_cat.trail && !g_cat.trail_resolved) g_cat.trail_resolved = true;
  if (!g_cat.table || g_cat.size == 0) {
    report_not_loaded(key);
    return nullptr;
  }
  const wchar16* body = key_body(key);
  int slot = msg_hash(body, g_cat.size);
  for (int probes = 0; g_cat.table[slot].key && probes < g_cat.size; ++probes) {
    const Slot& s = g_cat.table[slot];
    if (s.msg && msg_key_equal(key_body(s.key), body)) {
      if (g_cat.trail) {
        trail_comment("MSG_DB KEY ", s.key);
        trail_comment("MSG_DB MSG ", s.msg);
      }
      if (class_out) *class_out = key_class(s.key);
      if (dbg_code_is(744) || dbg_code_is(44729) || dbg_code_is(1)) {
        int room = g_pseudo_room >= 0 && g_pseudo_room <= 262 ? g_pseudo_room : kPseudoRoom;
        msg_piglatin_translate(t_result, s.msg, room);
        return t_result;
      }
      if (dbg_code_is(6742571)) {
        int n = msg_class_prefix(key_class(s.key), t_result);
        wstr_ncopy(t_result + n, s.msg, kPrefixedRoom);
        t_result[n + kPrefixedRoom] = 0;
        return t_result;
      }
      return s.msg;
    }
    slot = (slot + 1) % g_cat.size;
  }
  if (report && !dbg_code_is_off()) {
    vyk_printf("Message not found (run the foreign_merge scripts!): %ws\n", key);
    msg_append_error_fmt("\nMessage not found (run the foreign_merge scripts!): %ws\n", key);
  }
  return nullptr;
}

const char* msg_lookup_str(const char* key, int* class_out) {
  if (class_out) *class_out = MSG_NO_CLASS;
  if (!key) return nullptr;
  wtext wkey = wchar16_from_narrow(key);
  const wchar16* m = msg_lookup_key(wkey.c_str(), class_out, 1);
  if (!m) return nullptr;
  std::vector<char>& narrow = *t_narrow;
  narrow.assign(static_cast<size_t>(wstr_len(m)) * 3 + 1, '\0');
  wstostr(narrow.data(), m);
  return narrow.data();
}

int msg_dump_hash() {
  FILE* f = std::fopen("hshtbl.dat", "w");
  if (!f) return g_cat.size;
  std::fprintf(f, "Hash table size:  %d\n", g_cat.size);
  int total = 0, prev_used = -2;
  for (int i = 0; i < g_cat.size; ++i) {
    const Slot& s = g_cat.table[i];
    if (!s.key) continue;
    ++total;
    int h = msg_hash(key_body(s.key), g_cat.size);
    std::fprintf(f, "Hash Table Entry: %d  Hash (%d)\n", i, h);
    if (i > 0 && h != i) {
      if (prev_used == i - 1)
        std::fprintf(f, "  **BANG** Collision resolution\n");
      else
        std::fprintf(f, "  **OOPS!!** hash = (%d), not due to collision resolution\n", h);
    }
    std::fprintf(f, "  Ref: %s\n", wchar16_to_narrow(s.key).c_str());
    std::fprintf(f, "  For: %s\n", s.msg ? wchar16_to_narrow(s.msg).c_str() : "");
    prev_used = i;
  }
  std::fprintf(f, "Total number of entries: %d\n", total);
  std::fclose(f);
  return g_cat.size;
}

int msg_dup_fatal_set(int on) {
  int old = g_cat.dup_fatal;
  g_cat.dup_fatal = on;
  return old;
}
int msg_dup_fatal_get() { return g_cat.dup_fatal; }

thrMutex* msg_lock() { return g_lock; }

int msg_pseudo_room_set(int room) {
  int old = g_pseudo_room;
  g_pseudo_room = room;
  return old;
}
int msg_pseudo_room_get() { return g_pseudo_room; }

void msg_catalogue_reset() {
  table_free();
  for (void* b : g_cat.blocks) rlsmem(b);
  int dup = g_cat.dup_fatal;
  g_cat = Catalogue();
  g_cat.dup_fatal = dup;
  msg_id_table_reset();
}
