// Window objects: set-up, creation, registration, sizes, screen-window
// operations and deletion.
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_trail.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/wstr.h"
#include "basictk/ctmemmgr/xar.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorpack.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_hilite.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/activity/tvr_redraw.h"
#include "tvr/tvrtoolkit/appearance/tvr_scheme_color.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"
#include "tvr/tvrtoolkit/appearance/tvr_texture.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"
#include "tvr/tvrtoolkit/activity/tvr_window_int.h"

namespace {

// Creates, registers, sizes and deletes window objects and passes screen-window calls to the
// driver window. A public creator runs an inner one, which allocates the object, fills it with
// itvrWindowInit, links a driver window and makes draw data and activities; the window then joins
// the document manager's list, which serves the name search and the loops over windows. Units and
// pixels are converted through w->matrices, which must be recomputed whenever the bounds in
// screen_map change. Buffer and state updates go through w->current, the activity in use, which
// may be null.
TvrDrawDataOps g_opengl_draw_data;
// Both tables start empty, so draw data for these two device kinds cannot be made until
// itvrWindowSetDrawDataOps has installed their functions.
TvrDrawDataOps g_gdi_draw_data;
// Null until itvrWindowSetEventDispatch sets it; until then TvrWindowProcessEvent answers
// TVR_NOT_SUPPORTED.
TvrProcessEventFn g_event_dispatch;

int32_t round_away(double v) { return static_cast<int32_t>(v >= 0.0 ? v + 0.5 : v - 0.5); }

// Decided by the type table row of the object's own type; a type without a row counts as not a
// screen window.
bool is_screen(const TvrWindow* w) {
  TvrTypeInfo* row = tvrTypeRow(w->hdr.obj_type);
  return row && row->subtype == 1;
}

// Driver calls of the screen operations are skipped on the null device.
tvri_window* driver_of(const TvrWindow* w) {
  if (!w->driver_window) return nullptr;
  if (w->current && w->current->device_kind == TVR_DRAWPLATFORM_NODEVICE) return nullptr;
  return w->driver_window;
}

// The windows' list lives in the document manager (one list per child type).
void* window_holder() {
  TvrLibraryContext* c = itvrGetContext();
  return c ? c->managers[TVR_MGR_DOCUMENT] : nullptr;
}

// The registered windows: array and count, or false without a list.
bool window_list(void*** array, int32_t* count) {
  *array = nullptr;
  *count = 0;
  // Both outputs are already cleared here, so callers may ignore the result and loop over zero
  // entries. The array handed back is the list's own storage, not a copy.
  void* holder = window_holder();
  void** addr = nullptr;
  int32_t* n = nullptr;
  if (!holder || tvrObjectGetChildRefarray(holder, TVR_T_WINDOW, &addr, &n) != TVR_OK || !addr ||
      !n)
    return false;
  *array = *reinterpret_cast<void***>(addr);
  *count = *n;
  return true;
}

// Covers both a status that forbids reading and a library without a context.
bool not_ready() { return tvrGetStatus() > TVR_GATE_READ || !itvrGetContext(); }

// A new background image without pixel type and pixel data.
void create_background_image(TvrWindow* w) {
  TvrImage* image = nullptr;
  if (itvrImageCreate(&image) == TVR_OK && image) itvrImageClearData(image);
  w->background_image = image;
}

// Background texture, its placement and image; 1001 when one refused (the
// fields are cleared all the same).
TvrStatus delete_background(TvrWindow* w) {
  // Null fields are skipped and each handled field is set to null, so a second run finds nothing
  // to delete.
  TvrStatus rc = TVR_OK;
  if (w->background_texture &&
      TvrTextureDelete(static_cast<TvrTexture*>(w->background_texture)) != TVR_OK)
    rc = TVR_FAILED;
  w->background_texture = nullptr;
  if (w->background_texplace &&
      TvrTexplaceDelete(static_cast<TvrTexplace*>(w->background_texplace)) != TVR_OK)
    rc = TVR_FAILED;
  w->background_texplace = nullptr;
  if (w->background_image &&
      itvrImageDelete(static_cast<TvrImage*>(w->background_image)) != TVR_OK)
    rc = TVR_FAILED;
  w->background_image = nullptr;
  return rc;
}

// Links the driver window, makes the draw data and the activities: the end
// of both creators.
void finish_creation(TvrWindow* w, tvri_window* dw) {
  // The driver window is linked first because later steps look for it: itvrWindowCreateActivities
  // may call TvrScreenWindowSetColorMode, which refuses a window without one.
  w->driver_window = dw;
  dw->owner = w;
  itvrWindowCreateDrawData(w);
  itvrWindowCreateActivities(w);
}

}  // namespace

// ---- Screen ----

TvrStatus itvrGetScreenMetrics(int32_t* width, int32_t* height, double* phys_width,
                               double* phys_height) {
  int32_t px = TVR_SCREEN_DEFAULT_WIDTH, py = TVR_SCREEN_DEFAULT_HEIGHT;
  itvrGetScreenSize(&px, &py);
  if (width) *width = px;
  if (height) *height = py;
  if (phys_width) *phys_width = kTvrScreenUnitsWide;
  // The physical width is a fixed number of units and the height follows the pixel ratio, so a
  // pixel is equally large in both directions. On 1600 by 900 pixels the height is 9/16 of the
  // width.
  if (phys_height) *phys_height = kTvrScreenUnitsWide * py / px;
  return TVR_OK;
}

TvrStatus itvrWindowGetPixelSizeChecked(void* window, double* x, double* y) {
  // Takes an untyped pointer, so the type is checked before the cast.
  TvrStatus rc = itvrObjectCheckReadable(window, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  return itvrWindowPixelSize(static_cast<TvrWindow*>(window), x, y);
}

// ---- Set-up ----

TvrStatus itvrWindowInit(TvrWindow* w, int32_t k, double ex, double ey) {
  w->device_kind = k;
  w->x = w->y = 0;
  int32_t px = 0, py = 0;
  double pw = 0.0, ph = 0.0;
  itvrGetScreenMetrics(&px, &py, &pw, &ph);
  // Pixels per unit. The asked size is snapped to whole pixels and turned back into units: at 2.5
  // pixels per unit, 3.3 units are 8.25 pixels, rounded to 8, which is 3.2 units.
  double sx = px / pw, sy = py / ph;
  double ex2 = round_away(ex * sx) / sx;
  double ey2 = round_away(ey * sy) / sy;
  TvrScreenMap& m = w->screen_map;
  m.phys_width = pw;
  m.phys_height = ph;
  m.screen_x[0] = 0.0;
  m.screen_x[1] = px;
  // The y bounds run from the pixel height down to 0 while x runs upwards, because units grow
  // upwards and pixel rows downwards. This gives the matrices their negative y scale, which is why
  // y is negated wherever it is converted.
  m.screen_y[0] = py;
  m.screen_y[1] = 0.0;
  m.window_x[0] = 0.0;
  m.window_x[1] = ex2 / pw * px;
  m.window_y[0] = ey2 / ph * py;
  m.window_y[1] = 0.0;
  m.view_map = TvrViewMap{1.0, 0, 0.0, 0.0};
  TvrStatus rc = itvrComputeViewportMatrices(&m, &w->matrices);
  if (rc != TVR_OK) return rc;
  // A window smaller than one pixel either way is refused before any list or image is set up.
  if (w->matrices.width < 1 || w->matrices.height < 1) return TVR_INVALID;

  itvrWindowSetRedrawRegion(w, 0, 0, nullptr);
  tvrViewMapInit(&w->view_map);
  w->document = nullptr;
  itvrChildListInit(&w->gpus, w, TVR_T_GPU);
  w->name[0] = 0;
  w->properties = TvrPropContainer{};
  itvrHiliteListInit(&w->hilites, w);
  w->lod_scale_setting = 1.0;
  w->target_frame_rate = 0;
  w->wait_switch = 0;
  w->real_time = 0;
  w->lod_scaling = w->reject_scaling = w->third_scaling = 1;
  for (int i = 0; i < TVR_SPACE_KINDS; ++i) {
    w->space_class_masks[i] = 0xFFFFFFFFu;
    w->space_culling[i][0] = 15;
    w->space_culling[i][1] = 7;
    w->space_culling[i][2] = 7;
  }
  w->selection_mode = 0xFFFFFFFFu;
  w->class_mask = 1;
  w->appearance_mask = 0x80000000u;
  w->texture_mask = 0x80000000u;
  w->line_smoothing = 0;
  w->needs_clear = 1;
  w->background_kind = 1;
  create_background_image(w);
  w->background_texture = nullptr;
  w->background_texplace = nullptr;
  w->background_color = static_cast<uint32_t>(tvri_get_pack_color(3)) & ~0x20000000u;
  // Preset to zero, so the colours are defined even if no scheme colour is written.
  double first[3] = {0, 0, 0}, second[3] = {0, 0, 0};
  TvrGetSchemeBackgroundColors(first, second);
  // Packs three channels into one word, the first one highest: 0x12, 0x34 and 0x56 give 0x123456.
  w->gradient_colors[0] = itvrColorChannel(first[0]) << 16 | itvrColorChannel(first[1]) << 8 | itvrColorChannel(first[2]);
  w->gradient_colors[1] = itvrColorChannel(second[0]) << 16 | itvrColorChannel(second[1]) << 8 | itvrColorChannel(second[2]);
  w->last_direction = 0;
  w->fine_step = 1;
  w->lod_accumulator = 1.0;
  w->reject_accumulator = 1.0;
  // Copies the setting, so lod_scale_setting must have its value by now.
  w->lod_scale = w->lod_scale_setting;
  w->reject_scale = w->reject_scale_copy = 5.0;
  w->device_kind = k;
  // stack_top is the index of the top entry, so -1 means empty. current stays null until
  // itvrWindowCreateActivities pushes the first activity.
  w->stack_top = -1;
  for (TvrPad*& p : w->stack) p = nullptr;
  w->current = nullptr;
  w->no_graphics = 0;
  w->current_frame = nullptr;
  w->draw_batch = 0;
  w->near_depth = -1000000.0;
  w->far_depth = 1000000.0;
  w->native_window = 0;
  w->title = nullptr;
  for (void*& l : w->callback_lists) l = nullptr;
  w->last_pointer[0] = w->last_pointer[1] = -1.0;
  // Stored as plain pointers and cast back by slot number in the trail code, so encoder, scaler
  // and decoder must stay in this order.
  w->trail_functions[0] = reinterpret_cast<void*>(itvrTrailDefaultEncoder);
  w->trail_functions[1] = reinterpret_cast<void*>(itvrTrailScalePoint);
  w->trail_functions[2] = reinterpret_cast<void*>(itvrTrailDefaultDecoder);
  w->stereo = 0;
  w->stereo_eye_factor = 1.0;
  w->stereo_focal_factor = 1.0;
  w->stereo_mode = 0;
  w->spare_switch = 1;
  w->shadow_mode = w->mirror_mode = 0;
  w->spare_switch2 = 0;
  w->transparency_mode = 0;
  w->texture_refresh = 1;
  w->dirty = 1;
  return TVR_OK;
}

TvrStatus itvrWindowCreateActivities(TvrWindow* w) {
  // Makes activities 1 to 3 twice, first for the window's device and then for the null device. The
  // null set is there from the start so that itvrWindowDetachDevice can switch to it.
  for (int i = 0; i < 3; ++i) {
    TvrStatus rc = itvrCreatePlatformActivityData(&w->device_activities[i], w, i + 1,
                                                  w->device_kind, nullptr);
    if (rc != TVR_OK) return rc;
  }
  for (int i = 0; i < 3; ++i) {
    TvrStatus rc = itvrCreatePlatformActivityData(&w->null_activities[i], w, i + 1,
                                                  TVR_DRAWPLATFORM_NODEVICE, nullptr);
    if (rc != TVR_OK) return rc;
  }
  // Only the first device activity is pushed; the others wait in their slots.
  TvrStatus rc = itvrWindowPushPAD(w, w->device_activities[0]);
  if (rc != TVR_OK) return rc;
  itvrRenderContextReset(w->current);
  if (is_screen(w)) {
    const char* v = getenv("TVR_DEBUG_STEREO_WINDOWS");
    // Any value starting with t or T switches stereo on. The result is not looked at, so a window
    // without stereo support is still created.
    if (v && (v[0] == 't' || v[0] == 'T')) TvrScreenWindowSetColorMode(w, 1);
  }
  return TVR_OK;
}

TvrStatus itvrWindowDetachDevice(TvrWindow* w) {
  if (w->driver_window) {
    // Set ahead of the destroy call so that the driver code can see it while it tears the window
    // down.
    w->driver_window->native_gone = 1;
    tvri_destroy_driver_window(w->driver_window);
    w->driver_window = nullptr;
  }
  // A dummy takes the driver window's place, so code that reaches through driver_window still has
  // a target. Its creation may fail, hence the null test.
  tvri_window* dummy = tvri_create_dummy_window();
  if (dummy) dummy->owner = w;
  w->driver_window = dummy;
  // Every stack entry is redirected before the device activities are destroyed below, because
  // entries that are not owned point at activities kept elsewhere and would be left dangling.
  // Owned entries have no other holder and are destroyed here. The depth stays the same, so later
  // pops still balance.
  for (int32_t i = w->stack_top; i >= 0; --i) {
    TvrPad* p = w->stack[i];
    if (p && p->owned) itvrDestroyPlatformActivityData(&p);
    w->stack[i] = w->null_activities[0];
  }
  for (int i = 0; i < 2; ++i) {
    itvrDestroyPlatformActivityData(&w->device_activities[i]);
    itvrCreatePlatformActivityData(&w->device_activities[i], w, i + 1,
                                   TVR_DRAWPLATFORM_NODEVICE, nullptr);
  }
  w->current = w->stack_top >= 0 ? w->null_activities[0] : nullptr;
  // The null foreground activity may never have been pushed: give it its
  // limits and buffers, as a push would, before anything draws through it.
  if (TvrPad* pad = w->current) {
    // The activity is made current before limits and buffers are set up, and buffers are taken
    // only when the limits succeeded.
    pad->ops.make_current(pad);
    if (pad->ops.init_limits(pad) == TVR_OK) pad->ops.init_buffers(pad);
    pad->current_block = &pad->blocks[TVR_PAD_DRAW_BLOCK];
    itvrRenderContextReset(pad);
  }
  return TVR_OK;
}

TvrStatus itvrWindowSetPixelSize(TvrWindow* w, int32_t width, int32_t height) {
  // Only the far bounds change; the other two stay at the 0 that itvrWindowInit gave them.
  w->screen_map.window_x[1] = width;
  w->screen_map.window_y[0] = height;
  TvrStatus rc = itvrComputeViewportMatrices(&w->screen_map, &w->matrices);
  if (rc != TVR_OK) return rc;
  // Called after the matrices are new, so the driver function finds the new size in the window.
  if (is_screen(w) && w->driver_window)
    w->driver_window->graph_fns.move_window(w->driver_window);
  TvrPad* pad = w->current;
  if (!pad) return TVR_OK;
  if (pad->ops.make_current) pad->ops.make_current(pad);
  if (pad->ops.init_buffers) {
    rc = pad->ops.init_buffers(pad);
    if (rc != TVR_OK) return rc;
  }
  // The clear colour is set on the bottom entry of the stack, which need not be the current
  // activity.
  if (w->stack_top >= 0 && w->stack[0]->ops.set_clear_color)
    w->stack[0]->ops.set_clear_color(w->stack[0], 1, 0);
  itvrRenderContextReset(pad);
  return TVR_OK;
}

// ---- Draw data ----

void itvrWindowSetDrawDataOps(int32_t kind, const TvrDrawDataOps* ops) {
  // The table is copied, so the caller's may be temporary; null clears the entry. Kinds other than
  // OpenGL and GDI are ignored.
  TvrDrawDataOps v = ops ? *ops : TvrDrawDataOps{};
  if (kind == TVR_DRAWPLATFORM_OPENGL) g_opengl_draw_data = v;
  if (kind == TVR_DRAWPLATFORM_WINGDI) g_gdi_draw_data = v;
}

TvrStatus itvrWindowCreateDrawData(TvrWindow* w) {
  // The null device and X Windows have built-in functions; OpenGL and GDI depend on installed
  // tables. A missing table ends in the same message as an unknown kind.
  switch (w->device_kind) {
    case TVR_DRAWPLATFORM_NODEVICE: return itvrNodevCreateDrawData(w);
    case TVR_DRAWPLATFORM_XWINDOWS: return tvri_soft_create_draw_data(w);
    case TVR_DRAWPLATFORM_OPENGL:
      if (g_opengl_draw_data.create) return g_opengl_draw_data.create(w);
      break;
    case TVR_DRAWPLATFORM_WINGDI:
      if (g_gdi_draw_data.create) return g_gdi_draw_data.create(w);
      break;
    default: break;
  }
  tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "itvrWindowCreateDrawData: Not a supported platform.");
  return TVR_FAILED;
}

TvrStatus itvrWindowDestroyDrawData(TvrWindow* w) {
  // Chosen by device_kind, which must therefore still be the kind the draw data was made for.
  switch (w->device_kind) {
    case TVR_DRAWPLATFORM_NODEVICE: return itvrNodevDestroyDrawData(w);
    case TVR_DRAWPLATFORM_XWINDOWS: return tvri_soft_destroy_draw_data(w);
    case TVR_DRAWPLATFORM_OPENGL:
      if (g_opengl_draw_data.destroy) return g_opengl_draw_data.destroy(w);
      break;
    case TVR_DRAWPLATFORM_WINGDI:
      if (g_gdi_draw_data.destroy) return g_gdi_draw_data.destroy(w);
      break;
    default: break;
  }
  tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "itvrWindowDestroyDrawData: Not a supported platform.");
  return TVR_FAILED;
}

// ---- Deletion ----

TvrStatus itvrWindowDelete(TvrWindow* w) {
  if (!w) return TVR_FAILED;
  // Every step runs, so a failure leaks nothing and the window always
  // leaves the list (the document manager deletes until the list is empty);
  // the first failure is the answer.
  TvrStatus first = TVR_OK;
  // Remembers that a step failed but not which status it gave: the answer is TVR_OK or TVR_FAILED.
  auto keep = [&first](TvrStatus rc) {
    if (rc != TVR_OK && first == TVR_OK) first = TVR_FAILED;
  };
  // The stack's owned entries are not among the six.
  for (int32_t i = w->stack_top; i >= 0; --i) {
    TvrPad* p = w->stack[i];
    if (p && p->owned) itvrDestroyPlatformActivityData(&p);
    w->stack[i] = nullptr;
  }
  // Stack and current are emptied before the activities go, so nothing in the window still refers
  // to a destroyed one.
  w->stack_top = -1;
  w->current = nullptr;
  for (TvrPad*& p : w->device_activities) keep(itvrDestroyPlatformActivityData(&p));
  for (TvrPad*& p : w->null_activities) keep(itvrDestroyPlatformActivityData(&p));
  // Skipped only for a null-device window without draw data, as left by a creation that stopped
  // early.
  if (w->draw_data || w->device_kind != TVR_DRAWPLATFORM_NODEVICE) itvrWindowDestroyDrawData(w);
  // Takes index 0 each time, since the list shrinks with every round. It ends only because each
  // GPU leaves the list, by its own deletion or by the forced removal.
  while (w->gpus.count > 0) {
    void* gpu = w->gpus.array[0];
    if (itvrGPUDelete(static_cast<TvrGPU*>(gpu)) != TVR_OK) {
      keep(TVR_FAILED);
      // A GPU that refuses is taken out all the same: the window goes.
      itvrObjectRemoveChild(w, gpu);
    }
  }
  itvrObjectFreeGPUList(w);
  // Without a document manager there is no list to leave, and that is not counted as a failure.
  if (window_holder()) keep(itvrWindowRemoveFromContext(w));
  if (w->document) {
    itvrObjectDropUse(w->document);  // the document itself stays
    w->document = nullptr;
  }
  rlsmem(w->title);
  w->title = nullptr;
  for (void*& l : w->callback_lists) {
    if (l) XAR_FREE(&l);
  }
  keep(delete_background(w));
  if (w->driver_window) {
    keep(tvri_destroy_driver_window(w->driver_window));
    w->driver_window = nullptr;
  }
  itvrPairFree(&w->properties);
  keep(itvrHiliteListClear(&w->hilites, 1));
  void* object = w;
  // Last step, because it frees the window itself; w must not be used after it.
  keep(itvrObjectFree(&object));
  return first;
}

TvrStatus TvrWindowDelete(TvrWindow* w) {
  // Checks the type and that changes are allowed. The creators call itvrWindowDelete directly and
  // so clean up without this check.
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  return itvrWindowDelete(w);
}

// ---- Creation and registration ----

TvrStatus itvrScreenWindowCreate(TvrWindow** out, TvrNativeHandle parent, double width, double height,
                                 int32_t position_kind, double x, double y) {
  // Position kind 5 is refused; any other kind is accepted and not stored in the window.
  if (!out || position_kind == 5) return TVR_INVALID;
  *out = nullptr;
  int32_t kind = 0;
  if (itvrDeviceKindForGraphicsType(&kind) != TVR_OK) return TVR_FAILED;
  auto* w = static_cast<TvrWindow*>(getmem(sizeof(TvrWindow)));
  // Without a header the block is not yet an object, so it is released as plain memory; later
  // failures go through itvrObjectFree or itvrWindowDelete.
  if (itvrObjectInitHeader(w, TVR_T_SCREEN_WINDOW) != TVR_OK) {
    rlsmem(w);
    return TVR_FAILED;
  }
  if (itvrWindowInit(w, kind, width, height) != TVR_OK) {
    delete_background(w);
    void* object = w;
    itvrObjectFree(&object);
    return TVR_FAILED;
  }
  // Needs the matrices, so it follows itvrWindowInit, which zeroes the position. With scales 2.5
  // and -2.5, the point (4, 4) gives 4 * 2.5 = 10 and -4 * -2.5 = 10.
  w->x = round_away(x * w->matrices.to_device.matrix[0][0]);
  w->y = round_away(-y * w->matrices.to_device.matrix[1][1]);
  w->native_window = parent;
  tvri_window* dw = nullptr;
  // A return of 0 is failure. The window is fully set up by now, so the complete deletion is used.
  if (tvri_create_window_context(nullptr, 0, parent, w, &dw) == 0) {
    itvrWindowDelete(w);
    return TVR_FAILED;
  }
  finish_creation(w, dw);
  *out = w;
  return TVR_OK;
}

TvrStatus itvrMemWindowCreate(TvrWindow** out, double width, double height, int32_t) {
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  auto* w = static_cast<TvrWindow*>(getmem(sizeof(TvrWindow)));
  TvrStatus rc = itvrObjectInitHeader(w, TVR_T_MEM_WINDOW);
  if (rc != TVR_OK) {
    rlsmem(w);
    return rc;
  }
  // Memory windows use the null device whatever the graphics type is, so driver_of yields nothing
  // for them once an activity is current.
  rc = itvrWindowInit(w, TVR_DRAWPLATFORM_NODEVICE, width, height);
  if (rc != TVR_OK) {
    delete_background(w);
    void* object = w;
    itvrObjectFree(&object);
    return rc;
  }
  static const wchar16 kName[] = u"TvrMemWindow";
  tvri_window* dw = nullptr;
  if (tvri_create_window_context(kName, 1, 0, w, &dw) == 0) {
    itvrWindowDelete(w);
    return TVR_FAILED;
  }
  finish_creation(w, dw);
  *out = w;
  return TVR_OK;
}

namespace {
// Appending puts the window under the document manager, which deletes the windows still listed.
// After a failure the window remains the caller's to delete.
TvrStatus register_window(TvrWindow* w) {
  void* holder = window_holder();
  if (!holder || itvrDocumentMgrAppend(w) != TVR_OK) return TVR_FAILED;
  return TVR_OK;
}

TvrStatus create_screen(TvrWindow** out, TvrNativeHandle parent, double width, double height,
                        int32_t kind, double x, double y, bool show) {
  if (not_ready()) return TVR_NOT_STARTED;
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  TvrWindow* w = nullptr;
  if (itvrScreenWindowCreate(&w, parent, width, height, kind, x, y) != TVR_OK) return TVR_FAILED;
  // Shown before it is listed, so a window that cannot be shown never appears in the list.
  // Deleting works in both cases, because removal accepts a window that was not listed.
  if ((show && TvrScreenWindowShow(w) != TVR_OK) || register_window(w) != TVR_OK) {
    itvrWindowDelete(w);
    return TVR_FAILED;
  }
  *out = w;
  return TVR_OK;
}
}  // namespace

TvrStatus TvrWindowCreate(TvrWindow** out, TvrNativeHandle parent, double width, double height,
                          int32_t position_kind, double x, double y) {
  return create_screen(out, parent, width, height, position_kind, x, y, true);
}

TvrStatus TvrWindowCreateHidden(TvrWindow** out, TvrNativeHandle parent, double width, double height,
                                int32_t position_kind, double x, double y) {
  return create_screen(out, parent, width, height, position_kind, x, y, false);
}

TvrStatus TvrMemWindowCreate(TvrWindow** out, double width, double height, int32_t unused) {
  if (not_ready()) return TVR_NOT_STARTED;
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  TvrWindow* w = nullptr;
  // Every inner failure becomes TVR_FAILED here, so callers do not see the more exact status.
  if (itvrMemWindowCreate(&w, width, height, unused) != TVR_OK) return TVR_FAILED;
  if (register_window(w) != TVR_OK) {
    itvrWindowDelete(w);
    return TVR_FAILED;
  }
  *out = w;
  return TVR_OK;
}

TvrStatus itvrWindowRemoveFromContext(TvrWindow* w) {
  TvrDocumentMgr* mgr = itvrDocumentMgrGet(itvrGetContext());
  if (!mgr) return TVR_FAILED;
  // A window that never got listed (a creation that failed) has nothing to
  // take off.
  TvrStatus rc = itvrRefarrayRemove(&mgr->windows.array, &mgr->windows.count, w);
  return rc == TVR_OK || rc == TVR_NOT_FOUND ? TVR_OK : TVR_FAILED;
}

TvrStatus itvrWindowUnregister(TvrWindow* w) { return itvrWindowRemoveFromContext(w); }

TvrStatus TvrGetWindows(int32_t* count, TvrArray* array) {
  if (not_ready()) return TVR_NOT_STARTED;
  if (!count) return TVR_NULL_OUTPUT;
  void** list = nullptr;
  int32_t have = 0;
  window_list(&list, &have);
  // Without an array only the number is reported, which lets a caller ask for the count alone.
  if (!array) {
    *count = have;
    return TVR_OK;
  }
  return tvri_ptr_array_set(array, count, list, have);
}

TvrStatus TvrWindowFind(const wchar16* name, TvrWindow** out) {
  if (not_ready()) return TVR_NOT_STARTED;
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  void** list = nullptr;
  int32_t have = 0;
  window_list(&list, &have);
  // A null name matches nothing, and with equal names the window listed first wins. The trail
  // reader depends on this search to find its target.
  for (int32_t i = 0; name && i < have; ++i) {
    auto* w = static_cast<TvrWindow*>(list[i]);
    if (w && wstr_cmp(w->name, name) == 0) {
      *out = w;
      return TVR_OK;
    }
  }
  return TVR_NOT_FOUND;
}

void itvrWindowsSetRefreshFlag() {
  void** list = nullptr;
  int32_t have = 0;
  window_list(&list, &have);
  // Only marks the windows; no texture is touched here.
  for (int32_t i = 0; i < have; ++i)
    if (list[i]) static_cast<TvrWindow*>(list[i])->texture_refresh = 1;
}

void itvrWindowsReleaseTextures(TvrImage* image) {
  void** list = nullptr;
  int32_t have = 0;
  window_list(&list, &have);
  for (int32_t i = 0; i < have; ++i) {
    auto* w = static_cast<TvrWindow*>(list[i]);
    // Windows without a driver window hold nothing to release through it and are passed over.
    if (w && w->driver_window) tvri_window_release_textures(tvriRef(w->driver_window), image);
  }
}

// ---- Sizes ----

TvrStatus itvrWindowPixelSize(const TvrWindow* w, double* x, double* y) {
  if (!w) return TVR_FAILED;
  // The scale entries of from_device are units per pixel. The y entry is negative, so it is
  // negated to give a positive size.
  if (x) *x = w->matrices.from_device.matrix[0][0];
  if (y) *y = -w->matrices.from_device.matrix[1][1];
  return TVR_OK;
}

TvrStatus itvrWindowUnitsToPixels(const TvrWindow* w, double x, double y, double* ox, double* oy) {
  double sx = 0, sy = 0;
  TvrStatus rc = itvrWindowPixelSize(w, &sx, &sy);
  if (rc != TVR_OK) return rc;
  // Converts lengths, not points: no offset is added and y keeps its sign. With a pixel of 0.4
  // units, 10 units are 25 pixels.
  if (ox) *ox = x / sx;
  if (oy) *oy = y / sy;
  return TVR_OK;
}

TvrStatus itvrWindowPixelsToUnits(const TvrWindow* w, double x, double y, double* ox, double* oy) {
  double sx = 0, sy = 0;
  TvrStatus rc = itvrWindowPixelSize(w, &sx, &sy);
  if (rc != TVR_OK) return rc;
  // The reverse product: 25 pixels of 0.4 units are 10 units. Both outputs may be null.
  if (ox) *ox = x * sx;
  if (oy) *oy = y * sy;
  return TVR_OK;
}

TvrStatus itvrWindowGetPixelGeometry(const TvrWindow* w, int32_t* width, int32_t* height,
                                     int32_t* x, int32_t* y) {
  if (!w) return TVR_FAILED;
  if (width) *width = w->matrices.width;
  if (height) *height = w->matrices.height;
  if (x) *x = w->x;
  if (y) *y = w->y;
  return TVR_OK;
}

TvrStatus TvrWindowGetExtent(const TvrWindow* w, double* x, double* y) {
  TvrStatus rc = itvrObjectCheckReadable(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  if (x) *x = w->matrices.extent[0];
  if (y) *y = w->matrices.extent[1];
  return TVR_OK;
}

TvrStatus TvrWindowGetPhysicalSize(const TvrWindow* w, double* width, double* height) {
  double pw = 0.0, ph = 0.0;
  // A null window asks about the screen itself and then needs the session's read gate, as there is
  // no object to check.
  if (w) {
    TvrStatus rc = itvrObjectCheckReadable(w, TVR_T_WINDOW);
    if (rc != TVR_OK) return rc;
    pw = w->screen_map.phys_width;
    ph = w->screen_map.phys_height;
  } else {
    if (tvrGateRead() != TVR_OK) return TVR_FAILED;
    itvrGetScreenMetrics(nullptr, nullptr, &pw, &ph);
  }
  if (width) *width = pw;
  if (height) *height = ph;
  return TVR_OK;
}

TvrStatus TvrWindowGetPixelExtent(const TvrWindow* w, int32_t* width, int32_t* height) {
  int32_t px = 0, py = 0;
  if (w) {
    TvrStatus rc = itvrObjectCheckReadable(w, TVR_T_WINDOW);
    if (rc != TVR_OK) return rc;
    // This is the size of the whole screen in the window's pixel scale, not of the window:
    // physical size times pixels per unit, rounded. itvrWindowGetPixelGeometry gives the window's
    // own pixels.
    px = round_away(w->screen_map.phys_width * w->matrices.to_device.matrix[0][0]);
    py = round_away(-w->screen_map.phys_height * w->matrices.to_device.matrix[1][1]);
  } else {
    if (tvrGateRead() != TVR_OK) return TVR_FAILED;
    itvrGetScreenMetrics(&px, &py, nullptr, nullptr);
  }
  if (width) *width = px;
  if (height) *height = py;
  return TVR_OK;
}

// ---- Buffer mode and pixels ----

TvrStatus TvrWindowSetBufferMode(TvrWindow* w, int32_t mode) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  // The mode can change only while a foreground drawing activity is current, as that activity has
  // to take the new buffers.
  if (!w->current || w->current->activity != TVR_ACTIVITY_DRAW_FOREGROUND) return TVR_STATE;
  if (mode < 0 || mode > 2 || (mode == 2 && !w->buffer_mode2_allowed)) return TVR_INVALID;
  if (mode == w->buffer_mode) return TVR_OK;
  // Stored before init_buffers runs, so the set-up can already see the new mode. On the null
  // device storing it is all that happens.
  w->buffer_mode = mode;
  TvrPad* pad = w->current;
  if (pad->device_kind == TVR_DRAWPLATFORM_NODEVICE) return TVR_OK;
  // The drivers' set-buffer-mode operation does nothing on any device; the
  // activity takes the new buffers.
  if (pad->ops.init_buffers && (rc = pad->ops.init_buffers(pad)) != TVR_OK) return rc;
  rc = pad->ops.reset_state ? pad->ops.reset_state(pad) : TVR_OK;
  // Marks every state block as changed, so the device gets its full state again after the reset.
  if (rc == TVR_OK)
    for (TvrRenderState& b : pad->blocks) b.device_change_bits |= TVR_RS_ALL_CHANGED;
  return rc;
}

TvrStatus TvrWindowGetBufferMode(const TvrWindow* w, int32_t* out) {
  TvrStatus rc = itvrObjectCheckReadable(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_INVALID;
  *out = w->buffer_mode;
  return TVR_OK;
}

TvrStatus TvrWindowGetBufferMode2Allowed(const TvrWindow* w, int16_t* out) {
  TvrStatus rc = itvrObjectCheckReadable(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_INVALID;
  *out = w->buffer_mode2_allowed;
  return TVR_OK;
}

TvrStatus TvrWindowReadImage(const TvrWindow* w, const int32_t* rect, TvrImage* image) {
  TvrStatus rc = itvrObjectCheckReadable(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  // rect holds two corners, the lower values first. Equal corners such as 10, 10, 10, 10 pass; a
  // null rect skips the test.
  if (rect && (rect[0] < 0 || rect[1] < 0 || rect[2] < rect[0] || rect[3] < rect[1]))
    return TVR_INVALID;
  if (is_screen(w)) {
    if (!w->driver_window || !image) return TVR_FAILED;
    return w->driver_window->graph_fns.read_pixels(w->driver_window, rect, image) == 0
               ? TVR_OK
               : TVR_FAILED;
  }
  // A memory window keeps its picture as the driver window's image.
  void* own = w->driver_window ? w->driver_window->image : nullptr;
  // A memory window without a picture is no error: the answer is TVR_OK and image stays as it was.
  if (!own) return TVR_OK;
  TvrImage* target = image;
  return TvrImageCopy(static_cast<TvrImage*>(own), &target);
}

TvrStatus TvrWindowNoop(const TvrWindow* w) { return itvrObjectCheckReadable(w, TVR_T_WINDOW); }

// ---- Screen-window operations ----

namespace {
// slot picks one of the driver's one-argument functions. Its result is dropped, so on a valid
// screen window the answer is TVR_OK even if the null device made no call.
TvrStatus driver_call(TvrWindow* w, int32_t (*TvriGraphFns::*slot)(tvri_window*)) {
  TvrStatus rc = itvrObjectCheckReadable(w, TVR_T_SCREEN_WINDOW);
  if (rc != TVR_OK) return rc;
  tvri_window* dw = driver_of(w);
  if (dw) (dw->graph_fns.*slot)(dw);
  return TVR_OK;
}
}  // namespace

TvrStatus TvrScreenWindowShow(TvrWindow* w) { return driver_call(w, &TvriGraphFns::show_window); }
TvrStatus TvrScreenWindowHide(TvrWindow* w) { return driver_call(w, &TvriGraphFns::hide_window); }
TvrStatus TvrScreenWindowRaise(TvrWindow* w) { return driver_call(w, &TvriGraphFns::raise_window); }
TvrStatus TvrScreenWindowLower(TvrWindow* w) { return driver_call(w, &TvriGraphFns::lower_window); }

TvrStatus TvrScreenWindowProcessExposures(const TvrWindow* w) {
  TvrStatus rc = itvrObjectCheckReadable(w, TVR_T_SCREEN_WINDOW);
  if (rc != TVR_OK) return rc;
  return w->driver_window ? tvri_window_process_exposures(tvriRef(w->driver_window)) : TVR_OK;
}

TvrStatus TvrScreenWindowGetTitle(const TvrWindow* w, wchar16* buffer) {
  TvrStatus rc = itvrObjectCheckReadable(w, TVR_T_SCREEN_WINDOW);
  if (rc != TVR_OK) return rc;
  if (!buffer) return TVR_NULL_OUTPUT;
  // No length is passed, so buffer must have room for the whole title and its terminator.
  if (w->title)
    wstr_copy(buffer, w->title);
  else
    buffer[0] = 0;
  return TVR_OK;
}

TvrStatus TvrScreenWindowSetTitle(TvrWindow* w, const wchar16* title) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_SCREEN_WINDOW);
  if (rc != TVR_OK) return rc;
  rlsmem(w->title);
  w->title = nullptr;
  if (title) {
    size_t n = wstr_len(title);
    // The window owns its copy, terminator included, and itvrWindowDelete releases it.
    w->title = static_cast<wchar16*>(getmem(sizeof(wchar16) * (n + 1)));
    memcpy(w->title, title, sizeof(wchar16) * (n + 1));
  }
  // The title is already stored here, so it is kept even when there is no driver window to show
  // it.
  if (!w->driver_window) return TVR_WRONG_TYPE;
  tvri_window* dw = driver_of(w);
  static const wchar16 kEmpty[] = {0};
  const wchar16* t = w->title ? w->title : kEmpty;
  if (dw) dw->graph_fns.set_titles(dw, t, t);
  return TVR_OK;
}

TvrStatus TvrScreenWindowGetParent(const TvrWindow* w, TvrNativeHandle* out) {
  TvrStatus rc = itvrObjectCheckReadable(w, TVR_T_SCREEN_WINDOW);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = w->native_window;
  return TVR_OK;
}

TvrStatus TvrScreenWindowGetPosition(const TvrWindow* w, int32_t* kind, double* x, double* y) {
  TvrStatus rc = itvrObjectCheckReadable(w, TVR_T_SCREEN_WINDOW);
  if (rc != TVR_OK) return rc;
  // Always reports kind 2, since the kind given at creation is not kept.
  if (kind) *kind = 2;
  // Positions are kept in whole pixels, so the answer can differ from what was set: at 2.5 pixels
  // per unit, 3.3 is stored as 8 and read back as 3.2.
  if (x) *x = w->x * w->matrices.from_device.matrix[0][0];
  if (y) *y = -w->y * w->matrices.from_device.matrix[1][1];
  return TVR_OK;
}

TvrStatus TvrScreenWindowSetPosition(TvrWindow* w, double x, double y) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_SCREEN_WINDOW);
  if (rc != TVR_OK) return rc;
  // -99999.0 leaves that coordinate as it is, so one axis can be moved alone. The test is exact
  // and is made before any scaling.
  int32_t nx = x == -99999.0 ? w->x : round_away(x * w->matrices.to_device.matrix[0][0]);
  int32_t ny = y == -99999.0 ? w->y : round_away(-y * w->matrices.to_device.matrix[1][1]);
  // Compared in pixels, so a move of less than a pixel may end here without reaching the driver.
  if (nx == w->x && ny == w->y) return TVR_OK;
  w->x = nx;
  w->y = ny;
  if (w->driver_window) w->driver_window->graph_fns.move_window(w->driver_window);
  TvrPad* pad = w->current;
  if (!pad) return TVR_OK;
  // The current activity takes its buffers again after the move and has to be made current first.
  if (pad->ops.make_current) pad->ops.make_current(pad);
  return pad->ops.init_buffers ? pad->ops.init_buffers(pad) : TVR_OK;
}

TvrStatus TvrScreenWindowSetColorMode(TvrWindow* w, int16_t on) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_SCREEN_WINDOW);
  if (rc != TVR_OK) return rc;
  if (!w->driver_window || !tvri_window_stereo_available(tvriRef(w->driver_window)))
    return TVR_NOT_SUPPORTED;
  // Any nonzero value means on, so 7 and 1 are the same request, and asking for the present state
  // does nothing.
  if ((on != 0) == (w->stereo != 0)) return TVR_OK;
  rc = tvri_window_set_stereo(tvriRef(w->driver_window), on);
  if (rc != TVR_OK) return rc;
  if (w->current) itvrRenderContextReset(w->current);
  // Recorded only after the driver accepted the switch, so a refusal leaves the flag true to the
  // driver window.
  w->stereo = on ? 1 : 0;
  return TVR_OK;
}

// ---- Native events ----

void itvrWindowSetEventDispatch(TvrProcessEventFn fn) { g_event_dispatch = fn; }

TvrStatus TvrWindowProcessEvent(TvrEventRecord* event, TvrWindow* window) {
  if (!event || !window) return TVR_FAILED;
  if (!g_event_dispatch) return TVR_NOT_SUPPORTED;
  // The dispatcher gets the driver window's id, not the window object; 0 stands for a window
  // without one.
  int32_t id = window->driver_window ? window->driver_window->id : 0;
  return g_event_dispatch(event, id);
}

TvrStatus TvrWaitEvent(TvrWindow** window, double* position, uint32_t* mask, int16_t* button,
                       uint32_t* modifiers) {
  if (window) *window = nullptr;
  // position must have room for two doubles; each output may be null.
  if (position) position[0] = position[1] = -1.0;
  if (mask) *mask = 0;
  if (button) *button = 0;
  if (modifiers) *modifiers = 0;
  return TVR_OK;
}
