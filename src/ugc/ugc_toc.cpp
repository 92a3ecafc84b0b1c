#include "ugc/ugc_toc.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "coretools/codeset.h"
#include "coretools/ct_status.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_io.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/wstr.h"
#include "basictk/report/dbg_err.h"
#include "ugc/ugc_buf.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_header.h"
#include "ugc/ugc_keys.h"
#include "ugc/ugc_lzw.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_tag.h"

const wchar16 kUgcFreeTag[] = u"EMPTY_SPACE_FOR_REUSE";
const wchar16 kUgcNextTag[] = u"NEXT_TOC_ENTRY";

namespace {

constexpr int kScanLines = 4096;  // lines searched for the banner

void narrow_tag(const wchar16* tag, char* out, int cap) {
  int i = 0;
  for (; tag[i] && i < cap - 1; ++i) out[i] = tag[i] < 0x80 ? static_cast<char>(tag[i]) : '?';
  out[i] = 0;
}

bool entry_flags_valid(int flags) {
  if (flags == 0) return true;
  int form = flags & 7;
  if (form < 1 || form > 4) return false;
  if ((flags & 8) && (flags & 16)) return false;
  if ((flags & 32) && (flags & 64)) return false;
  return true;
}

int first_block_lines(int type) {
  switch (type) {
    case 1: case 2: case 7: case 50: case 51: return 32;
    case 49: return 128;
    default: return 8;
  }
}

int64_t origin(const ugc_file* f) { return f->release >= 960 ? f->body_base : 0; }

bool read_line(ugc_file* f, char* buf, int cap) {
  int64_t n = 0;
  return ugc_gets(f, buf, cap, &n) != nullptr;
}

void free_line(char out[UGC_TOC_LINE + 1]) {
  std::memset(out, '#', 80);
  out[80] = '\n';
  out[81] = 0;
}

bool format_block_header(int lines, char out[UGC_TOC_LINE + 1]) {
  char head[81];
  int n = std::snprintf(head, sizeof head, "#UGC_TOC %d %d %d %d", 1, lines, UGC_TOC_LINE, 17);
  if (n < 0 || n > 80) return false;
  std::memcpy(out, head, static_cast<size_t>(n));
  std::memset(out + n, '#', static_cast<size_t>(80 - n));
  out[80] = '\n';
  out[81] = 0;
  return true;
}

// ---- Older form: a numbered "Toc" record per block ----

// Written by us: "Toc" is field 1 (a record), its rows field 2 at level 2.
constexpr char kOldTocHead[] = "@Toc 1 0\n1 1\n";
constexpr char kOldLevid[] = "2 2 ";

// Length of a row's level id text "<level> <field> " (two numbers and a
// blank after each); 0 when the line does not start with one.
int levid_length(const char* line) {
  const char* p = line;
  for (int k = 0; k < 2; ++k) {
    if (*p == '-') ++p;
    const char* d = p;
    while (*p >= '0' && *p <= '9') ++p;
    if (p == d || *p != ' ' || p - line > UGC_LEVID_MAX - 2) return 0;
    ++p;
  }
  return static_cast<int>(p - line);
}

int64_t block_end(const UgcTocBlock& b) { return ugc_toc_block_end(b); }

// The two lines before the rows: "@Toc ..." and the record's own line.
// Returns their length, 0 when the block does not start there.
int read_old_head(ugc_file* f, int64_t start) {
  if (!ugc_seek(f, start)) return 0;
  char line[300];
  if (!read_line(f, line, sizeof line) || std::strncmp(line, "@Toc ", 5) != 0) return 0;
  if (!read_line(f, line, sizeof line)) return 0;
  int64_t n = ugc_tell64(f) - start;
  return n > 0 && n < 260 * 2 ? static_cast<int>(n) : 0;
}

int read_old_block(ugc_file* f, UgcToc* toc, int64_t start, UgcTocEntry* link, bool* has_link) {
  *has_link = false;
  int head = read_old_head(f, start);
  if (!head) return E_CANT_PARSE;
  UgcTocBlock b{start, head, 0, UGC_OLD_TOC_ROWS, {}};
  char line[300];
  for (int i = 0; i < UGC_OLD_TOC_ROWS; ++i) {
    int64_t at = ugc_tell64(f);
    if (!read_line(f, line, sizeof line)) return E_NOT_FOUND;
    int lv = levid_length(line);
    if (!lv) return E_NOT_FOUND;
    if (i == 0) {
      b.line_len = static_cast<int>(ugc_tell64(f) - at);
      std::memcpy(b.levid, line, static_cast<size_t>(lv));
      b.levid[lv] = 0;
      if (b.line_len != lv + UGC_TOC_LINE)
        dbg_err_crash("set_toc_consts", "lev_id_str values don't match");
    }
    const char* row = line + lv;
    if (row[0] == '#') continue;  // a free row
    UgcTocEntry e{};
    bool ok = ugc_parse_toc_line(row, f->release, &e);
    if (i == UGC_OLD_TOC_ROWS - 1) {
      if (ok && wstr_cmp(e.tag, kUgcNextTag) == 0) {
        if (e.position == 0) {
          dbg_err_crash("postread_toc", "toc line corrupted! Can't get the next toc offset");
        } else {
          *link = e;
          *has_link = true;
        }
      }
      continue;
    }
    if (!ok) {
      dbg_err_crash("postread_toc", "invalid format");
      continue;
    }
    toc->entries.push_back(e);
  }
  toc->blocks.push_back(b);
  return 0;
}

// The rows of an older-form block: level id text and an 81-byte line.
void put_old_row(ugc_file* f, const UgcTocBlock& b, const char line[UGC_TOC_LINE + 1]) {
  ugc_put_bytes(f, b.levid, static_cast<int64_t>(std::strlen(b.levid)));
  ugc_put_bytes(f, line, UGC_TOC_LINE);
}

UgcTocBlock new_old_block(int64_t start) {
  UgcTocBlock b{start, static_cast<int>(sizeof kOldTocHead - 1),
                static_cast<int>(sizeof kOldLevid - 1) + UGC_TOC_LINE, UGC_OLD_TOC_ROWS, {}};
  std::memcpy(b.levid, kOldLevid, sizeof kOldLevid);
  return b;
}

// One entry line of a block in its form.
void put_row(ugc_file* f, const UgcTocBlock& b, const char line[UGC_TOC_LINE + 1]) {
  if (b.levid[0]) {
    put_old_row(f, b, line);
  } else {
    ugc_put_bytes(f, line, UGC_TOC_LINE);
  }
}

UgcTocBlock new_block(const ugc_file* f, int64_t start, int lines) {
  if (ugc_old_toc_form(f->release)) return new_old_block(start);
  return UgcTocBlock{start, UGC_TOC_LINE, UGC_TOC_LINE, lines, {}};
}

// Reads one block at the current position; appends its entries. The link
// entry, if any, goes to *link.
int read_block(ugc_file* f, UgcToc* toc, int64_t start, UgcTocEntry* link, bool* has_link) {
  if (ugc_old_toc_form(f->release)) return read_old_block(f, toc, start, link, has_link);
  *has_link = false;
  if (!ugc_seek(f, start)) return E_ERROR;
  char line[300];
  if (!read_line(f, line, sizeof line) || std::strncmp(line, "#UGC_TOC", 8) != 0) return E_CANT_PARSE;
  int a = 0, lines = 0, ll = 0, d = 0;
  if (std::sscanf(line + 8, "%d %d %d %d", &a, &lines, &ll, &d) != 4 || a != 1 || lines <= 1 ||
      ll < 0 || d != 17 || lines > 100000) {
    dbg_err_crash("read_R24_toc", "invalid data");
    return E_CANT_PARSE;
  }
  UgcTocBlock b{start, UGC_TOC_LINE, UGC_TOC_LINE, lines, {}};
  toc->blocks.push_back(b);
  for (int i = 0; i < lines; ++i) {
    if (!read_line(f, line, sizeof line)) return E_NOT_FOUND;
    if (line[0] == '#') continue;  // a free line
    UgcTocEntry e{};
    if (!ugc_parse_toc_line(line, f->release, &e)) {
      if (i == lines - 1) continue;
      dbg_err_crash("read_R24_toc", "invalid format");
      continue;
    }
    if (i == lines - 1) {
      if (wstr_cmp(e.tag, kUgcNextTag) == 0) {
        *link = e;
        *has_link = true;
      }
      continue;
    }
    toc->entries.push_back(e);
  }
  return 0;
}

}  // namespace

int ugc_type_has_toc(int type) { return ugc_type_has_tags(type); }

int ugc_file_has_toc(const ugc_file* f) {
  return f && f->release >= 956 && !ugc_is_no_table_type(f->data_type) && f->body_mode != 2;
}

bool ugc_format_toc_line(const UgcTocEntry* e, char out[UGC_TOC_LINE + 1]) {
  char tag[UGC_TAG_MAX + 1];
  narrow_tag(e->tag, tag, sizeof tag);
  if (e->position < 0 || e->position > 0xFFFFFFFFll || e->length < 0 ||
      e->length > 0xFFFFFFFFll)
    return false;
  char text[200];
  int n = std::snprintf(text, sizeof text, "%s %" PRIx32 " %" PRIx32 " %d %d %d %d %04x %04x", tag,
                        static_cast<uint32_t>(e->position), static_cast<uint32_t>(e->length),
                        e->level, e->release, e->flags, e->factor,
                        static_cast<unsigned>(e->sum_b & 0xFFFF),
                        static_cast<unsigned>(e->sum_a & 0xFFFF));
  if (n < 0 || n > 80) return false;
  std::memcpy(out, text, static_cast<size_t>(n));
  std::memset(out + n, '#', static_cast<size_t>(80 - n));
  out[80] = '\n';
  out[81] = 0;
  return true;
}

bool ugc_parse_toc_line(const char* line, int release, UgcTocEntry* out) {
  UgcTocEntry e{};
  const char* p = line;
  int n = 0;
  while (*p && *p != ' ' && *p != '\n') {
    if (n >= UGC_TAG_MAX) return false;
    e.tag[n++] = static_cast<unsigned char>(*p++);
  }
  e.tag[n] = 0;
  if (n == 0 || *p != ' ') return false;
  auto field = [&p](int base, int64_t* v) -> bool {
    if (*p != ' ') return false;
    ++p;
    char* end = nullptr;
    long long x = std::strtoll(p, &end, base);
    if (end == p) return false;
    p = end;
    *v = x;
    return true;
  };
  int64_t v;
  if (!field(16, &v)) return false;
  e.position = v;
  if (!field(16, &v)) return false;
  e.length = v;
  if (!field(10, &v)) return false;
  e.level = static_cast<int32_t>(v);
  e.release = release;
  e.flags = 0;
  e.factor = 3;
  if (field(10, &v)) {
    e.release = static_cast<int32_t>(v);
    if (field(10, &v)) {
      e.flags = static_cast<int32_t>(v);
      if (field(10, &v)) {
        e.factor = static_cast<int32_t>(v);
        if (field(16, &v)) {
          e.sum_b = static_cast<int32_t>(v);
          if (field(16, &v)) e.sum_a = static_cast<int32_t>(v);
        }
      }
    }
  }
  // Positions and lengths are 32-bit fields of the format.
  if (e.position < 0 || e.length < 0 || e.position > 0xFFFFFFFFll || e.length > 0xFFFFFFFFll ||
      !entry_flags_valid(e.flags))
    return false;
  *out = e;
  return true;
}

void ugc_init_toc_struct(ugc_file* f) {
  if (f->toc) {
    dbg_err_crash("ugc_init_toc_struct", "ugc_file->toc was not NULL");
    ugc_drop_toc(f);
  }
  f->toc = new UgcToc();
  f->toc->first_entry = -1;
  f->toc->loaded = true;
}

void ugc_free_toc(UgcToc** toc) {
  if (!toc || !*toc) return;
  delete *toc;
  *toc = nullptr;
}

void ugc_drop_toc(ugc_file* f) { ugc_free_toc(&f->toc); }

int ugc_find_banner_line(ugc_file* f, char* line_out, int go_back) {
  int64_t saved = ugc_tell64(f);
  char line[UGC_LINE_MAX + 1];
  int rc = 100;
  if (f->body_base > 0) {
    if (ugc_seek(f, f->body_base) && read_line(f, line, sizeof line) &&
        (!std::strncmp(line, "#Vyk/", 5) || !std::strncmp(line, "#QV/", 4)))
      rc = 0;
  }
  if (rc != 0 && ugc_seek(f, 0)) {
    for (int i = 0; i < kScanLines; ++i) {
      int64_t at = ugc_tell64(f);
      if (!read_line(f, line, sizeof line)) break;
      if (!std::strncmp(line, "#Vyk/", 5) || !std::strncmp(line, "#QV/", 4)) {
        f->body_base = at;
        rc = 0;
        break;
      }
    }
  }
  if (rc == 0 && line_out) std::snprintf(line_out, UGC_LINE_MAX, "%.*s", UGC_LINE_MAX - 1, line);
  if (go_back) ugc_seek(f, saved);
  return rc;
}

int ugc_load_toc(ugc_file* f) {
  if (!f) return E_INVALID_INPUT;
  if (f->toc && f->toc->loaded && !f->toc->blocks.empty()) return 0;
  int64_t saved = ugc_tell64(f);
  if (ugc_find_banner_line(f, nullptr, 0) != 0) {
    ugc_seek(f, saved);
    return E_NOT_FOUND;
  }
  int64_t start = ugc_tell64(f);
  auto* toc = new UgcToc();
  std::set<int64_t> visited;
  int rc = 0;
  int64_t at = start;
  for (int n = 0;; ++n) {
    if (n >= UGC_TOC_MAX_BLOCKS || !visited.insert(at).second) {
      dbg_err_crash("read_R24_toc", "toc line corrupted! Can't get the next toc offset");
      break;  // a loop or too many blocks: keep what was read
    }
    UgcTocEntry link{};
    bool has_link = false;
    int r = read_block(f, toc, at, &link, &has_link);
    if (r != 0) {
      if (n == 0) rc = r;
      break;
    }
    if (!has_link) break;
    if (n == 1) dbg_err_info("read_R24_toc", "file contains multiple tocs");
    at = origin(f) + link.position;
  }
  ugc_seek(f, saved);
  if (rc != 0) {
    delete toc;
    return rc;
  }
  toc->first_entry = toc->blocks[0].start + toc->blocks[0].header_len;
  toc->loaded = true;
  ugc_free_toc(&f->toc);
  f->toc = toc;
  f->toc_changed = 0;
  return 0;
}

int ugc_get_toc(ugc_file* f, UgcToc** out) {
  if (!f || !out || !f->mode[0]) return E_INVALID_INPUT;
  int rc = ugc_load_toc(f);
  if (rc != 0) return rc;
  *out = f->toc;
  return 0;
}

int ugc_skip_toc(ugc_file* f) {
  if (!f) return E_INVALID_INPUT;
  if (!f->toc || f->toc->blocks.empty()) {
    int rc = ugc_load_toc(f);
    if (rc != 0) return rc;
  }
  return ugc_seek(f, block_end(f->toc->blocks[0])) ? 0 : 100;
}

int ugc_go_after_toc(ugc_file* f) { return ugc_skip_toc(f); }

UgcTocEntry* ugc_find_toc_entry(ugc_file* f, const wchar16* tag) {
  if (!f || !tag || !f->toc) return nullptr;
  for (UgcTocEntry& e : f->toc->entries)
    if (e.length > 0 && wstr_cmp(e.tag, tag) == 0) return &e;
  return nullptr;
}

int ugc_toc_has_tag(ugc_file* f, const wchar16* tag) {
  if (!f || !tag) return 0;
  if (!f->toc && ugc_file_has_toc(f)) ugc_load_toc(f);
  if (!f->toc) return 0;
  for (const UgcTocEntry& e : f->toc->entries)
    if (wstr_cmp(e.tag, tag) == 0) return 1;
  return 0;
}

int ugc_has_toc(ugc_file* f) {
  if (!f) return 0;
  if (f->toc && f->toc->loaded && !f->toc->blocks.empty() && f->toc->blocks[0].line_len > 0)
    return 1;
  int64_t saved = ugc_tell64(f);
  char line[UGC_LINE_MAX + 1];
  if (ugc_seek(f, origin(f))) {
    while (read_line(f, line, sizeof line))
      if (!std::strncmp(line, "#UGC_TOC", 8) || !std::strncmp(line, "@Toc ", 5)) return 1;
  }
  ugc_seek(f, saved);
  return 0;
}

int ugc_get_toc_entries(ugc_file* f, int* count, const UgcTocEntry** entries) {
  if (count) *count = 0;
  if (entries) *entries = nullptr;
  if (!f || !f->toc) return E_INVALID_INPUT;
  if (count) *count = static_cast<int>(f->toc->entries.size());
  if (entries) *entries = f->toc->entries.empty() ? nullptr : f->toc->entries.data();
  return 0;
}

wchar16* ugc_list_tags(const UgcTocEntry* entries, int n, int* count) {
  if (count) *count = 0;
  if (!entries || n <= 0) return nullptr;
  int kept = 0;
  for (int i = 0; i < n; ++i)
    if (!ugc_is_reserved_tag(entries[i].tag) && wstr_cmp(entries[i].tag, kUgcKeyTableTag) != 0)
      ++kept;
  if (kept == 0) return nullptr;
  constexpr int kRow = UGC_TAG_MAX + 1;
  auto* rows = static_cast<wchar16*>(getmem(kept * kRow * static_cast<int>(sizeof(wchar16))));
  int at = 0;
  for (int i = 0; i < n; ++i) {
    const wchar16* tag = entries[i].tag;
    if (ugc_is_reserved_tag(tag) || wstr_cmp(tag, kUgcKeyTableTag) == 0) continue;
    wchar16* row = rows + at++ * kRow;
    int k = 0;
    for (; tag[k] && k < UGC_TAG_MAX; ++k) row[k] = tag[k];
    row[k] = 0;
  }
  if (count) *count = kept;
  return rows;
}

int ugc_check_toc_error(ugc_file* f, const wchar16* tag, int error, int64_t from, int64_t to) {
  char t[UGC_TAG_MAX * 3 + 1] = "", name[UGC_NAME_MAX * 3 + 1] = "";
  if (tag) wstr_to_str(t, tag);
  if (f) wstr_to_str(name, f->name);
  dbg_err_warn("ugc_check_toc_error", "e_error %d for tag %s", error, t);
  int64_t size = 0;
  if (!f || ugc_raw_size(f, &size) != 0) {
    dbg_err_warn("ugc_check_toc_error", "file %s has invalid hfz", name);
    return 1;
  }
  if (size < to) {
    dbg_err_warn("ugc_check_toc_error", "file %s truncated at %" PRId64 " of %" PRId64
                 ", reading %" PRId64 " to %" PRId64, name, size, to, from, to);
    dbg_err_message_hook("14962714", reinterpret_cast<uintptr_t>(f->name));
    return 1;
  }
  int64_t end = 0;
  // A user-data section follows the end marker of an older file.
  bool user_data = f->release < 960 && ugc_has_user_data(f) == 105;
  if (!user_data && ugc_end_of_data(f, &end) == 0 && size != end + 12)
    dbg_err_warn("ugc_check_toc_error", "file %s actual length %" PRId64 " != expected length %" PRId64,
                 name, size, end + 12);
  return 0;
}

int ugc_is_reserved_tag(const wchar16* tag) {
  return tag && (!wstr_cmp(tag, kUgcFreeTag) || !wstr_cmp(tag, kUgcNextTag));
}

int ugc_write_toc_entry(ugc_file* f, const UgcTocEntry* e, int index) {
  if (!e) {
    dbg_err_crash("ugc_write_toc_entry", "no toc to write with!");
    return E_INVALID_INPUT;
  }
  if (!f || !f->toc) {
    dbg_err_crash("ugc_write_toc_entry", "no toc to write to!");
    return E_INVALID_INPUT;
  }
  if (!entry_flags_valid(e->flags)) {
    dbg_err_crash("ugc_write_toc_entry", "invalid format %d", e->flags);
    return E_INVALID_INPUT;
  }
  auto& v = f->toc->entries;
  if (index < -1 || index >= static_cast<int>(v.size())) {
    if (index != -1) {
      dbg_err_crash("ugc_write_toc_entry", "can't write to nonexistent entry");
      return E_INVALID_INPUT;
    }
  }
  if (index == -1)
    v.push_back(*e);
  else
    v[static_cast<size_t>(index)] = *e;
  f->toc_changed = 1;
  f->flags |= UGC_F_WRITE_TOC;
  return 0;
}

int ugc_end_of_data(ugc_file* f, int64_t* end) {
  int64_t best = -1;
  if (f->toc) {
    for (const UgcTocEntry& e : f->toc->entries) {
      if (e.flags & (UGC_TOC_EXTERNAL | UGC_TOC_SECONDARY)) continue;
      int64_t x = origin(f) + e.position + e.length;
      if (x > best) best = x;
    }
    for (const UgcTocBlock& b : f->toc->blocks) {
      int64_t x = block_end(b);
      if (x > best) best = x;
    }
  }
  if (f->direct_end > best) best = f->direct_end;
  if (best < 0) return E_ERROR;
  *end = best;
  return 0;
}

int ugc_seek_end_of_data(ugc_file* f) {
  int64_t end;
  if (f->toc && ugc_end_of_data(f, &end) == 0) return ugc_seek(f, end) ? 1 : 0;
  int64_t size = 0;
  if (ugc_raw_size(f, &size) != 0 || size < 12) return 0;
  char tail[13] = {};
  if (!ugc_seek(f, size - 12) || ugc_read_bytes(f, tail, 12, 0) != 12) return 0;
  if (std::memcmp(tail, "#END_OF_UGC\n", 12) == 0) return ugc_seek(f, size - 12) ? 1 : 0;
  return ugc_seek(f, size) ? 1 : 0;
}

int ugc_write_end_marker(ugc_file* f, int flush) {
  ugc_put_bytes(f, "#END_OF_UGC\n", 12);
  if (flush) ugc_flush(f);
  return 0;
}

int ugc_ensure_end_marker(ugc_file* f) {
  int64_t size = 0;
  if (ugc_raw_size(f, &size) != 0) return 0;
  // A user-data section is the last line of a file that has one.
  if (f->release < 960 && ugc_has_user_data(f) == 105) return 0;
  char tail[13] = {};
  if (size >= 12 && ugc_seek(f, size - 12) && ugc_read_bytes(f, tail, 12, 0) == 12 &&
      std::memcmp(tail, "#END_OF_UGC\n", 12) == 0) {
    ugc_seek(f, 0);
    return 0;
  }
  ugc_seek(f, size);
  ugc_write_end_marker(f, 1);
  ugc_seek(f, 0);
  return 1;
}

int ugc_hdr_update_toc_offset(ugc_file* f, int locate) {
  if (f->release < 960 || f->header_patched) return 0;
  if (locate && ugc_find_banner_line(f, nullptr, 1) != 0) return E_ERROR;
  if (!f->header_line) return E_ERROR;
  char* line = f->header_line;
  int blanks = 0;
  char* p = line;
  for (; *p && blanks < 10; ++p)
    if (*p == ' ') ++blanks;
  if (blanks < 10 || std::strlen(p) < 8) return E_ERROR;
  if (f->body_base < 0 || f->body_base > 0xFFFFFFFFll) return E_ERROR;
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08" PRIx32, static_cast<uint32_t>(f->body_base));
  std::memcpy(p, hex, 8);
  if (f->flags & UGC_F_DIRTY) ugc_flush(f);
  int64_t back = ugc_tell64(f);
  size_t len = std::strlen(line);
  if (!ugc_seek(f, 0)) return E_ERROR;
  ugc_put_bytes(f, line, static_cast<int64_t>(len));
  ugc_flush(f);
  ugc_seek(f, back);
  f->header_patched = 1;
  return 0;
}

int ugc_start_toc(ugc_file* f) {
  if (f->flags & UGC_F_DIRTY) ugc_flush(f);
  ugc_hdr_update_toc_offset(f, 0);
  if (!f->toc) ugc_init_toc_struct(f);
  int64_t start = ugc_tell64(f);
  UgcTocBlock b = new_block(f, start, first_block_lines(f->data_type));
  f->toc->blocks.push_back(b);
  f->toc->first_entry = start + b.header_len;
  char buf[UGC_TOC_LINE + 1];
  if (ugc_old_toc_form(f->release)) {
    ugc_put_bytes(f, kOldTocHead, b.header_len);
  } else {
    format_block_header(b.lines, buf);
    ugc_put_bytes(f, buf, UGC_TOC_LINE);
  }
  free_line(buf);
  for (int i = 0; i < b.lines; ++i) put_row(f, b, buf);
  ugc_flush(f);
  return 0;
}

namespace {

UgcTocEntry link_entry(const ugc_file* f, const UgcTocBlock& next) {
  UgcTocEntry link{};
  wstr_copy(link.tag, kUgcNextTag);
  link.position = next.start - origin(f);
  // The older form records no size for the next block.
  link.length = ugc_old_toc_form(f->release) ? 0 : block_end(next) - next.start;
  link.release = 1268;
  link.flags = 1;
  link.factor = -1;
  return link;
}

}  // namespace

int ugc_write_toc_to_disk(ugc_file* f, int no_padding, int exact) {
  (void)no_padding;
  if (!f || !f->toc || f->toc->blocks.empty()) {
    dbg_err_crash("ugc_write_toc_to_disk", "no toc to write!");
    return E_ERROR;
  }
  uint32_t saved_binary = f->flags & UGC_F_BINARY;
  if (saved_binary) {
    dbg_err_crash("ugc_write_toc_to_disk", "ugc_write_toc_to_diskunexpected 22 format");
    f->flags &= ~UGC_F_BINARY;
  }
  if (f->flags & UGC_F_DIRTY) ugc_flush(f);
  UgcToc* toc = f->toc;
  const bool old = ugc_old_toc_form(f->release);
  // Rows are written again in place: a block whose rows are not its level
  // id text and one line long would be damaged.
  for (const UgcTocBlock& b : toc->blocks)
    if (old && b.line_len != static_cast<int>(std::strlen(b.levid)) + UGC_TOC_LINE) {
      dbg_err_crash("ugc_write_toc_to_disk", "lev_id_str values don't match");
      f->flags |= saved_binary;
      return E_ERROR;
    }
  size_t capacity = 0;
  for (const UgcTocBlock& b : toc->blocks) capacity += static_cast<size_t>(b.lines - 1);
  if (old && capacity >= toc->entries.size() + 127)
    dbg_err_info("ugc_write_toc_to_disk", "file has too many tocs");
  const size_t first_new = toc->blocks.size();
  UgcUserData saved{};
  if (toc->entries.size() > capacity) {
    // New blocks go at the end of the data: a file opened for reading is
    // made writable in place first.
    if (f->mode[0] != 'w' && ugc_update_hfz_file(f) != 0) {
      f->flags |= saved_binary;
      return E_CANT_WRITE;
    }
    int64_t at;
    if (ugc_end_of_data(f, &at) != 0) return E_ERROR;
    if (ugc_save_user_data(f, &saved) != 0) return E_ERROR;
    while (toc->entries.size() > capacity) {
      size_t rest = toc->entries.size() - capacity;
      int lines = (exact || rest > 127) ? static_cast<int>(rest) + 1 : 128;
      dbg_err_info("add_toc_blocks", "creating a new toc");
      UgcTocBlock b = new_block(f, at, lines);
      toc->blocks.push_back(b);
      at = block_end(b);
      capacity += static_cast<size_t>(b.lines - 1);
    }
  }
  size_t next = 0;
  char line[UGC_TOC_LINE + 1];
  int rc = 0;
  for (size_t bi = 0; bi < toc->blocks.size(); ++bi) {
    const UgcTocBlock& b = toc->blocks[bi];
    if (old) {
      // An existing block keeps its own head lines and level id text.
      if (!ugc_seek(f, bi < first_new ? b.start + b.header_len : b.start)) {
        rc = 100;
        break;
      }
      if (bi >= first_new) ugc_put_bytes(f, kOldTocHead, b.header_len);
    } else {
      if (!ugc_seek(f, b.start)) {
        rc = 100;
        break;
      }
      format_block_header(b.lines, line);
      ugc_put_bytes(f, line, UGC_TOC_LINE);
    }
    for (int i = 0; i < b.lines - 1; ++i) {
      if (next < toc->entries.size()) {
        if (!ugc_format_toc_line(&toc->entries[next++], line)) {
          rc = 100;
          free_line(line);
        }
      } else {
        free_line(line);
      }
      put_row(f, b, line);
    }
    if (bi + 1 < toc->blocks.size()) {
      UgcTocEntry link = link_entry(f, toc->blocks[bi + 1]);
      if (!ugc_format_toc_line(&link, line)) {
        rc = 100;
        break;
      }
    } else {
      free_line(line);
    }
    put_row(f, b, line);
    ugc_flush(f);
  }
  if (toc->blocks.size() > first_new) {
    if (rc == 0 && ugc_seek(f, block_end(toc->blocks.back()))) {
      ugc_write_end_marker(f, 1);
      if (ugc_restore_user_data(f, &saved) != 0) rc = 100;
    } else if (saved.copy) {
      dbg_err_crash("add_toc_blocks", "user data kept in %s", saved.path);
      std::fclose(static_cast<FILE*>(saved.copy));
      rc = 100;
    }
  }
  f->flags |= saved_binary;
  f->toc_changed = 0;
  return rc;
}

int ugc_ensure_toc(ugc_file* f) {
  if (!f) return 0;
  if (!f->stream_mode) ugc_ensure_end_marker(f);
  if (!f->toc) ugc_init_toc_struct(f);
  return 0;
}

int ugc_shift_old_toc(ugc_file* from, ugc_file* to) {
  if (!from || !to || !from->mode[0] || !to->mode[0]) return E_ERROR;
  if (!std::strchr(to->mode, '+') && to->mode[0] != 'w') return E_ERROR;
  if (to->release >= 960) return 0;
  if (from->flags & UGC_F_DIRTY) ugc_flush(from);
  if (to->flags & UGC_F_DIRTY) ugc_flush(to);
  int64_t from_saved = ugc_tell64(from), to_saved = ugc_tell64(to);
  int rc = 100;
  int64_t d = 0;
  if (ugc_find_banner_line(from, nullptr, 0) == 0) {
    int64_t from_start = ugc_tell64(from);
    if (ugc_find_banner_line(to, nullptr, 0) == 0) {
      d = ugc_tell64(to) - from_start;
      rc = 0;
    }
  }
  int64_t at = ugc_tell64(to);
  std::set<int64_t> visited;
  char line[300], text[UGC_TOC_LINE + 1];
  bool done = rc != 0 || d == 0;
  while (!done) {
    if (visited.size() >= UGC_TOC_MAX_BLOCKS || !visited.insert(at).second ||
        !read_old_head(to, at)) {
      rc = 100;
      break;
    }
    int64_t next = -1;
    for (int i = 0; i < UGC_OLD_TOC_ROWS && rc == 0; ++i) {
      int64_t row = ugc_tell64(to);
      int lv = read_line(to, line, sizeof line) ? levid_length(line) : 0;
      if (!lv) {
        rc = 100;
        break;
      }
      const char* p = line + lv;
      if (std::strspn(p, "#") >= 35) {
        done = true;
        break;
      }
      UgcTocEntry e{};
      if (!ugc_parse_toc_line(p, to->release, &e)) continue;
      e.position += d;
      // The whole row is written again, so a longer position never runs
      // into the fields after it.
      if (ugc_tell64(to) - row != lv + UGC_TOC_LINE || !ugc_format_toc_line(&e, text) ||
          !ugc_seek(to, row + lv)) {
        rc = 100;
        break;
      }
      ugc_put_bytes(to, text, UGC_TOC_LINE);
      ugc_flush(to);
      if (to->error || !ugc_seek(to, row + lv + UGC_TOC_LINE)) rc = 100;
      if (wstr_cmp(e.tag, kUgcNextTag) == 0) {
        next = e.position;
        break;
      }
    }
    if (rc != 0 || done) break;
    if (next <= 0) break;
    at = next;
  }
  ugc_seek(from, from_saved);
  ugc_seek(to, to_saved);
  if (rc == 0 && d != 0 && to->toc) {
    // A loaded table follows the file.
    for (UgcTocEntry& e : to->toc->entries) e.position += d;
  }
  return rc;
}

int ugc_need_toc(ugc_file* f) {
  if (!f) return E_INVALID_INPUT;
  if (f->toc && f->toc->loaded && !f->toc->blocks.empty()) return 0;
  const int64_t saved = ugc_tell64(f);
  if (!f->stream_mode && !ugc_seek(f, 0)) return E_NOT_VALID;
  // A file whose line ends were converted is repaired into a copy, which
  // is then open for reading in its place.
  if (!f->stream_mode && ugc_check_dossed(f) && !ugc_undos_file(f)) {
    ugc_seek(f, saved);
    return E_NOT_VALID;
  }
  if (ugc_load_toc(f) == 0) return 0;
  ugc_seek(f, saved);
  return E_ERROR;
}

int ugc_update_hfz_file(ugc_file* f) {
  if (!f) return E_ERROR;
  if (f->stream_mode) {
    dbg_err_crash("ugc_update_hfz_file", "STREAM MODE NOT SUPPORTED");
    return E_ERROR;
  }
  const int64_t at = ugc_tell64(f);
  const int was = lzw_set_compression(0);
  ugc_flush(f);
  lzw_set_compression(was);
  if (f->error) return E_ERROR;
  if (!std::strchr(f->mode, '+')) {
    ugc_stop_read_ahead(f);
    auto* v = static_cast<VykFile*>(f->file);
    if (!v || hfz_close(v) != 0 || hfz_open(v, 0, "rb+") != 0) return E_ERROR;
    std::snprintf(f->mode, sizeof f->mode, "rb+");
  }
  ugc_reset_buffer(f);
  f->buf_pos = at;
  return ugc_sync_position(f) ? 0 : 100;
}

int ugc_copy_bytes(ugc_file* from, ugc_file* to, int64_t count) {
  if (!from || !to || count < 0) return E_INVALID_INPUT;
  char piece[4096];
  while (count > 0) {
    const int64_t want = count < int64_t{sizeof piece} ? count : int64_t{sizeof piece};
    const int64_t got = ugc_read_bytes(from, piece, want, 0);
    if (got > 0) ugc_put_bytes(to, piece, got);
    if (got != want) return E_ERROR;
    count -= got;
  }
  return to->error ? 100 : 0;
}

int ugc_set_toc_levid_str(ugc_file* f, int number) {
  if (!f || !f->toc || f->toc->blocks.empty() || number < 0) {
    dbg_err_info("ugc_set_toc_levid_str", "bad input");
    return E_INVALID_INPUT;
  }
  UgcTocBlock& b = f->toc->blocks.back();
  std::snprintf(b.levid, sizeof b.levid, "2 %d ", number + 1);
  return 0;
}
