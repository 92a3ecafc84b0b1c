// Fonts in data files: the stored font record of the persist tables, and the
// font data (memory files, index and stroke data) saved beside the objects
// that use them, each codeset once per file and within the manager's quota.
// Dictionary entries name only the fields they set.
#include <cstring>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/udata.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/text/tvr_font.h"
#include "tvr/tvrtoolkit/text/tvr_font_int.h"
#include "tvr/tvrtoolkit/scene/tvr_persist.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_tag.h"

using namespace tvrfont;

namespace {

constexpr int kName = TVR_FONT_NAME_SIZE;
constexpr int64_t kStrokeMax = 4 << 20;
constexpr int32_t kIndexMax = 65536;

// Flat form of one codeset. The index and stroke tables are left out, but their sizes are kept
// because portion puts them into the tags under which TvrPersistmgrLoadFonts looks the tables up.
struct StoredCodeset {
  wchar16 p_codeset_name[kName];
  int32_t bound[2];
  uint8_t size[2];
  uint8_t gap, base_offset, spec_height, xextent, fixed_width, ascender, polygons, ics;
  int32_t indx_size;
  int32_t stroke_size;
};

// A new field needs an entry in build_form and a line in both to_stored and from_stored. h stays
// first, because itvrPersistHeaderEntries is given the member table but no offset for the header.
struct StoredFont {
  TvrStoredHeader h;
  int32_t source_type;
  wchar16 p_src_file_name[kName];
  wchar16 p_logical_name[kName];
  wchar16 p_ndx_file_name[kName];
  wchar16 p_ttf_file_name[kName];
  int32_t memory_file_size[TVR_FONT_CODESETS];
  StoredCodeset codesets[TVR_FONT_CODESETS];
};

// Sized to what build_form writes: name, bound and size, then 8 single bytes, then 2 table sizes
// make 13. One more entry without a larger array would write past the end.
DD_TABLE g_codeset_members[13];
DD_TABLE g_members[TVR_STORED_HEADER_ENTRIES + 7];
DD_TABLE g_dd;

void build_form() {
  int k = 0;
  auto& c = g_codeset_members;
  c[k++] = {.name = "p_codeset_name", .flags = DD_WSTRING | DD_FIXED | DD_CUT_WSTRING,
            .default_text = "", .dims = {kName}, .offset = offsetof(StoredCodeset, p_codeset_name)};
  c[k++] = {.name = "bound", .flags = DD_INT | DD_FIXED, .default_text = "0", .dims = {2},
            .offset = offsetof(StoredCodeset, bound)};
  c[k++] = {.name = "size", .flags = DD_BYTE | DD_FIXED, .default_text = "0", .dims = {2},
            .offset = offsetof(StoredCodeset, size)};
  const struct {
    const char* name;
    int32_t offset;
  } kBytes[] = {{"gap", offsetof(StoredCodeset, gap)},
                {"base_offset", offsetof(StoredCodeset, base_offset)},
                {"spec_height", offsetof(StoredCodeset, spec_height)},
                {"xextent", offsetof(StoredCodeset, xextent)},
                {"fixed_width", offsetof(StoredCodeset, fixed_width)},
                {"ascender", offsetof(StoredCodeset, ascender)},
                {"polygons", offsetof(StoredCodeset, polygons)},
                {"ics", offsetof(StoredCodeset, ics)}};
  for (const auto& b : kBytes)
    c[k++] = {.name = b.name, .flags = DD_BYTE, .default_text = "0", .offset = b.offset};
  c[k++] = {.name = "indx_size", .flags = DD_INT, .default_text = "0",
            .offset = offsetof(StoredCodeset, indx_size)};
  c[k++] = {.name = "stroke_size", .flags = DD_INT, .default_text = "0",
            .offset = offsetof(StoredCodeset, stroke_size)};
  const int codeset_count = k;

  itvrPersistHeaderEntries(g_members);
  k = TVR_STORED_HEADER_ENTRIES;
  g_members[k++] = {.name = "source_type", .flags = DD_INT, .default_text = "0",
                    .offset = offsetof(StoredFont, source_type)};
  const struct {
    const char* name;
    int32_t offset;
  } kNames[] = {{"p_src_file_name", offsetof(StoredFont, p_src_file_name)},
                {"p_logical_name", offsetof(StoredFont, p_logical_name)},
                {"p_ndx_file_name", offsetof(StoredFont, p_ndx_file_name)},
                {"p_ttf_file_name", offsetof(StoredFont, p_ttf_file_name)}};
  for (const auto& n : kNames)
    g_members[k++] = {.name = n.name, .flags = DD_WSTRING | DD_FIXED | DD_CUT_WSTRING,
                      .default_text = "", .dims = {kName}, .offset = n.offset};
  g_members[k++] = {.name = "memory_file_size", .flags = DD_INT | DD_FIXED, .default_text = "0",
                    .dims = {TVR_FONT_CODESETS}, .offset = offsetof(StoredFont, memory_file_size)};
  g_members[k++] = {.name = "codesets", .flags = DD_RECORD | DD_FIXED,
                    .dims = {TVR_FONT_CODESETS}, .size = sizeof(StoredCodeset),
                    .members = g_codeset_members, .member_count = codeset_count,
                    .offset = offsetof(StoredFont, codesets)};
  g_dd = {.name = "tvr_font", .flags = DD_RECORD | DD_POINTER, .size = sizeof(StoredFont),
          .members = g_members, .member_count = k};
}

// Hands a getmem block over through out. wcopy cuts names to kName units and turns null into an
// empty name; from_stored turns empty codeset, ndx and ttf names back into null.
TvrStatus to_stored(TvrPersistMgr* m, void* object, void** out) {
  auto* f = static_cast<TvrFont*>(object);
  auto* s = static_cast<StoredFont*>(getmem(sizeof(StoredFont)));
  itvrPersistHeaderToStored(m, object, &s->h);
  s->source_type = f->source_type;
  wcopy(s->p_src_file_name, kName, f->p_src_file_name);
  wcopy(s->p_logical_name, kName, f->p_logical_name);
  wcopy(s->p_ndx_file_name, kName, f->p_ndx_file_name);
  wcopy(s->p_ttf_file_name, kName, f->p_ttf_file_name);
  for (int k = 0; k < TVR_FONT_CODESETS; ++k) {
    s->memory_file_size[k] = f->memory_file_size[k];
    const TvrFontCodeset& c = f->codesets[k];
    StoredCodeset& d = s->codesets[k];
    wcopy(d.p_codeset_name, kName, c.p_codeset_name);
    d.bound[0] = c.bound[0], d.bound[1] = c.bound[1];
    d.size[0] = c.size[0], d.size[1] = c.size[1];
    d.gap = c.gap, d.base_offset = c.base_offset, d.spec_height = c.spec_height;
    d.xextent = c.xextent, d.fixed_width = c.fixed_width, d.ascender = c.ascender;
    d.polygons = c.polygons, d.ics = c.ics;
    d.indx_size = c.indx_size;
    d.stroke_size = c.stroke_size;
  }
  *out = s;
  return TVR_OK;
}

// A read font collapses into the library's font of that name. A new one is
// made empty and takes the data fields only (never the header: type, use
// count and id stay the new object's); its tables come with the saved font
// data (TvrPersistmgrLoadFonts).
TvrStatus from_stored(TvrPersistMgr*, void* stored, void** out) {
  auto* s = static_cast<StoredFont*>(stored);
  // The names come from a file and may fill their arrays to the last unit, so a terminator is
  // forced before the lookup and wdup read them.
  s->p_src_file_name[kName - 1] = s->p_logical_name[kName - 1] = 0;
  s->p_ndx_file_name[kName - 1] = s->p_ttf_file_name[kName - 1] = 0;
  TvrFontGuard hold(itvrFontLock());
  TvrFont* f = nullptr;
  // The lock spans lookup and creation, so two reads of one name cannot both miss and make two
  // fonts. On a hit the stored fields are ignored and the library's font stays as it is.
  if (itvrFontFindRaw(s->p_logical_name, &f) == TVR_OK) {
    *out = f;
    return TVR_OK;
  }
  if (s->source_type != TVR_FONT_STROKE && s->source_type != TVR_FONT_OUTLINE) {
    dbg_err_crash("post_read_tvr_font_table", "retrieved an undefined font?");
    return TVR_NOT_FOUND;
  }
  TvrStatus rc = itvrFontGet(s->p_src_file_name, s->p_logical_name, 0, &f);
  if (rc != TVR_OK) return rc;
  f->source_type = s->source_type;
  wfree(&f->p_ndx_file_name);
  wfree(&f->p_ttf_file_name);
  if (s->p_ndx_file_name[0]) f->p_ndx_file_name = wdup(s->p_ndx_file_name);
  if (s->p_ttf_file_name[0]) f->p_ttf_file_name = wdup(s->p_ttf_file_name);
  for (int k = 0; k < TVR_FONT_CODESETS; ++k) {
    const StoredCodeset& d = s->codesets[k];
    TvrFontCodeset& c = f->codesets[k];
    // A size above 0 makes TvrPersistmgrLoadFonts look for a memory file; 0 sends the codeset down
    // the index and stroke path. A negative stored value, such as -5, becomes 0.
    f->memory_file_size[k] = s->memory_file_size[k] > 0 ? s->memory_file_size[k] : 0;
    wfree(&c.p_codeset_name);
    StoredCodeset copy = d;
    copy.p_codeset_name[kName - 1] = 0;
    if (copy.p_codeset_name[0]) c.p_codeset_name = wdup(copy.p_codeset_name);
    c.bound[0] = d.bound[0], c.bound[1] = d.bound[1];
    c.size[0] = d.size[0], c.size[1] = d.size[1];
    c.gap = d.gap, c.base_offset = d.base_offset, c.spec_height = d.spec_height;
    c.xextent = d.xextent, c.fixed_width = d.fixed_width, c.ascender = d.ascender;
    c.polygons = d.polygons, c.ics = d.ics;
    c.indx_size = d.indx_size > 0 ? d.indx_size : 0;
    c.stroke_size = d.stroke_size > 0 ? d.stroke_size : 0;
  }
  *out = f;
  return TVR_OK;
}

// ---- The saved-font registry: codeset names already in a file ----

int g_saved_kind = -1;
void release_saved(void* value) { delete static_cast<std::vector<std::u16string>*>(value); }

// The list hangs on the file, so saves into the same file share it. The vector is made on first
// use; null means the file gave no slot, and then nothing is saved.
std::vector<std::u16string>* saved_names(ugc_file* file) {
  void** slot = ugc_get_attachment(file, g_saved_kind, 1);
  if (!slot) return nullptr;
  if (!*slot) *slot = new std::vector<std::u16string>;
  return static_cast<std::vector<std::u16string>*>(*slot);
}

TvrStatus check(TvrPersistMgr* m) {
  TvrStatus rc = itvrObjectCheckReadable(m, TVR_T_PERSISTENCE_MGR);
  if (rc != TVR_OK) return rc;
  return m->file ? TVR_OK : TVR_STATE;
}

// Portion names become tags: too long or unusable names are not written.
bool portion(wchar16* out, const wchar16* name, const char* part, int32_t size) {
  char tail[32];
  if (part)
    snprintf(tail, sizeof tail, "#%s#%d", part, size);
  else
    snprintf(tail, sizeof tail, "#%d", size);
  std::u16string t = u"TvrFontData#" + std::u16string(name) + wchar16_from_narrow(tail);
  // The caller's buffer holds 64 units with the terminator. The prefix takes 12 and #I#94 takes 5,
  // so a name of 46 units gives 63 and passes, while 47 gives 64 and is refused. Cutting it
  // instead could make two codesets share a tag.
  if (t.size() >= 64) return false;
  wcopy(out, 64, t.c_str());
  return ugc_tag_is_valid(out) != 0;
}

// Writes the low byte first whatever the host's byte order: 275 is 0x113 and becomes the bytes 13
// 01 00 00 in hex. Loading copies these bytes into the rebuilt stroke file unchanged.
std::string le_index(const uint32_t* index, int32_t n) {
  std::string b(static_cast<size_t>(n) * 4, '\0');
  for (int32_t i = 0; i < n; ++i)
    for (int j = 0; j < 4; ++j) b[4 * i + j] = static_cast<char>((index[i] >> (8 * j)) & 0xff);
  return b;
}

// A portion of exactly size bytes into a new block, or null.
uint8_t* read_portion(ugc_file* file, const wchar16* tag, int64_t size) {
  if (size <= 0 || ugc_binary_tag_size(file, tag) != size) return nullptr;
  auto* block = static_cast<uint8_t*>(getmem(static_cast<int>(size)));
  if (ugc_read_binary_tagstruct_low(file, tag, block, size, UGC_PHASE_WHOLE) != size) {
    rlsmem(block);
    return nullptr;
  }
  return block;
}

template <typename Fn>
void each_font(TvrPersistMgr* m, Fn fn) {
  // A font listed in several tables is passed to fn once per table. Saving copes by finding the
  // codeset name in the registry, loading by finding the data already in session.
  for (int t = 0; t < m->table_count; ++t) {
    TvrObjrefList* list = itvrPersistTableGetList(m->tables[t], TVR_T_FONT);
    if (!list) continue;
    for (int i = 0; i < list->num_objrefs; ++i) {
      auto* f = static_cast<TvrFont*>(list->pp_objrefs[i]);
      if (f && f->source_type != TVR_FONT_EMPTY) fn(f);
    }
  }
}

}  // namespace

void itvrFontPersistRegister() {
  static bool done = false;
  if (done) return;
  done = true;
  build_form();
  g_saved_kind = udata_register_kind(release_saved, nullptr, nullptr);
  itvrPersistRegisterForm({TVR_T_FONT, &g_dd, to_stored, from_stored});
}

TvrStatus TvrPersistmgrSaveFonts(TvrPersistMgr* m) {
  TvrStatus rc = check(m);
  if (rc != TVR_OK) return rc;
  TvrFontGuard hold(itvrFontLock());
  std::vector<std::u16string>* saved = saved_names(m->file);
  if (!saved) return TVR_FAILED;
  each_font(m, [&](TvrFont* f) {
    int32_t size = 0;
    TvrFontGetStoredSize(f, &size);
    // The quota is applied to the font as a whole, so an oversized font is left out with all its
    // codesets. The return ends the lambda for this font and the walk goes on to the next.
    if (size > m->font_quota) {
      dbg_err_info("TvrPersistmgrSaveFonts", "Font %ws exceeds quota, not saved, skipped",
                   f->p_logical_name);
      return;
    }
    for (int k = 0; k < TVR_FONT_CODESETS; ++k) {
      const TvrFontCodeset& c = f->codesets[k];
      if (!c.p_codeset_name) continue;
      std::u16string name = c.p_codeset_name;
      bool known = false;
      // Identity is the codeset name alone, not the font or the contents: two fonts that share a
      // codeset name store it once, under the first one met.
      for (const auto& s : *saved) known = known || s == name;
      if (known) {
        dbg_err_info("TvrPersistmgrSaveFonts", "Codeset %d, name %ws already stored", k,
                     c.p_codeset_name);
        continue;
      }
      wchar16 tag[64];
      if (f->memory_files[k] && f->memory_file_size[k] > 0) {
        if (!portion(tag, c.p_codeset_name, nullptr, f->memory_file_size[k]) ||
            ugc_write_binary_tag_low(m->file, tag, f->memory_files[k], f->memory_file_size[k],
                                     UGC_PHASE_WHOLE, 0) != 0)
          dbg_err_warn("TvrPersistmgrSaveFonts", "Failed to write memory file");
      } else if (c.index && c.stroke && c.indx_size > 0) {
        std::string index = le_index(c.index, c.indx_size);
        if (!portion(tag, c.p_codeset_name, "I", c.indx_size) ||
            ugc_write_binary_tag_low(m->file, tag, index.data(), static_cast<int64_t>(index.size()),
                                     UGC_PHASE_WHOLE, 0) != 0)
          dbg_err_warn("TvrPersistmgrSaveFonts", "Failed to write index file");
        if (!portion(tag, c.p_codeset_name, "S", c.stroke_size) ||
            ugc_write_binary_tag_low(m->file, tag, c.stroke, c.stroke_size, UGC_PHASE_WHOLE, 0) != 0)
          dbg_err_warn("TvrPersistmgrSaveFonts", "Failed to write stroke file");
      } else {
        continue;
      }
      dbg_err_info("TvrPersistmgrSaveFonts", "Saved codeset %d, name %ws", k, c.p_codeset_name);
      saved->push_back(name);
    }
  });
  return TVR_OK;
}

TvrStatus TvrPersistmgrLoadFonts(TvrPersistMgr* m) {
  TvrStatus rc = check(m);
  if (rc != TVR_OK) return rc;
  TvrFontGuard hold(itvrFontLock());
  each_font(m, [&](TvrFont* entry) {
    TvrFont* f = nullptr;
    // from_stored takes its objects from the library, so the lookup by name must give the same
    // pointer. An entry that is not the library's own font gets no data.
    if (itvrFontFindRaw(entry->p_logical_name, &f) != TVR_OK || f != entry) {
      dbg_err_crash("TvrPersistmgrLoadFonts", "Font is missing; it should have been created by now");
      return;
    }
    for (int k = 0; k < TVR_FONT_CODESETS; ++k) {
      TvrFontCodeset& c = f->codesets[k];
      if (!c.p_codeset_name) continue;
      dbg_err_info("TvrPersistmgrLoadFonts", "Reading codeset %d, name %ws", k, c.p_codeset_name);
      wchar16 tag[64];
      if (f->memory_file_size[k] > 0) {
        if (f->memory_files[k]) {
          dbg_err_info("TvrPersistmgrLoadFonts", "Memory file in session; not loaded");
          continue;
        }
        uint8_t* block = nullptr;
        if (f->memory_file_size[k] <= TVR_OUTLINE_FILE_MAX &&
            portion(tag, c.p_codeset_name, nullptr, f->memory_file_size[k]))
          block = read_portion(m->file, tag, f->memory_file_size[k]);
        if (!block) {
          dbg_err_warn("TvrPersistmgrLoadFonts", "Error loading memory file");
          // A size above 0 with no block would claim data that is not there, so the size goes back
          // to 0.
          f->memory_file_size[k] = 0;
          continue;
        }
        f->memory_files[k] = block;
        continue;
      }
      if (c.index || c.stroke) {
        dbg_err_info("TvrPersistmgrLoadFonts", "QOR font in session; not loaded");
        continue;
      }
      // The stored sizes are checked against the portions before a block
      // is made; an index whose size differs refuses the codeset.
      const int64_t span = int64_t{c.bound[1]} - c.bound[0] + 1;
      // The bounds must cover exactly indx_size characters: 33 to 126 gives 126 - 33 + 1 = 94, so
      // 94 passes and 95 is refused. A stroke size below 19 is refused because the rebuilt file
      // has a 19 byte header, and stroke_size - 19 below would wrap.
      if (c.indx_size <= 0 || c.indx_size > kIndexMax || span != c.indx_size || c.stroke_size < 19 ||
          c.stroke_size > kStrokeMax || !portion(tag, c.p_codeset_name, "I", c.indx_size)) {
        dbg_err_crash("TvrPersistmgrLoadFonts", "Inconsistent font index size");
        continue;
      }
      uint8_t* index = read_portion(m->file, tag, int64_t{c.indx_size} * 4);
      if (!index) {
        dbg_err_warn("TvrPersistmgrLoadFonts", "Error loading index data");
        continue;
      }
      uint8_t* stroke = nullptr;
      if (portion(tag, c.p_codeset_name, "S", c.stroke_size))
        stroke = read_portion(m->file, tag, c.stroke_size);
      if (!stroke) {
        rlsmem(index);
        dbg_err_warn("TvrPersistmgrLoadFonts", "Error loading stroke data");
        continue;
      }
      // The character records pass the stroke reader's checks again.
      std::string file(static_cast<size_t>(c.stroke_size) - 19 + 4 * c.indx_size + 19, '\0');
      // Rebuilds the stroke file layout for itvrFontParseStroke: bounds in bytes 0 to 3, 11 header
      // bytes from 4, the stroke size in 15 to 18, the records from 19 and the index at
      // stroke_size. With 1000 stroke bytes and 94 entries that is 981 + 376 + 19 = 1376 bytes,
      // the index starting at 1000.
      file[0] = static_cast<char>(c.bound[0] & 0xff), file[1] = static_cast<char>(c.bound[0] >> 8);
      file[2] = static_cast<char>(c.bound[1] & 0xff), file[3] = static_cast<char>(c.bound[1] >> 8);
      const uint8_t header[11] = {c.size[0],   c.size[1],   c.gap,      static_cast<uint8_t>(k),
                                  c.base_offset, c.spec_height, c.fixed_width, c.ascender,
                                  c.polygons,  c.ics,       c.xextent};
      memcpy(&file[4], header, 11);
      for (int j = 0; j < 4; ++j) file[15 + j] = static_cast<char>((c.stroke_size >> (8 * j)) & 0xff);
      // The first 19 bytes of the portion are replaced by the header built from the font record;
      // the character records keep their distance from the start.
      memcpy(&file[19], stroke + 19, c.stroke_size - 19);
      memcpy(&file[c.stroke_size], index, 4 * static_cast<size_t>(c.indx_size));
      rlsmem(index);
      rlsmem(stroke);
      // The name is detached so that the slot can be blanked for the parser without losing it.
      // keep holds the sizes and metrics, with a null name, for the failure path below.
      wchar16* name = c.p_codeset_name;
      c.p_codeset_name = nullptr;
      TvrFontCodeset keep = c;
      c = TvrFontCodeset{};
      if (itvrFontParseStroke(f, name, reinterpret_cast<const uint8_t*>(file.data()),
                              static_cast<int64_t>(file.size())) != TVR_OK) {
        dbg_err_crash("TvrPersistmgrLoadFonts", "Inconsistent font index size");
        // The parser may have changed the slot, so the former values come back. The name is put in
        // separately, as keep was taken after it was detached.
        c = keep;
        c.p_codeset_name = name;
        continue;
      }
      rlsmem(name);
    }
    // Runs after the codeset loop even when some codesets were refused. A failure is reported and
    // the walk goes on; the function's own status covers the manager and its file, not single
    // fonts.
    if (itvrFontLoadTables(f) != TVR_OK)
      dbg_err_crash("TvrPersistmgrLoadFonts", "Font post load initialization failed");
  });
  return TVR_OK;
}
