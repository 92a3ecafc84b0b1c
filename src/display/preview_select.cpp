// Picks of the Preview layer: the model a click names, the window selection
// mode with its highlight, and the surface pick of the smart navigation.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/vyk_fmt.h"
#include "display/preview_int.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/core/tvr_callback.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/activity/tvr_events.h"
#include "tvr/tvrtoolkit/frames/tvr_frame.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/activity/tvr_gtype.h"
#include "tvr/tvrtoolkit/scene/tvr_hilite.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/scene/tvr_select.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/frames/tvr_winselect.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"

namespace {

// App data name of the window's selection record; a window without this entry was never set up for
// selection.
const wchar16 kSelectKey[] = u"st_select_data";
// Pick aperture for the clicks here, and the fallback in StPickForSpin when its caller passes none
// above 0.
constexpr double kAperture = 0.05;
enum : int32_t { kShift = 0x10000, kCtrl = 0x20000, kAlt = 0x80000 };

bool debugging() { return dbg_code_get() == PREVIEW_DEBUG_CODE; }

void print_model(const char* format, TvrModel* model) {
  if (!debugging()) return;
  wchar16 name[80] = {};
  TvrModelGetName(model, name);
  vyk_printf(format, name);
}

// Deletes the items first and then the array that lists them. A null array is accepted whatever
// the count, so callers can use this after a failed selection as well.
void free_items(int32_t count, TvrArray* items) {
  if (*items)
    for (int32_t i = 0; i < count; ++i) TvrSelectedItemDelete(static_cast<TvrSelectedItem*>((*items)[i]));
  TvrArrayFree(items);
}

// True only for a direct reference in the parent's scheme found with a null name; a model two
// levels down does not count. Failure to find a scheme reads as no reference.
bool references(TvrModel* parent, TvrModel* child) {
  TvrMdlscheme* scheme = nullptr;
  if (TvrModelFindMdlscheme(parent, nullptr, &scheme) != 0 || !scheme) return false;
  int32_t n = 0;
  TvrArray refs = nullptr;
  bool found = false;
  if (TvrMdlschemeGetMdlrefs(scheme, &n, &refs) == 0)
    for (int32_t i = 0; i < tvri_array_count(refs) && !found; ++i)
      found = static_cast<TvrMdlref*>(refs[i])->model == child;
  TvrArrayFree(&refs);
  return found;
}

// Null means that the window is null or has no record. Each user of the record has to test for it.
StSelectData* select_data(TvrWindow* window) {
  void* p = nullptr;
  if (!window || TvrObjectGetAppdataPointer(window, kSelectKey, &p) != 0) return nullptr;
  return static_cast<StSelectData*>(p);
}

// Given to the app data as its destroy function, so the record belongs to the window's entry and
// must not be freed elsewhere once stored.
void destroy_select_data(void* p) { rlsmem(p); }

std::once_flag g_material_once;
TvrSurfprop* g_highlight_surfprop = nullptr;
TvrColorref* g_highlight_colorref = nullptr;

void make_highlight_material() {
  // The highlight objects are shared by all windows and made once per process, on the first
  // highlighted pick. StSelectByType calls this before it reads the two globals.
  std::call_once(g_material_once, [] {
    TvrAppearance* appearance = nullptr;
    // The name may be taken already; then the existing appearance is looked up and also turned
    // red. The colour below falls back to a lookup in the same way.
    if (TvrAppearanceCreate(u"ST_SEL_SURF_RED", &appearance) == TVR_EXISTS || !appearance)
      TvrAppearanceFind(u"ST_SEL_SURF_RED", &appearance);
    if (appearance) TvrAppearanceSetDiffuse(appearance, 1, 0, 0, 1);
    if (TvrSurfpropCreate(&g_highlight_surfprop) == 0 && g_highlight_surfprop && appearance)
      TvrSurfpropSetAppearance(g_highlight_surfprop, appearance);
    if (TvrColorrefCreateRGB(u"ST_SEL_SURF_RED", 1, 0, 0, &g_highlight_colorref) == TVR_EXISTS || !g_highlight_colorref)
      TvrColorrefFind(u"ST_SEL_SURF_RED", &g_highlight_colorref);
  });
}

// Stores how picks behave in the window's record, then adds an event callback for the given mask.
// An existing record is reused with its settings replaced.
int setup(TvrWindow* window, int32_t gsType, int16_t allKinds, int16_t dump, int16_t highlight,
          int16_t primitivesFirst, int32_t mask, TvrInputCallbackFn fn) {
  if (!window) return TVR_FAILED;
  StSelectData* d = select_data(window);
  if (!d) {
    d = static_cast<StSelectData*>(getmem(sizeof(StSelectData)));
    int rc = TvrObjectSetAppdataPointer(window, kSelectKey, d);
    if (rc != 0) {
      // Ownership passes to the window only when the entry was stored, so on failure the record is
      // freed here.
      rlsmem(d);
      return rc;
    }
    TvrObjectSetAppdataDestroyFunc(window, kSelectKey, destroy_select_data);
  } else if (d->dynamic) {
    // A dynamic highlight still on display is ended before its settings change. It is removed
    // first, so that the flush no longer contains it.
    StSelectRemoveHighlight(window);
    TvrWindowFlushDynamic(window);
    TvrWindowEndDynamic(window);
  }
  d->gsType = gsType;
  d->allKinds = allKinds;
  d->dump = dump;
  d->highlight = highlight;
  d->dynamic = 0;
  d->primitivesFirst = primitivesFirst;
  d->hilite = nullptr;
  d->lastObject = nullptr;
  TvrCallback* cb = nullptr;
  int rc = TvrCallbackCreate(&cb, TVR_CB_WINDOW_EVENT);
  if (rc != 0) return rc;
  TvrCallbackSetEventFunction(cb, preview_event_fn(fn), nullptr);
  TvrCallbackSetEventMask(cb, mask);
  return TvrWindowAddCallback(window, cb);
}

}  // namespace

// Follows the item to its node, the reference owning that node and the model behind it. A missing
// link gives 0 with model set to null; 1 means a model was found.
int StSelectedItemModel(TvrSelectedItem* item, TvrModel** model) {
  if (model) *model = nullptr;
  TvrGS* gs = nullptr;
  if (TvrSelectedItemGetGS(item, &gs) != 0 || !gs) return 0;
  TvrNode* node = nullptr;
  if (TvrGSGetData(gs, nullptr, nullptr, nullptr, &node) != 0 || !node) return 0;
  TvrMdlref* ref = nullptr;
  if (TvrNodeGetOwner(node, &ref) != 0 || !ref) return 0;
  TvrModel* m = nullptr;
  if (TvrMdlrefGetModel(ref, &m) != 0 || !m) return 0;
  if (model) *model = m;
  return 1;
}

// Starts with the first item that has a model and moves on only to a model the current one
// references directly. The list is walked once, so order counts: if A references B and B
// references C, the items A, C, B give B, since C came too early.
int first_fname(void*, void*, void*, int32_t count, TvrSelectedItem** items, TvrModel** model) {
  TvrModel* current = nullptr;
  for (int32_t i = 0; items && i < count; ++i) {
    TvrModel* m = nullptr;
    if (!StSelectedItemModel(items[i], &m)) continue;
    if (!current) {
      current = m;
      print_model("first_fname: [%ws]\n", m);
    } else if (references(current, m)) {
      current = m;
    }
  }
  if (model) *model = current;
  return current ? 1 : 0;
}

// Names the model under a position, looking only in the window's first view reference. The output
// is null unless the result is 1.
int sel_fname(TvrWindow* window, const double* position, void*, void*, TvrModel** model) {
  if (!model) return 0;
  *model = nullptr;
  TvrViewref* ref = nullptr;
  if (StWindowGetFirstViewref(window, &ref) != 0) return 0;
  int32_t count = 0;
  TvrArray items = nullptr;
  if (TvrWindowSelectItems(window, ref, position, kAperture, 2, &count, &items) != 0) {
    free_items(count, &items);
    return 0;
  }
  TvrModel* found = nullptr;
  first_fname(nullptr, nullptr, nullptr, count, reinterpret_cast<TvrSelectedItem**>(items), &found);
  // The items may go now, because the search has already reduced them to a model pointer.
  free_items(count, &items);
  if (!found) return 0;
  *model = found;
  print_model("sel_fname: [%ws]\n", found);
  return 1;
}

// Prints without highlighting. As allKinds is set, StSelectAtPoint runs its four passes and
// ignores the type 2 given here, which StSelectGetLast still reports.
int StSelectSetup(TvrWindow* window, int32_t mask) {
  return setup(window, 2, 1, 1, 0, 0, mask, StSelectCallback);
}

// Picks segments (type 4) and highlights the hit, on events of bit 1 only.
int StSelectSetupHighlight(TvrWindow* window) { return setup(window, 4, 0, 0, 1, 0, 1, StSelectCallback); }

// Highlights while the pointer moves, trying primitives before segments. The mask 192 is the one
// the fly-through uses for motion.
int StSelectSetupDynamic(TvrWindow* window) {
  return setup(window, 4, 0, 0, 1, 1, 192, StSelectDynamicCallback);
}

// A click with Shift, Ctrl or Alt is passed on with 1, so it stays free for other uses such as the
// fly-through, which starts on Ctrl.
int StSelectCallback(TvrWindow* window, const double* position, uint32_t, int32_t modifiers, TvrCallback*) {
  if (modifiers & (kShift | kCtrl | kAlt)) return 1;
  return StSelectAtPoint(window, position, 0);
}

int StSelectDynamicCallback(TvrWindow* window, const double* position, uint32_t, int32_t modifiers,
                            TvrCallback*) {
  StSelectData* d = select_data(window);
  // Dynamic highlighting is opt-in: the environment variable has to exist, and its value is not
  // looked at.
  if (!std::getenv("TVR_DO_DYNAMICS") || !d) return 1;
  if (modifiers & kShift) {
    // Dynamic mode is entered once, on the first event with Shift, and stays open over the
    // following moves. The first event without Shift closes it.
    if (!d->dynamic) {
      TvrWindowStartDynamic(window);
      d->dynamic = 1;
    }
    StSelectAtPoint(window, position, 1);
    return 0;
  }
  if (d->dynamic) StSelectEndDynamic(window);
  return 1;
}

// Having no highlight is normal here, as the pointer may be over nothing, so that case is turned
// into 0. TVR_NOT_FOUND is returned only for a window without a record.
int StSelectEndDynamic(TvrWindow* window) {
  StSelectData* d = select_data(window);
  if (!d) return TVR_NOT_FOUND;
  d->dynamic = 0;
  int rc = StSelectRemoveHighlight(window);
  TvrWindowFlushDynamic(window);
  TvrWindowEndDynamic(window);
  return rc == TVR_NOT_FOUND ? 0 : rc;
}

// Returns 1 only when the window has no record; a click that hits nothing still gives 0.
int StSelectAtPoint(TvrWindow* window, const double* position, int16_t dynamic) {
  StSelectData* d = select_data(window);
  if (!d) return 1;
  // Has to come before the picks, since a new highlight overwrites the pointer to the old one.
  StSelectRemoveHighlight(window);
  if (d->allKinds) {
    vyk_printf("TVR_GST_GPU\n");
    StSelectByType(window, d, position, 3, dynamic);
    vyk_printf("TVR_GST_SEGMENT\n");
    StSelectByType(window, d, position, 4, dynamic);
    vyk_printf("TVR_GST_GRAPHIC_PRIMITIVE\n");
    StSelectByType(window, d, position, 5, dynamic);
    vyk_printf("TVR_GST_GC\n");
    StSelectByType(window, d, position, 2, dynamic);
  } else if (d->primitivesFirst) {
    // Segments are tried only when the primitive pick selected nothing, so a primitive wins over
    // the segment around it.
    if (StSelectByType(window, d, position, 5, dynamic) == 0) StSelectByType(window, d, position, 4, dynamic);
  } else {
    StSelectByType(window, d, position, d->gsType, dynamic);
  }
  return 0;
}

// Returns the number of selected items, including those skipped below because they are not
// segments. A failed selection counts as 0.
int StSelectByType(TvrWindow* window, StSelectData* d, const double* position, int32_t type, int16_t dynamic) {
  if (!d) return 0;
  int32_t count = 0;
  TvrArray items = nullptr;
  if (TvrWindowSelect(window, position, kAperture, type, &count, &items) != 0) count = 0;
  if (d->highlight) make_highlight_material();
  vyk_printf("Selected %d items:\n", count);
  for (int32_t i = 0; i < count; ++i) {
    TvrSelectedItem* item = static_cast<TvrSelectedItem*>(items[i]);
    if (d->dump) StSelectItemPrint(item);
    TvrGS* gs = nullptr;
    int32_t gstype = 0, prim = -1;
    void* object = nullptr;
    if (TvrSelectedItemGetGS(item, &gs) != 0 || TvrGSGetData(gs, &gstype, &object, &prim, nullptr) != 0) continue;
    int16_t is_segment = 0;
    if (!object || TvrObjectIsA(object, TVR_T_SEGMENT, &is_segment) != 0 || !is_segment) continue;
    // Only the first item can be highlighted. If it is not a segment, nothing is, even when a
    // later item would qualify.
    if (d->highlight && i == 0) {
      TvrGS* copy = nullptr;
      TvrView* view = nullptr;
      // The highlight gets its own copy because the selected items are freed at the end of this
      // method. The copy is deleted here only if no highlight could be made from it.
      if (TvrGSCopy(gs, &copy) == 0 && StWindowGetView(window, &view) == 0 && view) {
        TvrHiliteItem* hilite = nullptr;
        if (TvrHiliteItemCreate(view, copy, &hilite) == 0 && hilite) {
          const int32_t gtype = tvri_get_graphics_type();
          if (gtype == 8 || gtype == 9) {
            TvrPCSetRenderStyle(hilite, 4, 1, 2);
            for (int32_t face : {0x1000000, 0x2000000, 0x6000000})
              TvrPCSetFaceValue(hilite, static_cast<int32_t>(0x7fff0000), face, 1, 2);
          } else {
            // This branch uses the shared red material, which is why it must be made before the
            // loop.
            TvrPCSetSurfprop(hilite, 0, g_highlight_surfprop, 1, 2);
            TvrPCSetSurfprop(hilite, 1, g_highlight_surfprop, 1, 2);
            TvrPCSetColorref(hilite, g_highlight_colorref, 1, 2);
            TvrPCSetRenderStyle(hilite, 1, 1, 2);
          }
          d->hilite = hilite;
          d->lastObject = object;
        } else if (copy) {
          TvrGSDelete(copy);
        }
      } else if (copy) {
        TvrGSDelete(copy);
      }
    }
    int32_t seg_id = 0, feat = 0;
    TvrObjectGetId(object, &seg_id);
    if (TvrObjectGetAppdataDword(object, u"surf_feat_id", &feat) == 0)
      vyk_printf("Hit surf %d from feat %d\n", seg_id, feat);
    else
      vyk_printf("Hit primitive %d of segment %d\n", prim, seg_id);
  }
  if (count > 0) {
    // A normal pick goes through the full window redraw, with its frame callbacks and merge of
    // background results. A dynamic pick draws just the window, since it repeats on pointer moves.
    if (!dynamic) {
      StWindowRedraw(window);
    } else if (d->highlight) {
      // The select mode is changed for this draw alone and set to -1 afterwards, so later draws
      // don't run with it.
      TvrWindowSetSelectMode(window, static_cast<uint32_t>(-2));
      const int32_t gtype = tvri_get_graphics_type();
      if (gtype == 8 || gtype == 9) {
        TvrWindowFlushDynamic(window);
        TvrWindowDraw(window);
      } else {
        TvrWindowStartFrame(window);
        TvrWindowDraw(window);
        TvrWindowEndFrame(window);
      }
      TvrWindowSetSelectMode(window, static_cast<uint32_t>(-1));
    }
  }
  free_items(count, &items);
  return count;
}

// Takes the highlight out of the view but does not redraw; that is left to the caller.
// TVR_NOT_FOUND means there was none.
int StSelectRemoveHighlight(TvrWindow* window) {
  StSelectData* d = select_data(window);
  if (!d || !d->hilite) return TVR_NOT_FOUND;
  TvrView* view = nullptr;
  int rc = StWindowGetView(window, &view);
  if (rc == 0) rc = TvrHiliteItemDelete(view, d->hilite);
  // Both pointers are cleared even when the delete failed, so a later call can't delete the same
  // item twice.
  d->hilite = nullptr;
  d->lastObject = nullptr;
  return rc;
}

// The object must be the window. The type is the one from the setup, not the one that hit: after a
// dynamic pick of a primitive it is still 4. The object out is null while nothing is highlighted.
int StSelectGetLast(void* object, int32_t* type, void** out) {
  StSelectData* d = select_data(static_cast<TvrWindow*>(object));
  if (!d) return TVR_NOT_FOUND;
  if (type) *type = d->gsType;
  if (out) *out = d->lastObject;
  return 0;
}

int StSelectItemPrint(TvrSelectedItem* item) {
  int32_t criterion = 0, gstype = 0, id = 0, prim = -1;
  void* object = nullptr;
  TvrGS* gs = nullptr;
  TvrSelectedItemGetCriterion(item, &criterion);
  if (TvrSelectedItemGetGS(item, &gs) == 0) TvrGSGetData(gs, &gstype, &object, &prim, nullptr);
  if (object) TvrObjectGetId(object, &id);
  vyk_printf("# Selectitem:   criterion = %d\n", criterion);
  vyk_printf("                gstype = %d\n", gstype);
  vyk_printf("  Object id = %d\n", id);
  // Tells where a segment lives by its parent: a GPU as parent prints gpulist, anything else
  // counts as a symbol library.
  auto gpulist = [&] {
    void* parent = nullptr;
    int16_t is_gpu = 0;
    if (object && TvrObjectGetParent(object, &parent) == 0 && parent && TvrObjectIsA(parent, TVR_T_GPU, &is_gpu) == 0 &&
        is_gpu)
      vyk_printf("  gpulist\n");
    else
      vyk_printf(" Symbol library\n");
  };
  switch (gstype) {
    case 0: vyk_printf("  Node subtree\n"); break;
    case 1: vyk_printf("  all Node's gpus\n"); break;
    case 5:
      vyk_printf("  Primitive ID = %d \n", prim);
      gpulist();
      break;
    case 4: gpulist(); break;
    default:
      // Reached by types 2 and 3, which print gpulist without the parent test; types from 6 up
      // print nothing.
      if (gstype < 6) vyk_printf("  gpulist\n");
  }
  double p[3] = {}, w[3] = {}, v[3] = {};
  TvrSelectedItemGetPoint(item, p);
  TvrSelectedItemGetWorldPoint(item, w);
  TvrSelectedItemGetWorldVector(item, v);
  vyk_printf("  Intersection point = (%lf, %lf, %lf)\n", p[0], p[1], p[2]);
  vyk_printf(" wIntersection point = (%lf, %lf, %lf)\n", w[0], w[1], w[2]);
  vyk_printf(" wIntersection vec   = (%lf, %lf, %lf)\n", v[0], v[1], v[2]);
  vyk_printf("------------------------------\n");
  return 0;
}

// With save set, records the values of classes 1 and 0 and then turns exactly one of them on:
// shaded 0 gives class 1 = 0 and class 0 = 1. Without save it restores the record and ignores
// shaded. Calls must come in pairs with the same record.
int StPickVisibility(void* object, int16_t shaded, int16_t save, StPickSaved* saved) {
  if (!object || !saved) return TVR_FAILED;
  int rc = 0;
  if (save) {
    for (int k = 0; k < 2; ++k) {
      // Entry 0 of the record is class 1, entry 1 class 0.
      const int32_t cls = k == 0 ? 1 : 0;
      // Remembers whether the object had a value of its own, so that the restore can clear the
      // entry where there was none instead of leaving one behind.
      saved->existed[k] = TvrPCGetIndexedValue(object, cls, &saved->value[k], &saved->use[k], &saved->push[k]) == 0;
    }
    rc = TvrPCSetIndexedValue(object, 1, shaded ? 1 : 0, 0, 3);
    if (rc == 0) rc = TvrPCSetIndexedValue(object, 0, shaded ? 0 : 1, 0, 3);
    return rc;
  }
  for (int k = 0; k < 2; ++k) {
    const int32_t cls = k == 0 ? 1 : 0;
    int r = saved->existed[k] ? TvrPCSetIndexedValue(object, cls, saved->value[k], saved->use[k], saved->push[k])
                              : TvrPCClearIndexedValue(object, cls);
    // The entry being gone already is what a clear is meant to reach, so it is not an error.
    if (r == TVR_NOT_FOUND) r = 0;
    // Both classes are restored even if the first fails; the first error is the one returned.
    if (rc == 0) rc = r;
  }
  return rc;
}

namespace {

// A picked point and the vector through it, both in world coordinates, copied to callers as six
// doubles.
struct Hit {
  double point[3];
  double direction[3];
};

// The first selected item on a segment of a GPU outside window space;
// edges (criteria 23 and 13) only when allowed, GPUs of mode 0 only when any
// mode is allowed.
bool first_segment_hit(int32_t count, TvrArray items, int32_t start, bool edges, bool any_mode, Hit* hit,
                       int32_t* on_wire, int32_t* index) {
  // The start index lets a caller go on behind an earlier hit, as StPickForSpin does for its
  // second one. Items that fail a test are skipped, not treated as errors.
  for (int32_t i = start; i < count; ++i) {
    TvrSelectedItem* item = static_cast<TvrSelectedItem*>(items[i]);
    TvrGS* gs = nullptr;
    void* object = nullptr;
    if (TvrSelectedItemGetGS(item, &gs) != 0 || TvrGSGetData(gs, nullptr, &object, nullptr, nullptr) != 0) continue;
    int16_t yes = 0;
    if (!object || TvrObjectIsA(object, TVR_T_SEGMENT, &yes) != 0 || !yes) continue;
    void* gpu = nullptr;
    if (TvrObjectGetParent(object, &gpu) != 0 || !gpu || TvrObjectIsA(gpu, TVR_T_GPU, &yes) != 0 || !yes) continue;
    void* container = nullptr;
    int32_t space = 0;
    // A GPU whose container or space can't be read passes this test, because space is then still
    // 0.
    if (TvrObjectGetParent(gpu, &container) == 0 && container && TvrObjectGetSpace(container, &space) == 0 && space == 70)
      continue;
    int32_t criterion = 0;
    TvrSelectedItemGetCriterion(item, &criterion);
    const bool edge = criterion == 23 || criterion == 13;
    if (edge && !edges) continue;
    // Preset to 1, so a GPU whose mode can't be read is not taken for a wire.
    int32_t mode = 1;
    TvrGPUGetMode(static_cast<TvrGPU*>(gpu), &mode);
    if (mode == 0 && !any_mode) continue;
    if (on_wire) *on_wire = mode == 0 ? 1 : 0;
    TvrSelectedItemGetWorldPoint(item, hit->point);
    TvrSelectedItemGetWorldVector(item, hit->direction);
    // For an edge in this space the direction is zeroed, so callers must be ready for a hit
    // without a usable direction.
    if (edge && space == 50) hit->direction[0] = hit->direction[1] = hit->direction[2] = 0;
    if (index) *index = i;
    return true;
  }
  return false;
}

}  // namespace

// Meant to be called with pass 0 and then pass 1 on the same output variables: the second pass
// reads found, onWire and hits as the first left them. The hits array needs room for 12 doubles,
// six for each of two hits.
int StPickForSpin(TvrWindow* window, TvrView* view, const double* position, int32_t pass, int32_t, int32_t,
                  TvrSpinData*, int32_t* found, int32_t* onWire, int32_t* secondFound, double* hits, double aperture,
                  int32_t keep, int32_t kind, int32_t hideWire, int32_t showShaded) {
  Hit remembered{};
  bool have_remembered = false;
  if (pass == 1 && found && *found && hits) {
    if (hideWire) {
      const bool no_wire_hit = !onWire || !*onWire;
      // Decides whether the first hit competes with a new pick or simply stands. With keep 0, kind
      // 1 remembers it and picks again, while kind 2 returns with the outputs untouched.
      if ((keep == 0 && kind == 1) || (keep != 0 && kind != 3 && kind != 2 && no_wire_hit)) {
        std::memcpy(remembered.point, hits, 3 * sizeof(double));
        std::memcpy(remembered.direction, hits + 3, 3 * sizeof(double));
        have_remembered = true;
      } else {
        return 0;
      }
    }
    // The first pass already has a hit, so the pick with shaded display is not needed; it serves
    // only when that pass found nothing.
    if (showShaded) return 0;
  }
  // With neither option the second pass would use the same display as the first and find the same
  // items.
  if (pass == 1 && !hideWire && !showShaded) return 0;
  StPickSaved saved{};
  bool switched = false;
  int rc = 0;
  // Each pass changes the view's visibility only for its own option: pass 0 picks with class 1 off
  // and class 0 on, pass 1 the other way round.
  if (pass == 0 && hideWire) {
    rc = StPickVisibility(view, 0, 1, &saved);
    switched = true;
  } else if (pass == 1 && showShaded) {
    rc = StPickVisibility(view, 1, 1, &saved);
    switched = true;
  }
  int32_t count = 0;
  TvrArray items = nullptr;
  // The option is not tied to this window, so it is set back to 1 directly after the one selection
  // that needs it.
  itvrSetSelectionOption(0);
  TvrWindowSelect(window, position, aperture > 0 ? aperture : kAperture, 4, &count, &items);
  itvrSetSelectionOption(1);
  if (switched) {
    // The view gets its visibility back before the results are looked at, so no later step runs
    // with the temporary display. An earlier error keeps priority in rc.
    int r = StPickVisibility(view, 0, 0, &saved);
    if (rc == 0) rc = r;
  }
  Hit first{};
  int32_t index = -1;
  const bool hit = first_segment_hit(count, items, 0, true, true, &first, onWire, &index);
  // This overwrites the result of the first pass, which is why its hit was copied into remembered
  // beforehand.
  if (found) *found = hit ? 1 : 0;
  Hit second{};
  bool have_second = false;
  if (hit && pass == 0 && hideWire && onWire && (kind == 1 || kind == 2)) {
    // Searches behind the first hit with edges and mode 0 GPUs excluded, so the second hit is a
    // surface even when the first was a wire.
    have_second = first_segment_hit(count, items, index + 1, false, false, &second, nullptr, nullptr);
    if (secondFound) *secondFound = have_second ? 1 : 0;
  }
  if (hits) {
    if (hit) {
      std::memcpy(hits, first.point, 3 * sizeof(double));
      std::memcpy(hits + 3, first.direction, 3 * sizeof(double));
    }
    if (have_second) {
      std::memcpy(hits + 6, second.point, 3 * sizeof(double));
      std::memcpy(hits + 9, second.direction, 3 * sizeof(double));
    }
    if (have_remembered) {
      // An empty second pass gives the remembered hit back. Otherwise that hit wins when the new
      // one is within 0.001 in z or has a lower z: against a remembered z of 5, a new 5.0005 or 4
      // loses and a new 6 stays.
      if (!hit) {
        std::memcpy(hits, remembered.point, 3 * sizeof(double));
        std::memcpy(hits + 3, remembered.direction, 3 * sizeof(double));
        if (found) *found = 1;
      } else if (std::fabs(remembered.point[2] - first.point[2]) < 0.001 || first.point[2] < remembered.point[2]) {
        std::memcpy(hits, remembered.point, 3 * sizeof(double));
        std::memcpy(hits + 3, remembered.direction, 3 * sizeof(double));
      } else if (have_second) {
        std::memcpy(hits, hits + 6, 6 * sizeof(double));
      }
    }
  }
  // The returns further up come before the selection, so this is the one place where items have to
  // be freed.
  free_items(count, &items);
  return rc;
}
