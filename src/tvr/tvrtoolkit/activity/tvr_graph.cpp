// Driver windows, their list and ids, and the graph_fns prototypes.
#include "tvr/tvrtoolkit/activity/tvr_graph.h"

#include <atomic>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/activity/tvr_gtype.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// Gives each window object a driver record, known by an odd id, with a private copy of the
// operations of its graphics type. Creation registers the record in g_list, copies a table into it
// and calls that table's create_window; destruction lets the driver close first, then clears the
// list entry and frees the record. The wrappers resolve an id or address to a record and call
// through its table or the stereo operations. List, fillers and stereo operations are
// process-wide, so a driver has to install its filler before windows of its type are created.
struct ListEntry {
  int32_t id;
  tvri_window* record;  // null once deleted; the entry and its id stay
};

struct WindowList {
  ListEntry* entries = nullptr;  // expandable array, step 50
  int32_t count = -1;            // -1 until the list exists
  // Ids given out beyond one per entry: second lives of entries in strict mode, plus one for the
  // skipped 65535. Added to count it gives the number of ids used up, so ids keep climbing while
  // the array does not grow.
  int32_t reuses = 0;
};
WindowList g_list;

// Prototypes, built on first use and kept for the process.
struct Prototypes {
  bool built = false;
  TvriGraphFns nograph;
  TvriGraphFns soft;
};
Prototypes g_proto;
TvriGraphFnsFiller g_opengl_filler;
TvriGraphFnsFiller g_gdi_filler;
std::atomic<TvriGraphFnsFiller> g_softshade_filler{nullptr};
TvriStereoOps g_stereo;

// These no-ops report success and leave their outputs unwritten, so a caller that may meet an
// unfilled extent or screen-size slot has to preset its variables.
int32_t noop_int(tvri_window*, int32_t) { return 0; }
int32_t noop_extent(tvri_window*, TvriExtent*) { return 0; }
int32_t noop_screen(tvri_window*, double*, double*) { return 0; }
void* noop_alloc(tvri_window*) { return nullptr; }
int32_t noop_titles(tvri_window*, const wchar16*, const wchar16*) { return 0; }
int32_t noop_read(tvri_window*, const int32_t*, void*) { return 0; }
int32_t noop_write(tvri_window*, void*, int32_t, int32_t, const int32_t*) { return 0; }
int32_t noop_textures(tvri_window*, void*) { return 0; }
int32_t noop_create(tvri_window*, int32_t, const wchar16*, int16_t) { return 0; }

void fill_noops(TvriGraphFns* f) {
  f->create_window = noop_create;
  f->destroy_window = tvri_gfn_noop;
  f->raise_window = tvri_gfn_noop;
  f->lower_window = tvri_gfn_noop;
  f->hide_window = tvri_gfn_noop;
  f->show_window = tvri_gfn_noop;
  f->move_window = tvri_gfn_noop;
  f->set_draw_mode = noop_int;
  f->get_y_extent = noop_extent;
  f->get_x_extent = noop_extent;
  f->get_screen_size = noop_screen;
  f->alloc_device_data = noop_alloc;
  f->spare12 = tvri_gfn_noop;
  f->set_titles = noop_titles;
  f->read_pixels = noop_read;
  f->write_image = noop_write;
  f->reset_pending_events = tvri_gfn_noop;
  f->process_exposures = tvri_gfn_noop;
  f->shutdown = tvri_gfn_noop;
  f->release_textures = noop_textures;
  f->spare20 = tvri_gfn_noop;
}

// The software device's window operations: device data is one word.
void* soft_alloc_device_data(tvri_window*) { return getmem(sizeof(int32_t)); }

// Allocates through the record's own slot 11, so a table may replace alloc_device_data and keep
// this function. A null result becomes 1, on which tvri_create_window_context takes the record
// back and answers 0.
int32_t soft_create_window(tvri_window* w, int32_t, const wchar16*, int16_t) {
  w->device_data = w->graph_fns.alloc_device_data(w);
  return w->device_data ? 0 : 1;
}

int32_t soft_destroy_window(tvri_window* w) {
  if (!w->device_data) return -1;
  rlsmem(w->device_data);
  // Cleared because tvri_destroy_driver_window releases whatever device data is left after this
  // call and would otherwise free the same block twice.
  w->device_data = nullptr;
  return 0;
}

// Without a raster of their own, both extents are zero: the no-graphics
// window has nothing to measure.
int32_t soft_y_extent(tvri_window*, TvriExtent* out) {
  if (out) *out = TvriExtent{0.0, 0.0, 0, 0};
  return 0;
}
int32_t soft_x_extent(tvri_window*, TvriExtent* out) {
  if (out) *out = TvriExtent{0.0, 0.0, 0, 0};
  return 0;
}

int32_t nograph_shutdown(tvri_window*) { return 1; }

// Nothing was drawn: an empty image of the window's (or the rectangle's) size.
int32_t nograph_read_pixels(tvri_window* w, const int32_t* rect, void* out) {
  auto* image = static_cast<TvrImage*>(out);
  const auto* window = static_cast<const TvrWindow*>(w->owner);
  if (!image || !window) return 1;
  // The rectangle's corners are inclusive: x from 10 to 19 gives 19 - 10 + 1 = 10 columns. Without
  // a rectangle the owner's size is used, but an owner is required in both cases.
  int32_t width = rect ? rect[2] - rect[0] + 1 : window->matrices.width;
  int32_t height = rect ? rect[3] - rect[1] + 1 : window->matrices.height;
  itvrImageClearData(image);
  return TvrImageResize(image, width, height) == TVR_OK ? 0 : 1;
}

void build_prototypes() {
  if (g_proto.built) return;
  tvri_soft_fill_graphics_fns(&g_proto.soft);
  tvri_nograph_fill_graphics_fns(&g_proto.nograph);
  g_proto.built = true;
}

// Also finds entries whose record is gone, so callers test record themselves. Before the list
// exists count is -1 and the loop does not run. The result points into the expandable array and
// must not be kept across register_record, whose append may move it.
ListEntry* find_entry(int32_t id) {
  for (int32_t i = 0; i < g_list.count; ++i)
    if (g_list.entries[i].id == id) return &g_list.entries[i];
  return nullptr;
}

void register_record(tvri_window* w) {
  if (g_list.count < 0) tvri_init_window_list();
  // With three entries and no reuse, n is 3 and the id 3001 + 6 = 3007. At n = 31267 the formula
  // reaches 65535; raising reuses there moves this window to 65537 and keeps the next one from
  // getting that id again.
  int32_t n = g_list.count + g_list.reuses;
  int32_t id = TVRI_FIRST_WINDOW_ID + 2 * n;
  if (id == TVRI_NEVER_REUSED_ID) {
    // The marker of never-reused entries is no window's id.
    ++g_list.reuses;
    id += 2;
  }
  // Strict mode takes over a deleted entry under the new id, so its old id drops out of the list
  // and is later reported as a bad handle instead of a stale one. Here reuses grows in place of
  // count: if 3007 went to one of three entries, the next n is 3 + 1 and the id 3009.
  if (mem_strict_mode()) {
    for (int32_t i = 0; i < g_list.count; ++i) {
      ListEntry& e = g_list.entries[i];
      if (!e.record && e.id != TVRI_NEVER_REUSED_ID) {
        ++g_list.reuses;
        e.id = id;
        e.record = w;
        w->id = id;
        return;
      }
    }
  }
  ListEntry entry{id, w};
  xar_alloc_or_append(&g_list.entries, 1, sizeof(ListEntry), 50, &entry);
  ++g_list.count;
  w->id = id;
}

}  // namespace

int32_t tvri_gfn_noop(tvri_window*) { return 0; }

// ---- Records and ids ----

tvri_window* tvri_alloc_window_record() {
  auto* w = static_cast<tvri_window*>(getmem(sizeof(tvri_window)));
  register_record(w);
  w->graphics_type = tvri_graphics_type_address();
  w->image = nullptr;
  w->pointer = nullptr;
  w->d1 = -1.0;
  w->d2 = -1.0;
  // Makes each slot callable from the start, before tvri_create_driver_window has copied in the
  // table of the graphics type.
  fill_noops(&w->graph_fns);
  return w;
}

int32_t tvri_create_window_context(const wchar16* title, int16_t software,
                                   TvrNativeHandle native_handle,
                                   void* owner, tvri_window** out) {
  if (out) *out = nullptr;
  tvri_window* w = tvri_alloc_window_record();
  w->native_handle = native_handle;
  w->owner = owner;
  w->block = static_cast<int32_t*>(getmem(4 * sizeof(int32_t)));
  if (tvri_create_driver_window(w, title, software) != 0) {
    tvri_destroy_window_context(w);
    return 0;
  }
  if (out) *out = w;
  return w->id;
}

// Does not call the driver's destroy_window, which suits a window whose creation failed; one that
// was created goes through tvri_destroy_driver_window. The entry is cleared before the record is
// freed, so the list keeps no dangling pointer.
void tvri_destroy_window_context(tvri_window* w) {
  if (!w) return;
  tvri_mark_window_as_deleted(w->id);
  rlsmem(w->block);
  rlsmem(w->device_data);  // a failed creation may leave it
  rlsmem(w);
}

int32_t tvri_create_driver_window(tvri_window* w, const wchar16* title, int16_t software) {
  // Loaded once, so the filler tested here is the one called below even if another is stored in
  // between.
  const TvriGraphFnsFiller softshade = g_softshade_filler.load();
  if (software && !softshade) {
    if (dbg_code_get() > 0) out_printf("softshade graph_fns not available.\n");
    return 1;
  }
  int32_t filled = software ? softshade(&w->graph_fns) : tvri_gfn_copy_graphics_fns(w);
  if (filled != 1 && dbg_code_get() > 0)
    out_printf(software ? "softshade graph_fns structure not initialized.\n"
                        : "graph_fns structure not initialized.\n");
  w->stage = 2;
  return w->graph_fns.create_window(w, w->id, title, 16);
}

int32_t tvri_destroy_driver_window(tvri_window* w) {
  if (!w) return 0;
  rlsmem(w->block);
  w->block = nullptr;
  // Runs while the id still resolves to the record, so code reached from the driver's closing can
  // look the window up. The entry is cleared and the record freed only afterwards.
  w->graph_fns.destroy_window(w);
  rlsmem(w->device_data);  // a driver that left it
  w->device_data = nullptr;
  // The attached image belongs to the software frame buffer, which only a
  // software device makes; none exists without it.
  w->image = nullptr;
  tvri_mark_window_as_deleted(w->id);
  rlsmem(w);
  return 0;
}

int32_t tvri_init_window_list() {
  if (g_list.count >= 0) return 0;
  g_list.entries = static_cast<ListEntry*>(xar_alloc(0, sizeof(ListEntry), 50));
  g_list.count = 0;
  g_list.reuses = 0;
  return 0;
}

int32_t tvri_delete_all_windows() {
  if (g_list.count < 0) {
    dbg_err_warn("tvri_delete_all_windows", "window_list is NULL");
    return 0;
  }
  // Destroying a window clears the record in its entry and removes nothing from the array, so the
  // index stays good throughout the loop.
  for (int32_t i = 0; i < g_list.count; ++i)
    if (g_list.entries[i].record) tvri_destroy_driver_window(g_list.entries[i].record);
  return 0;
}

int32_t tvri_free_window_list() {
  tvri_delete_all_windows();
  if (g_list.entries) XAR_FREE(&g_list.entries);
  // Brings count back to -1. With 0 or more left there, tvri_init_window_list would return at once
  // and make no new array.
  g_list = WindowList{};
  return 0;
}

int32_t tvri_first_window_id() {
  for (int32_t i = 0; i < g_list.count; ++i)
    if (g_list.entries[i].record) return g_list.entries[i].id;
  return 0;
}

// Marking the same id twice is silent, because the entry outlives its record. Only an id without
// an entry is reported, and 65535 not even then.
int32_t tvri_mark_window_as_deleted(int32_t id) {
  ListEntry* e = find_entry(id);
  if (e)
    e->record = nullptr;
  else if (id != TVRI_NEVER_REUSED_ID)
    dbg_err_crash("tvri_mark_window_as_deleted", "invalid handle");
  return 0;
}

tvri_window* tvri_get_window_address(int32_t id) {
  if (id == -1) dbg_err_crash("tvri_get_window_address", "id = -1");
  if (id == 0) return nullptr;
  ListEntry* e = find_entry(id);
  if (!e) {
    dbg_err_crash("tvri_get_window_address", "bad handle");
    return nullptr;
  }
  if (!e->record && id != TVRI_NEVER_REUSED_ID)
    dbg_err_crash("tvri_get_window_address", "stale handle");
  return e->record;
}

// An odd value above the int32_t range, such as -1 widened to pointer width, gives null without a
// report. 0 counts as even and comes back as null; another even value is taken as an address
// without a look at the list.
tvri_window* tvri_resolve_window(TvriWindowRef ref) {
  if (ref & 1) {
    if (ref > 0x7fffffffu) return nullptr;
    return tvri_get_window_address(static_cast<int32_t>(ref));
  }
  return reinterpret_cast<tvri_window*>(ref);
}

// A query that stays silent on deleted and unknown odd ids, where tvri_get_window_address reports
// them. Non-zero even values are reported here; record addresses belong to itvrWindowIsValid.
int32_t tvri_is_window_valid(int32_t id) {
  if (id == 0) return 0;
  if (id & 1) {
    ListEntry* e = find_entry(id);
    return e && e->record ? 1 : 0;
  }
  dbg_err_crash("tvri_is_window_valid", "invalid id(old id?]");
  return 0;
}

tvri_window* tvri_create_dummy_window() {
  int32_t saved = tvri_get_graphics_type();
  // The type is switched for the creation only, since the new record picks its table by the
  // process's current type. The table is a copy, so restoring the type afterwards leaves the
  // dummy's operations as they are.
  tvri_set_graphics_type(TVR_GTYPE_NO_GRAPHICS);
  static const wchar16 kDummy[] = u"dummy";
  tvri_window* w = nullptr;
  tvri_create_window_context(kDummy, 0, 0, nullptr, &w);
  tvri_set_graphics_type(saved);
  return w;
}

// ---- Prototypes ----

int32_t tvri_soft_fill_graphics_fns(TvriGraphFns* f) {
  fill_noops(f);
  f->create_window = soft_create_window;
  f->destroy_window = soft_destroy_window;
  f->alloc_device_data = soft_alloc_device_data;
  f->get_y_extent = soft_y_extent;
  f->get_x_extent = soft_x_extent;
  return 1;
}

int32_t tvri_nograph_fill_graphics_fns(TvriGraphFns* f) {
  // Has to come before the two assignments below: it rewrites the whole table, beginning with the
  // no-ops.
  tvri_soft_fill_graphics_fns(f);
  f->read_pixels = nograph_read_pixels;
  f->shutdown = nograph_shutdown;
  return 1;
}

void tvri_set_softshade_fns_filler(TvriGraphFnsFiller filler) { g_softshade_filler.store(filler); }

void tvri_set_graphics_fns_filler(int32_t type, TvriGraphFnsFiller filler) {
  if (type == TVR_GTYPE_OPENGL) g_opengl_filler = filler;
  if (type == TVR_GTYPE_WIN32_GDI) g_gdi_filler = filler;
}

int32_t tvri_gfn_copy_graphics_fns(tvri_window* w) {
  build_prototypes();
  switch (*w->graphics_type) {
    case TVR_GTYPE_NO_GRAPHICS:
      w->graph_fns = g_proto.nograph;
      return 1;
    case TVR_GTYPE_OPENGL:
      if (g_opengl_filler) return g_opengl_filler(&w->graph_fns);
      break;
    case TVR_GTYPE_WIN32_GDI:
      if (g_gdi_filler) return g_gdi_filler(&w->graph_fns);
      break;
    default:
      break;
  }
  dbg_err_crash("tvri_gfn_copy_graphics_fns", "invalid graphics type");
  return 100;
}

// ---- Wrappers ----

int32_t tvri_window_process_exposures(TvriWindowRef window) {
  // Tested before the reference is resolved, so without graphics even a stale id gives 0 and goes
  // unreported.
  if (tvri_get_graphics_type() == TVR_GTYPE_NO_GRAPHICS) return 0;
  tvri_window* w = tvri_resolve_window(window);
  return w ? w->graph_fns.process_exposures(w) : 100;
}

int32_t tvri_window_release_textures(TvriWindowRef window, void* object) {
  if (tvri_get_graphics_type() == TVR_GTYPE_NO_GRAPHICS) return 0;
  tvri_window* w = tvri_resolve_window(window);
  return w ? w->graph_fns.release_textures(w, object) : 100;
}

void tvri_set_stereo_ops(const TvriStereoOps* ops) { g_stereo = ops ? *ops : TvriStereoOps{}; }

int32_t tvri_window_set_stereo(TvriWindowRef window, int32_t flag) {
  if (tvri_get_graphics_type() != TVR_GTYPE_OPENGL || !g_stereo.set_stereo)
    return TVR_NOT_SUPPORTED;
  tvri_window* w = tvri_resolve_window(window);
  return w ? g_stereo.set_stereo(w, flag) : 100;
}

namespace {
// Another graphics type, an operation that is not installed and a missing window all give 0 here,
// while tvri_window_set_stereo answers 100 for a missing window.
int32_t stereo_call(TvriWindowRef window, int32_t (*op)(tvri_window*)) {
  if (tvri_get_graphics_type() != TVR_GTYPE_OPENGL || !op) return 0;
  tvri_window* w = tvri_resolve_window(window);
  return w ? op(w) : 0;
}
}  // namespace

int32_t tvri_window_stereo_available(TvriWindowRef window) {
  return stereo_call(window, g_stereo.stereo_available);
}
int32_t tvri_window_draw_left_eye(TvriWindowRef window) {
  return stereo_call(window, g_stereo.draw_left_eye);
}
int32_t tvri_window_draw_right_eye(TvriWindowRef window) {
  return stereo_call(window, g_stereo.draw_right_eye);
}
int32_t tvri_window_has_stereo_driver(TvriWindowRef) {
  return tvri_get_graphics_type() == TVR_GTYPE_OPENGL ? 1 : 0;
}

void* tvri_get_window_image(TvriWindowRef window) {
  tvri_window* w = tvri_resolve_window(window);
  return w ? w->image : nullptr;
}

int32_t itvrWindowIsValid(TvriWindowRef window) {
  if (window & 1) return tvri_is_window_valid(static_cast<int32_t>(window));
  // The address is compared with the live records and not read, so asking about a freed one
  // touches no freed memory. Deleted entries hold null and would match a window of 0, hence the
  // extra test of window.
  for (int32_t i = 0; i < g_list.count; ++i)
    if (tvriRef(g_list.entries[i].record) == window && window) return 1;
  return 0;
}
