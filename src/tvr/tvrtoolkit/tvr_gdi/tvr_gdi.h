// The Windows GDI display driver (graphics type 9, device kind 3) over the
// win32 layer: the window layer (classes, the power window, the screen, the
// driver-window operations), message drains, bitmap writes and display
// queries, and the drawing device's activity entries.
//
// The graphics core reaches the driver only through the hooks that
// tvr_gdi_install() fills: the WIN32_GDI table of named device functions,
// the graph_fns filler of type 9, the activity set-up and draw-data routines
// of device kind 3, the device-object release and the native-window calls.
// Start-up calls it once before the graphics type is chosen.
//
// Frames are drawn by the software renderer into the driver window's image
// (its soft colour buffer) and written into the window in one bitmap at the
// frame's end; foreground and dynamic drawing go straight to the window's
// device context in flat colours. Everything runs on the host thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/win32_gdi.h"
#include "tvr/tvrtoolkit/activity/tvr_graph.h"
#include "tvr/tvrtoolkit/activity/tvr_gtype.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/device/tvr_soft.h"

struct TvrImage;
struct TvrWindow;

// Installs every hook of the driver (null-safe to repeat); tvr_gdi_uninstall
// removes them again (tests).
void tvr_gdi_install();
void tvr_gdi_uninstall();

// "No handle" in the device data: -1 as a handle word.
constexpr uintptr_t TVRI_GDI_NONE = ~uintptr_t(0);

enum { TVRI_GDI_TITLE_SIZE = 256, TVRI_GDI_DASHES = 16 };

// The device data of a GDI driver window (made zeroed by alloc_device_data,
// filled by create_window, released by destroy_window). It starts with the
// light table, as the software device's does.
struct tvri_gdi32_window_data {
  tvri_soft_light* lights;
  int32_t kind_code;
  wchar16 title[TVRI_GDI_TITLE_SIZE];
  wchar16 icon_title[TVRI_GDI_TITLE_SIZE];
  HWND container;          // the driver's own top-level window, or -1
  HWND canvas;             // the window drawn into (the host's, or the container)
  HDC hdc;                 // the canvas's device context, -1 when released
  int32_t initialised;
  HPEN pen;                // -1 none
  HBRUSH fill_brush;       // -1 none
  HBRUSH background_brush; // -1 none
  LOGBRUSH pen_brush;
  uint32_t pen_style;
  int32_t pen_width;
  DWORD dashes[TVRI_GDI_DASHES];
  int32_t dash_count;
  COLORREF color;          // of pen and brush; CLR_INVALID before the first
  int32_t xor_mode;
  HDC save_dc;             // dynamic drawing's saved picture, -1 none
  HBITMAP save_bitmap;
  HGDIOBJ save_old_bitmap;
  int32_t saved_width, saved_height;
  RECT window_rect;
  RECT requested_rect;
  int32_t buffer_region;   // -1
  uintptr_t third_handle;  // -1
  double line_scale;
  const void* palette;     // the shared palette record
};

// ---- The window layer ----
int tvri_gdi32_initialize();  // WIN32_GDI's tvri_dep_initialize: 0, 1012 without a mouse
// The configuration check: screen height, width and colour planes; nonzero
// exactly when a mouse is present.
int tvri_gdi32_chk_config(void* display, int32_t* word, int32_t* screen_height,
                          int32_t* screen_width, int32_t* colour_planes);
int tvri_gdi32_dep_noop();
const TvriDeviceFunction* tvri_gdi32_function_table(int32_t* count);  // 13 records
int32_t tvri_gdi32_fill_graphics_fns(TvriGraphFns* out);              // 1
void tvri_gdi32_set_instance(HINSTANCE instance, uintptr_t value);
void tvri_gdi32_get_instance(HINSTANCE* instance, uintptr_t* value);
HWND tvri_gdi32_power_window();
// Pixels per unit of the 33 x 28 unit area fitted into the screen (x, y, 1).
const double* tvri_gdi32_pixels_per_unit();

int32_t tvri_gdi32_create_window(tvri_window* w, int32_t id, const wchar16* title, int16_t kind);
int tvri_gdi32_make_surface(tvri_gdi32_window_data* d, HWND host, int show, tvri_window* w);
int32_t tvri_gdi32_destroy_window(tvri_window* w);
int tvri_gdi32_release_surface(tvri_gdi32_window_data* d, int32_t native_gone);
int32_t tvri_gdi32_raise_window(tvri_window* w);
int32_t tvri_gdi32_lower_window(tvri_window* w);
int32_t tvri_gdi32_hide_window(tvri_window* w);
int32_t tvri_gdi32_show_window(tvri_window* w);
int32_t tvri_gdi32_move_window(tvri_window* w);
int32_t tvri_gdi32_set_titles(tvri_window* w, const wchar16* title, const wchar16* icon_title);
int32_t tvri_gdi32_shutdown(tvri_window* w);
int32_t tvri_gdi32_kind_code(int32_t creation_kind);
DWORD tvri_gdi32_style_of(int32_t kind_code);
// 1 and the outputs when a driver window's container, canvas or third
// handle is the handle; else 0 (id 0).
int tvri_gdi32_find_window(HWND handle, int32_t* id, tvri_window** record, void** window);
tvri_gdi32_window_data* tvri_gdi32_find_device_data(HWND handle);
tvri_gdi32_window_data* tvri_gdi32_data(const tvri_window* w);
// Steps paced by the base library's clock, at most n x 2 ms in all; ends on
// the target. 0.
int tvri_gdi32_warp_pointer(TvrWindow* window, int32_t x, int32_t y);
const char* tvri_gdi32_key_name(int32_t code);  // "F1" .. "F4" for 281 .. 284

// ---- Messages and the power window ----
// Drains the canvas's messages of one kind (2 keys, 4 pointer, 12 paint); 0.
int tvri_Gdi32GetTypedWindowEvent(HWND container, HWND canvas, int32_t kind, void* event);
int tvri_gdi32_events_pending();
int Gdi32WMPowerBroadcastFunc(HWND hwnd, WPARAM event, LPARAM data, LRESULT* result);

// ---- Bitmaps, colours, display queries ----
// The image with its lower-left corner at device pixel (x, y), y upwards;
// rect x0, y0, x1, y1 or null for the image's outline. 0.
int gdi32_window_bitmap_write(tvri_window* w, TvrImage* image, int32_t x, int32_t y,
                              const int32_t* rect);
// The same write into the client area of canvas through hdc, trimmed to the
// pixel size of w's window object: the writer of a driver whose windows are
// not GDI driver windows (OpenGL, through its current device context). 0.
int tvri_gdi32_bitmap_write_dc(tvri_window* w, HWND canvas, HDC hdc, TvrImage* image, int32_t x,
                               int32_t y, const int32_t* rect);
// The 24-bit bottom-up DIB of the image's rectangle src (x0, y0, x1, y1
// inclusive, inside the image): rows rounded up to a multiple of 4 pixels,
// the first row the image's lowest, palette indices outside the palette
// black.
struct TvriGdiDib {
  BITMAPINFO info;
  std::vector<uint8_t> pixels;
};
void tvri_gdi32_build_dib(const TvrImage* image, const int32_t* src, TvriGdiDib* out);
int32_t tvri_gdi32_read_pixels(tvri_window* w, const int32_t* rect, void* image);  // 0, 100
int tvr_gdi32_make_bitmap(void* ignored, HBITMAP* out, const uint8_t* bits, int32_t n,
                          int32_t width, int32_t height);
int tvri_gdi32_delete_object(uintptr_t object);  // 0
int32_t tvri_gdi32_display_depth();
int32_t tvri_gdi32_display_palette_size();
void tvri_gdi32_reset_display_info();  // tests: query the display again
int tvri_gdi32_init_palette();  // 0, 100
// Select and realise palettes only when the driver runs with one, which it
// never does (every display is true colour): a null handle and 0, with no
// GDI call.
HPALETTE tvri_gdi32_select_palette(HDC hdc, HPALETTE palette, int16_t force_background);
UINT tvri_gdi32_realize_palette(HDC hdc);
// Stores the shared palette record and selects and realises it through the
// wrappers above. 0.
int tvri_gdi32_attach_palette(tvri_gdi32_window_data* d);
// Does nothing (the graphics toolkit's start-up hook of the driver).
void tvri_gdi32_noop(void* ignored);
uint32_t tvri_gdi32_pack_color(tvri_window* w, int32_t index);
COLORREF tvri_swap_red_blue(uint32_t packed);

// ---- The drawing device ----
TvrStatus tvri_wingdi_init_activity(TvrPad* pad, int32_t activity, void* ignored);
TvrStatus itvrWingdiCreateDrawData(TvrWindow* window);
TvrStatus itvrWingdiDestroyDrawData(TvrWindow* window);
TvrStatus tvri_wingdi_begin_frame(TvrPad* pad);
TvrStatus tvri_wingdi_end_frame(TvrPad* pad);
TvrStatus tvri_wingdi_begin_dynamic(TvrPad* pad);
TvrStatus tvri_wingdi_end_dynamic(TvrPad* pad);
TvrStatus tvri_wingdi_destroy_dynamic(TvrPad* pad);
TvrStatus tvri_wingdi_restore_static(TvrPad* pad);
TvrStatus tvri_wingdi_init_limits(TvrPad* pad);
TvrStatus tvri_wingdi_clear(TvrPad* pad, const double* rect, uint32_t mask, double depth);
TvrStatus tvri_wingdi_flush(TvrPad* pad);
TvrStatus tvri_wingdi_set_clear_color(TvrPad* pad, int16_t ignored, int16_t apply);
TvrStatus tvri_wingdi_raster_line(TvrPad* pad, const TvrRasterPoint* a, const TvrRasterPoint* b);
TvrStatus tvri_wingdi_raster_triangle(TvrPad* pad, const TvrRasterPoint* v, int16_t no_color);
TvrStatus tvri_wingdi_draw_points(TvrPad* pad, int32_t count, const float* xyz);
TvrStatus tvri_wingdi_draw_image(TvrPad* pad, void* image, const double* position,
                                 const int32_t* rect);
// Glyphs with their device bitmap (tvri_gdi32_make_glyph_bitmap), each at
// its anchor's rounded raster pixel in the current colour.
TvrStatus tvri_wingdi_draw_bitmaps(TvrPad* pad, int32_t count, const double* positions,
                                   const TvrGlyphBitmap* glyphs);
// The glyph cache's device bitmap maker (tvr_gdi32_make_bitmap of the bits).
int tvri_gdi32_make_glyph_bitmap(tvri_window* w, uintptr_t* out, const uint8_t* bits,
                                 int32_t bytes, int32_t width, int32_t rows);
// One glyph (a bitmap of tvr_gdi32_make_bitmap, ink 0) at device pixel
// (x, y), y upwards, in a packed colour: ink pixels cleared and the colour
// ORed in, the rest untouched. 0; nothing when the glyph is off the window.
int tvri_gdi32_blit_glyph(tvri_window* w, HBITMAP glyph, int32_t width, int32_t height,
                          int32_t x, int32_t y, uint32_t packed);
int32_t tvri_gdi32_draw_mode(tvri_window* w, int32_t mode);  // 0
int32_t tvri_gdi32_set_color(tvri_window* w, int32_t color);  // 0
