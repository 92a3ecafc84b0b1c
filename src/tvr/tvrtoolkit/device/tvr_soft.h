// The software renderer: the raster target and its buffers, the software
// device's window operations and light tables, and its entries of the
// activity operation table (rasterisers, polygon pipeline, textured
// triangles).
//
// The renderer draws into memory. A soft window's colour buffer is the image
// attached to its driver window (pixel type 0, one 0x00RRGGBB word a pixel,
// row 0 the bottom row); one depth buffer serves the whole process (0
// nearest, 0xFFFFFFFF farthest). Device pixel (x, y) is element
// y * row_width + x of both buffers.
//
// The raster target, the texture pass and the opacity are process-wide state
// of the drawing (host) thread: nothing locks and no entry is re-entrant.
// The target is bound (tvri_soft_bind_device_window) before any rasteriser or
// clear writes through it; an entry that finds no bound buffer, or a vertex
// outside it, draws nothing.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/activity/tvr_graph.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"

struct TvrImage;

// ---- Module state ----

// The current raster target. The depth buffer belongs to the renderer; the
// colour buffer to the bound window's image.
struct TvriSoftTarget {
  int32_t row_width;         // pixels per row of both buffers
  int32_t rows;              // rows of the bound colour buffer
  uint32_t* color;           // the bound image's pixels, or null
  uint32_t* depth;           // getmem block of depth_capacity entries, or null
  int64_t depth_capacity;    // grows, never shrinks
  int32_t depth_test;        // 1: depth test and depth writes on
  int16_t color_writes_off;  // non-zero: rasterisers write depth only
  int32_t stipple_level;     // 0 (opaque) .. 16; -1 until apply_state sets it
};
TvriSoftTarget& tvri_soft_target();
// The drawn side's opacity, set by draw_triangle for the rasterisers' blend.
double& tvri_soft_opacity();

// The texture pass set_cur_texplace selects for the polygon pipeline.
struct TvriSoftTexture {
  int32_t pass;           // last pass code given (1 .. 7)
  void* texture;          // TVR_T_TEXTURE, null after reset_state
  void* texplace;         // TVR_T_TEXPLACE, null after reset_state
  TvrImage* image;        // the texture's image, owned by the texture
  int32_t width, height;  // texels
  const uint32_t* texels; // 0x00RRGGBB, alpha in the top byte when has_alpha
  int16_t has_alpha;
  double matrix[4][4];    // the placement's matrix, row vectors
  int32_t mode;           // 0 repeat, 1 clamp, other: outside [0, 1] not drawn
  int32_t entry_mode;     // kind word of the chosen entry: 0 intensity, 1 opaque
};
TvriSoftTexture& tvri_soft_texture();

// Releases the depth buffer and empties the target and the texture pass
// (library shutdown, tests).
void tvri_soft_reset_module();

// ---- Window data and lights ----
enum { TVRI_SOFT_LIGHTS = 8 };
enum : int32_t { TVRI_LIGHT_AMBIENT = 0, TVRI_LIGHT_DIRECTIONAL = 1, TVRI_LIGHT_POINT = 2,
                 TVRI_LIGHT_SPOT = 3 };
struct tvri_soft_light {
  int32_t kind;
  int32_t on;
  double color[3];
  float vector[3];          // directional: toward the light; point, spot: position (eye)
  float spot_direction[3];
  float spot_cos;           // cosine of the cut-off angle
};
// The device data of a soft driver window. The GDI device's window data
// starts with the same field, so lights are found in one place.
struct tvri_soft_window_data {
  tvri_soft_light* lights;  // TVRI_SOFT_LIGHTS records, owned
};
// The light table of the pad's window, or null.
tvri_soft_light* tvri_soft_window_lights(const TvrPad* pad);

// ---- Window operations ----
// Copies the software graph_fns prototype into the table; 1.
int32_t tvri_softshade_graph_fns(TvriGraphFns* out);
// The window's device data and light table: 0, or 1001 (status 1000
// recorded) when alloc_device_data gave nothing.
int32_t tvri_softshade_create_window(tvri_window* w, int32_t id, const wchar16* title,
                                     int16_t kind);
int32_t tvri_softshade_destroy_window(tvri_window* w);  // 0; -1 without device data
// Makes the activity's frame-buffer image the raster target; 0, or 1001
// when there is no image or no depth buffer could be had.
TvrStatus tvri_soft_bind_device_window(TvrPad* pad);
// 0, or 1001 when no depth buffer of n entries could be had.
TvrStatus tvri_soft_reserve_depth(int64_t n);
// Creates or resizes the window's colour buffer to its pixel size: 0 or the
// image status.
TvrStatus tvri_soft_ensure_window_image(TvrWindow* window);
// Stores the image's pixel bounds in the driver window's block; 0.
int32_t tvri_soft_set_window_bounds(TvriWindowRef window);
// Writes an image through the driver window's write_image: 26 for a
// rectangle with a negative x-min or y-min, 100 when the window's current
// activity is on the null device or the window is unknown, else the entry's
// result. rect: x0, y0, x1, y1 or null.
int32_t tvri_window_write_image(TvriWindowRef window, TvrImage* image, int32_t x, int32_t y,
                                const int32_t* rect);

// The raster-export clear (picture output installs it as its clear):
// window background (solid or gradient) and depth over the whole window,
// mask bit 0 colour, bit 1 depth. 0; 1024 for a caller's rectangle and for
// background pictures, whose conversions are not built; 1001 unbound.
TvrStatus itvrSoftDevwindowClearBuffers(TvrPad* pad, const double* rect, uint32_t mask,
                                        double depth);

// ---- The activity table ----
// The generic entries, then the software entries (slots 1, 2, 7-10, 20-24,
// 26, 30, 34, 36-38, 42); 0.
TvrStatus itvrSoftshadeInitActivityFunctions(TvrPad* pad);

TvrStatus tvri_softshade_init_limits(TvrPad* pad);
TvrStatus tvri_softshade_init_buffers(TvrPad* pad);
// rect: window units in range form, or null for the whole window.
TvrStatus tvri_softshade_clear(TvrPad* pad, const double* rect, uint32_t mask, double depth);
// The clear on pixels: rect x0, y0, x1, y1 inclusive (clipped to the
// target) or null for the whole target.
TvrStatus tvri_softshade_clear_pixels(TvrPad* pad, const int32_t* rect, uint32_t mask,
                                      double depth);
TvrStatus tvri_softshade_set_depth_test(TvrPad* pad, int16_t on);
TvrStatus tvri_softshade_reset_state(TvrPad* pad);
TvrStatus tvri_softshade_apply_state(TvrPad* pad, uint32_t groups);
// 1024 while the model-to-raster matrix is stale (see tvr_soft.cpp).
TvrStatus tvri_softshade_draw_points(TvrPad* pad, int32_t count, const float* xyz);
// One pixel; outside the target nothing is written. Colour channels 0 .. 1.
void tvri_soft_put_pixel(int32_t x, int32_t y, double z, double r, double g, double b);
TvrStatus tvri_softshade_set_cur_texplace(TvrPad* pad, int32_t pass);  // 0 or 1001
TvrStatus tvri_softshade_set_projection(TvrPad* pad, int16_t perspective, double left,
                                        double right, double bottom, double top, double near_z,
                                        double far_z);
TvrStatus tvri_softshade_set_color_mask(TvrPad* pad, int16_t off);
// 1001 for a missing light table, an index outside 0 .. 7 or an unknown kind.
// Glyph bitmaps at model anchors (row 0 the bottom row) in the current
// colour, clipped to the frame's pixel bounds, no depth (tvr_soft_glyph.cpp).
TvrStatus tvri_softshade_draw_bitmaps(TvrPad* pad, int32_t count, const double* positions,
                                      const TvrGlyphBitmap* glyphs);
TvrStatus tvri_softshade_set_light(TvrPad* pad, int32_t index, int32_t what, int32_t kind,
                                   int32_t on, const double* color, const double* position,
                                   const double* direction, double angle);

// ---- Rasterisers (tvr_soft_raster.cpp, tvr_soft_line.cpp) ----
// The screen-door table: 17 levels of 16 row masks; bit x & 15 of row y & 15
// lets pixel (x, y) through.
extern const uint16_t tvri_soft_stipple_masks[17][16];
// Device-space triangle, three vertices; always 0.
TvrStatus tvri_softshade_raster_triangle(TvrPad* pad, const TvrRasterPoint* v,
                                         int16_t color_writes_off);
// Paints with the far depth whatever was stored; always 0.
TvrStatus tvri_soft_paint_far_triangle(TvrPad* pad, const TvrRasterPoint* v);
// The far depth under the triangle, colour untouched; always 0.
TvrStatus tvri_soft_far_fill_triangle(TvrPad* pad, const TvrRasterPoint* v);
// Bresenham segment; always 0.
TvrStatus tvri_softshade_raster_line(TvrPad* pad, const TvrRasterPoint* a,
                                     const TvrRasterPoint* b);
// Maps a polyline record to pixels and hands its segments to raster_line;
// 1024 while the model-to-raster matrix is stale, else 0.
TvrStatus tvri_softshade_draw_polyline(TvrPad* pad, const TvrPipePolyline* polyline);

// ---- Textured triangles (tvr_soft_texture.cpp) ----
// Device-space vertices as the pipeline hands them over.
struct TvriSoftTexVertex {
  double x, y;  // device position, as TvrRasterPoint
  double depth;
  double color[3];
  double st[2];
};
TvrStatus tvri_softshade_textured_triangle(TvrPad* pad, const TvriSoftTexVertex* v);  // 0
TvrStatus tvri_softshade_textured_far_triangle(TvrPad* pad, const TvriSoftTexVertex* v);
// Combines one pixel with the texture pass; 1.
int tvri_softshade_texture_pixel(uint32_t* pixel, double s, double t, double r, double g,
                                 double b);

// ---- Polygon pipeline (tvr_soft_pipeline.cpp) ----
// Side code: bit 0 set uses the front material block. Eye position single
// precision, as the light table holds it.
void tvri_softshade_light_vertex(const tvri_soft_light* lights, const float* eye,
                                 const double* normal, const TvrPad* pad, int32_t side,
                                 double* diffuse, double* specular);
// 1024 while the model-to-raster matrix is stale, else 0.
TvrStatus tvri_softshade_draw_triangle(TvrPad* pad, int16_t side, int16_t lit, uint32_t mask,
                                       const TvrPipeVertex* v0, const TvrPipeVertex* v1,
                                       const TvrPipeVertex* v2);
// The run's triangles, as draw_triangle draws each; each vertex of a side is
// transformed and lit once. 1024 while the model-to-raster matrix is stale.
TvrStatus tvri_softshade_draw_triangles(TvrPad* pad, const TvrTriangleRun* run);
// The parts' runs as draw_triangles draws them in part order. Where the
// table's triangles go to this rasteriser uncut by a texture or the far
// fill, parts are made on up to seven helper threads beside the caller,
// which alone writes the pixels.
TvrStatus tvri_softshade_draw_triangle_parts(TvrPad* pad, const TvrTriangleParts* parts);
