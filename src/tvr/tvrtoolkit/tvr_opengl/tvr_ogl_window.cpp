// OpenGL driver windows: the graph_fns prototype, the canvas and its
// context, sharing, light-id blocks, reading pixels, and the driver's
// registration into the graphics core.
#include <algorithm>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/report/dbg_err.h"
#include "platform/win32/win32_gdi.h"
#include "tvr/tvrtoolkit/tvr_gdi/tvr_gdi.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorpack.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/tvr_opengl/tvr_ogl.h"
#include "tvr/tvrtoolkit/device/tvr_soft.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

constexpr const char* kCanvasClass = "TVR_MOGL_WN_CLASS";

// Live OpenGL windows in creation order: the walk that looks for a context
// to share lists with.
std::vector<tvri_ogl_window_data*>& live_windows() {
  // The list is a function-local static, built on first use, so it is ready even if another static
  // initialiser calls in early. It holds plain pointers and owns nothing: forget must take a
  // window out before its data is freed.
  static std::vector<tvri_ogl_window_data*> list;
  return list;
}
// Starts at 1 and goes up by one for each window that ends up sharing with nobody. If the first
// window gets 1 and the second shares lists with it, both carry 1; a third that cannot share gets
// 2.
int32_t g_next_share_group = 1;

// Light-id blocks: entry i in use holds i * 8 + 1.
uint8_t g_light_blocks[32];

void ensure_canvas_class() {
  WNDCLASSA wc{};
  // Registering a class name twice in one module fails, so an existing class ends the function
  // here. Every creator of a window of this class can therefore call it without keeping a flag.
  if (w32_get_class_info(w32_get_module_handle(nullptr), kCanvasClass, &wc)) return;
  // CS_OWNDC gives each window a private device context that lasts as long as the window. The code
  // relies on this: it fetches the DC once, sets the pixel format and text state on it, and keeps
  // using it for both GL and GDI.
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = w32_def_window_proc;
  wc.hInstance = w32_get_module_handle(nullptr);
  wc.lpszClassName = kCanvasClass;
  w32_register_class(&wc);
}

// The owner can be null. rect_from_owner and extent_max both test the result before reading from
// it.
TvrWindow* owner_of(tvri_window* w) { return static_cast<TvrWindow*>(w->owner); }

// TVRI_OGL_UNUSED marks an entry that was never filled or is already torn down. It differs from a
// null context, which means the entry has its window but no context has been made for it yet; the
// tests on contexts check for both.
void set_unused(tvri_ogl_gl_windows* g, int entry) {
  g->windows[entry] = TVRI_OGL_UNUSED;
  g->palettes[entry] = -1;
  g->contexts[entry] = TVRI_OGL_UNUSED;
  g->dcs[entry] = TVRI_OGL_UNUSED;
}

void rect_from_owner(tvri_window* w, tvri_ogl_window_data* d) {
  TvrWindow* win = owner_of(w);
  int32_t x = win ? win->x : 0, y = win ? win->y : 0;
  int32_t width = win ? win->matrices.width : 1, height = win ? win->matrices.height : 1;
  d->w32.rect.left = x;
  // Only the top is clamped. The bottom is derived from the clamped top, so the height survives: y
  // = -20 with height 300 gives top 0 and bottom 300. Without an owner the rectangle is 1 by 1 at
  // the origin.
  d->w32.rect.top = y < 0 ? 0 : y;
  d->w32.rect.right = d->w32.rect.left + width;
  d->w32.rect.bottom = d->w32.rect.top + height;
}

// The Win32 part: a container under the host's window (top-level without
// one) and the canvas inside it. Only these two are ever destroyed here.
int32_t create_native(tvri_window* w, tvri_ogl_window_data* d) {
  ensure_canvas_class();
  rect_from_owner(w, d);
  const RECT& r = d->w32.rect;
  HWND host = static_cast<HWND>(w->native_handle);
  bool under_host = host && w32_is_window(host);
  d->w32.outer = w32_create_window_ex(0, kCanvasClass, "", under_host ? WS_CHILD | WS_CLIPCHILDREN : WS_POPUP,
                                      r.left, r.top, r.right - r.left, r.bottom - r.top, under_host ? host : 0,
                                      0, w32_get_module_handle(nullptr), nullptr);
  if (!d->w32.outer) return TVR_FAILED;
  d->w32.made_outer = 1;
  // The canvas sits at 0,0 because its coordinates are relative to the container, which already
  // carries the window's position. Neither window is created visible: create_gl_windows shows the
  // canvas, and the container waits for the show_window slot.
  d->w32.canvas = w32_create_window_ex(0, kCanvasClass, "", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                       r.right - r.left, r.bottom - r.top, d->w32.outer, 0,
                                       w32_get_module_handle(nullptr), nullptr);
  if (!d->w32.canvas) return TVR_FAILED;
  d->w32.dc = w32_get_dc(d->w32.canvas);
  d->w32.lights = static_cast<tvri_soft_light*>(getmem(TVRI_SOFT_LIGHTS * sizeof(tvri_soft_light)));
  w->native_window = 1;
  return TVR_OK;
}

void destroy_native(tvri_ogl_window_data* d) {
  // The canvas goes before its parent. Destroying a parent window also destroys its children, so
  // if the host went first these handles may already be dead; hence the w32_is_window tests.
  // Zeroing both handles makes a second call harmless.
  if (d->w32.canvas && w32_is_window(d->w32.canvas)) w32_destroy_window(d->w32.canvas);
  if (d->w32.made_outer && d->w32.outer && w32_is_window(d->w32.outer)) w32_destroy_window(d->w32.outer);
  d->w32.canvas = d->w32.outer = 0;
}

void free_lights(tvri_ogl_window_data* d) {
  rlsmem(d->w32.lights);
  d->w32.lights = nullptr;
}

// The GL windows: the canvas takes the double-buffered format and a
// context; 0 when the format or the context cannot be set up.
HWND create_gl_windows(tvri_ogl_window_data* d) {
  tvri_ogl_gl_windows* g = &d->gl_windows;
  d->double_buffer_only = 1;
  set_unused(g, TVRI_OGL_SINGLE);
  set_unused(g, TVRI_OGL_SINGLE2);
  set_unused(g, TVRI_OGL_DOUBLE2);
  set_unused(g, TVRI_OGL_STEREO);
  // Real pixel format indices are positive, so -1 keeps the single entry from matching in
  // tvri_ogl_find_share_context. Slot 0 is the single format, 1 the double and 2 the stereo one.
  g->formats[0] = g->formats[2] = -1;
  HWND hwnd = d->w32.canvas;
  HDC dc = d->w32.dc;
  w32_set_text_align(dc, TA_BOTTOM);
  w32_set_bk_mode(dc, TRANSPARENT);
  w32_set_text_color(dc, 0xFFFFFF);
  w32_set_bk_color(dc, 0);
  g->windows[TVRI_OGL_DOUBLE] = hwnd;
  g->dcs[TVRI_OGL_DOUBLE] = dc;
  g->palettes[TVRI_OGL_DOUBLE] = -1;
  PIXELFORMATDESCRIPTOR pfd{};
  g->formats[1] = tvri_ogl_double_pfd(&pfd);
  d->cur_pixel_format = g->formats[1];
  // Windows lets a window's pixel format be set only once, and the format must be in place before
  // a context is created on the DC. That is why this precedes wgl_create_context and why stereo
  // gets a window of its own.
  if (!wgl_set_pixel_format(dc, g->formats[1], &pfd)) {
    out_printf("SetPixelFormat failed, getlasterror = %d. (Exiting)\n", static_cast<int>(w32_get_last_error()));
    return 0;
  }
  HGLRC share = 0;
  int32_t group = 0;
  tvri_ogl_find_share_context(g->formats[1], &share, &group);
  HGLRC rc = wgl_create_context(dc);
  if (!rc) return 0;
  g->contexts[TVRI_OGL_DOUBLE] = rc;
  // Lists are shared right after creation, before the new context is made current or owns any
  // objects, since wglShareLists expects a fresh second context. If no partner was found or
  // sharing fails, the window still works and starts a new share group.
  d->share_group = share && wgl_share_lists(share, rc) ? group : g_next_share_group++;
  w32_show_window(hwnd, SW_SHOW);
  if (!wgl_make_current(dc, rc)) {
    out_printf("glXMakeCurrent failed Last error was %d\n", static_cast<int>(w32_get_last_error()));
    return 0;
  }
  return hwnd;
}

int32_t setup_window(tvri_window* w, tvri_ogl_window_data* d) {
  if (!tvri_ogl_get_config()->config_ready) {
    // Set-up before any successful choice: the window cannot be made.
    out_printf("OGL_GET_CFG: Fatal error: Attempting to use config info before initialization.\n");
    return TVR_FAILED;
  }
  // The window joins the list before it has a context, so the share search below can reach it.
  // Being last, it is met only after all older windows, and its missing context then ends the
  // search with nothing to share.
  live_windows().push_back(d);
  HWND hwnd = create_gl_windows(d);
  if (!hwnd) return TVR_FAILED;
  tvri_ogl_gl_windows* g = &d->gl_windows;
  d->cur_hwnd = hwnd;
  d->cur_hglrc = g->contexts[TVRI_OGL_DOUBLE];
  d->cur_hdc = g->dcs[TVRI_OGL_DOUBLE];
  d->w32.visible = hwnd;
  d->cur_palette = g->palettes[TVRI_OGL_DOUBLE];
  d->double_buffered = 0;
  d->draw_buffer = -1;
  d->viewport[0] = 0, d->viewport[1] = 1280, d->viewport[2] = 0, d->viewport[3] = 1024;
  // The light table and its flag must be reset before tvri_ogl_alloc_light_ids, which returns at
  // once when lights_allocated is set. Its result is not checked: with every block taken the
  // window is still created, with ids of -1.
  for (tvri_ogl_light& l : d->lights) l = {0, -1, -1};
  d->lights_allocated = 0;
  d->bound_texture = -1;
  d->white_texture_image = d->white_texture_placement = nullptr;
  d->matrix_mode = -1;
  d->polygon_stipple = 0;
  d->double_buffered = 1;
  tvri_ogl_set_draw_buffer(d, 1);
  // -1 equals neither draw mode, so the first tvri_ogl_draw_mode call gets past its "unchanged"
  // test and really sets the GL state.
  d->draw_mode = -1;
  tvri_ogl_alloc_light_ids(w);
  tvri_ogl_init_state(w);
  return TVR_OK;
}

void forget(tvri_ogl_window_data* d) {
  auto& list = live_windows();
  // A pointer that is not in the list is simply not found, so this also suits a creation that
  // failed before setup_window added it.
  list.erase(std::remove(list.begin(), list.end(), d), list.end());
}

void destroy_gl_windows(tvri_ogl_window_data* d) {
  if (d->window_id < 0) return;
  // The context is released before the loop deletes it. Each entry is marked unused once handled,
  // so a repeated call skips it.
  tvri_ogl_release_current(d);
  static const int kOrder[] = {TVRI_OGL_SINGLE2, TVRI_OGL_SINGLE, TVRI_OGL_DOUBLE2, TVRI_OGL_DOUBLE, TVRI_OGL_STEREO};
  for (int e : kOrder) {
    tvri_ogl_gl_windows* g = &d->gl_windows;
    if (g->windows[e] == TVRI_OGL_UNUSED) continue;
    // The double entry is the canvas, which destroy_native takes down.
    if (e != TVRI_OGL_DOUBLE && w32_is_window(g->windows[e])) w32_destroy_window(g->windows[e]);
    if (g->contexts[e] != TVRI_OGL_UNUSED && g->contexts[e]) wgl_delete_context(g->contexts[e]);
    set_unused(g, e);
  }
}

// The driver-window slots the OpenGL prototype takes from the Win32 layer.
int32_t w32_raise(tvri_window* w) {
  if (tvri_ogl_window_data* d = tvri_ogl_data(w)) {
    w32_bring_window_to_top(d->w32.outer);
    w32_set_foreground_window(d->w32.outer);
  }
  return 0;
}
int32_t w32_lower(tvri_window* w) {
  if (tvri_ogl_window_data* d = tvri_ogl_data(w))
    w32_set_window_pos(d->w32.outer, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return 0;
}
int32_t w32_hide(tvri_window* w) {
  tvri_ogl_window_data* d = tvri_ogl_data(w);
  // A minimised container is left as it is, so w32_show still sees it as iconic and restores it
  // instead of merely showing it.
  if (d && !w32_is_iconic(d->w32.outer)) w32_show_window(d->w32.outer, SW_HIDE);
  return 0;
}
int32_t w32_show(tvri_window* w) {
  tvri_ogl_window_data* d = tvri_ogl_data(w);
  if (!d) return 0;
  w32_show_window(d->w32.outer, w32_is_iconic(d->w32.outer) ? SW_RESTORE : SW_SHOW);
  return 0;
}
int32_t w32_titles(tvri_window* w, const wchar16* title, const wchar16*) {
  if (tvri_ogl_window_data* d = tvri_ogl_data(w)) w32_set_window_text_w(d->w32.outer, title ? title : u"");
  return 0;
}
int32_t w32_screen_size(tvri_window*, double* x, double* y) {
  if (x) *x = w32_get_system_metrics(SM_CXSCREEN);
  if (y) *y = w32_get_system_metrics(SM_CYSCREEN);
  return 0;
}
void* alloc_data(tvri_window*) {
  // The block belongs to the window from here on. It is freed with rlsmem either by
  // tvri_ogl_destroy_window or by the failure path of tvri_ogl_create_window.
  auto* d = static_cast<tvri_ogl_window_data*>(getmem(sizeof(tvri_ogl_window_data)));
  if (d) d->cur_palette = -1;
  return d;
}
int32_t extent_min(tvri_window*, TvriExtent* out) {
  if (out) *out = TvriExtent{0, 0, 0, 0};
  return 0;
}
int32_t extent_max(tvri_window* w, TvriExtent* out) {
  TvrWindow* win = owner_of(w);
  if (out) *out = TvriExtent{win ? double(win->matrices.bounds[1]) : 0, win ? double(win->matrices.bounds[3]) : 0, 0, 0};
  return 0;
}
int32_t shutdown_slot(tvri_window*) { return 0; }
int32_t release_textures_slot(tvri_window* w, void* image);

int32_t fill_prototype(TvriGraphFns* f) {
  // Treats the struct as an array of function pointers and points each slot at the no-op, so slots
  // not set below can still be called. This holds only while TvriGraphFns has nothing but function
  // pointers: a plain data member would be overwritten with an address. The real assignments must
  // follow the loop.
  for (auto** slot = reinterpret_cast<int32_t (**)(tvri_window*)>(f);
       slot < reinterpret_cast<int32_t (**)(tvri_window*)>(f + 1); ++slot)
    *slot = tvri_gfn_noop;
  f->create_window = tvri_ogl_create_window;
  f->destroy_window = tvri_ogl_destroy_window;
  f->raise_window = w32_raise;
  f->lower_window = w32_lower;
  f->hide_window = w32_hide;
  f->show_window = w32_show;
  f->move_window = tvri_ogl_move_window;
  f->set_draw_mode = tvri_ogl_draw_mode;
  f->get_y_extent = extent_min;
  f->get_x_extent = extent_max;
  f->get_screen_size = w32_screen_size;
  f->alloc_device_data = alloc_data;
  f->set_titles = w32_titles;
  f->read_pixels = tvri_ogl_read_pixels;
  f->write_image = tvri_ogl_write_image;
  f->process_exposures = tvri_ogl_process_exposures;
  f->shutdown = shutdown_slot;
  f->release_textures = release_textures_slot;
  return 1;
}

}  // namespace

int32_t tvri_ogl_release_textures(tvri_window* w, void* image);
namespace {
int32_t release_textures_slot(tvri_window* w, void* image) { return tvri_ogl_release_textures(w, image); }
}  // namespace

int32_t tvri_ogl_copy_graphics_fns(TvriGraphFns* destination) {
  static TvriGraphFns prototype;
  // The static initialiser runs fill_prototype once, on the first call; later calls just copy the
  // finished table.
  static bool built = (fill_prototype(&prototype), true);
  (void)built;
  *destination = prototype;
  return 1;
}

tvri_ogl_window_data* tvri_ogl_data(tvri_window* w) {
  // The create_window pointer serves as the type tag: device_data is cast only when the window's
  // table came from this driver. Changing that slot on a live window would make the functions here
  // treat it as foreign, and its data would not be freed.
  if (!w || !w->device_data || w->graph_fns.create_window != tvri_ogl_create_window) return nullptr;
  return static_cast<tvri_ogl_window_data*>(w->device_data);
}

int32_t tvri_ogl_create_window(tvri_window* w, int32_t id, const wchar16*, int16_t) {
  if (!w->device_data) w->device_data = w->graph_fns.alloc_device_data(w);
  auto* d = static_cast<tvri_ogl_window_data*>(w->device_data);
  if (!d) return TVR_FAILED;
  int32_t rc = create_native(w, d);
  // create_native leaves this at 1, but tvri_ogl_destroy_window runs its GL teardown only when it
  // is 0.
  w->native_window = 0;
  d->window_id = id;
  if (rc == TVR_OK) rc = setup_window(w, d);
  // Set after setup_window, and release_image_textures skips windows whose driver_window is null.
  // setup_window itself gets w as a parameter and does not need this field.
  d->driver_window = w;
  d->draw_mode = -1;
  if (rc != TVR_OK) {
    // The creation fails as a whole: nothing of the driver stays behind.
    destroy_gl_windows(d);
    destroy_native(d);
    free_lights(d);
    // The window leaves the live list before its memory goes, otherwise the next share search or
    // texture release would follow a freed pointer.
    forget(d);
    rlsmem(d);
    w->device_data = nullptr;
  }
  return rc;
}

int32_t tvri_ogl_destroy_window(tvri_window* w) {
  if (!w) return -1;
  tvri_ogl_window_data* d = tvri_ogl_data(w);
  if (!d) return -1;
  if (!w->native_window) {
    if (w->native_gone) {
      tvri_ogl_release_current(d);
    } else {
      // Unbinding lights needs this window's context current, so the ids are given back before
      // destroy_gl_windows deletes that context.
      tvri_ogl_make_current(d);
      if (tvri_ogl_context_is_current()) tvri_ogl_free_light_ids(w);
      destroy_gl_windows(d);
    }
  }
  if (!w->native_gone) destroy_native(d);
  // The white texture of the texture passes lives as long as the data.
  if (d->white_texture_image) TvrImageDelete(static_cast<TvrImage*>(d->white_texture_image));
  if (d->white_texture_placement) TvrTexplaceDelete(static_cast<TvrTexplace*>(d->white_texture_placement));
  free_lights(d);
  forget(d);
  rlsmem(d);
  w->device_data = nullptr;
  return 0;
}

int32_t tvri_ogl_move_window(tvri_window* w) {
  tvri_ogl_window_data* d = tvri_ogl_data(w);
  if (!d) return 0;
  // The stored rectangle is refreshed even when there is no container, because
  // tvri_ogl_read_pixels takes the window's size from it.
  rect_from_owner(w, d);
  const RECT& r = d->w32.rect;
  if (d->w32.outer) {
    w32_move_window(d->w32.outer, r.left, r.top, r.right - r.left, r.bottom - r.top, 1);
    w32_move_window(d->w32.canvas, 0, 0, r.right - r.left, r.bottom - r.top, 1);
  }
  return 0;
}

// Mode 0 draws with XOR, so drawing the same thing twice restores the pixels; mode 1 turns that
// off. Other values are remembered but change no GL state. The function does not switch contexts:
// the caller needs this window's context current, or the cached mode and the GL state drift apart.
int32_t tvri_ogl_draw_mode(tvri_window* w, int32_t mode) {
  tvri_ogl_window_data* d = tvri_ogl_data(w);
  if (!d || mode == d->draw_mode) return 0;
  d->draw_mode = mode;
  if (mode == 0) {
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_XOR);
  } else if (mode == 1) {
    glDisable(GL_COLOR_LOGIC_OP);
  }
  return 0;
}

int32_t tvri_ogl_read_pixels(tvri_window* w, const int32_t* rect, void* out) {
  auto* image = static_cast<TvrImage*>(out);
  tvri_ogl_window_data* d = tvri_ogl_data(w);
  if (!d || !image) return TVR_FAILED;
  // The image is emptied first, so a rectangle wholly outside the window returns 0 with an empty
  // image rather than old pixels.
  TvrImageSetData(image, image->pixelFormat, 0, 0, nullptr);
  tvri_ogl_make_current(d);
  const int32_t W = d->w32.rect.right - d->w32.rect.left, H = d->w32.rect.bottom - d->w32.rect.top;
  int32_t x0 = 0, y0 = 0, w_ = W, h_ = H;
  if (rect) {
    x0 = rect[0], y0 = rect[1];
    if (x0 >= W || y0 >= H) return 0;
    // The rectangle's right and top edges are inclusive. In an 800 by 600 window, {700, 10, 900,
    // 19} is cut to x1 = 799 and y1 = 19, giving 100 by 10 pixels. Rows count upwards from the
    // bottom, as in GL.
    int32_t x1 = std::min(rect[2], W - 1), y1 = std::min(rect[3], H - 1);
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    w_ = x1 - x0 + 1, h_ = y1 - y0 + 1;
    if (w_ < 1 || h_ < 1) return 0;
  }
  // The product is taken in 64 bits so that it cannot wrap before it is compared with the limit.
  int64_t n = int64_t{w_} * h_;
  if (n > kTvrImageMaxPixels) return 100;
  auto* pixels = static_cast<uint32_t*>(getmem_or_null(static_cast<int>(n * 4)));
  if (!pixels) return 100;
  std::vector<uint8_t> row(static_cast<size_t>(w_) * 3);
  // Rows are packed without padding to match the buffer of three bytes per pixel. With GL's
  // default alignment of 4, a row 5 pixels wide would count as 16 bytes instead of 15.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (int32_t y = 0; y < h_; ++y) {
    glReadPixels(x0, y0 + y, w_, 1, GL_RGB, GL_UNSIGNED_BYTE, row.data());
    glFlush();
    // Widens each RGB triple to one 32-bit pixel with red in the higher byte: 255, 128, 0 becomes
    // 0x20FF8000.
    for (int32_t x = 0; x < w_; ++x)
      pixels[static_cast<size_t>(y) * w_ + x] =
          0x20000000u | uint32_t{row[x * 3]} << 16 | uint32_t{row[x * 3 + 1]} << 8 | row[x * 3 + 2];
  }
  TvrStatus rc = TvrImageSetData(image, image->pixelFormat, w_, h_, pixels);
  rlsmem(pixels);
  return rc == TVR_OK ? 0 : TVR_FAILED;
}

int32_t tvri_ogl_write_image(tvri_window* w, void* image, int32_t x, int32_t y, const int32_t* rect) {
  tvri_ogl_window_data* d = tvri_ogl_data(w);
  if (!d) return 0;
  // GDI writes through the device context GL draws with: the layer hands
  // GL's pending output to the surface first and the written pixels back to
  // a context drawing into the front buffer.
  HWND hwnd = d->cur_hwnd ? d->cur_hwnd : d->w32.canvas;
  return tvri_gdi32_bitmap_write_dc(w, hwnd, d->cur_hdc, static_cast<TvrImage*>(image), x, y, rect);
}

int32_t tvri_ogl_process_exposures(tvri_window* w) {
  tvri_ogl_window_data* d = tvri_ogl_data(w);
  if (!d) return 100;
  for (HWND h : {d->w32.outer, d->w32.canvas}) {
    if (!h) continue;
    // A paint message stays until its area is validated: dispatch what
    // waits once, then validate, so a procedure that paints nothing cannot
    // keep this loop going.
    MSG msg;
    if (w32_peek_message(&msg, h, WM_PAINT, WM_PAINT, PM_REMOVE)) w32_dispatch_message(&msg);
    w32_validate_rect(h, nullptr);
  }
  return 0;
}

int32_t tvri_ogl_find_share_context(int32_t pixel_format, HGLRC* out, int32_t* group) {
  *out = 0;
  // On a miss *out is 0 but *group is left untouched, so callers initialise it themselves.
  if (tvri_get_graphics_type() != TVR_GTYPE_OPENGL) return 0;
  for (tvri_ogl_window_data* d : live_windows()) {
    const tvri_ogl_gl_windows& g = d->gl_windows;
    int entry = g.formats[0] == pixel_format ? TVRI_OGL_SINGLE : g.formats[1] == pixel_format ? TVRI_OGL_DOUBLE : -1;
    if (entry < 0) continue;
    // A window still being set up has no context yet: nothing to share.
    if (g.contexts[entry] == TVRI_OGL_UNUSED || !g.contexts[entry]) return 0;
    *out = g.contexts[entry];
    *group = d->share_group;
    return 1;
  }
  return 0;
}

int32_t tvri_ogl_alloc_light_ids(tvri_window* w) {
  tvri_ogl_window_data* d = tvri_ogl_data(w);
  if (!d || d->lights_allocated) return 0;
  for (int i = 0; i < 32; ++i) {
    if (g_light_blocks[i]) continue;
    // The stored value is never 0, not even for block 0, so non-zero means taken. Block 2 stores
    // 17 and its lights get ids from 17 upwards; block 31 stores 249, which still fits a byte.
    // Blocks are 8 ids apart, so TVRI_OGL_LIGHTS must not exceed 8 or neighbours would overlap.
    g_light_blocks[i] = static_cast<uint8_t>(i * 8 + 1);
    for (int k = 0; k < TVRI_OGL_LIGHTS; ++k) d->lights[k] = {0, -1, i * 8 + 1 + k};
    d->lights_allocated = 1;
    return 1;
  }
  // Every block is taken: the window's lights stay off.
  return 0;
}

int32_t tvri_ogl_free_light_ids(tvri_window* w) {
  tvri_ogl_window_data* d = tvri_ogl_data(w);
  if (!d || !d->lights_allocated) return 0;
  // Integer division undoes the numbering: id 17 gives block 2, id 249 gives block 31. It must be
  // read before the loop, which resets every id to -1.
  int block = d->lights[0].id / 8;
  for (int k = 0; k < TVRI_OGL_LIGHTS; ++k) {
    tvri_ogl_light& l = d->lights[k];
    if (l.kind != 0 && l.kind != -1) tvri_OGL_LBIND(w, GL_LIGHT0 + k, 0);
    l = {0, -1, -1};
  }
  if (block >= 0 && block < 32) g_light_blocks[block] = 0;
  d->lights_allocated = 0;
  return 1;
}

// ---- Stereo ----

int32_t tvri_ogl_stereo_available(tvri_window*) { return tvri_ogl_stereo_pfd(nullptr) != -1 ? 1 : 0; }

namespace {
int32_t select_eye(tvri_window* w, GLenum back, GLenum front) {
  tvri_ogl_window_data* d = tvri_ogl_data(w);
  if (!d) return 0;
  tvri_ogl_make_current(d);
  // Flushed before the buffer changes, so drawing already issued for one eye is sent off before
  // the other is selected.
  glFlush();
  GLenum b = d->double_buffered ? back : front;
  wgl_draw_buffer(b);
  glDrawBuffer(d->double_buffered ? GL_BACK : GL_FRONT);
  return 0;
}
}  // namespace

int32_t tvri_ogl_select_left_buffer(tvri_window* w) { return select_eye(w, GL_BACK_LEFT, GL_FRONT_LEFT); }
int32_t tvri_ogl_select_right_buffer(tvri_window* w) { return select_eye(w, GL_BACK_RIGHT, GL_FRONT_RIGHT); }

int32_t tvri_ogl_create_stereo_window(tvri_window* w, HWND parent, tvri_ogl_gl_windows* g,
                                      HWND* out) {
  tvri_ogl_window_data* d = tvri_ogl_data(w);
  if (!d || !g) return TVR_FAILED;
  PIXELFORMATDESCRIPTOR pfd{};
  if (tvri_ogl_stereo_pfd(&pfd) == -1) return TVR_NOT_SUPPORTED;  // no stereo format chosen
  ensure_canvas_class();
  const RECT& r = d->w32.rect;
  const HWND hwnd = w32_create_window_ex(0, kCanvasClass, "", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                         r.left, r.top, r.right - r.left, r.bottom - r.top, parent, 0,
                                         w32_get_module_handle(nullptr), nullptr);
  if (!hwnd) return TVR_FAILED;
  const HDC dc = w32_get_dc(hwnd);
  w32_set_text_align(dc, TA_BOTTOM);
  w32_set_bk_mode(dc, TRANSPARENT);
  w32_set_text_color(dc, 0xFFFFFF);
  w32_set_bk_color(dc, 0);
  const int32_t format = wgl_choose_pixel_format(dc, &pfd);
  if (!wgl_set_pixel_format(dc, format, &pfd)) {
    // The display offers no stereo drawable: the window stays as it was.
    out_printf("SetPixelFormat failed, getlasterror = %d. (Exiting)\n", static_cast<int>(w32_get_last_error()));
    w32_release_dc(hwnd, dc);
    w32_destroy_window(hwnd);
    return TVR_NOT_SUPPORTED;
  }
  HGLRC share = 0;
  int32_t group = 0;
  tvri_ogl_find_share_context(format, &share, &group);
  const HGLRC rc = wgl_create_context(dc);
  if (!rc) {
    w32_release_dc(hwnd, dc);
    w32_destroy_window(hwnd);
    return TVR_FAILED;
  }
  if (share) wgl_share_lists(share, rc);
  // The entry is filled only once every step has succeeded. After a failure it stays unused, the
  // new window has been destroyed, and the next tvri_ogl_set_stereo(w, 1) tries again.
  g->windows[TVRI_OGL_STEREO] = hwnd;
  g->dcs[TVRI_OGL_STEREO] = dc;
  g->palettes[TVRI_OGL_STEREO] = -1;
  g->contexts[TVRI_OGL_STEREO] = rc;
  g->formats[2] = format;
  if (out) *out = hwnd;
  return TVR_OK;
}

// The GL calls here act on whichever context is current, so callers run use_entry first and pass
// that entry's DC. With double_flag set the back buffer is cleared and swapped as well, so the
// newly shown window starts from the background colour.
int32_t tvri_ogl_show_drawing_window(HDC dc, tvri_window* w, HWND hide, HWND show, int32_t double_flag) {
  tvri_ogl_window_data* d = tvri_ogl_data(w);
  w32_show_window(show, SW_SHOW);
  w32_show_window(hide, SW_HIDE);
  if (d) d->w32.visible = show;
  double rgb[3] = {};
  tvri_get_pack_rgb(3, rgb);
  glClearColor(static_cast<GLfloat>(rgb[0]), static_cast<GLfloat>(rgb[1]), static_cast<GLfloat>(rgb[2]), 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  if (double_flag) {
    glDrawBuffer(GL_BACK);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawBuffer(GL_FRONT);
    wgl_swap_buffers(dc);
  }
  return 0;
}

namespace {
void use_entry(tvri_ogl_window_data* d, int entry) {
  const tvri_ogl_gl_windows* g = &d->gl_windows;
  d->cur_hwnd = g->windows[entry];
  d->cur_palette = g->palettes[entry];
  d->cur_hdc = g->dcs[entry];
  d->cur_hglrc = g->contexts[entry];
  d->cur_pixel_format = entry == TVRI_OGL_STEREO ? g->formats[2] : g->formats[1];
  // Comes last because tvri_ogl_make_current receives only d, so the cur_ fields must already
  // describe the new entry.
  tvri_ogl_make_current(d);
}
}  // namespace

int32_t tvri_ogl_set_stereo(tvri_window* w, int32_t on) {
  tvri_ogl_window_data* d = tvri_ogl_data(w);
  if (!d) return TVR_FAILED;
  tvri_ogl_gl_windows* g = &d->gl_windows;
  if (on) {
    // The stereo window is made on first use and kept when stereo is turned off, so later switches
    // reuse it. If it cannot be made, the error is returned before anything current has changed.
    if (g->windows[TVRI_OGL_STEREO] == TVRI_OGL_UNUSED) {
      const int32_t rc = tvri_ogl_create_stereo_window(w, d->w32.canvas, g, nullptr);
      if (rc != TVR_OK) return rc;
    }
    // Read before use_entry, which overwrites cur_hwnd.
    const HWND before = d->cur_hwnd;
    use_entry(d, TVRI_OGL_STEREO);
    return tvri_ogl_show_drawing_window(d->cur_hdc, w, before, g->windows[TVRI_OGL_STEREO], 1);
  }
  use_entry(d, TVRI_OGL_DOUBLE);
  if (g->windows[TVRI_OGL_STEREO] == TVRI_OGL_UNUSED) return 0;
  return tvri_ogl_show_drawing_window(d->cur_hdc, w, g->windows[TVRI_OGL_STEREO],
                                      g->windows[TVRI_OGL_DOUBLE], 1);
}

// ---- Registration ----

namespace {
// An image's pixels were cleared or replaced: every OpenGL window lets go
// of its GL names for it.
void release_image_textures(TvrImage* image) {
  // The walk uses a copy of the list, so its iterators stay valid even if a release were to change
  // live_windows.
  const std::vector<tvri_ogl_window_data*> windows = live_windows();
  for (tvri_ogl_window_data* d : windows)
    if (d->driver_window) tvri_window_release_textures(tvriRef(d->driver_window), image);
}
}  // namespace

// Connects the driver to the graphics core under the OpenGL type and platform keys. The two
// operation tables are static because their addresses are handed over and must outlive this call.
void tvri_ogl_register() {
  tvri_set_device_table_getter(TVR_GTYPE_OPENGL, toolkit_get_display_func);
  tvri_set_graphics_fns_filler(TVR_GTYPE_OPENGL, tvri_ogl_copy_graphics_fns);
  itvrPadSetDeviceSetup(TVR_DRAWPLATFORM_OPENGL, tvri_ogl_init_activity);
  static const TvrDrawDataOps kDrawData = {itvrOpenglCreateDrawData, itvrOpenglDestroyDrawData};
  itvrWindowSetDrawDataOps(TVR_DRAWPLATFORM_OPENGL, &kDrawData);
  static const TvriStereoOps kStereo = {tvri_ogl_set_stereo, tvri_ogl_stereo_available,
                                        tvri_ogl_select_left_buffer, tvri_ogl_select_right_buffer};
  tvri_set_stereo_ops(&kStereo);
  itvrImageSetTextureReleaseHook(release_image_textures);
}
