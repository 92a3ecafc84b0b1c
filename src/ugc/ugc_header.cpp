#include "ugc/ugc_header.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/wstr.h"
#include "fileaccess/hfz_io.h"
#include "basictk/report/dbg_err.h"
#include "ugc/ugc_buf.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_text.h"

namespace {

struct TypeRow {
  const char* name;
  int type;
  int file_type;
};

// Type numbers of the rows whose number no caller fixes were chosen once
// here; files carry the names, never these numbers.
const TypeRow kTypes[] = {
    {"PART", 1, 2},           {"ASSEMBLY", 2, 1},        {"SECTION", 3, 16},
    {"SECTION", 3, 11},       {"SECTION", 3, 7},         {"DRAWING", 4, 4},
    {"LAYOUT", 5, 19},        {"PROJECT", 6, 20},        {"NEUTRAL", 7, -2},
    {"GROUP", 8, -2},         {"DWGFORM", 9, 33},        {"MFG_ASSEM", 10, -2},
    {"USER_SYMBOL", 11, -2},  {"TOOL", 12, -2},          {"MACHINE", 13, -2},
    {"LINESTYLE", 14, -2},    {"XHATCH_STYLE", 15, -2},  {"TOKEN", 16, -2},
    {"GRAPH_REPORT", 17, -2}, {"LIGHT", 18, -2},         {"MARKUP", 22, 116},
    {"DIAGRAM", 23, -2},      {"DRAFT", 24, -2},         {"CADAM_DWG", 25, -2},
    {"INTERCH_DOMAIN", 26, -2}, {"RAYREP", 27, -2},      {"DRAW_TABLE", 28, 128},
    {"DRFT_TABLE", 28, 162},  {"ECR", 30, -2},           {"WORK_FLOW", 31, -2},
    {"SUB", 32, -2},          {"PROJ_SCHEDULE", 33, -2}, {"RELEASEFORM", 34, -2},
    {"FEM_POST_PROC", 36, -2}, {"PDGS_PART", 37, -2},    {"SAVE_WIN", 38, -2},
    {"INTEGR_PROJ", 39, -2},  {"FEM_MESH", 40, -2},      {"BACKUP_LOG", 41, -2},
    {"SAVE_SEARCH", 42, -2},  {"SINFO", 43, -2},         {"MVC_DEFINITION", 44, -2},
    {"CMPGRP_DEF", 45, -2},   {"MFG_TOOL_PATH", 49, -2}, {"INST_PART", 50, 10017},
    {"INST_ASSEMBLY", 51, 10016}, {"SIMPL_REP_ACCEL", 52, -2}, {"TBAR_CONF", 53, -2},
    {"PICTURE", 56, 129},     {"FEM_NEUTRAL", 57, -2},   {"JAR_FILE", 58, -2},
    {"TEXT", 0, 146},         {"KQZ_CONF", 59, -2},      {"FEM_MESH_PART", 60, -2},
    {"FEM_MESH_ASSEM", 61, -2}, {"FEM_MESH_RESULTS", 62, -2},
};

int g_extra_defaults[3] = {0, 0, 0};

// Built-in words of the key-table key (format constants: never change).
constexpr uint32_t kKeyMultiplier = 0x9E3779B1u;
constexpr uint32_t kKeyWordsA[7] = {0x243F6A88u, 0x85A308D3u, 0x13198A2Eu, 0x03707344u,
                                    0xA4093822u, 0x299F31D0u, 0x082EFA98u};
constexpr uint32_t kKeyWordsB[7] = {0xEC4E6C89u, 0x452821E6u, 0x38D01377u, 0xBE5466CFu,
                                    0x34E90C6Cu, 0xC0AC29B7u, 0xC97C50DDu};

// Next blank-separated word of *p, cut to cap - 1 bytes; false at the end.
bool next_word(const char** p, char* out, size_t cap) {
  const char* s = *p;
  while (*s == ' ' || *s == '\t') ++s;
  if (!*s || *s == '\n' || *s == '\r') {
    *p = s;
    return false;
  }
  size_t n = 0;
  while (*s && *s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') {
    if (n + 1 < cap) out[n++] = *s;
    ++s;
  }
  out[n] = 0;
  *p = s;
  return true;
}

bool word_int(const char* w, int* out) {
  if (!*w) return false;
  char* end = nullptr;
  long v = std::strtol(w, &end, 10);
  if (end == w || *end) return false;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

bool word_hex(const char* w, int64_t* out) {
  size_t n = std::strlen(w);
  if (n == 0 || n > 8) return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(w, &end, 16);
  if (*end) return false;
  *out = static_cast<int64_t>(v);
  return true;
}

void to_w(wchar16* dst, int cap, const char* src) {
  int i = 0;
  for (; src[i] && i < cap - 1; ++i) dst[i] = static_cast<unsigned char>(src[i]);
  dst[i] = 0;
}

void w_to(char* dst, int cap, const wchar16* src) {
  int i = 0;
  for (; src && src[i] && i < cap - 1; ++i) dst[i] = src[i] < 0x100 ? static_cast<char>(src[i]) : '?';
  dst[i] = 0;
}

}  // namespace

const char* ugc_type_name(int type) {
  for (const TypeRow& r : kTypes)
    if (r.type == type) return r.name;
  return nullptr;
}

int ugc_type_from_name(const char* name) {
  if (!name) return 0;
  for (const TypeRow& r : kTypes)
    if (std::strcmp(r.name, name) == 0) return r.type;
  for (const TypeRow& r : kTypes)
    if (std::strncmp(r.name, name, std::strlen(r.name)) == 0) return r.type;
  return 0;
}

int ugc_type_obj_type(int type) {
  for (const TypeRow& r : kTypes)
    if (r.type == type) return r.file_type;
  return -1;
}

int ugc_file_type_of_name(const char* name) {
  if (!name) return -3;
  for (const TypeRow& r : kTypes)
    if (std::strcmp(r.name, name) == 0) return r.file_type;
  return -3;
}

const char* ugc_type_name_of_file_type(int file_type) {
  if (file_type == -2) return nullptr;
  for (const TypeRow& r : kTypes)
    if (r.file_type == file_type) return r.name;
  return nullptr;
}

int ugc_type_of_file_type(int file_type) {
  if (file_type == -2) return 0;
  for (const TypeRow& r : kTypes)
    if (r.file_type == file_type) return r.type;
  return 0;
}

int ugc_max_type_number() {
  static const int max = [] {
    int m = 0;
    for (const TypeRow& r : kTypes)
      if (r.type > m) m = r.type;
    return m;
  }();
  return max;
}

int ugc_type_has_tags(int type) {
  switch (type) {
    case 1: case 2: case 3: case 4: case 5: case 8: case 9: case 10: case 11: case 13:
    case 14: case 18: case 19: case 22: case 23: case 24: case 26: case 28: case 41:
    case 47: case 49: case 52: case 54: case 56: case 58: case 59: case 60:
      return 1;
    default:
      return 0;
  }
}

int ugc_is_no_table_type(int type) {
  switch (type) {
    case 7: case 15: case 20: case 25: case 36: case 37: case 38: case 39: case 42:
    case 45: case 46: case 55: case 57:
      return 1;
    default:
      return 0;
  }
}

int ugc_is_header_magic(const char* word) {
  return word && (!std::strcmp(word, "#UGC") || !std::strcmp(word, "#=BINARY") ||
                  !std::strcmp(word, "#*BINARY") || !std::strcmp(word, "#*PROJECT"));
}

int ugc_hdr_parse_line(const char* line, UgcHeaderFields* out) {
  UgcHeaderFields f{};
  f.numbers[0] = f.numbers[1] = -1;
  f.toc_pos = -1;
  f.key_word = -1;
  const char* p = line ? line : "";
  char word[80];
  if (!next_word(&p, word, sizeof word)) {
    if (out) *out = f;
    return 0;
  }
  char* colon = std::strchr(word, ':');
  f.version = 0;
  if (colon) {
    *colon = 0;
    int v = 0;
    if (word_int(colon + 1, &v)) f.version = v;
  }
  std::snprintf(f.kind, sizeof f.kind, "%.*s", static_cast<int>(sizeof f.kind - 1), word);
  f.converted = 1;
  if (next_word(&p, f.type, sizeof f.type)) {
    f.converted = 2;
    if (next_word(&p, word, sizeof word) && word_int(word, &f.release)) f.converted = 3;
  }
  if (f.converted == 3) {
    if (f.version == 0) {
      // Oldest form: revision and iteration words, then four numbers.
      char w1[40], w2[40];
      if (next_word(&p, w1, sizeof w1) && next_word(&p, w2, sizeof w2)) {
        for (int i = 0; i < 4; ++i) {
          if (!next_word(&p, word, sizeof word) || !word_int(word, &f.numbers[i])) break;
          f.converted++;
        }
      }
    } else {
      int count = f.version == 2 ? 7 : 4;
      int got = 0;
      for (; got < count; ++got) {
        int v;
        if (!next_word(&p, word, sizeof word) || !word_int(word, &v)) break;
        if (got < 4)
          f.numbers[got] = v;
        else
          f.extra[got - 4] = v;
        f.converted++;
      }
      if (got == count && f.release >= 960) {
        const char* q = p;
        int64_t pos;
        if (next_word(&q, word, sizeof word) && word_hex(word, &pos)) {
          f.toc_pos = pos;
          f.converted++;
          p = q;
        }
      }
    }
  }
  if (out) *out = f;
  return f.converted;
}

namespace {

// Continuation lines, in table order: format prefix and value kind.
struct MetaLine {
  const char* prefix;
  int kind;  // 0 text, 1 two ints, 2 counted text, 3 three ints
};
const MetaLine kMetaLines[] = {
    {"#- PROD ", 0}, {"#- VERS ", 1}, {"#- HOST ", 0}, {"#- LINK ", 0}, {"#- DBID ", 0},
    {"#- REVS ", 2}, {"#- RELL ", 2}, {"#- UOBJ_ID ", 3}, {"#- MACH ", 0},
};

wchar16* meta_text(UgcMeta* m, int i) {
  switch (i) {
    case 0: return m->prod;
    case 2: return m->host;
    case 3: return m->link;
    case 4: return m->dbid;
    case 5: return m->revs;
    case 6: return m->rell;
    case 8: return m->mach;
    default: return nullptr;
  }
}

void parse_meta_line(const char* line, UgcMeta* meta, int* key_word) {
  for (int i = 0; i < 9; ++i) {
    size_t n = std::strlen(kMetaLines[i].prefix);
    if (std::strncmp(line, kMetaLines[i].prefix, n) != 0) continue;
    const char* v = line + n;
    char word[UGC_META_TEXT];
    switch (kMetaLines[i].kind) {
      case 0:
        if (next_word(&v, word, sizeof word) && meta) {
          to_w(meta_text(meta, i), UGC_META_TEXT, word);
          meta->present |= 1u << i;
        }
        break;
      case 1: {
        int a, b;
        char w1[16], w2[16];
        if (next_word(&v, w1, sizeof w1) && word_int(w1, &a) && next_word(&v, w2, sizeof w2) &&
            word_int(w2, &b) && meta) {
          meta->vers[0] = a;
          meta->vers[1] = b;
          meta->present |= 1u << i;
        }
        break;
      }
      case 2: {
        // "<count>,<text>": the count bounds the copy, the field its room.
        char* end = nullptr;
        long count = std::strtol(v, &end, 10);
        if (end == v || *end != ',' || count < 0) break;
        if (count > 255) count = 255;
        const char* t = end + 1;
        size_t avail = std::strlen(t);
        while (avail > 0 && (t[avail - 1] == '\n' || t[avail - 1] == '\r')) --avail;
        size_t take = static_cast<size_t>(count) < avail ? static_cast<size_t>(count) : avail;
        if (take > UGC_META_TEXT - 1) take = UGC_META_TEXT - 1;
        if (meta) {
          wchar16* dst = meta_text(meta, i);
          for (size_t k = 0; k < take; ++k) dst[k] = static_cast<unsigned char>(t[k]);
          dst[take] = 0;
          meta->present |= 1u << i;
        }
        break;
      }
      case 3: {
        int u[3];
        int got = 0;
        char w[16];
        while (got < 3 && next_word(&v, w, sizeof w) && word_int(w, &u[got])) ++got;
        if (got == 3) {
          if (meta) {
            std::memcpy(meta->uobj, u, sizeof u);
            meta->present |= 1u << i;
          }
          if (key_word) *key_word = u[1];
        }
        break;
      }
    }
    return;
  }
}

}  // namespace

int ugc_hdr_parse(const char* text, UgcHeaderFields* out, UgcMeta* meta) {
  if (!text) return 0;
  char lines[UGC_HEADER_LINES][256];
  int nlines = 0;
  const char* p = text;
  while (*p && nlines < UGC_HEADER_LINES) {
    size_t n = 0;
    while (p[n] && p[n] != '\n') ++n;
    size_t keep = n < 255 ? n : 255;
    std::memcpy(lines[nlines], p, keep);
    lines[nlines][keep] = 0;
    // A trailing backslash (or one before a CR) becomes a blank.
    size_t k = keep;
    if (k > 0 && lines[nlines][k - 1] == '\r') --k;
    if (k > 0 && lines[nlines][k - 1] == '\\') lines[nlines][k - 1] = ' ';
    ++nlines;
    p += n;
    if (*p == '\n') ++p;
  }
  if (nlines == 0) return 0;
  UgcHeaderFields f{};
  int n = ugc_hdr_parse_line(lines[0], &f);
  if (f.version == 2) {
    for (int i = 1; i < nlines; ++i) parse_meta_line(lines[i], meta, &f.key_word);
  }
  if (out) *out = f;
  return n;
}

void ugc_set_header_extra_defaults(int a, int b, int c) {
  g_extra_defaults[0] = a;
  g_extra_defaults[1] = b;
  g_extra_defaults[2] = c;
}

char* make_header_tail(const UgcMeta* meta) {
  char* tail = static_cast<char*>(getmem(136));
  char host[UGC_META_TEXT] = "", db[UGC_META_TEXT] = "";
  int v0 = 0, v1 = 0;
  if (meta) {
    v0 = meta->vers[0];
    v1 = meta->vers[1];
    w_to(host, sizeof host, meta->host);
    w_to(db, sizeof db, meta->dbid);
  }
  char full[300];
  int n = std::snprintf(full, sizeof full, "%-5d%-5d%s%s%s", v0, v1, host, *host ? ":" : "", db);
  if (n > 135) {
    dbg_err_warn("make_header_tail", "data is too long, truncated");
    n = 135;
  }
  std::memcpy(tail, full, static_cast<size_t>(n));
  for (int i = n; i < 135; ++i) tail[i] = ' ';
  tail[135] = 0;
  return tail;
}

char* make_file_header_lines(const char* kind, int version, const char* type_name, int release,
                             const int numbers[4], int64_t toc_pos, const UgcMeta* meta,
                             const int* extra, int* length) {
  if (!kind || !type_name || !numbers) return nullptr;
  if (std::strlen(type_name) > 64 || std::strlen(kind) > 15) return nullptr;
  if (toc_pos < 0 || toc_pos > 0xFFFFFFFFll) return nullptr;  // eight hex digits only
  const int* ex = extra ? extra : g_extra_defaults;
  char first[400];
  unsigned pos = static_cast<unsigned>(toc_pos);
  if (version == 2) {
    if (release >= 960)
      std::snprintf(first, sizeof first, "%s:%d %s %d %d %d %d %d %d %d %d %08x \\", kind,
                    version, type_name, release, numbers[0], numbers[1], numbers[2], numbers[3],
                    ex[0], ex[1], ex[2], pos);
    else
      std::snprintf(first, sizeof first, "%s:%d %s %d %d %d %d %d %d %d %d \\", kind, version,
                    type_name, release, numbers[0], numbers[1], numbers[2], numbers[3], ex[0],
                    ex[1], ex[2]);
  } else {
    char* tail = make_header_tail(meta);
    if (release >= 960)
      std::snprintf(first, sizeof first, "%s:%d %s %d %d %d %d %d %08x @%s", kind, version,
                    type_name, release, numbers[0], numbers[1], numbers[2], numbers[3], pos, tail);
    else
      std::snprintf(first, sizeof first, "%s:%d %s %d %d %d %d %d @%s", kind, version, type_name,
                    release, numbers[0], numbers[1], numbers[2], numbers[3], tail);
    rlsmem(tail);
  }
  char cont[UGC_HEADER_MAX] = "";
  if (version == 2 && meta) {
    size_t used = 0;
    int written = 0;
    for (int i = 1; i < 9 && written < 8; ++i) {  // the product line is never written
      if (!(meta->present & (1u << i))) continue;
      char body[200];
      char t[UGC_META_TEXT];
      switch (kMetaLines[i].kind) {
        case 0:
          w_to(t, sizeof t, meta_text(const_cast<UgcMeta*>(meta), i));
          std::snprintf(body, sizeof body, "%s%s", kMetaLines[i].prefix, t);
          break;
        case 1:
          std::snprintf(body, sizeof body, "%s%d %d", kMetaLines[i].prefix, meta->vers[0],
                        meta->vers[1]);
          break;
        case 2:
          w_to(t, sizeof t, meta_text(const_cast<UgcMeta*>(meta), i));
          std::snprintf(body, sizeof body, "%s%d,%s", kMetaLines[i].prefix,
                        static_cast<int>(std::strlen(t)), t);
          break;
        default:
          std::snprintf(body, sizeof body, "%s%d %d %d", kMetaLines[i].prefix, meta->uobj[0],
                        meta->uobj[1], meta->uobj[2]);
          break;
      }
      char line[80];
      std::snprintf(line, sizeof line, "%-69.69s\\\n", body);
      size_t ln = std::strlen(line);
      if (used + ln + 1 >= sizeof cont) break;
      std::memcpy(cont + used, line, ln + 1);
      used += ln;
      ++written;
    }
  }
  size_t total = std::strlen(first) + std::strlen(cont) + 40;
  char* text = static_cast<char*>(getmem(static_cast<int>(total)));
  if (version == 2)
    std::snprintf(text, total, "%s\n%s%s", first, cont, "#-END_OF_UGC_HEADER");
  else
    std::snprintf(text, total, "%s", first);
  if (length) *length = static_cast<int>(std::strlen(text));
  return text;
}

int ugc_write_header_text(ugc_file* file, const char* text) {
  if (!text) return -1;
  ugc_put_bytes(file, text, static_cast<int64_t>(std::strlen(text)));
  size_t n = std::strlen(text);
  if (n == 0 || text[n - 1] != '\n') ugc_put_bytes(file, "\n", 1);
  ugc_flush(file);
  return 0;
}

int hfz_write_header_text(VykFile* file, const char* text) {
  if (!text) return -1;
  size_t n = std::strlen(text);
  int r = hfz_fprintf(file, (n && text[n - 1] == '\n') ? "%s" : "%s\n", text);
  if (r < 0) return -1;
  return hfz_fflush(file) == 0 ? 0 : -1;
}

namespace {

// Header reading over any line source; next(line, cap) answers the line
// length (line NUL-terminated, newline kept) or -1 at the end.
template <class NextLine>
int read_header_from(NextLine next, int limit, char* text, UgcHeaderFields* fields,
                     wchar16* link_name, char* msg, int* cr_out) {
  if (limit > UGC_HEADER_MAX || limit <= 0) limit = UGC_HEADER_MAX;
  if (text) text[0] = 0;
  if (cr_out) *cr_out = 0;
  char line[UGC_LINE_MAX + 1];
  int n = next(line, sizeof line);
  if (n < 0) {
    if (msg) std::snprintf(msg, 128, "can not open for reading\n");
    return 0;
  }
  UgcHeaderFields f{};
  int got = ugc_hdr_parse_line(line, &f);
  if (got < 1 || std::strcmp(f.kind, "#UGC") != 0) return 0;
  if (got < 3) {
    if (msg) std::snprintf(msg, 128, "can not open for reading, bad magic number\n");
    return 0;
  }
  if (cr_out && n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n') *cr_out = 1;
  std::string_view first(line, static_cast<size_t>(n));
  if (first.size() > 255) first = first.substr(0, 255);
  std::string out(first);
  if (!out.empty() && out.back() != '\n') out.push_back('\n');
  if (f.release == -1 || f.release == -2) {
    char target[UGC_NAME_MAX] = "";
    if (f.release == -1) {
      const char* p = line;
      char w[UGC_NAME_MAX];
      for (int i = 0; i < 4 && next_word(&p, w, sizeof w); ++i)
        if (i == 3) std::snprintf(target, sizeof target, "%s", w);
    } else {
      // Skip the rest of the header, then the target is the next line's word.
      if (f.version == 2) {
        while ((n = next(line, sizeof line)) >= 0)
          if (std::strncmp(line, "#-END_OF_UGC_HEADER", 19) == 0) break;
      }
      if ((n = next(line, sizeof line)) >= 0) {
        const char* p = line;
        next_word(&p, target, sizeof target);
      }
    }
    if (link_name) to_w(link_name, UGC_NAME_MAX, target);
    if (fields) *fields = f;
    return -1;
  }
  if (f.version == 2) {
    int lines = 1;
    for (;;) {
      n = next(line, sizeof line);
      if (n < 0 || line[0] != '#' || ++lines > UGC_HEADER_LINES ||
          out.size() + static_cast<size_t>(n) >= static_cast<size_t>(limit)) {
        if (msg) std::snprintf(msg, 128, "Error in header_file\n");
        return 0;
      }
      if (std::strncmp(line, "#-", 2) == 0) out.append(line, static_cast<size_t>(n));
      if (std::strncmp(line, "#-END_OF_UGC_HEADER", 19) == 0) break;
    }
  }
  if (out.size() >= static_cast<size_t>(limit)) out.resize(static_cast<size_t>(limit) - 1);
  if (text) std::memcpy(text, out.c_str(), out.size() + 1);
  UgcHeaderFields full{};
  ugc_hdr_parse(out.c_str(), &full, nullptr);
  if (fields) *fields = full;
  return static_cast<int>(out.size());
}

}  // namespace

int ugc_read_header_lines(ugc_file* file, int limit, char* text, UgcHeaderFields* fields,
                          wchar16* link_name, char* msg, int* cr_out) {
  auto next = [file](char* line, int cap) -> int {
    int64_t len = 0;
    if (!ugc_gets(file, line, cap, &len)) return -1;
    return static_cast<int>(len);
  };
  return read_header_from(next, limit, text, fields, link_name, msg, cr_out);
}

int ugc_hfz_get_header(VykFile* file, int limit, char* text, UgcHeaderFields* fields,
                       wchar16* link_name, char* msg, int* cr_out) {
  auto next = [file](char* line, int cap) -> int {
    int len = 0;
    if (hfz_fgets(file, cap, &len, line) != 0 && len == 0) return -1;
    return len;
  };
  return read_header_from(next, limit, text, fields, link_name, msg, cr_out);
}

void ugc_make_portion_key(const ugc_file* file, uint32_t key[8]) {
  uint32_t release = file ? static_cast<uint32_t>(file->release) & 63u : 0;
  uint32_t word = file ? static_cast<uint32_t>(file->meta_word) : 0;
  key[0] = (release ^ word) * kKeyMultiplier + release;
  for (int i = 1; i < 8; ++i)
    key[i] = key[i - 1] ^ (((word >> (i - 1)) & 1u) ? kKeyWordsA[i - 1] : kKeyWordsB[i - 1]);
}

const char* ugc_format_size(uint64_t bytes) {
  thread_local char buf[48];
  if (bytes < 1024)
    std::snprintf(buf, sizeof buf, "%" PRIu64 " bytes", bytes);
  else if (bytes < 1024ull * 1024)
    std::snprintf(buf, sizeof buf, "%" PRIu64 " Kbytes", bytes / 1024);
  else if (bytes < 1024ull * 1024 * 1024)
    std::snprintf(buf, sizeof buf, "%" PRIu64 " Mbytes", static_cast<uint64_t>(bytes / (1024 * 1024)));
  else
    std::snprintf(buf, sizeof buf, "%" PRIu64 " Gbytes", static_cast<uint64_t>(bytes / (1024ull * 1024 * 1024)));
  return buf;
}

// ---- Comment lists of files below release 956 ----

int ugc_comment_list_limit_1() { return ugc_get_hash_line_limit(); }
int ugc_comment_list_limit_2() { return ugc_get_bang_line_limit(); }

namespace {

template <size_t N>
void put_field(wchar16 (&out)[N], const std::string& text) {
  size_t n = 0;
  for (; n < text.size() && n + 1 < N; ++n) out[n] = static_cast<unsigned char>(text[n]);
  out[n] = 0;
}

}  // namespace

int ugc_collect_old_comment_lines(const char* line, UgcCommentList* first, UgcCommentList* second) {
  if (!line || line[0] != '#' || (line[1] != '#' && line[1] != '!')) return 0;
  UgcCommentList* list = line[1] == '#' ? first : second;
  int limit = line[1] == '#' ? ugc_comment_list_limit_1() : ugc_comment_list_limit_2();
  if (!list || list->count > limit || list->count < 0) return 0;
  std::string text(line + 2);
  if (!text.empty()) text.pop_back();  // the newline
  std::string fields[4];
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    size_t comma = text.find(',', at);
    fields[i] = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  int bytes = (list->count + 1) * static_cast<int>(sizeof(UgcCommentRecord));
  list->records = static_cast<UgcCommentRecord*>(list->records ? relocmem(list->records, bytes)
                                                               : getmem(bytes));
  UgcCommentRecord& r = list->records[list->count++];
  put_field(r.field1, fields[0]);
  put_field(r.field2, fields[1]);
  put_field(r.field3, fields[2]);
  put_field(r.field4, fields[3]);
  return 1;
}

const UgcCommentRecord* ugc_list_tail(const UgcCommentList* list, int* length) {
  if (length) *length = list ? list->count : 0;
  if (!list || list->count <= 0) return nullptr;
  return &list->records[list->count - 1];
}

void ugc_comment_list_free(UgcCommentList* list) {
  if (!list) return;
  if (list->records) rlsmem(list->records);
  list->records = nullptr;
  list->count = 0;
}
