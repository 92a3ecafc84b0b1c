// Font files and font search: index files, stroke font files, outline font
// files, finishing a loaded font, and the list of available fonts.
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/udata.h"
#include "coretools/vyk_fmt.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_dircache.h"
#include "fileaccess/hfz_io.h"
#include "basictk/report/dbg_err.h"
#include "ossvc/search.h"
#include "ossvc/slots.h"
#include "tvr/tvrtoolkit/text/tvr_font.h"
#include "tvr/tvrtoolkit/text/tvr_font_int.h"
#include "tvr/tvrtoolkit/text/tvr_outline_font.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"

using namespace tvrfont;

// Finds font files along ordered directory lists, loads them into a font, and lists the fonts that
// can be loaded. A load turns its source name into one or more file names and searches for them; a
// stroke file is parsed into the codeset its header names, while an outline file is kept whole in
// memory. itvrFontLoadTables then finishes the font with its label and, if needed, a borrowed
// codeset 0. The listing walks directory orders too, but keeps its results per directory in the
// file layer's directory cache and hands out copies. Loading, finishing and listing take the font
// lock, which must be recursive because a load calls the finishing step while holding it.
const char kTvrFontIndexOrder[] =
    "CURRENT_DIR,PROJ_LANG_TEXT_DIR,PROJ_TEXT_DIR,USER_TEXT_DIR,CUSTOM_LOCALE_FONT_DIR,"
    "VYK_LANG_TEXT_DIR,VYK_TEXT_DIR,MACHINE_LANG_TEXT_DIR,VYK_FONT_DIR,TVR_FONT_SEARCHPATH";
const char kTvrFontStrokeOrder[] =
    "CURRENT_DIR,PROJ_LANG_TEXT_DIR,PROJ_TEXT_DIR,CUSTOM_LOCALE_FONT_DIR,VYK_LANG_TEXT_DIR,"
    "VYK_TEXT_DIR,MACHINE_LANG_TEXT_DIR,MACHINE_TEXT_DIR,VYK_FONT_DIR,TVR_FONT_SEARCHPATH";
// CURRENT_DIR and VYK_FONT_DIR stand here twice. order_dirs keeps the first place of a repeated
// directory, so the later mentions add nothing to a search.
const char kTvrFontOutlineOrder[] =
    "CURRENT_DIR,SYS_TEXT_DIR,VYK_FONT_DIR,CURRENT_DIR,PROJ_LANG_TEXT_DIR,PROJ_TEXT_DIR,"
    "USER_TEXT_DIR,CUSTOM_LOCALE_FONT_DIR,VYK_LANG_TEXT_DIR,VYK_TEXT_DIR,MACHINE_LANG_TEXT_DIR,"
    "VYK_FONT_DIR,TVR_FONT_SEARCHPATH";

namespace {

constexpr int kFontSearchPathKey = 4;      // TVR_FONT_SEARCHPATH
constexpr int64_t kStrokeFileMax = 4 << 20;  // a codeset of 65536 characters fits easily
constexpr int kIndexLine = 80;
// The tag is read low byte first, so a good file holds the bytes 29, 0, 0, 0. Written in the
// opposite byte order it would read as 486539264 and the file is refused.
constexpr uint32_t kByteOrderTag = 29;
constexpr char kVersionText[] = "! FONT FILE VERSION NO ";

// Changes A to Z only and does not depend on the locale; other bytes, such as those of multi-byte
// characters, stay as they are.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Names that come from files name a file in a searched directory, never a
// path.
bool plain_name(const std::string& n) {
  // Two dots in a row are refused wherever they stand, so "a..fnt" fails as well as "../a.fnt".
  return !n.empty() && n.find('/') == std::string::npos && n.find('\\') == std::string::npos &&
         n.find("..") == std::string::npos;
}

// The directories of an order's slots. Its last name, TVR_FONT_SEARCHPATH,
// is the library's font search path (not a slot): search() asks it last.
std::vector<std::string> order_dirs(const char* order) {
  std::vector<std::string> dirs;
  std::string text(order);
  const std::string tail = ",TVR_FONT_SEARCHPATH";
  if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
    text.erase(text.size() - tail.size());
  // The current directory's slot keeps the directory of its last refresh.
  if (search_component* cur = vyk_search_component_find(u"CURRENT_DIR", 0))
    vyk_search_component_refresh(cur);
  search_path_list_visit(text.c_str(),
                         [](const wchar16* dir, void* user) {
                           static_cast<std::vector<std::string>*>(user)->push_back(wchar16_to_narrow(dir));
                         },
                         &dirs);
  // Empty slots name no directory; slots that name one directory in
  // different spellings count once.
  std::vector<std::string> unique, seen;
  for (const auto& d : dirs) {
    if (d.empty()) continue;
    char real[PATH_MAX];
    // Directories are compared by resolved path, or by their spelling when they cannot be
    // resolved. The spelling met first is the one returned: of "/fonts" and "/fonts/." in that
    // order, "/fonts" stays.
    std::string key = realpath(d.c_str(), real) ? real : d;
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(key);
    unique.push_back(d);
  }
  return unique;
}

bool is_file(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The name as given in each directory in turn, then a case-insensitive
// match; "" when none.
std::string find_in_dirs(const std::vector<std::string>& dirs, const std::string& name) {
  // The exact name is tried in all directories before case is ignored in even the first. With
  // "A.FNT" in the first directory and "a.fnt" in the second, a search for "a.fnt" finds the
  // second.
  for (const auto& d : dirs)
    if (is_file(join(d, name))) return join(d, name);
  std::string want = lower(name);
  for (const auto& d : dirs) {
    DIR* dp = opendir(d.empty() ? "." : d.c_str());
    if (!dp) continue;
    std::string hit;
    while (dirent* e = readdir(dp)) {
      if (lower(e->d_name) == want && is_file(join(d, e->d_name))) {
        hit = join(d, e->d_name);
        // When two names in one directory differ only in case, the one readdir gives first wins.
        break;
      }
    }
    closedir(dp);
    if (!hit.empty()) return hit;
  }
  return "";
}

// Adds ext when the name has none.
std::string with_ext(const std::string& name, const char* ext) {
  // A dot in first place does not count as the start of an extension. With ".fnt", "abc" becomes
  // "abc.fnt" and ".abc" becomes ".abc.fnt", while "abc.ndx" stays as it is.
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name + ext;
  return name;
}

// Resolves a bare file name to a path, or gives "" when the name is refused or nothing is found.
// The slot directories come first, and the library's own search path is asked only after they all
// fail.
std::string search(const std::string& name, const char* ext, const char* order) {
  if (!plain_name(name)) return "";
  std::string file = with_ext(name, ext);
  std::vector<std::string> dirs = order_dirs(order);
  std::string hit = find_in_dirs(dirs, file);
  if (!hit.empty()) return hit;
  char path[1024];
  if (tvri_find_file_in_path(kFontSearchPathKey, file.c_str(), path, sizeof path) == TVR_OK)
    return path;
  return "";
}

// Gives the extension without its dot and with its case kept. "x.fnt" gives "fnt"; "x." and
// "a.b/c" give "", the last because its dot belongs to a directory.
std::string ext_of(const std::string& name) {
  size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == name.size())
    return "";
  return name.substr(dot + 1);
}

// Cuts the directory and the last extension only, so "/d/a.b.fnt" gives "a.b".
std::string base_of(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string b = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = b.rfind('.');
  return dot == std::string::npos ? b : b.substr(0, dot);
}

// The first word of each line, at most five; lines are read 80 characters
// at a time (the rest of a longer line counts as a line of its own). A line
// holding a NUL byte gives an empty word, which no search accepts.
std::vector<std::string> index_words(const std::string& path, bool* ok) {
  std::vector<std::string> words;
  *ok = false;
  FILE* fp = fopen(path.c_str(), "rb");
  // ok tells a file that cannot be opened (false) from an empty one (true with no words).
  if (!fp) return words;
  *ok = true;
  while (words.size() < 5) {
    std::string line;
    bool nul = false;
    int c = 0;
    // The length is tested before getc runs, so a full line does not swallow the next character;
    // that character starts the next piece.
    while (line.size() < kIndexLine && (c = getc(fp)) != EOF) {
      if (c == 0) nul = true;
      line.push_back(static_cast<char>(c));
      if (c == '\n') break;
    }
    if (line.empty()) break;
    size_t a = line.find_first_not_of(" \t\r\n");
    size_t b = a == std::string::npos ? a : line.find_first_of(" \t\r\n", a);
    // When the word runs to the end of the line, b is npos and substr stops at the end by itself.
    // A blank line also gives an empty word and uses up one of the five places.
    words.push_back(nul || a == std::string::npos ? "" : line.substr(a, b - a));
  }
  fclose(fp);
  return words;
}

// Reads little-endian values from a memory block with bounds checks. A failed read returns false
// and changes neither the position nor the output value.
struct Reader {
  const uint8_t* p;
  int64_t size;
  int64_t at = 0;
  bool byte(uint8_t* v) {
    if (at >= size) return false;
    *v = p[at++];
    return true;
  }
  bool u16(uint16_t* v) {
    if (size - at < 2) return false;
    *v = static_cast<uint16_t>(p[at] | p[at + 1] << 8);
    at += 2;
    return true;
  }
  bool u32(uint32_t* v) {
    if (size - at < 4) return false;
    *v = uint32_t{p[at]} | uint32_t{p[at + 1]} << 8 | uint32_t{p[at + 2]} << 16 |
         uint32_t{p[at + 3]} << 24;
    at += 4;
    return true;
  }
};

// A character record at offset o of the stroke block is usable: it ends
// with its extents inside the block, every point and the advance stay on the
// 80-entry grid, and no run reaches 200 points.
bool character_ok(const uint8_t* block, int64_t n, uint32_t o, int gap) {
  // Offsets below 19 fall in the empty front part of the block. The offset is widened to 64 bits
  // so that adding 3 to a huge value cannot wrap round and pass.
  if (o < 19 || int64_t{o} + 3 > n) return false;
  int adv = block[o + 2];
  // With a gap of 10, an advance of 69 gives 79 and passes, while 70 gives 80 and is refused.
  if (adv + gap >= 80) return false;
  int64_t at = o + 3;
  int run = 0;
  while (true) {
    if (at + 2 > n) return false;
    // A point is two bytes: the column, then the row in the low six bits with two flags above it.
    // 0x80 ends a run, and 0x40 ends the run and the whole record; a second byte of 0x45 is row 5
    // of the last point.
    int col = block[at], row = block[at + 1] & 0x3f;
    uint8_t flags = block[at + 1];
    at += 2;
    if (col >= 80 || row >= 80) return false;
    // The point is counted before its flags are looked at, so a run may hold 199 points, and a
    // 200th is refused even if it would end the run.
    if (++run >= 200) return false;
    if (flags & 0xc0) run = 0;
    if (flags & 0x40) break;
  }
  if (at + 2 > n) return false;
  return block[at] + gap < 80 && block[at + 1] < 80;
}

void incompatible(const wchar16* name) {
  vyk_printf("The FONT file %ws is incompatible with this machine.\n", name);
}

}  // namespace

// Tells whether a file may still fill codeset k. The data pointers decide, not the name or sizes,
// so a borrowed codeset counts as taken.
bool itvrFontCodesetIsFree(const TvrFont* f, int32_t k) {
  if (k < 0 || k >= TVR_FONT_CODESETS) return false;
  if (f->codesets[k].index || f->codesets[k].stroke) return false;
  // An outline font occupies codesets 0 to 3 together; codeset 4 can still take a stroke file
  // beside it.
  if (k <= 3 && (f->p_ttf_file_name || f->memory_files[0])) return false;
  return true;
}

// Checks the whole file before it changes the font: the codeset is filled only after the last
// test, so a refused file leaves the font as it was. The data is copied and stays the caller's.
TvrStatus itvrFontParseStroke(TvrFont* f, const wchar16* name, const uint8_t* data, int64_t size) {
  Reader r{data, size};
  uint8_t first_byte = 0;
  if (!r.byte(&first_byte)) return TVR_FAILED;
  // A file may open with a version line, ended by a NUL and followed by two 32-bit words, or start
  // straight with the header.
  if (first_byte == '!') {
    char line[80];
    line[0] = '!';
    int len = 1;
    uint8_t c = 1;
    while (true) {
      // The length test comes before the read and keeps the line inside its 80 bytes; the closing
      // NUL must therefore be among the first 80 bytes of the file.
      if (len >= 80 || !r.byte(&c)) {
        incompatible(name);
        return TVR_FAILED;
      }
      line[len++] = static_cast<char>(c);
      if (c == 0) break;
    }
    uint32_t tag = 0, reserved = 0;
    // Only the fixed text is compared; what follows it, up to the NUL, is not. The second word is
    // read to step over it and its value is not tested.
    if (strncmp(line, kVersionText, sizeof kVersionText - 1) != 0 || !r.u32(&tag) ||
        tag != kByteOrderTag || !r.u32(&reserved)) {
      incompatible(name);
      return TVR_FAILED;
    }
  } else {
    // The byte just read is already the low byte of the first character code, so reading starts
    // again from 0.
    r.at = 0;
  }
  int64_t header_at = r.at;
  uint16_t first = 0, last = 0;
  uint8_t h[11];
  uint32_t n = 0;
  if (!r.u16(&first) || !r.u16(&last)) return TVR_FAILED;
  for (uint8_t& b : h)
    if (!r.byte(&b)) return TVR_FAILED;
  if (!r.u32(&n)) return TVR_FAILED;
  // Held as int so that the sums in the rules below do not wrap at 256 as bytes would. For a cell
  // width of 63, a gap of 16 gives 79 and passes, while 17 gives 80 and is refused.
  const int cw = h[0], ch = h[1], gap = h[2], cs = h[3], base = h[4], nominal = h[5], fixed = h[6],
            asc = h[7], polys = h[8], ics = h[9], xext = h[10];
  if (cs > 4) return TVR_FAILED;
  if (!itvrFontCodesetIsFree(f, cs)) {
    vyk_printf("Font file %ws attempting to overwrite codeset %d.\n", name, cs);
    return TVR_FAILED;
  }
  // The header rules; the advance (cell width + gap) must also index the
  // 80-entry tables.
  if (cw < 1 || ch < 1 || cw > 63 || ch > 63 || base > ch || nominal < 1 || nominal > ch ||
      base + nominal > ch || cw + gap > 80 || xext < 1 || xext < cw || xext + gap > 80 ||
      asc + nominal + base > ch || cw + gap >= 80)
    return TVR_FAILED;
  // The stroke block and the offset table must be in the file.
  if (n < 19 || last < first || int64_t{n} - 19 > size - r.at) return TVR_FAILED;
  // Both ends count: codes 32 to 126 give 95 entries, which take 380 bytes in the file.
  const int32_t entries = last - first + 1;
  if (size - (r.at + (int64_t{n} - 19)) < int64_t{entries} * 4) return TVR_FAILED;
  (void)header_at;
  // The header read above takes 2 + 2 + 11 + 4 = 19 bytes, and n counts them although they are not
  // copied. Leaving 19 bytes free at the front lets the file's offsets index the block directly:
  // offset 19 is the first byte copied.
  auto* block = static_cast<uint8_t*>(getmem(static_cast<int>(n)));
  memcpy(block + 19, data + r.at, n - 19);
  r.at += n - 19;
  auto* index = static_cast<uint32_t*>(getmem(entries * 4));
  // The results need no test, because the size check above has shown that the whole table is in
  // the file.
  for (int32_t i = 0; i < entries; ++i) r.u32(&index[i]);
  for (int32_t i = 0; i < entries; ++i) {
    // Offset 0 marks a code without a character and is skipped. On a bad record both blocks are
    // released here, since the font does not own them yet.
    if (index[i] != 0 && !character_ok(block, n, index[i], gap)) {
      rlsmem(block);
      rlsmem(index);
      return TVR_FAILED;
    }
  }
  TvrFontCodeset& c = f->codesets[cs];
  // A codeset without data can still carry a name, so the old one is released before it is
  // replaced.
  wfree(&c.p_codeset_name);
  c.p_codeset_name = wdup(name);
  c.bound[0] = first;
  c.bound[1] = last;
  c.size[0] = static_cast<uint8_t>(cw);
  c.size[1] = static_cast<uint8_t>(ch);
  c.gap = static_cast<uint8_t>(gap);
  c.base_offset = static_cast<uint8_t>(base);
  c.spec_height = static_cast<uint8_t>(nominal);
  c.fixed_width = static_cast<uint8_t>(fixed);
  c.ascender = static_cast<uint8_t>(asc);
  c.polygons = static_cast<uint8_t>(polys);
  c.ics = static_cast<uint8_t>(ics);
  c.xextent = static_cast<uint8_t>(xext);
  c.indx_size = entries;
  c.index = index;
  c.index_alloc = entries;
  c.stroke_size = static_cast<int32_t>(n);
  c.stroke = block;
  c.stroke_alloc = static_cast<int32_t>(n);
  return TVR_OK;
}

// Finds a stroke file in the stroke order, reads it whole and parses it. The buffer can go after
// the parse whatever the result, because the font keeps copies.
TvrStatus itvrFontReadStrokeFile(TvrFont* f, const wchar16* name) {
  std::string path = search(wchar16_to_narrow(name), ".fnt", kTvrFontStrokeOrder);
  if (path.empty()) return TVR_NOT_FOUND;
  uint8_t* data = nullptr;
  int64_t size = 0;
  int rc = read_whole(path, kStrokeFileMax, &data, &size);
  if (rc == 1011) return TVR_NOT_FOUND;
  if (rc != 0) return TVR_FAILED;
  TvrStatus st = itvrFontParseStroke(f, name, data, size);
  rlsmem(data);
  return st;
}

// Accepts an index file only if all the words read from it name font files of a usable kind. One
// blank line among the first five, or a ".ttf" word while outline fonts are switched off, refuses
// the whole file.
bool itvrFontIndexFileCheck(const wchar16* path_w) {
  std::string path = wchar16_to_narrow(path_w);
  if (lower(base_of(path)) == "allfonts") return false;
  bool ok = false;
  std::vector<std::string> words = index_words(path, &ok);
  if (!ok || words.empty()) return false;
  bool outline = tvrGetSessionFlag(TVR_FLAG_OUTLINE_FONTS) != 0;
  for (const auto& w : words) {
    std::string e = lower(ext_of(w));
    if (!(e == "fnt" || (outline && e == "ttf"))) return false;
  }
  return true;
}

// Loads a font from an index file or a single outline file; both end up as a list of names that go
// through one loop. A failure returns at once, and what was stored before it stays in the font.
TvrStatus itvrFontLoad(TvrFont* f, const wchar16* source) {
  TvrFontGuard hold(itvrFontLock());
  std::string src = wchar16_to_narrow(source);
  std::string e = ext_of(src);
  if (e.empty()) return TVR_FAILED;
  std::vector<std::string> files;
  bool found_index = false;
  if (e == "ndx") {
    std::string path = search(src, ".ndx", kTvrFontIndexOrder);
    if (path.empty()) return TVR_NOT_FOUND;
    std::u16string wpath = wchar16_from_narrow(path.c_str());
    if (!itvrFontIndexFileCheck(wpath.c_str())) return TVR_FAILED;
    bool ok = false;
    files = index_words(path, &ok);
    if (!ok) return TVR_NOT_FOUND;
    f->source_type = TVR_FONT_STROKE;
    found_index = true;
  } else if (e == "ttf") {
    files.push_back(src);
    f->source_type = TVR_FONT_OUTLINE;
  } else {
    return TVR_FAILED;
  }
  if (found_index) {
    wfree(&f->p_ndx_file_name);
    // Keeps the name as the caller gave it, not the path found. It must be set before
    // itvrFontLoadTables runs, because a stroke font's label is made from it.
    f->p_ndx_file_name = wdup(source);
  }
  for (const auto& file : files) {
    std::u16string wname = wchar16_from_narrow(file.c_str());
    std::string fe = lower(ext_of(file));
    if (fe == "fnt") {
      // The lower-case name is both the one searched for and the one stored as the codeset's name.
      // Files in other case are still found by the case-insensitive pass.
      std::u16string lname = wchar16_from_narrow(lower(file).c_str());
      TvrStatus rc = itvrFontReadStrokeFile(f, lname.c_str());
      if (rc != TVR_OK) return rc;
    } else if (fe == "ttf") {
      if (!tvrGetSessionFlag(TVR_FLAG_OUTLINE_FONTS)) return TVR_NO_OUTLINE_FONTS;
      std::string path = search(file, ".ttf", kTvrFontOutlineOrder);
      if (path.empty()) return TVR_NOT_FOUND;
      // An index file may name stroke files before an outline file, but the outline file then
      // needs codesets 0 to 3 untouched; only a stroke file for codeset 4 can come before it.
      for (int k = 0; k <= 3; ++k) {
        if (!itvrFontCodesetIsFree(f, k)) {
          vyk_printf("Font file %ws ", wname.c_str());
          vyk_printf("attempting to overwrite codeset %d.\n", k);
          return TVR_FAILED;
        }
      }
      wfree(&f->p_ttf_file_name);
      f->p_ttf_file_name = wdup(wname.c_str());
      wfree(&f->codesets[0].p_codeset_name);
      // No stroke file fills codeset 0 here, so it carries the font's logical name.
      f->codesets[0].p_codeset_name = wdup(f->p_logical_name);
      uint8_t* data = nullptr;
      int64_t size = 0;
      int rc = read_whole(path, TVR_OUTLINE_FILE_MAX, &data, &size);
      if (rc == 1011) {
        dbg_err_crash("itvrFontLoad", "TTF File found in search but cannot be opened?");
        return TVR_NOT_FOUND;
      }
      if (rc != 0) {
        dbg_err_crash("itvrFontLoad", "Failed to cache font file");
      } else {
        // The font takes over the buffer, so it is not released here. The label and the outline
        // loader read from it later.
        f->memory_files[0] = data;
        // The size limit of 64 MiB is 67108864 bytes, well inside 32 bits.
        f->memory_file_size[0] = static_cast<int32_t>(size);
      }
    }
  }
  return itvrFontLoadTables(f);
}

// Makes the label from the index file's base name ("a.ndx" gives "a") or from the outline file
// held in memory. The old label is released only once the new one is ready, so a failure keeps it.
TvrStatus _itvrFontSetLabel(TvrFont* f) {
  wchar16 label[TVR_FONT_NAME_SIZE];
  if (f->source_type == TVR_FONT_STROKE) {
    std::u16string b = wchar16_from_narrow(base_of(wchar16_to_narrow(f->p_ndx_file_name)).c_str());
    wcopy(label, TVR_FONT_NAME_SIZE, b.c_str());
  } else if (f->source_type == TVR_FONT_OUTLINE) {
    if (!f->memory_files[0] ||
        itvrTtfGetLabel(nullptr, f->memory_files[0], f->memory_file_size[0], label) != TVR_OK)
      return TVR_FAILED;
  } else {
    dbg_err_crash("_itvrFontSetLabel", "Invalid font source type");
    return TVR_FAILED;
  }
  wfree(&f->label);
  f->label = wdup(label);
  return TVR_OK;
}

// Finishes a font once its files are in place: drops old bitmaps, prepares the outline caches,
// sets the label and fills an empty codeset 0. The label step needs source_type and the file data
// set beforehand.
TvrStatus itvrFontLoadTables(TvrFont* f) {
  TvrFontGuard hold(itvrFontLock());
  // Cached bitmaps may have been made from what the font held before this load.
  itvrFontGlyphCacheFree(f);
  if (f->memory_files[0] && f->memory_file_size[0] > 0) {
    // Slot arrays that already exist are kept, so calling this again does not lose them.
    for (int k = 0; k < TVR_OUTLINE_SIZE_KEYS; ++k)
      if (!f->outline_cache[k][0])
        f->outline_cache[k][0] =
            static_cast<TvrOutlineChar**>(getmem(TVR_GLYPH_SLOTS * sizeof(TvrOutlineChar*)));
    itvrTtfLoadFont(f);
  }
  if (_itvrFontSetLabel(f) != TVR_OK) return TVR_NOT_FOUND;
  TvrFontCodeset& c0 = f->codesets[0];
  TvrFontMgr* m = itvrFontMgr();
  TvrFont* d = m ? m->default_font : nullptr;
  // A font with neither an outline nor a stroke codeset 0, such as one whose index file fills only
  // codeset 3, takes the default font's codeset 0. The default font itself is left out, since it
  // has nothing to borrow from itself.
  if (!c0.stroke && !f->p_ttf_file_name && !f->memory_files[0] && d && d != f &&
      d->codesets[0].stroke && d->codesets[0].index) {
    // Borrowed: no name, entry count or stroke size, so it is not saved.
    const TvrFontCodeset& s = d->codesets[0];
    c0.bound[0] = s.bound[0];
    c0.bound[1] = s.bound[1];
    c0.size[0] = s.size[0];
    c0.size[1] = s.size[1];
    c0.gap = s.gap;
    c0.base_offset = s.base_offset;
    c0.spec_height = s.spec_height;
    c0.xextent = s.xextent;
    c0.fixed_width = s.fixed_width;
    c0.ascender = s.ascender;
    c0.polygons = s.polygons;
    c0.ics = s.ics;
    // Both blocks are copied, not shared, so either font can be freed or reloaded without harming
    // the other. The copy goes by stroke_alloc because the borrowed codeset's stroke_size stays 0.
    c0.stroke = static_cast<uint8_t*>(getmem(s.stroke_alloc));
    memcpy(c0.stroke, s.stroke, s.stroke_alloc);
    c0.stroke_alloc = s.stroke_alloc;
    c0.index = static_cast<uint32_t*>(getmem(s.index_alloc * 4));
    memcpy(c0.index, s.index, s.index_alloc * 4);
    c0.index_alloc = s.index_alloc;
  }
  return TVR_OK;
}

// ---- Listing ----

namespace {

struct Listing {
  std::vector<TvrFontFileEntry> entries;
};

// One directory's fonts of one kind, kept with the directory in the file
// layer's directory cache.
struct DirListing {
  int32_t kind;
  int32_t count;
  TvrFontFileEntry* entries;  // getmem
};

// Frees a listing with its strings. It serves both as the release call registered for cached
// listings and for a listing the cache did not take.
void itvrFontFileListFree(void* value) {
  auto* l = static_cast<DirListing*>(value);
  if (!l) return;
  for (int32_t i = 0; i < l->count; ++i) {
    wfree(&l->entries[i].logical_name);
    wfree(&l->entries[i].file_name);
  }
  if (l->entries) rlsmem(l->entries);
  rlsmem(l);
}

// The attached-data kind of listings of kind 1 (index files) or 2 (outline
// files), registered on first use (under the font lock).
int listing_kind(int kind) {
  // Each kind of listing has its own registration, so a directory can hold an index listing and an
  // outline listing side by side. -1 means not registered yet.
  static int kinds[2] = {-1, -1};
  int& k = kinds[kind - 1];
  if (k < 0) k = udata_register_kind(itvrFontFileListFree, nullptr, nullptr);
  return k;
}

// The directory's files of one extension, sorted; 4 when it cannot be read
// or holds none.
int match_dir(const std::string& dir, const char* want, std::vector<std::string>* names) {
  DIR* dp = opendir(dir.empty() ? "." : dir.c_str());
  if (!dp) return 4;
  while (dirent* e = readdir(dp)) {
    std::string n = e->d_name;
    if (ext_of(n) == want && is_file(join(dir, n))) names->push_back(n);
  }
  closedir(dp);
  // readdir gives names in no fixed order; sorting makes the listing the same from run to run.
  std::sort(names->begin(), names->end());
  return names->empty() ? 4 : 0;
}

// Takes over the strings of the entries: only the pointers are copied, so the caller must not free
// them afterwards.
DirListing* new_listing(int kind, const std::vector<TvrFontFileEntry>& entries) {
  auto* l = static_cast<DirListing*>(getmem(sizeof(DirListing)));
  l->kind = kind;
  l->count = static_cast<int32_t>(entries.size());
  l->entries = entries.empty() ? nullptr
                               : static_cast<TvrFontFileEntry*>(getmem(
                                     static_cast<int>(entries.size() * sizeof(TvrFontFileEntry))));
  for (size_t i = 0; i < entries.size(); ++i) l->entries[i] = entries[i];
  return l;
}

// When index files exist but none passes the check, the result is a listing with count 0 and not
// an error. It can be cached like the others, so the files need not be opened again.
int _itvrFindDirNdxfiles(const std::string& dir, DirListing** out) {
  std::vector<std::string> names;
  if (int rc = match_dir(dir, "ndx", &names)) return rc;
  std::vector<TvrFontFileEntry> entries;
  for (const auto& n : names) {
    if (!itvrFontIndexFileCheck(wchar16_from_narrow(join(dir, n).c_str()).c_str())) continue;
    wchar16 label[TVR_FONT_NAME_SIZE];
    wcopy(label, TVR_FONT_NAME_SIZE, wchar16_from_narrow(base_of(n).c_str()).c_str());
    // The logical name is cut to 79 characters, but the file name is built from the full base name
    // and holds no directory.
    entries.push_back({1, wdup(label), wdup(wchar16_from_narrow((base_of(n) + ".ndx").c_str()).c_str())});
  }
  *out = new_listing(1, entries);
  return 0;
}

int _itvrFindDirTtffiles(const std::string& dir, DirListing** out) {
  std::vector<std::string> names;
  if (int rc = match_dir(dir, "ttf", &names)) return rc;
  std::vector<TvrFontFileEntry> entries;
  for (const auto& n : names) {
    wchar16 label[TVR_FONT_NAME_SIZE];
    // The path is passed in place of a memory block, so the label comes from the file on disk. A
    // file without a readable label is left out, and the rest of the directory is still listed.
    if (itvrTtfGetLabel(wchar16_from_narrow(join(dir, n).c_str()).c_str(), nullptr, 0, label) != TVR_OK) {
      dbg_err_warn("_itvrFindDirTtffiles", "Unable to get ttf label");
      continue;
    }
    entries.push_back({2, wdup(label), wdup(wchar16_from_narrow((base_of(n) + ".ttf").c_str()).c_str())});
  }
  *out = new_listing(2, entries);
  return 0;
}

// A directory's listing of one kind: the cached one when the directory
// cache holds it, else made (and cached when the directory can be), its
// entries appended to out as copies. Reading each outline file for its
// label is what the cache saves.
int itvrFontDirScan(const std::string& dir, int kind, Listing* out) {
  VykFile* d = hfz_new_dir_from_path(dir.empty() ? "." : dir.c_str());
  DirListing* l = nullptr;
  if (d) {
    d->type = HFZ_TYPE_DIRECTORY;
    // Opening lists the directory into the cache when it is settled.
    if (hfz_dir_open(d) == 0) hfz_close(d);
    if (void** slot = hfz_dir_cache_udata(d, listing_kind(kind), 0)) l = static_cast<DirListing*>(*slot);
  }
  // Tracks who owns the listing: one that the cache holds must not be freed here, while one it did
  // not take is freed after copying.
  bool cached = l != nullptr;
  int rc = 0;
  if (!l) {
    rc = kind == 2 ? _itvrFindDirTtffiles(dir, &l) : _itvrFindDirNdxfiles(dir, &l);
    // The slot is asked for only now: making the listing may have changed
    // the cache.
    void** slot = d && rc == 0 ? hfz_dir_cache_udata(d, listing_kind(kind), 1) : nullptr;
    // A slot that is already filled is left alone; overwriting it would lose the listing it holds.
    if (slot && !*slot) {
      *slot = l;
      cached = true;
    }
  }
  // The entries are copied because the cache keeps its own strings, while the caller frees those
  // it receives.
  if (l)
    for (int32_t i = 0; i < l->count; ++i)
      out->entries.push_back({l->entries[i].kind, wdup(l->entries[i].logical_name),
                              wdup(l->entries[i].file_name)});
  if (l && !cached) itvrFontFileListFree(l);
  if (d) hfz_free_vyk_file(&d);
  return rc;
}

}  // namespace

// Gathers index files first, then outline files when those are switched on. The same font in two
// directories gives two entries.
TvrStatus TvrFontListAvailable(int32_t* count, TvrFontFileEntry** list) {
  if (tvrGateRead() != TVR_OK) return TVR_FAILED;
  if (!count || !list) return TVR_NULL_OUTPUT;
  // A list still in use would be lost if it were overwritten, so the pointer must come in as null.
  if (*list) return TVR_FAILED;
  TvrFontGuard hold(itvrFontLock());
  *count = 0;
  Listing all;
  // The return code is dropped on purpose: a directory that is unreadable or has no fonts just
  // adds nothing.
  for (const auto& d : order_dirs(kTvrFontStrokeOrder)) itvrFontDirScan(d, 1, &all);
  if (tvrGetSessionFlag(TVR_FLAG_OUTLINE_FONTS))
    for (const auto& d : order_dirs(kTvrFontOutlineOrder)) itvrFontDirScan(d, 2, &all);
  // No fonts is a success, with a count of 0 and a null list.
  if (all.entries.empty()) return TVR_OK;
  auto* out = static_cast<TvrFontFileEntry*>(
      getmem(static_cast<int>(all.entries.size() * sizeof(TvrFontFileEntry))));
  // The strings pass to the caller's array with their pointers, and Listing does not free them
  // when it goes out of scope.
  for (size_t i = 0; i < all.entries.size(); ++i) out[i] = all.entries[i];
  *list = out;
  *count = static_cast<int32_t>(all.entries.size());
  return TVR_OK;
}

// count must be the number returned with the list, since it alone tells how many entries have
// strings to free. A list that is already null is accepted, so a second call does no harm.
TvrStatus TvrFontFileListFree(TvrFontFileEntry** list, int32_t count) {
  if (tvrGateChange() != TVR_OK) return TVR_FAILED;
  if (!list) return TVR_NULL_OUTPUT;
  if (!*list) return TVR_OK;
  for (int32_t i = 0; i < count; ++i) {
    wfree(&(*list)[i].logical_name);
    wfree(&(*list)[i].file_name);
  }
  rlsmem(*list);
  *list = nullptr;
  return TVR_OK;
}
