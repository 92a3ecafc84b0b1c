/*
 * Builds picture objects made of sheets and a list of 3-D GPUs, and saves them to and loads them
 * from files. Saving writes the table of GPUs, then the picture record with references into that
 * table, then one portion of primitives per GPU, then the fonts. Opening goes the same way: the
 * persist manager reads the table, the record is read into stored structs, from_stored checks it
 * and resolves the references, and the primitives are read per sheet or for the 3-D list on
 * request. The dictionaries that describe the stored structs are static and must be built by
 * init_dicts before either direction.
 */
#include "display/picture.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/wstr.h"
#include "display/dl.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_persist.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_tag.h"
#include "ugc/ugc_toc.h"
#include "ugc/ugc_walk.h"

namespace {

// The position matters: callers ask for a name by number, and save and load use indexes 0, 1, 3
// and 4 directly.
const char16_t* const kTableNames[PIC_TABLE_NAMES] = {
    u"PictureObj",          u"PicturePersistTable", u"PictureVykdl",
    u"PicturePrimdata",     u"PicturePrimdata3D",   u"DrawingPersistTable",
    u"DrawingPrimdata",     u"SolidPersistTable",   u"SolidPrimdata"};

// The stored forms of a picture and its sheets.
struct StoredSheet {
  // Described field by field in the sheet's dictionary, not as a nested record, so these fields
  // lie flat in the file.
  PicItemData item;
  int32_t tag_index;
  int32_t host_space;
  // A reference into the file's persist table, not a GPU; null for a sheet without one.
  TvrPersistRef* gpu;
};

struct StoredPicture {
  // Stands first because itvrPersistHeaderEntries is given no base offset when it describes these
  // fields.
  TvrStoredHeader h;
  int32_t drovik_type;
  int32_t num_items;
  PicItemData** items;   // expandable array; only older files hold it
  // Repeats the length of the expandable array below; from_stored refuses a record where the two
  // differ.
  int32_t n_sheets;
  StoredSheet** sheets;  // expandable array
  int16_t has_3d;
  int32_t n_3d_gpus;
  TvrPersistRef** gpus;  // n_3d_gpus
};

// The outermost record of the tag. Reading fills the pointer, and ugc_free_struct on the holder
// releases the picture with all that hangs from it.
struct Holder {
  StoredPicture* picture;
};

// The header's entries come first in g_picture_members, so the picture's own eight begin at this
// index.
constexpr int H = TVR_STORED_HEADER_ENTRIES;
constexpr int kItemEntries = 6;
DD_TABLE g_item_members[kItemEntries];
DD_TABLE g_sheet_members[kItemEntries + 4];
DD_TABLE g_sheet_dd;
DD_TABLE g_picture_members[H + 8];
DD_TABLE g_picture_dd;
DD_TABLE g_holder_members[1];
DD_TABLE g_holder_dd;

// Runs once per process. The tables refer to one another and are filled from the inside out:
// items, sheet, picture, holder.
void init_dicts() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Gives each plain entry the default text "0".
    auto in = [](const char* n, uint32_t f, size_t off) {
      return DD_TABLE{.name = n, .flags = f, .default_text = "0", .offset = static_cast<int32_t>(off)};
    };
    // An item record's fields, flat: a sheet record begins with them.
    auto items = [&](DD_TABLE* out, size_t base) {
      int i = 0;
      out[i++] = in("user_id", DD_INT, base + offsetof(PicItemData, user_id));
      out[i++] = in("units", DD_INT, base + offsetof(PicItemData, units));
      out[i++] = in("units_factor", DD_DOUBLE, base + offsetof(PicItemData, units_factor));
      out[i++] = in("size_x", DD_DOUBLE, base + offsetof(PicItemData, size_x));
      out[i++] = in("size_y", DD_DOUBLE, base + offsetof(PicItemData, size_y));
      out[i] = in("target_outline", DD_DOUBLE | DD_FIXED, base + offsetof(PicItemData, target_outline));
      // target_outline is a fixed array of 2 by 3 doubles; the index moves on only after both
      // dimensions are set.
      out[i].dims[0] = 2;
      out[i++].dims[1] = 3;
      return i;
    };
    items(g_item_members, 0);
    // Here the base shifts the six item entries to where item lies in a sheet. k goes from 6 to 9
    // with the three that follow, and that is the count handed on.
    int k = items(g_sheet_members, offsetof(StoredSheet, item));
    g_sheet_members[k++] = in("tag_index", DD_INT, offsetof(StoredSheet, tag_index));
    g_sheet_members[k++] = in("host_space", DD_INT, offsetof(StoredSheet, host_space));
    g_sheet_members[k++] = itvrPersistRefEntry("gpu", offsetof(StoredSheet, gpu));
    g_sheet_dd = {.name = "sheet", .flags = DD_RECORD | DD_POINTER, .size = sizeof(StoredSheet),
                  .members = g_sheet_members, .member_count = k};

    itvrPersistHeaderEntries(g_picture_members);
    int j = H;
    g_picture_members[j++] = in("drovik_type", DD_INT, offsetof(StoredPicture, drovik_type));
    g_picture_members[j++] = in("num_items", DD_INT, offsetof(StoredPicture, num_items));
    // The item records of older files, one per sheet: read when a file
    // names them, never written.
    g_picture_members[j++] = {.name = "ItemData", .flags = DD_RECORD | DD_POINTER | DD_XAR | DD_TRANSIENT,
                              .dims = {4}, .size = sizeof(PicItemData), .members = g_item_members,
                              .member_count = kItemEntries, .offset = offsetof(StoredPicture, items)};
    g_picture_members[j++] = in("n_sheets", DD_INT, offsetof(StoredPicture, n_sheets));
    g_picture_members[j++] = {.name = "pp_sheet_array", .flags = DD_RECORD | DD_POINTER | DD_XAR,
                              .dims = {4}, .size = sizeof(StoredSheet), .members = g_sheet_members,
                              .member_count = k, .offset = offsetof(StoredPicture, sheets)};
    g_picture_members[j++] = in("has_3d", DD_SHORT, offsetof(StoredPicture, has_3d));
    g_picture_members[j++] = in("n_3d_gpus", DD_INT, offsetof(StoredPicture, n_3d_gpus));
    // The array's length is found through the name "n_3d_gpus", which must match the entry just
    // above.
    g_picture_members[j++] =
        itvrPersistRefArrayEntry("p_3d_gpu_array", offsetof(StoredPicture, gpus), "n_3d_gpus");
    g_picture_dd = {.name = "TvrPicture", .flags = DD_RECORD | DD_POINTER,
                    .size = sizeof(StoredPicture), .members = g_picture_members, .member_count = j};
    // This is a copy of g_picture_dd, so it must come after that table is complete; a later change
    // there would not reach it. Only the offset is its own.
    g_holder_members[0] = g_picture_dd;
    g_holder_members[0].offset = offsetof(Holder, picture);
    g_holder_dd = {.name = "PictureObj", .flags = DD_RECORD, .size = sizeof(Holder),
                   .members = g_holder_members, .member_count = 1};
  });
}

bool is_picture(TvrPicObject* p) { return p && itvrObjectCheckReadable(p, TVR_T_GRAPHICS_OBJ) == 0; }

// Index 3 with number 7 gives "PicturePrimdata#7", index 4 with number 0 gives
// "PicturePrimdata3D#0". Saving and loading both build names here and so agree.
std::u16string portion(int index, int number) {
  std::u16string s = kTableNames[index];
  s += u"#";
  for (char c : std::to_string(number)) s += static_cast<char16_t>(c);
  return s;
}

// A GPU whose segments held no primitive data leaves no portion behind:
// nothing to read then.
int read_groups(TvrPersistMgr* mgr, const std::u16string& name) {
  ugc_file* f = nullptr;
  // Having no stream is a failure, unlike a portion that is not in the file, which answers 0.
  if (TvrPersistmgrGetStream(mgr, &f) != 0 || !f) return TVR_FAILED;
  if (!ugc_toc_has_tag(f, name.c_str())) return 0;
  return TvrPersistmgrReadGroups(mgr, name.c_str());
}

// The pointer is nulled so that a second call does nothing. The file the manager worked on is not
// closed here.
void release_mgr(TvrPicObject* p) {
  if (!p->mgr) return;
  TvrPersistmgrClear(p->mgr);
  TvrPersistmgrDelete(p->mgr);
  p->mgr = nullptr;
}

// Builds the stored form with getmem and xar_alloc, not new, because the caller releases it
// through ugc_free_struct. The zeroing leaves items null. References are made against mgr, so the
// GPUs should already be in its table.
StoredPicture* to_stored(TvrPersistMgr* mgr, TvrPicObject* p) {
  auto* s = static_cast<StoredPicture*>(getmem(sizeof(StoredPicture)));
  std::memset(s, 0, sizeof *s);
  itvrPersistHeaderToStored(mgr, p, &s->h);
  s->drovik_type = p->drovik_type;
  s->num_items = p->num_items;
  s->n_sheets = p->n_sheets;
  s->sheets = static_cast<StoredSheet**>(xar_alloc(0, sizeof(void*), 4));
  for (int32_t i = 0; i < p->n_sheets; ++i) {
    const TvrPicSheet* in = p->pp_sheet_array[i];
    auto* o = static_cast<StoredSheet*>(getmem(sizeof(StoredSheet)));
    std::memset(o, 0, sizeof *o);
    o->item = in->item;
    o->tag_index = in->tag_index;
    o->host_space = in->host_space;
    o->gpu = in->gpu ? itvrPersistmgrNewRef(mgr, in->gpu) : nullptr;
    XAR_APPEND(&s->sheets, 1, &o);
  }
  s->has_3d = p->has_3d;
  int32_t n = tvri_array_count(p->p_3d_gpu_array);
  if (n > 0) {
    s->gpus = static_cast<TvrPersistRef**>(getmem(n * static_cast<int>(sizeof(void*))));
    for (int32_t i = 0; i < n; ++i) {
      // The count moves on only for a reference that was made, so gpus has no gaps and n_3d_gpus
      // may end below n.
      TvrPersistRef* r = itvrPersistmgrNewRef(mgr, p->p_3d_gpu_array[i]);
      if (r) s->gpus[s->n_3d_gpus++] = r;
    }
  }
  return s;
}

// A picture from its stored record: counts checked against the arrays read,
// references resolved against the file's manager.
int from_stored(TvrPersistMgr* mgr, StoredPicture* s, int release, TvrPicObject** out) {
  // The counts come from the file and are not relied on until they agree with the arrays: n_sheets
  // 3 with an array of 2 is an error. num_items is compared only when item records were read,
  // since newer files carry the number without them.
  int32_t sheets = s->sheets ? XAR_COUNT(&s->sheets) : 0;
  int32_t items = s->items ? XAR_COUNT(&s->items) : 0;
  if (s->n_sheets != sheets || s->n_sheets < 0 || s->n_sheets > PIC_MAX_SHEETS ||
      s->n_3d_gpus < 0 || (s->n_3d_gpus > 0 && !s->gpus) || (items > 0 && s->num_items != items))
    return TVR_FILE_ERROR;
  for (int32_t i = 0; i < items; ++i)
    if (!s->items[i]) return TVR_FILE_ERROR;
  TvrPicObject* p = nullptr;
  // The type moved within the record: release 1256 still takes it from the header, 1257 from
  // drovik_type.
  int rc = tvri_picture_create(release <= 1256 ? s->h.obj_type : s->drovik_type, &p);
  if (rc != 0) return rc;
  // There is no manager for files up to release 1256, so header and references are left unresolved
  // for them.
  if (mgr) itvrPersistHeaderFromStored(mgr, &s->h, p);
  p->num_items = s->num_items;
  // With item records their count is num_items (checked above).
  if (items > 0) {
    p->ItemData = new PicItemData[static_cast<size_t>(items)];
    for (int32_t i = 0; i < items; ++i) p->ItemData[i] = *s->items[i];
  }
  for (int32_t i = 0; i < sheets; ++i) {
    const StoredSheet* in = s->sheets[i];
    const PicItemData item = in->item;
    void* gpu = nullptr;
    // A reference that does not resolve leaves gpu null, and the sheet is added without one.
    if (mgr && in->gpu) TvrPersistmgrResolvePersistRef(mgr, in->gpu, &gpu);
    tvri_picture_add_sheet(p, &item, in->tag_index, in->host_space, static_cast<TvrGPU*>(gpu));
    // Only the record has been read so far; tvri_picture_load_sheet sets this to 1 when the
    // sheet's primitives are in.
    p->pp_sheet_array[i]->loaded = 0;
  }
  p->has_3d = s->has_3d;
  for (int32_t i = 0; i < s->n_3d_gpus; ++i) {
    void* gpu = nullptr;
    if (mgr) TvrPersistmgrResolvePersistRef(mgr, s->gpus[i], &gpu);
    if (gpu) TvrArrayAppendUnique(&p->p_3d_gpu_array, gpu);
    else dbg_err_crash("_post_read_graphics_obj", "could not resolve gpu");
  }
  // Counted from the array and not taken from the record, because appending uniquely drops
  // repeated GPUs.
  p->n_3d_gpus = tvri_array_count(p->p_3d_gpu_array);
  *out = p;
  return 0;
}

}  // namespace

// The object system has to know the size of TvrPicObject before tvri_picture_create asks it for
// one and casts the result.
int tvri_picture_register_type() {
  TvrTypeSetInstanceSize(TVR_T_GRAPHICS_OBJ, static_cast<int32_t>(sizeof(TvrPicObject)));
  return TvrTypeSetName(TVR_T_GRAPHICS_OBJ, "TVR_T_GRAPHICS_OBJ");
}

// The longest names have 19 units, so the buffer needs room for 20 with the end mark. The start-up
// check comes before the check of the arguments.
int tvri_picture_table_name(int index, wchar16* buffer) {
  if (TvrIsInitialized() != 0) return TVR_NOT_STARTED;
  if (index < 0 || index >= PIC_TABLE_NAMES || !buffer) return TVR_INVALID;
  wstr_copy(buffer, kTableNames[index]);
  return 0;
}

// Gives an empty picture. On failure *out is null and nothing is left behind: if the GPU array
// cannot be made, the new object is freed again.
int tvri_picture_create(int drovik_type, TvrPicObject** out) {
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  void* obj = nullptr;
  int rc = TvrObjectCreate(&obj, TVR_T_GRAPHICS_OBJ);
  // A null object in spite of a 0 status also counts as a failure.
  if (rc != 0 || !obj) return rc ? rc : TVR_FAILED;
  auto* p = static_cast<TvrPicObject*>(obj);
  p->drovik_type = drovik_type;
  p->num_items = 0;
  p->ItemData = nullptr;
  p->n_sheets = 0;
  p->pp_sheet_array = nullptr;
  p->has_3d = 0;
  p->n_3d_gpus = 0;
  p->mgr = nullptr;
  p->p_3d_gpu_array = nullptr;
  rc = TvrArrayCreate(&p->p_3d_gpu_array);
  if (rc != 0) {
    TvrObjectFree(&obj);
    return rc;
  }
  *out = p;
  return 0;
}

// Releases what the picture owns before the object that points to it. The sheets go one by one,
// then their pointer array; no GPU is deleted by this function itself.
int tvri_picture_delete(TvrPicObject* p) {
  if (!p || itvrObjectCheckWritable(p, TVR_T_GRAPHICS_OBJ) != 0) return TVR_INVALID;
  release_mgr(p);
  delete[] p->ItemData;
  for (int32_t i = 0; i < p->n_sheets; ++i) delete p->pp_sheet_array[i];
  delete[] p->pp_sheet_array;
  TvrArrayFree(&p->p_3d_gpu_array);
  void* obj = p;
  return TvrObjectFree(&obj);
}

namespace {

// Gives null for an object that is no picture, a picture without sheets or an index out of range,
// so callers need a single test.
TvrPicSheet* sheet_at(TvrPicObject* p, int32_t i) {
  return is_picture(p) && p->pp_sheet_array && i >= 0 && i < p->n_sheets ? p->pp_sheet_array[i]
                                                                         : nullptr;
}

// Shares of a GPU: the sheets that hold it and the picture's 3-D list.
int32_t gpu_shares(TvrPicObject* p, const TvrGPU* gpu) {
  int32_t n = 0;
  for (int32_t i = 0; i < p->n_sheets; ++i)
    if (p->pp_sheet_array[i] && p->pp_sheet_array[i]->gpu == gpu) ++n;
  for (int32_t i = 0; i < tvri_array_count(p->p_3d_gpu_array); ++i)
    if (p->p_3d_gpu_array[i] == gpu) ++n;
  return n;
}

}  // namespace

// Takes the GPU off one sheet and deletes it only when nobody else in the picture holds it. With a
// GPU on sheets 0 and 2, releasing 0 leaves one share and keeps it; releasing 2 leaves none and
// deletes it.
int tvri_picture_release_sheet_gpu(TvrPicObject* p, int32_t sheet) {
  TvrPicSheet* s = sheet_at(p, sheet);
  if (!s) return TVR_INVALID;
  TvrGPU* gpu = s->gpu;
  if (!gpu) return 0;
  // Must come before the count, or the sheet's own hold would be counted and the GPU never
  // deleted.
  s->gpu = nullptr;
  // A GPU tied to a host object is kept even without shares.
  if (gpu_shares(p, gpu) > 0 || gpu->hh.p_host_object) return 0;
  return TvrGPUDelete(gpu);
}

// Copies the item but only stores the GPU pointer. The new sheet goes at the end, at index
// n_sheets as it was before the call.
int tvri_picture_add_sheet(TvrPicObject* p, const PicItemData* item, int tag_index, int host_space,
                           TvrGPU* gpu) {
  if (!item || !is_picture(p) || p->n_sheets >= PIC_MAX_SHEETS) return TVR_INVALID;
  // The pointer array is rebuilt one longer. The sheets themselves do not move, so pointers to a
  // TvrPicSheet stay valid.
  auto** grown = new TvrPicSheet*[static_cast<size_t>(p->n_sheets) + 1];
  for (int32_t i = 0; i < p->n_sheets; ++i) grown[i] = p->pp_sheet_array[i];
  grown[p->n_sheets] = new TvrPicSheet{*item, tag_index, 1, host_space, gpu};
  delete[] p->pp_sheet_array;
  p->pp_sheet_array = grown;
  p->n_sheets++;
  return 0;
}

int tvri_picture_add_3d_gpu(TvrPicObject* p, TvrGPU* gpu) {
  if (!is_picture(p) || !gpu) return TVR_INVALID;
  int32_t before = tvri_array_count(p->p_3d_gpu_array);
  int rc = TvrArrayAppendUnique(&p->p_3d_gpu_array, gpu);
  // A GPU already in the list does not make it longer, so n_3d_gpus rises only for a new one and
  // keeps in step with the array.
  if (rc == 0 && tvri_array_count(p->p_3d_gpu_array) > before) {
    p->has_3d = 1;
    p->n_3d_gpus++;
  }
  return rc;
}

// Takes the GPUs of the model's scheme into the picture. A scheme that yields no list answers 0
// and adds nothing.
int tvri_picture_add_model_gpus(TvrPicObject* p, TvrModel* model) {
  TvrMdlscheme* s = nullptr;
  int rc = TvrModelFindMdlscheme(model, nullptr, &s);
  if (rc != 0) return rc;
  int32_t n = 0;
  TvrArray gpus = nullptr;
  if (TvrGCGetGPUList(s, &n, &gpus) != 0) return 0;
  for (int32_t i = 0; i < tvri_array_count(gpus) && rc == 0; ++i)
    rc = tvri_picture_add_3d_gpu(p, static_cast<TvrGPU*>(gpus[i]));
  // Frees the list also when adding stopped at an error; GPUs added up to then stay in the
  // picture.
  TvrArrayFree(&gpus);
  return rc;
}

// The opposite direction of tvri_picture_add_model_gpus: the picture's 3-D GPUs go into the
// model's scheme. The first error ends the loop, and those already added remain.
int tvri_picture_attach_3d_gpus(TvrPicObject* p, TvrModel* model) {
  if (!is_picture(p)) return TVR_INVALID;
  TvrMdlscheme* s = nullptr;
  int rc = TvrModelFindMdlscheme(model, nullptr, &s);
  for (int32_t i = 0; rc == 0 && i < tvri_array_count(p->p_3d_gpu_array); ++i)
    rc = TvrGCAddGPU(s, static_cast<TvrGPU*>(p->p_3d_gpu_array[i]));
  return rc;
}

int tvri_picture_has_3d(TvrPicObject* p, int16_t* flag) {
  if (!is_picture(p)) return TVR_INVALID;
  if (flag) *flag = p->has_3d;
  return 0;
}

// Either output may be null when it is not wanted. The copy is a separate array holding the same
// GPUs.
int tvri_picture_get_3d_gpus(TvrPicObject* p, int32_t* count, TvrArray* copy) {
  if (!is_picture(p)) return TVR_INVALID;
  if (count) *count = p->n_3d_gpus;
  return copy ? TvrArrayReplicate(p->p_3d_gpu_array, copy) : 0;
}

// ugc_type matters only for writing; for reading the name alone decides.
int tvri_picture_open_file(const wchar16* name, int ugc_type, int for_writing, ugc_file** out) {
  if (!out) return TVR_NULL_OUTPUT;
  *out = for_writing
             ? ugc_open_output(name, ugc_type, ugc_current_release(), nullptr, nullptr, nullptr)
             : tvri_open_ugc_by_name(name);
  return *out ? 0 : TVR_FILE_ERROR;
}

// The order is fixed by the references: the GPUs enter the manager's table first, since to_stored
// refers to them, and the primitives follow the picture record. A failure on the way leaves what
// was already written in the file.
int tvri_picture_save(TvrPicObject* p, TvrPersistMgr* mgr) {
  init_dicts();
  if (!is_picture(p)) return TVR_INVALID;
  ugc_file* f = nullptr;
  if (TvrPersistmgrGetStream(mgr, &f) != 0 || !f) return TVR_FAILED;
  int rc = TvrPersistmgrStartTable(mgr);
  for (int32_t i = 0; rc == 0 && i < p->n_sheets; ++i)
    if (p->pp_sheet_array[i]->gpu) rc = TvrPersistmgrAddObject(mgr, p->pp_sheet_array[i]->gpu);
  for (int32_t i = 0; rc == 0 && i < tvri_array_count(p->p_3d_gpu_array); ++i)
    rc = TvrPersistmgrAddObject(mgr, p->p_3d_gpu_array[i]);
  if (rc == 0) rc = TvrPersistmgrWriteTable(mgr, kTableNames[1]);
  if (rc != 0) return rc;
  Holder holder{to_stored(mgr, p)};
  int written = ugc_write_tagstruct(f, kTableNames[0], &g_holder_dd, &holder, 0);
  // The stored form is released before the outcome is looked at, so an early return does not lose
  // it.
  ugc_free_struct(&g_holder_dd, &holder, 0);
  if (written != 0) return TVR_FILE_ERROR;
  // A sheet's portion is numbered by its tag_index, a 3-D GPU's by its position in the list; the
  // load functions use the same numbers.
  for (int32_t i = 0; rc == 0 && i < p->n_sheets; ++i)
    if (p->pp_sheet_array[i]->gpu)
      rc = TvrPersistmgrWriteGroups(mgr, -1.0, p->pp_sheet_array[i]->gpu,
                                    portion(3, p->pp_sheet_array[i]->tag_index).c_str());
  for (int32_t i = 0; rc == 0 && i < tvri_array_count(p->p_3d_gpu_array); ++i)
    rc = TvrPersistmgrWriteGroups(mgr, -1.0, p->p_3d_gpu_array[i], portion(4, i).c_str());
  // Fonts are saved even after a failed portion, but the earlier error is the one returned.
  int fonts = TvrPersistmgrSaveFonts(mgr);
  return rc ? rc : fonts;
}

// Reads the picture and its references but no primitives. On success with file_out given, the file
// stays open and the caller has to close it.
int tvri_picture_open(const wchar16* name, TvrPicObject** out, ugc_file** file_out) {
  init_dicts();
  // Both outputs are emptied before the first test, so that a caller sees null after any failure.
  if (out) *out = nullptr;
  if (file_out) *file_out = nullptr;
  if (!out) return TVR_NULL_OUTPUT;
  ugc_file* f = tvri_open_ugc_by_name(name);
  if (!f) return TVR_FILE_ERROR;
  if (!ugc_file_has_toc(f)) {
    ugc_close(f);
    return TVR_FILE_ERROR;
  }
  int release = f->release;
  TvrPersistMgr* mgr = nullptr;
  // The manager works on the file, so it is taken down before the file is closed.
  auto fail = [&](int rc) {
    if (mgr) {
      TvrPersistmgrClear(mgr);
      TvrPersistmgrDelete(mgr);
    }
    ugc_close(f);
    return rc;
  };
  // Only files after release 1256 get a manager; for older ones mgr stays null, which the picture
  // keeps. The table must be read before from_stored can resolve references.
  if (release > 1256) {
    if (TvrPersistmgrCreate(f, &mgr) != 0) return fail(TVR_FILE_ERROR);
    if (TvrPersistmgrBeginRead(mgr, kTableNames[1]) != 0) return fail(TVR_FILE_ERROR);
    TvrPersistmgrLoadFonts(mgr);  // fonts come with the primitives and text
  }
  Holder holder{};
  int read = ugc_read_tagstruct(f, &g_holder_dd, kTableNames[0], &holder);
  TvrPicObject* p = nullptr;
  int rc = read == 0 && holder.picture ? from_stored(mgr, holder.picture, release, &p) : TVR_FILE_ERROR;
  // Needed on success as well: from_stored has copied what the picture keeps. Any error then
  // leaves as TVR_FILE_ERROR, whatever from_stored answered.
  ugc_free_struct(&g_holder_dd, &holder, 0);
  if (rc != 0) return fail(rc == TVR_FILE_ERROR ? rc : TVR_FILE_ERROR);
  p->mgr = mgr;
  *out = p;
  if (file_out) *file_out = f;
  else ugc_close(f);
  return 0;
}

// A sheet whose portion is not in the file counts as loaded too, since read_groups answers 0 for
// it; after an error loaded keeps its value.
int tvri_picture_load_sheet(TvrPicObject* p, TvrPersistMgr* mgr, int index) {
  if (!is_picture(p)) return TVR_INVALID;
  if (index < 0 || index >= p->n_sheets) return TVR_INVALID;
  TvrPicSheet* s = p->pp_sheet_array[index];
  int rc = read_groups(mgr, portion(3, s->tag_index));
  if (rc != 0) return rc;
  s->loaded = 1;
  // Comes after the read, when the GPU has received its primitives.
  if (s->gpu) TvrGPUCompactMemory(s->gpu);
  return 0;
}

// Index -1 opens the picture without loading a sheet. If only the loading fails, *out still holds
// the picture although the status is not 0.
int tvri_picture_open_sheet(const wchar16* name, int index, TvrPicObject** out, ugc_file** file_out) {
  ugc_file* f = nullptr;
  int rc = tvri_picture_open(name, out, &f);
  if (rc != 0) return rc;
  TvrPicObject* p = *out;
  // Without a manager, as with older files, nothing is loaded and the index is not checked. The
  // manager is released before the file below it is closed.
  if (p->mgr) {
    if (index != -1) rc = tvri_picture_load_sheet(p, p->mgr, index);
    release_mgr(p);
  }
  if (rc != 0 || !file_out) {
    ugc_close(f);
    f = nullptr;
  }
  if (file_out) *file_out = f;
  return rc;
}

// With two 3-D GPUs it reads "PicturePrimdata3D#0" and "#1", stopping at the first error. A
// picture without a manager is returned as opened.
int tvri_picture_open_3d(const wchar16* name, TvrPicObject** out) {
  ugc_file* f = nullptr;
  int rc = tvri_picture_open(name, out, &f);
  if (rc != 0) return rc;
  TvrPicObject* p = *out;
  for (int32_t i = 0; rc == 0 && p->mgr && i < p->n_3d_gpus; ++i)
    rc = read_groups(p->mgr, portion(4, i));
  ugc_close(f);
  return rc;
}
