// The OpenGL driver's per-window data and the small GL helpers every part of
// the driver shares: the cached matrix mode, matrix push, pop and load, the
// front or back buffer choice, light switches and polygon stipples.
//
// The caches hold the GL value last sent, -1 meaning unknown (the next value
// is sent whatever it is), so that a value already in force costs no GL
// call. Everything here runs on the host thread that owns the window's GL
// context.
#pragma once

#include <cstdint>

#include "platform/wgl/wgl.h"
#include "platform/win32/win32.h"

struct tvri_window;

enum { TVRI_OGL_LIGHTS = 8, TVRI_OGL_GL_WINDOWS = 5 };
enum TvriOglGlEntry { TVRI_OGL_SINGLE, TVRI_OGL_SINGLE2, TVRI_OGL_DOUBLE, TVRI_OGL_DOUBLE2, TVRI_OGL_STEREO };

// The GL windows of a driver window, five entries in parallel arrays; an
// unused entry holds -1 (as the handle's all-ones value) everywhere. Only
// the double entry (the canvas itself) and, on demand, the stereo entry are
// filled.
struct tvri_ogl_gl_windows {
  HWND windows[TVRI_OGL_GL_WINDOWS];
  intptr_t palettes[TVRI_OGL_GL_WINDOWS];
  HGLRC contexts[TVRI_OGL_GL_WINDOWS];
  HDC dcs[TVRI_OGL_GL_WINDOWS];
  int32_t formats[3];  // single, double, stereo
};
constexpr uintptr_t TVRI_OGL_UNUSED = ~uintptr_t{0};

struct tvri_ogl_light {
  int32_t on;
  int32_t kind;  // 0 ambient, 1 directional, 2 point, 3 spot; -1 none
  int32_t id;    // the light id of the window's block; -1 none
};

struct tvri_soft_light;

// The Win32 part of the data: what the driver's own windows are. It starts
// with the software device's light table, as a GDI window's data does: a
// raster export of the window draws through the software entries, which
// light from the table at the start of any driver window's data.
struct tvri_ogl_win32_part {
  tvri_soft_light* lights;  // the software entries' lights, owned; null until made
  RECT rect;           // pixel rectangle (left, top, right, bottom)
  HWND outer;          // container the driver made (0 none)
  HWND canvas;         // drawing window the driver made
  HDC dc;              // the canvas's own context
  int32_t made_outer;  // 1 when outer was made here (only those are destroyed)
  HWND visible;        // the drawing window shown
};

struct tvri_ogl_window_data {
  tvri_ogl_win32_part w32;
  int32_t window_id;  // negative: never made current, never torn down
  HWND cur_hwnd;
  intptr_t cur_palette;  // -1 none
  HDC cur_hdc;
  HGLRC cur_hglrc;
  int32_t cur_pixel_format;
  int32_t draw_mode;        // 0 XOR, 1 copy, -1 unknown
  int32_t double_buffered;
  int32_t draw_buffer;      // 1 front, 0 back, -1 unknown
  float viewport[4];        // left, right, bottom, top
  tvri_ogl_light lights[TVRI_OGL_LIGHTS];
  int32_t lights_allocated;
  int32_t bound_texture;    // -1 unknown
  void* white_texture_image;
  void* white_texture_placement;
  int32_t matrix_mode;      // -1 unknown
  int32_t polygon_stipple;  // 0 none
  int32_t lit_sides;
  int32_t blend_state;      // 0 off, 1 alpha, 2 other factors, -1 unknown
  int32_t front_ambient, front_diffuse, front_specular, front_shininess;
  double front_alpha;
  int32_t back_ambient, back_diffuse, back_specular, back_shininess;
  double back_alpha;
  int32_t transparency_stipple;
  void* current_texplace;
  void* current_texture;
  int32_t cur_color;
  uint16_t cur_color_xor;
  int32_t line_stipple_factor;  // 0 off
  uint16_t line_stipple_pattern;
  int32_t line_width;  // tenths of a pixel
  int32_t point_size;  // tenths of a pixel
  tvri_ogl_gl_windows gl_windows;
  int32_t double_buffer_only;
  tvri_window* driver_window;
  // Contexts that share display lists and texture objects carry one group
  // number; texture records are kept per group, so a window never binds a
  // name its own context lacks.
  int32_t share_group;
};

// ---- Contexts ----
void tvri_ogl_make_current(tvri_ogl_window_data* d);  // nothing for a negative id
int32_t tvri_ogl_release_current(tvri_ogl_window_data* d);  // 0
int32_t tvri_ogl_context_is_current();
// The previous draw_buffer; GL and the wgl layer hear of a change only.
int32_t tvri_ogl_set_draw_buffer(tvri_ogl_window_data* d, int32_t front);

// ---- Matrices ----
int32_t tvri_ogl_matrix_mode(tvri_ogl_window_data* d, int32_t mode);  // 0
int32_t tvri_ogl_push_matrix(tvri_ogl_window_data* d, int32_t mode);  // 0
int32_t tvri_ogl_pop_matrix(tvri_ogl_window_data* d, int32_t mode);   // 0
enum { TVRI_OGL_LOAD_MATRIX = 1, TVRI_OGL_LOAD_IDENTITY = 3 };
// Operation 1 loads the 16 doubles, 3 the identity; others are traced.
void tvri_ogl_set_matrixd(tvri_ogl_window_data* d, int32_t mode, int32_t op, const double* m16);

// ---- Lights and stipples ----
// GL_LIGHT0-7 on for a nonzero index, off for 0; other targets are traced.
int32_t tvri_OGL_LBIND(tvri_window* w, GLenum target, int32_t index);
// 0 or less: stipple off; 1-16 that pattern on; above 16 only recorded.
int32_t tvri_ogl_set_polygon_stipple(tvri_ogl_window_data* d, int32_t index);
// The 32 rows of 4 bytes of pattern 1-16 (16 - index pixels of every 4 x 4
// tile are let through).
void tvri_ogl_stipple_pattern(int32_t index, uint8_t out[128]);
