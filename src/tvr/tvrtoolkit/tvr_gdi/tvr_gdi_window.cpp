// The GDI driver's window layer: its named device functions and graph_fns,
// the window classes, the power window and the screen, the driver windows'
// native surfaces, the message drains and the pointer warp; and the
// installation of every hook of the driver.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "basictk/baselib/ziz_clock.h"
#include "basictk/life/zom_life.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "fileaccess/hfz_io.h"
#include "basictk/bind/vyk_bind.h"
#include "basictk/report/dbg_err.h"
#include "platform/win32/win32.h"
#include "tvr/tvrtoolkit/tvr_gdi/tvr_gdi.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/scene/tvr_linepattern.h"
#include "tvr/tvrtoolkit/activity/tvr_native.h"
#include "tvr/tvrtoolkit/text/tvr_outline_font.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

constexpr const char* kStdClass = "TVR_STD_WN_CLASS";
constexpr const char* kOglClass = "TVR_MOGL_WN_CLASS";
constexpr const char* kPowerClass = "QOR_GDI32_POWERMAN_WIN_CLASS";

// State shared by the whole driver, one copy per process. tvri_gdi32_initialize fills most of it,
// and the window functions keep the list up to date.
struct Layer {
  HINSTANCE instance = 0;
  uintptr_t value = 0;
  HBRUSH background_brush = 0;
  HWND power_window = 0;
  // Pixels per unit in x, y and z. x and y are 0 until tvri_gdi32_initialize has got past its
  // configuration check.
  double per_unit[3] = {0.0, 0.0, 1.0};
  int32_t raise_count = 0;
  int32_t raise_flag = 0;
  // The driver windows with device data, for the handle lookups.
  std::vector<tvri_window*> windows;
};
Layer g_layer;

// The power window exists to receive WM_POWERBROADCAST. A handler result of 0 passes the message
// on to the default procedure; result starts at 0 because the handler can claim a message without
// writing an answer.
LRESULT power_window_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_POWERBROADCAST) {
    LRESULT result = 0;
    if (Gdi32WMPowerBroadcastFunc(hwnd, w, l, &result)) return result;
  }
  return w32_def_window_proc(hwnd, msg, w, l);
}

LRESULT def_window_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  return w32_def_window_proc(hwnd, msg, w, l);
}

// The class takes its instance and background brush from g_layer, so both have to be set before
// the first call.
bool register_class(const char* name, UINT style, WNDPROC proc) {
  WNDCLASSA wc{};
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.hInstance = g_layer.instance;
  wc.hIcon = w32_load_icon(0, IDI_APPLICATION);
  wc.hCursor = w32_load_cursor(0, IDC_ARROW);
  wc.hbrBackground = g_layer.background_brush;
  wc.lpszClassName = name;
  // A second start finds its classes in place.
  return w32_register_class(&wc) != 0 || w32_get_last_error() == ERROR_CLASS_ALREADY_EXISTS;
}

// The window-object fields the layer reads.
const TvrWindow* owner_of(const tvri_window* w) {
  return static_cast<const TvrWindow*>(w ? w->owner : nullptr);
}

void place_from_owner(const tvri_window* w, tvri_gdi32_window_data* d) {
  const TvrWindow* o = owner_of(w);
  // A negative y is raised to 0 while the height is kept: y = -20 with height 300 gives rows 0 to
  // 300. x may stay negative. Without an owner the rectangle is empty.
  const int32_t x = o ? o->x : 0, y = o ? std::max(o->y, 0) : 0;
  const int32_t width = o ? o->matrices.width : 0, height = o ? o->matrices.height : 0;
  d->window_rect = RECT{x, y, x + width, y + height};
  d->requested_rect = d->window_rect;
}

// The window hide, show and titles act on: the container when there is one.
HWND target_of(const tvri_gdi32_window_data* d) {
  // A window drawn into a host has no container, so its canvas is the target. TVRI_GDI_NONE is
  // turned into 0, which lets the callers test the handle directly.
  if (d->initialised && d->container != TVRI_GDI_NONE) return d->container;
  return d->canvas != TVRI_GDI_NONE ? d->canvas : 0;
}

void forget(tvri_window* w) {
  auto& v = g_layer.windows;
  v.erase(std::remove(v.begin(), v.end(), w), v.end());
}

// The counterpart is the rlsmem of the data in tvri_gdi32_destroy_window.
void* gdi_alloc_device_data(tvri_window*) { return getmem(sizeof(tvri_gdi32_window_data)); }

int32_t gdi_set_draw_mode(tvri_window* w, int32_t mode) { return tvri_gdi32_draw_mode(w, mode); }

int32_t gdi_write_image(tvri_window* w, void* image, int32_t x, int32_t y, const int32_t* rect) {
  return gdi32_window_bitmap_write(w, static_cast<TvrImage*>(image), x, y, rect);
}

int32_t release_line_pattern(uintptr_t handle) { return tvri_gdi32_delete_object(handle); }

// TvrSetPlatformData's road to the driver: the instance its window classes
// are registered with, and the value beside it.
TvrStatus set_platform_data(void* instance, int32_t value) {
  // The value passes through uint32_t so that a negative one is not sign-extended in a 64-bit
  // uintptr_t: -1 arrives as 0xFFFFFFFF.
  tvri_gdi32_set_instance(reinterpret_cast<HINSTANCE>(instance),
                          static_cast<uintptr_t>(static_cast<uint32_t>(value)));
  return TVR_OK;
}

// The functions are stored under one common pointer type, so whoever calls an entry must cast it
// back to its real signature. tvri_dep_get_default_menu_cons has no function, and a reader of the
// table must allow for that null.
const TvriDeviceFunction kTable[] = {
    {"tvri_dep_chk_config", reinterpret_cast<VykFunc>(tvri_gdi32_chk_config)},
    {"tvri_dep_get_default_menu_cons", nullptr},
    {"tvri_dep_initialize", reinterpret_cast<VykFunc>(tvri_gdi32_initialize)},
    {"tvri_dep_server_type", reinterpret_cast<VykFunc>(tvri_gdi32_dep_noop)},
    {"tvri_dep_set_display_name", reinterpret_cast<VykFunc>(tvri_gdi32_dep_noop)},
    {"tvri_dep_true_encode_color", reinterpret_cast<VykFunc>(tvri_gdi32_dep_noop)},
    {"tvri_dep_true_decode_color", reinterpret_cast<VykFunc>(tvri_gdi32_dep_noop)},
    {"tvri_dep_set_spg_color_map", reinterpret_cast<VykFunc>(tvri_gdi32_dep_noop)},
    {"tvri_dep_set_true_standard_cma", reinterpret_cast<VykFunc>(tvri_gdi32_dep_noop)},
    {"tvri_dep_get_colormap_info", reinterpret_cast<VykFunc>(tvri_gdi32_dep_noop)},
    {"tvri_dep_get_color_info", reinterpret_cast<VykFunc>(tvri_gdi32_dep_noop)},
    {"tvri_dep_xwin_create_resource", reinterpret_cast<VykFunc>(tvri_gdi32_dep_noop)},
    {"tvri_dep_xwin_init_resource", reinterpret_cast<VykFunc>(tvri_gdi32_dep_noop)},
};
// Fixes the size of the table, so that adding or losing an entry is noticed when compiling.
static_assert(sizeof kTable / sizeof kTable[0] == 13);

const TvriDeviceFunction* gdi_table_getter(int32_t* count) { return tvri_gdi32_function_table(count); }

int native_events_pending() { return tvri_gdi32_events_pending(); }
intptr_t native_default_proc(uintptr_t hwnd, uint32_t msg, uintptr_t w, intptr_t l) {
  return w32_def_window_proc(hwnd, msg, w, l);
}

}  // namespace

// ---- Installation ----

void tvr_gdi_install() {
  // This only registers hooks; window classes and windows come later, in tvri_gdi32_initialize.
  // Each hook set here has its reset in tvr_gdi_uninstall, so a new one has to be added in both
  // places.
  tvri_set_device_table_getter(TVR_GTYPE_WIN32_GDI, gdi_table_getter);
  tvri_set_graphics_fns_filler(TVR_GTYPE_WIN32_GDI, tvri_gdi32_fill_graphics_fns);
  itvrPadSetDeviceSetup(TVR_DRAWPLATFORM_WINGDI, tvri_wingdi_init_activity);
  const TvrDrawDataOps ops = {itvrWingdiCreateDrawData, itvrWingdiDestroyDrawData};
  itvrWindowSetDrawDataOps(TVR_DRAWPLATFORM_WINGDI, &ops);
  itvrSetDeleteDeviceObject(release_line_pattern);
  itvrSetMonochromeBitmapMaker(tvri_gdi32_make_glyph_bitmap);
  const TvrNativeWindowOps native = {native_events_pending, native_default_proc,
                                     tvri_gdi32_warp_pointer};
  itvrSetNativeWindowOps(&native);
  itvrStartupSetInstanceHook(set_platform_data);
}

void tvr_gdi_uninstall() {
  tvri_set_device_table_getter(TVR_GTYPE_WIN32_GDI, nullptr);
  tvri_set_graphics_fns_filler(TVR_GTYPE_WIN32_GDI, nullptr);
  itvrPadSetDeviceSetup(TVR_DRAWPLATFORM_WINGDI, nullptr);
  itvrWindowSetDrawDataOps(TVR_DRAWPLATFORM_WINGDI, nullptr);
  itvrSetDeleteDeviceObject(nullptr);
  itvrSetMonochromeBitmapMaker(nullptr);
  itvrSetNativeWindowOps(nullptr);
  itvrStartupSetInstanceHook(nullptr);
}

const TvriDeviceFunction* tvri_gdi32_function_table(int32_t* count) {
  if (count) *count = static_cast<int32_t>(sizeof kTable / sizeof kTable[0]);
  return kTable;
}

int tvri_gdi32_dep_noop() { return 0; }

int32_t tvri_gdi32_fill_graphics_fns(TvriGraphFns* out) {
  if (!out) return 1;
  // The software prototype gives the extents and the no-ops; the GDI
  // window operations replace its window entries.
  tvri_softshade_graph_fns(out);
  // These assignments must follow the prototype call, which would otherwise overwrite them.
  // Entries not named here keep what the prototype put in.
  out->create_window = tvri_gdi32_create_window;
  out->destroy_window = tvri_gdi32_destroy_window;
  out->raise_window = tvri_gdi32_raise_window;
  out->lower_window = tvri_gdi32_lower_window;
  out->hide_window = tvri_gdi32_hide_window;
  out->show_window = tvri_gdi32_show_window;
  out->move_window = tvri_gdi32_move_window;
  out->set_draw_mode = gdi_set_draw_mode;
  out->alloc_device_data = gdi_alloc_device_data;
  out->set_titles = tvri_gdi32_set_titles;
  out->read_pixels = tvri_gdi32_read_pixels;
  out->write_image = gdi_write_image;
  out->shutdown = tvri_gdi32_shutdown;
  return 1;
}

void tvri_gdi32_set_instance(HINSTANCE instance, uintptr_t value) {
  // Has to run before tvri_gdi32_initialize to take effect on the window classes; with no instance
  // set, the start takes the module handle of the process.
  g_layer.instance = instance;
  g_layer.value = value;
}

void tvri_gdi32_get_instance(HINSTANCE* instance, uintptr_t* value) {
  if (instance) *instance = g_layer.instance;
  if (value) *value = g_layer.value;
}

HWND tvri_gdi32_power_window() { return g_layer.power_window; }
// Points at the live array, not a copy, so a caller that keeps the pointer sees the values change
// at the next start.
const double* tvri_gdi32_pixels_per_unit() { return g_layer.per_unit; }

// ---- Start and configuration ----

int tvri_gdi32_chk_config(void*, int32_t*, int32_t* screen_height, int32_t* screen_width,
                          int32_t* colour_planes) {
  if (screen_height) *screen_height = w32_get_system_metrics(SM_CYSCREEN);
  if (screen_width) *screen_width = w32_get_system_metrics(SM_CXSCREEN);
  if (colour_planes) *colour_planes = tvri_gdi32_display_depth();
  // The result says whether a mouse is present, which tvri_gdi32_initialize makes a condition of
  // starting. The sizes are filled in either way, and null outputs are skipped.
  return w32_get_system_metrics(SM_MOUSEPRESENT) ? 1 : 0;
}

int tvri_gdi32_initialize() {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  tvri_gdi32_init_palette();
  // The brush and the instance come before the first register_class, which reads both. What an
  // earlier start has left in place is kept.
  if (!g_layer.background_brush) g_layer.background_brush = w32_create_solid_brush(W32_RGB(13, 0, 0));
  if (!g_layer.instance) g_layer.instance = w32_get_module_handle(nullptr);
  // CS_OWNDC gives each window a context of its own, so the pen, brush and text settings selected
  // into it last as long as the driver holds it.
  const UINT style = CS_SAVEBITS | CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  register_class(kStdClass, style, def_window_proc);
  if (tvri_get_graphics_type() == TVR_GTYPE_OPENGL) register_class(kOglClass, style, def_window_proc);
  register_class(kPowerClass, 0, power_window_proc);
  // An ordinary top-level window is needed, because broadcast messages do not reach message-only
  // windows. Its style lacks WS_VISIBLE, so it stays hidden. A handle that no longer names a
  // window is replaced.
  if (!g_layer.power_window || !w32_is_window(g_layer.power_window))
    g_layer.power_window = w32_create_window_ex(0, kPowerClass, "", WS_POPUPWINDOW, 0, 0, 1, 1, 0,
                                                0, g_layer.instance, nullptr);
  w32_gdi_set_batch_limit(2000);

  // No mouse: the start fails, and the graphics type's choice reports it
  // (the process goes on without a driver).
  int32_t word = 0, height = 0, width = 0, planes = 0;
  if (!tvri_gdi32_chk_config(nullptr, &word, &height, &width, &planes)) return TVR_TOOLKIT_FAILED;
  itvrSetScreenSize(width, height);
  double x_span, y_span;
  // The drawing area of 33 by 28 units is fitted to the shorter side. On a screen of 1920 by 1080,
  // y_span is 1079 and x_span is 1079 * 33 / 28, about 1271.7, so both axes get about 38.54 pixels
  // per unit.
  if (height < width) {
    y_span = height - 1;
    x_span = y_span / (28.0 / 33.0);
  } else {
    x_span = width - 1;
    y_span = width * 28.0 / 33.0;
  }
  g_layer.per_unit[0] = x_span / 33.0;
  g_layer.per_unit[1] = y_span / 28.0;
  g_layer.per_unit[2] = 1.0;
  return 0;
}

int32_t tvri_gdi32_shutdown(tvri_window*) {
  // The handles are set to 0 after release, so a second shutdown does nothing and a later start
  // makes them anew. Driver windows are not touched here; they go through
  // tvri_gdi32_destroy_window.
  if (g_layer.power_window) w32_destroy_window(g_layer.power_window);
  g_layer.power_window = 0;
  if (g_layer.background_brush) w32_delete_object(g_layer.background_brush);
  g_layer.background_brush = 0;
  return 0;
}

// ---- Driver windows ----

int32_t tvri_gdi32_kind_code(int32_t kind) {
  switch (kind) {
    case 2: return 4;
    case 3: return 8;
    case 4: return 9;
    case 7: return 7;
    case 8: return 3;
    case 9: return 5;
    case 10: return 6;
    default: return 0;
  }
}

DWORD tvri_gdi32_style_of(int32_t code) {
  // Codes 0, 6 and 2 must be tested ahead of the range below, which would otherwise take them in.
  if (code == 0 || code == 6) return WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  if (code == 2) return WS_POPUP | WS_THICKFRAME | WS_CLIPCHILDREN;
  if (code <= 9) return WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_CLIPCHILDREN;
  return WS_CLIPCHILDREN;
}

tvri_gdi32_window_data* tvri_gdi32_data(const tvri_window* w) {
  return static_cast<tvri_gdi32_window_data*>(w ? w->device_data : nullptr);
}

int32_t tvri_gdi32_create_window(tvri_window* w, int32_t, const wchar16* title, int16_t kind) {
  // The memory comes through the window's own function table, so a driver that replaces the
  // allocation entry is respected.
  auto* d = static_cast<tvri_gdi32_window_data*>(w ? w->graph_fns.alloc_device_data(w) : nullptr);
  if (!d) {
    out_printf("Failed to allocate memory for new window.\n");
    return 9;
  }
  d->kind_code = tvri_gdi32_kind_code(kind);
  place_from_owner(w, d);
  size_t n = 0;
  // The title is cut to TVRI_GDI_TITLE_SIZE - 1 characters, which leaves room for the closing 0. A
  // null title becomes an empty one.
  if (title)
    while (n + 1 < TVRI_GDI_TITLE_SIZE && title[n]) {
      d->title[n] = title[n];
      ++n;
    }
  d->title[n] = 0;
  d->buffer_region = -1;
  // The handles get their empty mark before the surface is made, because making it can stop early
  // and the release code decides by these marks what there is to free.
  d->container = d->canvas = d->hdc = TVRI_GDI_NONE;
  d->pen = d->fill_brush = d->background_brush = TVRI_GDI_NONE;
  d->save_dc = d->save_bitmap = d->save_old_bitmap = TVRI_GDI_NONE;
  d->third_handle = TVRI_GDI_NONE;
  w->device_data = d;
  // The window is listed before its surface exists, so the handle lookups find it as soon as the
  // container and canvas are filled in.
  g_layer.windows.push_back(w);
  if (tvri_gdi32_make_surface(d, static_cast<HWND>(w->native_handle), w->stage == 0, w) == 1)
    d->lights = static_cast<tvri_soft_light*>(getmem(TVRI_SOFT_LIGHTS * sizeof(tvri_soft_light)));
  else
    out_printf("Failed to create container canvas pair.\n");
  w->native_window = 1;
  return 0;
}

int tvri_gdi32_make_surface(tvri_gdi32_window_data* d, HWND host, int show, tvri_window*) {
  // A host window is used directly as the canvas and the container stays empty.
  // tvri_gdi32_release_surface relies on that mark to leave the host's window alone.
  if (host) {
    if (!w32_is_window(host)) return 0;
    d->container = TVRI_GDI_NONE;
    d->canvas = host;
  } else {
    // Without a host the driver makes its own top-level window and draws
    // into its client area.
    const DWORD style = tvri_gdi32_style_of(d->kind_code);
    // The frame and caption sizes are read once, at the first window made without a host, and then
    // reused.
    static const int kFrameX = w32_get_system_metrics(SM_CXFRAME);
    static const int kFrameY = w32_get_system_metrics(SM_CYFRAME);
    static const int kCaption = w32_get_system_metrics(SM_CYCAPTION);
    const bool captioned = (style & WS_OVERLAPPEDWINDOW) == WS_OVERLAPPEDWINDOW ||
                           (style & WS_CAPTION) == WS_CAPTION;
    const RECT& r = d->window_rect;
    const int width = r.right - r.left + 2 * kFrameX;
    // The outer size is worked out from the wanted client area. With frames of 4 and a caption of
    // 19, a client area of 640 by 480 needs 648 by 480 + 19 + 4 + 2 = 505 with a caption, or 648
    // by 488 without one.
    const int height = r.bottom - r.top + (captioned ? kCaption + kFrameY + 2 : 2 * kFrameY);
    const HWND top = w32_create_window_ex(0, kStdClass, "", style, r.left, r.top, width, height, 0,
                                          0, g_layer.instance, nullptr);
    if (!top) return 0;
    // The create call takes a narrow string, so the wide title is set separately.
    w32_set_window_text_w(top, d->title);
    d->container = top;
    d->canvas = top;
  }
  // From here on window_rect is the real client area with its origin at 0, 0. The place and size
  // that were asked for remain in requested_rect.
  w32_get_client_rect(d->canvas, &d->window_rect);
  if (show) {
    if (d->container != TVRI_GDI_NONE) w32_show_window(d->container, SW_SHOW);
    w32_show_window(d->canvas, SW_SHOW);
  }
  d->hdc = w32_get_dc(d->canvas);
  // These settings hold for the life of the context. The glyph blit counts on it: it puts the text
  // colour back afterwards and leaves the background colour at 0.
  w32_set_text_align(d->hdc, TA_BOTTOM);
  w32_set_bk_mode(d->hdc, TRANSPARENT);
  w32_set_text_color(d->hdc, 0xFFFFFF);
  w32_set_bk_color(d->hdc, 0);
  tvri_gdi32_attach_palette(d);
  d->initialised = 1;
  d->xor_mode = 0;
  d->line_scale = 1.0;
  d->pen_style = 0;
  d->pen_width = 1;
  d->pen_brush = LOGBRUSH{BS_SOLID, 0, 0};
  // No real colour equals CLR_INVALID, so the first tvri_gdi32_set_color builds a pen and brush
  // even for black.
  d->color = CLR_INVALID;
  d->third_handle = TVRI_GDI_NONE;
  // The first paint messages are used up before any drawing, so that they do not come later and
  // erase it. The function returns 0 after draining, so the loop ends after one call.
  while (tvri_Gdi32GetTypedWindowEvent(d->container, d->canvas, 12, nullptr)) {
  }
  return 1;
}

int tvri_gdi32_release_surface(tvri_gdi32_window_data* d, int32_t gone) {
  if (d->hdc != TVRI_GDI_NONE) {
    // Stock objects take the place of the driver's pen and brush, which GDI would not delete while
    // they are selected.
    w32_select_object(d->hdc, w32_get_stock_object(NULL_PEN));
    w32_select_object(d->hdc, w32_get_stock_object(NULL_BRUSH));
    w32_select_object(d->hdc, w32_get_stock_object(SYSTEM_FONT));
  }
  if (d->pen != TVRI_GDI_NONE) w32_delete_object(d->pen);
  if (d->fill_brush != TVRI_GDI_NONE) w32_delete_object(d->fill_brush);
  if (d->background_brush != TVRI_GDI_NONE) w32_delete_object(d->background_brush);
  d->pen = d->fill_brush = d->background_brush = TVRI_GDI_NONE;
  // The context is given back while its window still exists, so this has to come before the window
  // is destroyed.
  if (d->hdc != TVRI_GDI_NONE) w32_release_dc(d->canvas, d->hdc);
  d->hdc = TVRI_GDI_NONE;
  // Only the windows the driver made are destroyed: a host's window that
  // served as the canvas stays the host's.
  if (!gone && d->initialised && d->container != TVRI_GDI_NONE) w32_destroy_window(d->container);
  d->container = d->canvas = TVRI_GDI_NONE;
  return 0;
}

int32_t tvri_gdi32_destroy_window(tvri_window* w) {
  tvri_gdi32_window_data* d = tvri_gdi32_data(w);
  if (!d) return -1;
  // A window can be destroyed in the middle of dynamic drawing. The saved copy is dropped here in
  // the same order as in tvri_wingdi_end_dynamic, which needs a pad and so cannot be called.
  if (d->save_bitmap != TVRI_GDI_NONE) {
    w32_select_object(d->save_dc, d->save_old_bitmap);
    w32_delete_object(d->save_bitmap);
    w32_delete_dc(d->save_dc);
  }
  // native_gone tells the release that the system window no longer exists and must not be
  // destroyed again.
  tvri_gdi32_release_surface(d, w->native_gone);
  rlsmem(d->lights);
  rlsmem(d);
  w->device_data = nullptr;
  // The soft colour buffer belongs to the driver window.
  if (w->image) TvrImageDelete(static_cast<TvrImage*>(w->image));
  w->image = nullptr;
  // Without this, the handle lookups would go on visiting a driver window whose owner may have
  // freed it.
  forget(w);
  return 0;
}

namespace {
// Marks the time in which the driver itself changes the stacking order. The flag and count are set
// before the step, since the system can send messages from within those calls. A window without a
// handle still passes through the bracket.
template <class Step>
int32_t raise_bracket(Step step) {
  g_layer.raise_flag = 1;
  ++g_layer.raise_count;
  step();
  g_layer.raise_count = std::max(g_layer.raise_count - 1, 0);
  g_layer.raise_flag = 0;
  return 0;
}
}  // namespace

int32_t tvri_gdi32_raise_window(tvri_window* w) {
  tvri_gdi32_window_data* d = tvri_gdi32_data(w);
  const HWND h = d ? target_of(d) : 0;
  return raise_bracket([h] {
    if (!h) return;
    w32_set_foreground_window(h);
    w32_bring_window_to_top(h);
  });
}

int32_t tvri_gdi32_lower_window(tvri_window* w) {
  tvri_gdi32_window_data* d = tvri_gdi32_data(w);
  const HWND h = d ? target_of(d) : 0;
  return raise_bracket([h] {
    // The three flags limit the call to the stacking order: no activation, and the zero position
    // and size are ignored.
    if (h) w32_set_window_pos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
  });
}

int32_t tvri_gdi32_hide_window(tvri_window* w) {
  tvri_gdi32_window_data* d = tvri_gdi32_data(w);
  const HWND h = d ? target_of(d) : 0;
  // A minimised window is left as it is.
  if (h && !w32_is_iconic(h)) w32_show_window(h, SW_HIDE);
  return 0;
}

int32_t tvri_gdi32_show_window(tvri_window* w) {
  tvri_gdi32_window_data* d = tvri_gdi32_data(w);
  const HWND h = d ? target_of(d) : 0;
  WINDOWPLACEMENT p{};
  // The system call needs the structure's length filled in beforehand.
  p.length = sizeof p;
  if (!h || !w32_get_window_placement(h, &p)) return 100;
  // SW_SHOW would leave a minimised window minimised, so that case is restored instead.
  w32_show_window(h, p.showCmd == SW_SHOWMINIMIZED ? SW_RESTORE : SW_SHOW);
  return 0;
}

int32_t tvri_gdi32_move_window(tvri_window* w) {
  tvri_gdi32_window_data* d = tvri_gdi32_data(w);
  if (!d) return 0;
  // The owner's position and size are the input, so they have to be updated before this call.
  place_from_owner(w, d);
  const RECT& r = d->window_rect;
  if (w->native_handle && d->container != TVRI_GDI_NONE)
    w32_move_window(d->container, r.left, r.top, r.right - r.left, r.bottom - r.top, 1);
  auto* window = const_cast<TvrWindow*>(owner_of(w));
  if (window) tvri_soft_ensure_window_image(window);
  return 0;
}

int32_t tvri_gdi32_set_titles(tvri_window* w, const wchar16* title, const wchar16* icon_title) {
  tvri_gdi32_window_data* d = tvri_gdi32_data(w);
  if (!d) return 0;
  // Cuts the text to the buffer as in tvri_gdi32_create_window; a null source clears the title.
  auto copy = [](wchar16* to, const wchar16* from) {
    size_t n = 0;
    if (from)
      while (n + 1 < TVRI_GDI_TITLE_SIZE && from[n]) {
        to[n] = from[n];
        ++n;
      }
    to[n] = 0;
  };
  copy(d->title, title);
  copy(d->icon_title, icon_title);
  const HWND h = d->container != TVRI_GDI_NONE ? d->container : d->canvas;
  WINDOWPLACEMENT p{};
  p.length = sizeof p;
  // Both titles are stored, but the system window shows one: the icon title if it is minimised at
  // this moment, otherwise the full title.
  if (h != TVRI_GDI_NONE && w32_get_window_placement(h, &p))
    w32_set_window_text_w(h, p.showCmd == SW_SHOWMINIMIZED ? d->icon_title : d->title);
  return 0;
}

int tvri_gdi32_find_window(HWND handle, int32_t* id, tvri_window** record, void** window) {
  for (tvri_window* w : g_layer.windows) {
    const tvri_gdi32_window_data* d = tvri_gdi32_data(w);
    // The handle must be a real one: TVRI_GDI_NONE would match a window whose container or third
    // handle is empty.
    if (d && (d->container == handle || d->canvas == handle || d->third_handle == handle)) {
      if (id) *id = w->id;
      if (record) *record = w;
      if (window) *window = w->owner;
      return 1;
    }
  }
  // On a miss just the id is reset; record and window keep what the caller had in them, so the
  // result has to be checked first.
  if (id) *id = 0;
  return 0;
}

tvri_gdi32_window_data* tvri_gdi32_find_device_data(HWND handle) {
  for (tvri_window* w : g_layer.windows) {
    tvri_gdi32_window_data* d = tvri_gdi32_data(w);
    if (!d) {
      if (dbg_code_get() != 0) out_printf("Wow - no dep structure.\n");
      continue;
    }
    // Unlike tvri_gdi32_find_window, this lookup does not consider third_handle.
    if (d->container == handle || d->canvas == handle) return d;
  }
  return nullptr;
}

const char* tvri_gdi32_key_name(int32_t code) {
  static const char* const kNames[] = {"F1", "F2", "F3", "F4"};
  // Code 281 gives F1 and 284 gives F4; other codes give null.
  return code >= 281 && code <= 284 ? kNames[code - 281] : nullptr;
}

int tvri_gdi32_warp_pointer(TvrWindow* window, int32_t x, int32_t y) {
  tvri_gdi32_window_data* d =
      tvri_gdi32_data(window ? window->driver_window : nullptr);
  if (!d || d->canvas == TVRI_GDI_NONE) return 0;
  // x and y are client coordinates of the canvas, with y downwards, and are turned into screen
  // coordinates to match the cursor position.
  POINT target{x, y};
  w32_client_to_screen(d->canvas, &target);
  POINT now{};
  w32_get_cursor_pos(&now);
  const int64_t dx = target.x - now.x, dy = target.y - now.y;
  // One step per pixel of the longer axis, so neither axis moves more than a pixel at a time. For
  // dx = 100 and dy = -50 there are 100 steps, and step 50 stands at 50, -25.
  const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
  // Already on the target; this also keeps the division by n below from dividing by 0.
  if (n == 0) return 0;
  // Paced by the clock interface, so the animation takes n x 2 ms at most
  // and a test clock runs it at once; the last step lands on the target.
  const int64_t step_us = 2000;
  const int64_t start = zizClockNowUs();
  for (int64_t i = 1; i <= n; ++i) {
    w32_set_cursor_pos(static_cast<int>(now.x + i * dx / n), static_cast<int>(now.y + i * dy / n));
    // Each step is due at a time counted from the start, not from the step before, so delays do
    // not add up and a late step follows without sleeping.
    const int64_t due = start + i * step_us;
    const int64_t left = due - zizClockNowUs();
    if (left > 0) zizClockSleepUs(left);
  }
  return 0;
}

// ---- Messages and the power window ----

int tvri_Gdi32GetTypedWindowEvent(HWND, HWND canvas, int32_t kind, void*) {
  // The bounds of the message filter, both inclusive. Each kind drains its own range and leaves
  // other messages in the queue.
  UINT low = 0, high = 0;
  switch (kind) {
    case 2: low = WM_KEYDOWN; high = 0x108; break;
    case 4: low = WM_MOUSEMOVE; high = WM_MBUTTONDBLCLK; break;
    case 12: low = high = WM_PAINT; break;
    default:
      dbg_err_crash("tvri_Gdi32GetTypedWindowEvent", "unknown event mask %d", kind);
      break;
  }
  // A canvas the driver does not have drains nothing (handle 0 would take
  // every window's messages).
  if (canvas == 0 || canvas == TVRI_GDI_NONE) return 0;
  MSG m{};
  while (w32_peek_message(&m, canvas, low, high, PM_REMOVE)) {
    if (m.message == WM_USER + 7) {
      dbg_err_crash("tvri_Gdi32GetTypedWindowEvent", "communication event still being handled");
      continue;
    }
    w32_translate_message(&m);
    w32_dispatch_message(&m);
    // A paint message stays until validated; a procedure that left it in
    // place ends the drain rather than spinning.
    if (m.message == WM_PAINT) w32_validate_rect(canvas, nullptr);
  }
  return 0;
}

int tvri_gdi32_events_pending() {
  MSG m{};
  // Looks at the messages of the calling thread for any of its windows and leaves them in the
  // queue, so asking does not change what is handled later.
  return w32_peek_message(&m, 0, 0, 0, PM_NOREMOVE) ? 1 : 0;
}

// A return of 1 means the event is handled and *result is the answer; 0 leaves it to the default
// procedure. The two dialog bindings are checked on each power event, before the kind of event is
// looked at.
int Gdi32WMPowerBroadcastFunc(HWND, WPARAM event, LPARAM data, LRESULT* result) {
  const bool confirm = vyk_is_bound("ut_confirm_msg_id_with_type_dialog") != 0;
  const bool info = vyk_is_bound("ut_info_msg_id_dialog") != 0;
  if (!confirm)
    dbg_err_crash("Gdi32WMPowerBroadcastFunc", "ut_confirm_msg_id_with_type_dialog is not bound.\n");
  if (!info) dbg_err_crash("Gdi32WMPowerBroadcastFunc", "ut_info_msg_id_dialog_func is not bound.\n");
  if (event > PBT_APMRESUMEAUTOMATIC) return 0;
  if (event == PBT_APMQUERYSUSPEND) {
    // Bit 0 of the data says whether the user may be asked. If not, or if there is no dialog to
    // ask with, the answer is given at once: suspending is denied while remote files are open and
    // granted otherwise.
    if (!confirm || !(data & 1)) {
      if (result) *result = hfz_remote_open_count() > 0 ? BROADCAST_QUERY_DENY : 1;
      return 1;
    }
    w32_send_notify_message(w32_get_foreground_window(), WM_LBUTTONDOWN, 0, 0);
    MSG m{};
    // The peek leaves the paint message in the queue, and the update call has the window paint
    // itself. If its update region is still not empty, it is validated, or the same message would
    // be found again without end.
    while (w32_peek_message(&m, 0, WM_PAINT, WM_PAINT, PM_NOREMOVE)) {
      w32_update_window(m.hwnd);
      if (w32_get_update_rect(m.hwnd, nullptr, 0)) w32_validate_rect(m.hwnd, nullptr);
    }
    return 1;
  }
  if ((event == PBT_APMRESUMECRITICAL || event == PBT_APMRESUMESUSPEND) && !info)
    dbg_err_crash("Gdi32WMPowerBroadcastFunc", "ut_info_msg_id_dialog is not bound.\n");
  return 0;
}
