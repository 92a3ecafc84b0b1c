// Dictionaries of the model records (full and short model records,
// components, the file's model table) and the reading of a file's tables.
#include <cstddef>
#include <cstring>
#include <mutex>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/ct_status.h"
#include "coretools/wstr.h"
#include "display/color.h"
#include "display/display_hooks.h"
#include "display/dl_read.h"
#include "display/mdd.h"
#include "fileaccess/ftype.h"
#include "basictk/report/dbg_err.h"
#include "ossvc/objsearch.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_tag.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_settings.h"

// Takes a true array only; given a pointer it would divide the pointer's own size and yield a
// wrong count.
#define COUNT_OF(a) static_cast<int32_t>(sizeof(a) / sizeof((a)[0]))

namespace {

// The walker reads the part colour here (DD_GLOBAL); every read of display
// data holds tvri_dl_read_lock(), so readers take turns.
int32_t g_part_color = -1;

// Settles model_name first and builds the label last, so that a label made here carries the
// replaced name. A missing name is filled from the stored object; a name that came with a file
// before release 1156 has its letters a to z raised to capitals in place.
void settle_names(disp_data* e) {
  if (!e->model_name) {
    tvri_fill_with_stored_object(e);
  } else if (ugc_get_file_release() < 1156) {
    for (wchar16* p = e->model_name; *p; ++p)
      if (*p >= u'a' && *p <= u'z') *p = static_cast<wchar16>(*p - 32);
  }
  auto fn = display_host_hooks().repl_cur_model_name;
  if (fn && e->model_name) {
    wchar16 buffer[MDD_MAX_NAME] = {};
    // The hook's answer counts only if it returned 0, left the last unit of the zeroed buffer at 0
    // and differs from the present name. A buffer filled to its very end may lack an end mark and
    // is dropped.
    if (fn(e->model_name, buffer, e->model_type) == 0 && buffer[MDD_MAX_NAME - 1] == 0 &&
        wstr_cmp(buffer, e->model_name) != 0) {
      rlsmem(e->model_name);
      e->model_name = wstr_dup(buffer);
    }
  }
  // A label that is already there is kept. Otherwise generic name "BOLT", name "M6" and extension
  // "prt" give "BOLT#M6.prt", and without a generic name "M6.prt".
  if (!e->label && e->model_name) {
    const wchar16* ext = obj_type_get_extension_w(e->model_type);
    std::u16string l;
    if (e->generic_name) l = std::u16string(e->generic_name) + u"#";
    l += e->model_name;
    l += u".";
    if (ext) l += ext;
    e->label = wstr_dup(l.c_str());
  }
}

// Resets g_part_color together with the new entry, so that the number left by an earlier record
// does not pass to this one.
int entry_after_alloc(void* record, DD_TABLE*, ugc_file*, int) {
  tvri_mdd_entry_init(static_cast<disp_data*>(record));
  g_part_color = -1;
  return 0;
}

int short_after_read(void* record, DD_TABLE*, ugc_file*, int) {
  settle_names(static_cast<disp_data*>(record));
  return 0;
}

// Finishes a full record once its members are filled. The number the walker left in g_part_color
// becomes a colour pointer, a negative one meaning no colour; the four heads are made visible and
// file_version becomes -1, whatever they held before.
int full_after_read(void* record, DD_TABLE*, ugc_file*, int) {
  auto* e = static_cast<disp_data*>(record);
  settle_names(e);
  int rel = ugc_get_file_release();
  e->part_color = g_part_color < 0 ? nullptr : tvri_mdd_read_color(g_part_color, rel);
  for (disp_list_head* h : {&e->wire, &e->wire_facet, &e->wire_symbol, &e->wire_lwc}) h->visibility = 1;
  e->file_version = -1;
  // Both ends belong to the range: 1161 and 1263 set the mark, 1160 and 1264 do not. Only the wire
  // head gets it.
  if (rel >= 1161 && rel <= 1263) e->wire.status_mask |= DL_SCHEME_MARK;
  return 0;
}

// The reverse of the colour step in full_after_read: the part_color entry has no place in the
// record, so its number must stand in g_part_color before the members are written.
int full_before_write(void* record, DD_TABLE*, ugc_file*, int) {
  g_part_color = tvri_mdd_get_write_color_id(static_cast<disp_data*>(record)->part_color);
  return 0;
}

// Files before release 965 hold one integer where the shaded part stands.
DD_TABLE g_full_members[12];
// Chosen again for the file at hand, because one static table serves files of different releases:
// 964 gets the dictionary without entries, 965 the one of the shaded part.
void full_prepare(DD_TABLE*, ugc_file*) {
  // Slot 4 is where init_records puts shd_part; if the order there changes, this index must
  // follow.
  DD_TABLE* shd = &g_full_members[4];
  shd->members = ugc_get_file_release() < 965 ? tvri_shd_no_entries_dd() : tvri_shd_part_dd();
}

// Its members stay zeroed until init_records has run, so the accessors below call that before
// handing out a table that leads here.
DD_TABLE g_full_dd = {.name = "disp_data", .flags = DD_RECORD | DD_POINTER, .after_alloc = entry_after_alloc,
                      .after_read = full_after_read, .before_write = full_before_write,
                      .size = sizeof(disp_data), .members = g_full_members, .member_count = 12,
                      .prepare = full_prepare};

// label has no entry here, which leaves it to settle_names to build one after the read.
DD_TABLE g_short_members[] = {
    {.name = "model_type", .flags = DD_INT, .default_text = "-1", .offset = offsetof(disp_data, model_type)},
    {.name = "model_name", .flags = DD_WSTRING | DD_POINTER, .offset = offsetof(disp_data, model_name)},
    {.name = "generic_name", .flags = DD_WSTRING | DD_POINTER, .offset = offsetof(disp_data, generic_name)},
    {.name = "flags", .flags = DD_INT | DD_TRANSIENT, .default_text = "2", .offset = offsetof(disp_data, flags)},
};
DD_TABLE g_short_dd = {.name = "disp_data", .flags = DD_RECORD | DD_POINTER, .after_alloc = entry_after_alloc,
                       .after_read = short_after_read, .size = sizeof(disp_data), .members = g_short_members,
                       .member_count = COUNT_OF(g_short_members)};

// Passes the address of solid_dd, not its value, so that tvri_mdd_add can point the component at
// another record.
int comp_after_read(void* record, DD_TABLE*, ugc_file*, int) {
  auto* c = static_cast<comp*>(record);
  if (c->solid_dd) tvri_mdd_add(&c->solid_dd, 0);
  return 0;
}

DD_TABLE g_comp_members[] = {
    {.name = "id", .flags = DD_INT, .default_text = "-1", .offset = offsetof(comp, id)},
    {.name = "type", .flags = DD_INT, .default_text = "-1", .offset = offsetof(comp, type)},
    {.name = "memb2model", .flags = DD_DOUBLE | DD_FIXED, .dims = {4, 3}, .offset = offsetof(comp, memb2model)},
    {.name = "solid_dd", .flags = DD_RECORD | DD_POINTER | DD_ALIAS, .members = &g_full_dd,
     .offset = offsetof(comp, solid_dd)},
};
DD_TABLE g_comp_dd = {.name = "comp", .flags = DD_RECORD | DD_POINTER, .after_read = comp_after_read,
                      .size = sizeof(comp), .members = g_comp_members, .member_count = COUNT_OF(g_comp_members)};

DD_TABLE g_table_members[] = {
    {.name = "disp_data_table", .flags = DD_RECORD | DD_POINTER | DD_XAR | DD_ALIAS, .dims = {8},
     .members = &g_full_dd, .offset = offsetof(disp_data_table, entries)},
};
DD_TABLE g_table_dd = {.name = "DispDataTable", .flags = DD_RECORD, .size = sizeof(disp_data_table),
                       .members = g_table_members, .member_count = 1};

// Fills the full record's slots once per process, also when several threads arrive together. The
// slots are filled by position and must match the 12 that g_full_dd declares.
void init_records() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto head = [](const char* name, size_t offset) {
      return DD_TABLE{.name = name, .flags = DD_RECORD | DD_ALIAS, .members = tvri_dl_head_dd(),
                      .offset = static_cast<int32_t>(offset)};
    };
    g_full_members[0] = head("wire", offsetof(disp_data, wire));
    g_full_members[1] = head("wire_facet", offsetof(disp_data, wire_facet));
    g_full_members[2] = head("wire_symbol", offsetof(disp_data, wire_symbol));
    g_full_members[3] = head("wire_lwc", offsetof(disp_data, wire_lwc));
    g_full_members[4] = {.name = "shd_part", .flags = DD_RECORD | DD_ALIAS, .members = tvri_shd_part_dd(),
                         .offset = offsetof(disp_data, shd_part)};
    // This entry has a global address in place of an offset: the file holds a number, the record a
    // pointer, and the hooks of g_full_dd convert between them.
    g_full_members[5] = {.name = "part_color", .flags = DD_INT | DD_GLOBAL, .default_text = "-1",
                         .global_addr = &g_part_color};
    g_full_members[6] = {.name = "model_type", .flags = DD_INT, .default_text = "-1",
                         .offset = offsetof(disp_data, model_type)};
    g_full_members[7] = {.name = "flags", .flags = DD_INT, .default_text = "0", .offset = offsetof(disp_data, flags)};
    g_full_members[8] = {.name = "model_name", .flags = DD_WSTRING | DD_POINTER,
                         .offset = offsetof(disp_data, model_name)};
    g_full_members[9] = {.name = "generic_name", .flags = DD_WSTRING | DD_POINTER,
                         .offset = offsetof(disp_data, generic_name)};
    g_full_members[10] = {.name = "label", .flags = DD_WSTRING | DD_POINTER, .offset = offsetof(disp_data, label)};
    // Closes a circle: a component's solid_dd is again a full record, so components can be nested.
    g_full_members[11] = {.name = "components", .flags = DD_RECORD | DD_POINTER | DD_XAR | DD_ALIAS, .dims = {4},
                          .members = &g_comp_dd, .offset = offsetof(disp_data, components)};
  });
}

}  // namespace

DD_TABLE* tvri_disp_data_dd() {
  init_records();
  return &g_full_dd;
}
// Built wholly from static initialisers, so it needs no init_records.
DD_TABLE* tvri_disp_data_short_dd() { return &g_short_dd; }
DD_TABLE* tvri_disp_data_table_dd() {
  init_records();
  return &g_table_dd;
}
DD_TABLE* tvri_comp_arr_dd() {
  init_records();
  return &g_comp_dd;
}

// With added set, the entries have been handed to tvri_mdd_add and only the array goes; otherwise
// the entries are freed with it.
static void free_entries(disp_data_table* t, bool added) {
  if (!t->entries) return;
  if (!added)
    for (int i = 0, n = XAR_COUNT(&t->entries); i < n; ++i) tvri_mdd_entry_free(t->entries[i]);
  XAR_FREE(&t->entries);
}

// Reads the colour table, then the model table, and adds the entries to the model dictionary.
// Colours come first because full_after_read turns colour numbers into pointers while the models
// are read; if they fail, the model table is not tried. A file with an empty model table still
// answers 0.
int tvri_mdd_read_file(tvr_stream* stream) {
  init_records();
  if (!stream || !stream->file) return E_NOT_FOUND;
  // Held to the end of the function, since g_part_color and the installed colour table are shared
  // by all readers.
  std::lock_guard<std::mutex> hold(tvri_dl_read_lock());
  tvri_dl_read_begin();
  if (tvri_mdd_read_colors()) dbg_err_crash("tvri_mdd_read_table", "color table not empty before reading");
  ref_color_table colors{};
  disp_data_table entries{};
  tvri_mdd_set_read_colors(&colors);
  ugc_set_error(0);
  int rc = tvri_tvr_stream_read_tagged(stream, u"DispDataColor", tvri_ref_color_table_dd(), &colors);
  if (rc == 0) {
    ugc_set_error(0);
    rc = tvri_tvr_stream_read_tagged(stream, u"DispDataTable", &g_table_dd, &entries);
  }
  // Damage overrides an rc of 0, so the loop below adds nothing from the table then.
  if (tvri_dl_read_damaged()) rc = TVR_FILE_ERROR;
  bool added = false;
  if (rc == 0 && entries.entries) {
    for (int i = 0, n = XAR_COUNT(&entries.entries); i < n; ++i) {
      disp_data* e = entries.entries[i];
      if (!e) continue;
      int inserted = tvri_mdd_add(&e, 1);
      if (dbg_code_get()) out_printf("File: Solid, type %d, status = %s\n", e->model_type, inserted ? "inserted" : "override");
    }
    added = true;
  }
  free_entries(&entries, added);
  // The installed pointer refers to a local variable, so it must be withdrawn before the colours
  // are freed and the function returns.
  tvri_mdd_set_read_colors(nullptr);
  tvri_color_table_free(&colors);
  ugc_set_error(0);
  return rc;
}

// ---- Manufacturing models ----

namespace {
struct MfgAssem {
  wchar16* assem_ptr;
};
DD_TABLE g_mfg_members[] = {
    {.name = "assem_ptr", .flags = DD_WSTRING | DD_POINTER, .offset = offsetof(MfgAssem, assem_ptr)}};
DD_TABLE g_mfg_dd = {.name = "Mfg_Assem", .flags = DD_RECORD, .size = sizeof(MfgAssem), .members = g_mfg_members,
                     .member_count = 1};

// Accepts 1 to 64 units without separators, control characters or two dots in a row: "a.b" passes,
// "a..b" does not.
bool plain_name(const wchar16* n) {
  int len = wstr_len(n);
  if (len == 0 || len > 64) return false;
  for (int i = 0; i < len; ++i) {
    if (n[i] == u'/' || n[i] == u'\\' || n[i] < 0x20) return false;
    if (n[i] == u'.' && i + 1 < len && n[i + 1] == u'.') return false;
  }
  return true;
}
}  // namespace

DD_TABLE* tvri_mfg_assem_dd() { return &g_mfg_dd; }

// Answers 0 with path filled, 1 otherwise. The caller's path must have room for 260 units.
int itvrResolveManufacturingPath(const wchar16* model_file, wchar16* path) {
  if (!model_file || !path) return 1;
  ugc_file* f = tvri_open_ugc_by_name(model_file);
  if (!f) return 1;
  MfgAssem rec{};
  int rc;
  {
    // The lock covers the read and the close only; the search further down runs without it.
    std::lock_guard<std::mutex> hold(tvri_dl_read_lock());
    ugc_set_error(0);
    rc = ugc_read_tagstruct(f, &g_mfg_dd, u"Manufacturing", &rec);
    ugc_set_error(0);
    ugc_close(f);
  }
  // The name becomes part of a path: only a plain file name is taken.
  bool ok = rc == 0 && rec.assem_ptr && plain_name(rec.assem_ptr);
  std::u16string name;
  if (ok) {
    // The stored name "BLOCK" becomes "block.asm"; only A to Z are changed. The copy is complete
    // before assem_ptr is released.
    for (const wchar16* p = rec.assem_ptr; *p; ++p)
      name += (*p >= u'A' && *p <= u'Z') ? static_cast<wchar16>(*p + 32) : *p;
    name += u".asm";
  }
  rlsmem(rec.assem_ptr);
  if (!ok) return 1;
  wchar16 found[260] = {};
  // The search takes precedence; the model file's own folder is used only when it finds nothing.
  if (search_remote_obj_n_pom_list(1, name.c_str(), found, nullptr) == 1 && found[0]) {
    wstr_ncopy(path, found, 260);
    return 0;
  }
  // "/w/a.mfg" leads to "/w/block.asm", and a bare "a.mfg" to "./block.asm". Whether that file
  // exists is not tested here.
  std::u16string dir(model_file);
  size_t slash = dir.find_last_of(u'/');
  dir = slash == std::u16string::npos ? u"." : dir.substr(0, slash);
  std::u16string full = dir + u"/" + name;
  // The end mark needs a unit too, so 259 is the longest path that fits.
  if (full.size() >= 260) return 1;
  wstr_ncopy(path, full.c_str(), 260);
  return 0;
}
