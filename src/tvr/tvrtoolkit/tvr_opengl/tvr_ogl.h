// The OpenGL display driver (graphics type 7) over the wgl layer.
//
// tvri_ogl_register installs the driver into the graphics core's hook
// tables (the device-function table getter, the graph_fns filler, the
// activity set-up and draw data of device kind 1, the stereo operations);
// hosts call it before starting the library. Binding type 7 runs the
// pixel-format choice; without a usable single- and double-buffered pair the
// type falls back to WIN32_GDI and that type's table is handed out instead.
//
// A screen window of this type gets a canvas window with the double-buffered
// format, a context (sharing lists with an earlier window of that format),
// a light-id block and its initial GL state. Its activities draw straight
// into the front buffer (foreground), into the back buffer swapped at the
// end (background), or over a saved picture of the window (dynamic).
//
// Host-thread only: the configuration, the light-id table and the
// prototypes are process-wide and unguarded.
#pragma once

#include <cstdint>

#include "platform/wgl/wgl.h"
#include "tvr/tvrtoolkit/activity/tvr_gtype.h"
#include "tvr/tvrtoolkit/activity/tvr_graph.h"
#include "tvr/tvrtoolkit/tvr_oglmacros/tvr_oglmacros.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"

struct TvrWindow;
struct TvrImage;

void tvri_ogl_register();

// ---- The process-wide configuration ----
struct tvri_ogl_config {
  int32_t single_pfd_index;  // 1-based, -1 none
  PIXELFORMATDESCRIPTOR single_pfd;
  int32_t double_pfd_index;
  PIXELFORMATDESCRIPTOR double_pfd;
  int32_t stereo_pfd_index;
  PIXELFORMATDESCRIPTOR stereo_pfd;
  char* vendor;  // private copies; "" when GL gave none
  char* renderer;
  char* version;
  int32_t gl_version;  // 0 for a "1.0" runtime, else 1
  int32_t has_blend_logic_op;
  int32_t has_polygon_offset;
  int32_t has_vertex_array;
  int32_t has_rescale_normal;
  int32_t has_cull_vertex;
  int32_t has_multi_draw_arrays;
  int32_t renderer_zlxp;
  int32_t config_ready;
};
tvri_ogl_config* tvri_ogl_get_config();
// Back to the state before any choice (tests only; the strings are freed).
void tvri_ogl_test_reset_config();
// The configuration lives while the library is loaded (a later start of the
// graphics library finds it ready): the library's unload frees its strings.
void tvri_ogl_unload();

// 1 when a usable pair was found (config_ready then 1), else 0.
int32_t tvri_ogl_choose_pixel_formats();
// The pixel formats traced while choosing: one descriptor under a title,
// every format of a device context.
void tvri_gdi32_dump_pixel_format(const PIXELFORMATDESCRIPTOR* p, const char* text);
void tvri_gdi32_dump_pixel_formats(HDC dc);
// On the current context: GL strings, version and extensions.
void tvri_ogl_check_capabilities();
int32_t tvri_ogl_has_extension(const char* name);  // whole words only
int32_t tvri_ogl_double_pfd(PIXELFORMATDESCRIPTOR* out);  // index or -1
int32_t tvri_ogl_stereo_pfd(PIXELFORMATDESCRIPTOR* out);  // -1 under TVR_DEBUG_NO_STEREO

// The named device functions: runs the choice; on failure the type becomes
// 9 and the GDI getter's table (null while there is none) is handed out.
const TvriDeviceFunction* toolkit_get_display_func(int32_t* count);
int tvri_ogl_dep_initialize();
// The Win32 screen check: screen height and width, colour planes; nonzero
// when a mouse is present. The first word is left alone.
int tvri_ogl_chk_config(void* display, int32_t* word, int32_t* screen_height,
                        int32_t* screen_width, int32_t* colour_planes);
int32_t tvri_ogl_copy_graphics_fns(TvriGraphFns* destination);  // 1

// ---- Driver-window operations ----
tvri_ogl_window_data* tvri_ogl_data(tvri_window* w);  // null unless an OpenGL window's
int32_t tvri_ogl_create_window(tvri_window* w, int32_t id, const wchar16* name, int16_t kind);
int32_t tvri_ogl_destroy_window(tvri_window* w);
int32_t tvri_ogl_move_window(tvri_window* w);
int32_t tvri_ogl_draw_mode(tvri_window* w, int32_t mode);
// rect {x0, y0, x1, y1} in window pixels (rows from the bottom) or null;
// 100 without memory.
int32_t tvri_ogl_read_pixels(tvri_window* w, const int32_t* rect, void* image);
// The GDI bitmap writer over the window's current device context. 0.
int32_t tvri_ogl_write_image(tvri_window* w, void* image, int32_t x, int32_t y, const int32_t* rect);
int32_t tvri_ogl_process_exposures(tvri_window* w);
int32_t tvri_ogl_find_share_context(int32_t pixel_format, HGLRC* out, int32_t* group);
int32_t tvri_ogl_alloc_light_ids(tvri_window* w);  // 1 when a block was reserved
int32_t tvri_ogl_free_light_ids(tvri_window* w);   // 1 when one was freed
void tvri_ogl_init_state(tvri_window* w);

// ---- Activities ----
TvrStatus tvri_ogl_init_activity(TvrPad* pad, int32_t activity, void* ignored);
TvrStatus itvrOpenglCreateDrawData(TvrWindow* window);
TvrStatus itvrOpenglDestroyDrawData(TvrWindow* window);
tvri_ogl_window_data* tvri_ogl_pad_data(TvrPad* pad);  // the activity window's data

// Stereo buffers and the stereo drawable.
int32_t tvri_ogl_stereo_available(tvri_window* w);
int32_t tvri_ogl_select_left_buffer(tvri_window* w);
int32_t tvri_ogl_select_right_buffer(tvri_window* w);
// Switches between the double-buffered drawable and the stereo one, which
// the first switch on makes: 0, or the stereo drawable's creation status
// with the old drawable still current.
int32_t tvri_ogl_set_stereo(tvri_window* w, int32_t on);
// The stereo entry of the GL windows: a child of parent on the stereo
// pixel format with its own context sharing lists. 0; 1024 when the pixel
// format cannot be set (a display without stereo, as the wgl layer is;
// "SetPixelFormat failed ..." is written), 1001 when the window or its
// context cannot be made; nothing is kept on failure.
int32_t tvri_ogl_create_stereo_window(tvri_window* w, HWND parent, tvri_ogl_gl_windows* g, HWND* out);
// Shows one drawing window, hides the other and clears it to colour-pack
// cell 3 (both buffers and a swap with double_flag). 0.
int32_t tvri_ogl_show_drawing_window(HDC dc, tvri_window* w, HWND hide, HWND show, int32_t double_flag);

// Entries that other driver files put into the tables.
void tvri_ogl_fill_state_entries(TvrPadOps* ops);  // clear, viewport, projection, ...
void tvri_ogl_fill_draw_entries(TvrPadOps* ops);   // reset/apply state, primitives, lights
void tvri_ogl_fill_texture_entries(TvrPadOps* ops);  // set_cur_texplace
TvrStatus tvri_ogl_apply_model_matrix(TvrPad* pad);
TvrStatus tvri_ogl_set_clear_color(TvrPad* pad, int16_t first, int16_t apply);  // foreground only
// 0 when an image of w x h pixels at position (moved onto the bounds' centre
// when its own raster position would be invalid) can be drawn, the glBitmap
// move in offset; 1001 when it lies wholly outside the space's bounds.
TvrStatus tvri_ogl_raster_offset(TvrPad* pad, int32_t w, int32_t h, double* position, double* offset);
// Glyph bitmaps (row 0 the bottom row) at model positions (tvr_ogl_glyph.cpp).
TvrStatus tvri_ogl_draw_bitmaps(TvrPad* pad, int32_t count, const double* positions,
                                const TvrGlyphBitmap* glyphs);
// The low 8 bits of trunc(c * 255 + 0.5), c clamped to 0..1 first.
uint8_t tvri_ogl_color_byte(double c);
// Runs of separate triangles drawn from arrays, from this many triangles
// on (16,384 at start; tests set 1 or more than they draw), leave out the
// triangles GL's face culling surely drops, tested beside the draws.
void tvri_ogl_set_cull_ahead_from(int64_t triangles);

// ---- Textures ----
int32_t tvri_ogl_texture_download_mode();  // 1 download, 2 display lists, 3 texture objects
void tvri_ogl_test_reset_texture_mode();
int32_t tvri_ogl_bind_texture(tvri_ogl_window_data* d, void* placement, int32_t kind, void* image);
int32_t tvri_ogl_define_texture_object(tvri_ogl_window_data* d, void* placement, int32_t kind, void* image);
int32_t tvri_ogl_release_textures(tvri_window* w, void* image);
void tvri_ogl_texels_opaque(int32_t width, int32_t height, uint32_t* texels);
void tvri_ogl_texels_red_to_alpha(int32_t width, int32_t height, uint32_t* texels);
// The six handles of an image under a share group (null when none).
struct tvri_ogl_texture_record {
  int32_t handles[6];
};
tvri_ogl_texture_record* tvri_ogl_texture_record_of(void* image, int32_t share_group);
