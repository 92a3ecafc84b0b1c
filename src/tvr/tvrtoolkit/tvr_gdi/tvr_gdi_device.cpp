// The GDI drawing device: activity tables of device kind 3, frames written
// from the soft colour buffer, foreground and dynamic drawing with GDI, the
// pen and brush colour and the draw mode of a window's device context.
//
// Activity entries get device pixels with y upwards; GDI rows grow
// downwards, so pixel row y is GDI row H - 1 - y (H the window's pixel
// height) and a rectangle of rows [y, y + h) is GDI rows [H - y - h, H - y).
#include <cmath>
#include <cstring>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "numerics/dmat.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/activity/tvr_background.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/text/tvr_font.h"
#include "tvr/tvrtoolkit/tvr_gdi/tvr_gdi.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/activity/tvr_redraw.h"
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/activity/tvr_space.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// A null pad, or a pad without a window, gives null here. tvri_gdi32_data turns that into null
// device data, so one test of data_of covers the pad, the window and the driver window for the
// entries below.
tvri_window* driver_of(const TvrPad* pad) {
  return pad && pad->window ? pad->window->driver_window : nullptr;
}
tvri_gdi32_window_data* data_of(const TvrPad* pad) { return tvri_gdi32_data(driver_of(pad)); }
int32_t height_of(const TvrPad* pad) { return pad && pad->window ? pad->window->matrices.height : 0; }

// The pad must not be null; the entries below get here once data_of has returned device data. When
// no block is current, the pad's own draw block stands in.
TvrRenderState* block_of(TvrPad* pad) {
  return pad->current_block ? pad->current_block : &pad->blocks[TVR_PAD_DRAW_BLOCK];
}

// The pixel that holds a device coordinate, within GDI's coordinate range.
int32_t pixel(double v) {
  // Floor rather than truncation: -0.5 lies in pixel -1, while a plain cast would give 0.
  const double p = std::floor(v);
  // The clamp keeps the cast within int32_t. A NaN fails the first comparison and comes out as
  // -100000000.
  return p > -1e8 ? (p < 1e8 ? static_cast<int32_t>(p) : 100000000) : -100000000;
}

// The GDI row of a pixel row.
int32_t flip(const TvrPad* pad, int32_t y) { return height_of(pad) - 1 - y; }

// A mean between 0 and 1 is rounded to 0..255: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5,
// truncated to 255.
uint32_t channel(double mean) { return static_cast<uint32_t>(std::trunc(mean * 255.0 + 0.5)) & 0xFF; }

// A GDI primitive is drawn in one pen and brush colour, so the vertex colours are averaged per
// channel and packed as 0x00RRGGBB, the form tvri_gdi32_set_color takes. A line from red (1, 0, 0)
// to blue (0, 0, 1) becomes 0x800080.
uint32_t mean_colour(const TvrRasterPoint* v, int n) {
  double c[3] = {0, 0, 0};
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) c[k] += v[i].color[k];
  return (channel(c[0] / n) << 16) | (channel(c[1] / n) << 8) | channel(c[2] / n);
}

// The model-to-raster matrix brought up to date, or null while it stays stale.
const TvrM4x4* model_to_raster(TvrPad* pad) {
  TvrRenderState* rs = block_of(pad);
  // The stale bit is tested again after the update: if it is still set, the matrix cannot be used
  // and the caller draws nothing. The returned pointer leads into the current block, so it must
  // not be kept beyond a change of block.
  if (rs->stale_bits & TVR_STALE_RASTER) itvrRenderStateUpdateAltComposite(pad);
  return rs->stale_bits & TVR_STALE_RASTER ? nullptr : &rs->model_to_raster;
}

bool perspective(const TvrPad* pad) {
  const TvrWindow* w = pad->window;
  // A missing frame or record counts as a parallel view, so to_raster then skips the division.
  const TvrSpaceRecord* r = w && w->current_frame ? w->current_frame->record : nullptr;
  return r && r->perspective;
}

// A model point to raster x, y; false for a point at infinity.
bool to_raster(TvrPad* pad, const TvrM4x4& m, double x, double y, double z, double* X, double* Y) {
  // Points are row vectors: row 3 of the matrix holds the translation, and column 3 gives the w of
  // a perspective view. Column 2, the depth, is left out because the GDI calls take just x and y.
  const auto& a = m.matrix;
  *X = x * a[0][0] + y * a[1][0] + z * a[2][0] + a[3][0];
  *Y = x * a[0][1] + y * a[1][1] + z * a[2][1] + a[3][1];
  if (perspective(pad)) {
    const double w = x * a[0][3] + y * a[1][3] + z * a[2][3] + a[3][3];
    // X and Y already hold the undivided values here, so a caller must drop the point when the
    // result is false.
    if (std::fabs(w) < 1e-8) return false;
    *X /= w;
    *Y /= w;
  }
  return true;
}

TvrStatus noop(TvrPad*) { return TVR_OK; }

}  // namespace

// ---- Activity tables and draw data ----

TvrStatus tvri_wingdi_init_activity(TvrPad* pad, int32_t activity, void*) {
  if (!pad) return TVR_FAILED;
  pad->device_kind = TVR_DRAWPLATFORM_WINGDI;
  if (activity < TVR_ACTIVITY_DRAW_FOREGROUND || activity > TVR_ACTIVITY_DRAW_DYNAMIC)
    return TVR_FAILED;
  pad->activity = activity;
  // The soft renderer's entries go in first and the assignments below replace some of them, so
  // this call must stay ahead of them. What is not assigned stays as the soft setup left it, for
  // example the end entry of foreground drawing.
  itvrSoftshadeInitActivityFunctions(pad);
  TvrPadOps& o = pad->ops;
  o.restore_static = tvri_wingdi_restore_static;
  o.draw_image = tvri_wingdi_draw_image;
  // Background frames are built in the soft colour buffer and copied to the window by the end
  // entry, so the GDI primitives further down are not installed for them.
  if (activity == TVR_ACTIVITY_DRAW_BACKGROUND) {
    o.begin = tvri_wingdi_begin_frame;
    o.end = tvri_wingdi_end_frame;
    o.destroy = noop;
    return TVR_OK;
  }
  o.begin = activity == TVR_ACTIVITY_DRAW_DYNAMIC ? tvri_wingdi_begin_dynamic : noop;
  if (activity == TVR_ACTIVITY_DRAW_DYNAMIC) o.end = tvri_wingdi_end_dynamic;
  o.destroy = activity == TVR_ACTIVITY_DRAW_DYNAMIC ? tvri_wingdi_destroy_dynamic : noop;
  o.init_limits = tvri_wingdi_init_limits;
  o.clear = tvri_wingdi_clear;
  o.flush = tvri_wingdi_flush;
  // The brush this entry makes is kept in the window's device data, not in the pad, so a clear in
  // dynamic drawing on the same window finds it too.
  if (activity == TVR_ACTIVITY_DRAW_FOREGROUND) o.set_clear_color = tvri_wingdi_set_clear_color;
  o.raster_line = tvri_wingdi_raster_line;
  o.raster_triangle = tvri_wingdi_raster_triangle;
  o.draw_points = tvri_wingdi_draw_points;
  o.draw_bitmaps = tvri_wingdi_draw_bitmaps;
  return TVR_OK;
}

TvrStatus itvrWingdiCreateDrawData(TvrWindow* window) {
  if (!window) return TVR_FAILED;
  window->draw_data = getmem(sizeof(int32_t));
  return tvri_soft_ensure_window_image(window);
}

TvrStatus itvrWingdiDestroyDrawData(TvrWindow* window) {
  if (!window) return TVR_FAILED;
  // The soft colour buffer that the create function asked for is not released here. It belongs to
  // the driver window and goes in tvri_gdi32_destroy_window.
  rlsmem(window->draw_data);
  window->draw_data = nullptr;
  return TVR_OK;
}

// ---- Frames ----

TvrStatus tvri_wingdi_begin_frame(TvrPad* pad) { return tvri_soft_bind_device_window(pad); }

TvrStatus tvri_wingdi_end_frame(TvrPad* pad) {
  tvri_window* w = driver_of(pad);
  auto* image = static_cast<TvrImage*>(w ? w->image : nullptr);
  // The finished colour buffer is copied to the window's origin, limited to the image's outline
  // rectangle. Without a driver window or an image there is nothing to copy, and the frame still
  // ends with TVR_OK.
  if (image) tvri_window_write_image(tvriRef(w), image, 0, 0, image->outline);
  return TVR_OK;
}

// ---- Dynamic drawing ----

TvrStatus tvri_wingdi_begin_dynamic(TvrPad* pad) {
  tvri_gdi32_window_data* d = data_of(pad);
  if (!d || d->hdc == TVRI_GDI_NONE) return TVR_OK;
  // A save that is still in place is ended first; otherwise its context and bitmap handles would
  // be overwritten below and lost.
  if (d->save_bitmap != TVRI_GDI_NONE) tvri_wingdi_end_dynamic(pad);
  const int32_t w = pad->window->matrices.width, h = pad->window->matrices.height;
  // The size is kept with the copy, so a restore uses the size that was saved even if the window's
  // own size has changed since.
  d->saved_width = w;
  d->saved_height = h;
  d->save_dc = w32_create_compatible_dc(d->hdc);
  // The bitmap is modelled on the window's context, not on save_dc: a new memory context holds a 1
  // by 1 monochrome bitmap, and a copy compatible with that would lose the colours.
  d->save_bitmap = w32_create_compatible_bitmap(d->hdc, w, h);
  d->save_old_bitmap = w32_select_object(d->save_dc, d->save_bitmap);
  // The copy has to be taken before the first dynamic primitive is drawn, since these pixels are
  // what tvri_wingdi_restore_static puts back.
  w32_bit_blt(d->save_dc, 0, 0, w, h, d->hdc, 0, 0, SRCCOPY);
  return TVR_OK;
}

TvrStatus tvri_wingdi_restore_static(TvrPad* pad) {
  tvri_gdi32_window_data* d = data_of(pad);
  if (!d || d->save_bitmap == TVRI_GDI_NONE) return TVR_FAILED;
  // This wipes out whatever was drawn since the save. The save itself stays in place, so the step
  // can be repeated for each new position of a moving picture until tvri_wingdi_end_dynamic drops
  // it.
  w32_bit_blt(d->hdc, 0, 0, d->saved_width, d->saved_height, d->save_dc, 0, 0, SRCCOPY);
  return TVR_OK;
}

TvrStatus tvri_wingdi_end_dynamic(TvrPad* pad) {
  tvri_gdi32_window_data* d = data_of(pad);
  if (!d || d->save_bitmap == TVRI_GDI_NONE) return TVR_OK;
  // GDI does not delete a bitmap that is selected into a context, so the context's original bitmap
  // goes back in before the two deletions.
  w32_select_object(d->save_dc, d->save_old_bitmap);
  w32_delete_object(d->save_bitmap);
  w32_delete_dc(d->save_dc);
  // The cleared handles turn a second call into a no-op. The destroy entry relies on this when it
  // follows an end, and begin_dynamic uses the same mark to see whether a save exists.
  d->save_dc = d->save_bitmap = d->save_old_bitmap = TVRI_GDI_NONE;
  d->saved_width = d->saved_height = 0;
  return TVR_OK;
}

TvrStatus tvri_wingdi_destroy_dynamic(TvrPad* pad) { return tvri_wingdi_end_dynamic(pad); }

// ---- State entries ----

TvrStatus tvri_wingdi_init_limits(TvrPad* pad) {
  TvrStatus rc = tvri_softshade_init_limits(pad);
  // Set after the soft limits so that this value is the one that stays.
  pad->caps.draws_images = 1;
  return rc;
}

TvrStatus tvri_wingdi_clear(TvrPad* pad, const double* rect, uint32_t mask, double) {
  tvri_gdi32_window_data* d = data_of(pad);
  // Bit 0 of the mask is the one this clear acts on; the other bits and the last argument have no
  // effect here. An invisible window space is skipped without an error.
  if (!d || !(mask & 1u) || !block_of(pad)->window_space.visible) return TVR_OK;
  int32_t p[4];
  TvrStatus rc = itvrActivityRectToPixels(pad, rect, p, nullptr);
  // TVR_PAGE_RANGE is taken as nothing to clear, not as a failure.
  if (rc == TVR_PAGE_RANGE) return TVR_OK;
  if (rc != TVR_OK) return rc;
  const int32_t H = height_of(pad);
  // A RECT leaves out its right and bottom edges. With H = 100 and p = {5, 10, 30, 20} it becomes
  // left 5, top 70, right 35, bottom 90, which covers pixel rows 10 to 29.
  const RECT r{p[0], H - (p[1] + p[3]), p[0] + p[2], H - p[1]};
  const TvrWindow* w = pad->window;
  TvrImage* background = w->background_kind != 0 ? itvrWindowBackgroundImage(pad->window) : nullptr;
  if (background) {
    // The background picture's rows of the cleared band, placed as they
    // are in the window (the writer counts y upwards).
    const int32_t src[4] = {p[0], p[1], p[0] + p[2] - 1, p[1] + p[3] - 1};
    // src names both corners inclusively, while p holds a corner and a size, hence the - 1 above:
    // p = {5, 10, 30, 20} gives 5, 10, 34, 29.
    gdi32_window_bitmap_write(driver_of(pad), background, p[0], p[1], src);
  } else if (d->background_brush != TVRI_GDI_NONE) {
    w32_fill_rect(d->hdc, &r, d->background_brush);
  } else {
    // As long as tvri_wingdi_set_clear_color has made no brush, a temporary one serves this fill.
    // It is deleted at once, because each clear would otherwise use up another GDI handle.
    const HBRUSH b = w32_create_solid_brush(tvri_swap_red_blue(w->background_color));
    w32_fill_rect(d->hdc, &r, b);
    w32_delete_object(b);
  }
  return TVR_OK;
}

TvrStatus tvri_wingdi_flush(TvrPad*) {
  // GDI gathers drawing calls in a batch per thread, whose limit tvri_gdi32_initialize raises; the
  // flush sends on what is still waiting.
  w32_gdi_flush();
  return TVR_OK;
}

TvrStatus tvri_wingdi_set_clear_color(TvrPad* pad, int16_t, int16_t apply) {
  tvri_gdi32_window_data* d = data_of(pad);
  if (!d || !apply || pad->window->background_kind != 0) return TVR_OK;
  // This brush is handed to the fill call and not selected into the context by the code here, so
  // it can be deleted without putting another in its place.
  if (d->background_brush != TVRI_GDI_NONE) w32_delete_object(d->background_brush);
  // The window keeps 0x00RRGGBB, GDI takes 0x00BBGGRR.
  d->background_brush = w32_create_solid_brush(tvri_swap_red_blue(pad->window->background_color));
  return TVR_OK;
}

// ---- Primitives ----

TvrStatus tvri_wingdi_raster_line(TvrPad* pad, const TvrRasterPoint* a, const TvrRasterPoint* b) {
  tvri_gdi32_window_data* d = data_of(pad);
  if (!d) return TVR_NOT_FOUND;
  const TvrRasterPoint v[2] = {*a, *b};
  // The colour comes before the drawing call, because Polyline uses the pen that is selected at
  // that moment.
  tvri_gdi32_set_color(driver_of(pad), static_cast<int32_t>(mean_colour(v, 2)));
  const POINT pts[2] = {{pixel(a->x), flip(pad, pixel(a->y))}, {pixel(b->x), flip(pad, pixel(b->y))}};
  w32_polyline(d->hdc, pts, 2);
  return TVR_OK;
}

TvrStatus tvri_wingdi_raster_triangle(TvrPad* pad, const TvrRasterPoint* v, int16_t no_color) {
  tvri_gdi32_window_data* d = data_of(pad);
  if (!d) return TVR_NOT_FOUND;
  // Refused before the pen and brush are touched, so the context keeps its state.
  if (no_color == 1) return TVR_NOT_SUPPORTED;
  tvri_gdi32_set_color(driver_of(pad), static_cast<int32_t>(mean_colour(v, 3)));
  const POINT pts[3] = {{pixel(v[0].x), flip(pad, pixel(v[0].y))}, {pixel(v[1].x), flip(pad, pixel(v[1].y))},
                        {pixel(v[2].x), flip(pad, pixel(v[2].y))}};
  // Polygon outlines with the current pen and fills with the current brush. tvri_gdi32_set_color
  // gives both the same colour, so the edge does not stand out from the inside.
  w32_polygon(d->hdc, pts, 3);
  return TVR_OK;
}

TvrStatus tvri_wingdi_draw_points(TvrPad* pad, int32_t count, const float* xyz) {
  tvri_gdi32_window_data* d = data_of(pad);
  if (!d || count <= 0 || !xyz) return TVR_OK;
  const TvrM4x4* m = model_to_raster(pad);
  if (!m) return TVR_NOT_SUPPORTED;
  tvri_gdi32_set_color(driver_of(pad), static_cast<int32_t>(block_of(pad)->device_color & 0xFFFFFF));
  for (int32_t i = 0; i < count; ++i) {
    double X, Y;
    if (!to_raster(pad, *m, xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2], &X, &Y)) continue;
    // Written as a negated test so that a NaN is skipped as well; the bound also keeps the casts
    // below within int.
    if (!(std::fabs(X) < 1e9 && std::fabs(Y) < 1e9)) continue;
    const int x = static_cast<int>(std::trunc(X)), y = flip(pad, static_cast<int>(std::trunc(Y)));
    // LineTo leaves out its end point, so with a pen one pixel wide the step from x to x + 1
    // paints just pixel x.
    w32_move_to_ex(d->hdc, x, y, nullptr);
    w32_line_to(d->hdc, x + 1, y);
  }
  return TVR_OK;
}

TvrStatus tvri_wingdi_draw_image(TvrPad* pad, void* image, const double* position,
                                 const int32_t* rect) {
  if (!pad || !image || !position) return TVR_FAILED;
  double p[3];
  point_x_matrix4(&pad->matrices.to_device.matrix[0][0], position, p);
  if (!(std::fabs(p[0]) < 1e9 && std::fabs(p[1]) < 1e9)) return TVR_FAILED;
  // The position is not flipped here, since the bitmap writer counts y upwards. Its result 0 means
  // success.
  return gdi32_window_bitmap_write(driver_of(pad), static_cast<TvrImage*>(image),
                                   static_cast<int32_t>(std::trunc(p[0])),
                                   static_cast<int32_t>(std::trunc(p[1])), rect) == 0
             ? TVR_OK
             : TVR_FAILED;
}

TvrStatus tvri_wingdi_draw_bitmaps(TvrPad* pad, int32_t count, const double* positions,
                                   const TvrGlyphBitmap* glyphs) {
  tvri_window* w = driver_of(pad);
  if (!data_of(pad) || count <= 0 || !positions || !glyphs) return TVR_OK;
  const TvrM4x4* m = model_to_raster(pad);
  if (!m) return TVR_NOT_SUPPORTED;
  const uint32_t packed = block_of(pad)->device_color & 0xFFFFFF;
  for (int32_t i = 0; i < count; ++i) {
    const TvrGlyphBitmap& g = glyphs[i];
    // Only glyphs with their monochrome device bitmap are drawn.
    if (!g.device_bitmap || g.width <= 0 || g.rows <= 0) continue;
    const double* p = positions + 3 * i;
    double X, Y;
    if (!to_raster(pad, *m, p[0], p[1], p[2], &X, &Y)) continue;
    if (!(std::fabs(X) < 1e9 && std::fabs(Y) < 1e9)) continue;
    // The rounded point becomes the lower left pixel of the glyph. It is passed with y upwards,
    // because the blit does the flip itself.
    tvri_gdi32_blit_glyph(w, static_cast<HBITMAP>(g.device_bitmap), g.width, g.rows,
                          static_cast<int32_t>(std::round(X)), static_cast<int32_t>(std::round(Y)),
                          packed);
  }
  return TVR_OK;
}

int tvri_gdi32_make_glyph_bitmap(tvri_window*, uintptr_t* out, const uint8_t* bits, int32_t bytes,
                                 int32_t width, int32_t rows) {
  *out = 0;
  const int32_t row_bytes = width / 8;
  // A refusal returns 0 just like success, so the caller has to look at *out, which stays 0. The
  // product is formed in 64 bits so that large sizes cannot overflow the comparison.
  if (!bits || row_bytes <= 0 || rows <= 0 || bytes < int64_t{row_bytes} * rows) return 0;
  // Monochrome GDI rows are whole 16-bit words: pad each row with blank
  // bits (background once inverted); the blit takes the glyph's own width.
  const int32_t padded = (row_bytes + 1) / 2 * 2;
  // A glyph of 24 by 10 pixels has 3 bytes per row, padded to 4, so the copy takes 40 bytes and
  // the bitmap is 32 pixels wide.
  std::vector<uint8_t> copy(static_cast<size_t>(padded) * rows, 0);
  for (int32_t r = 0; r < rows; ++r)
    memcpy(copy.data() + int64_t{r} * padded, bits + int64_t{r} * row_bytes, row_bytes);
  HBITMAP bitmap = 0;
  tvr_gdi32_make_bitmap(nullptr, &bitmap, copy.data(), static_cast<int32_t>(copy.size()), padded * 8,
                        rows);
  *out = static_cast<uintptr_t>(bitmap);
  return 0;
}

int tvri_gdi32_blit_glyph(tvri_window* w, HBITMAP glyph, int32_t width, int32_t height, int32_t x,
                          int32_t y, uint32_t packed) {
  tvri_gdi32_window_data* d = tvri_gdi32_data(w);
  const auto* window = static_cast<const TvrWindow*>(w ? w->owner : nullptr);
  if (!d || !glyph || !window) return 0;
  const int32_t W = window->matrices.width, H = window->matrices.height;
  // Drops glyphs that lie wholly outside the window; a glyph that is partly inside goes on and GDI
  // clips it.
  if (x >= W || y >= H || x + width - 1 < 0 || y + height - 1 < 0) return 0;
  // This comes to H - height - y. With H = 100, height 10 and y = 20 the top is GDI row 70, and
  // the last row, 79, is pixel row 20.
  const int32_t top = (H - 1) - height - y + 1;
  const COLORREF saved = w32_get_text_color(d->hdc);
  const HDC memory = w32_create_compatible_dc(d->hdc);
  // Both contexts need the same mapping mode, or width and height would mean different sizes in
  // the source and the target.
  w32_set_map_mode(memory, w32_get_map_mode(d->hdc));
  // Ink is 0 in the glyph: the first pass clears it to black (destination
  // AND NOT source, the source's 0 bits taking the white text colour), the
  // second ORs the colour into it.
  w32_set_text_color(d->hdc, 0xFFFFFF);
  const HGDIOBJ previous = w32_select_object(memory, glyph);
  // The glyph's 1 bits take the background colour. It has to be 0 in both passes, since AND NOT 0
  // and OR 0 leave the window's pixel as it was.
  w32_set_bk_color(d->hdc, 0);
  w32_bit_blt(d->hdc, x, top, width, height, memory, 0, 0, 0x00220326);
  w32_set_text_color(d->hdc, tvri_swap_red_blue(packed));
  w32_bit_blt(d->hdc, x, top, width, height, memory, 0, 0, SRCPAINT);
  // The glyph bitmap stays the caller's. It is taken out of the memory context so that it can be
  // used or deleted later.
  if (previous) w32_select_object(memory, previous);
  w32_delete_dc(memory);
  w32_set_text_color(d->hdc, saved);
  w32_gdi_flush();
  return 0;
}

// ---- Device context state ----

int32_t tvri_gdi32_set_color(tvri_window* w, int32_t c) {
  tvri_gdi32_window_data* d = tvri_gdi32_data(w);
  if (!d || d->hdc == TVRI_GDI_NONE) return 0;
  auto* window = static_cast<TvrWindow*>(w->owner);
  uint32_t value = static_cast<uint32_t>(c);
  // A negative value stands for a colour table index and is looked up first; any other value is
  // already 0x00RRGGBB.
  if (c < 0) {
    uint32_t packed = 0;
    itvrColorrefIndexToRGB(itvrGetContext(), value, &packed);
    value = packed;
  }
  value &= 0xFFFFFF;
  if (d->xor_mode == 1 && window) itvrWindowApplyXorMask(window, &value);
  const COLORREF k = tvri_swap_red_blue(value);
  // An unchanged colour keeps the current pen and brush, so a change of pen_style, pen_width or
  // the dashes alone is not picked up here. The comparison comes after the XOR mask, so d->color
  // is the colour the pen really has.
  if (k == d->color) return 0;
  d->color = k;
  d->pen_brush.lbColor = k;
  const HBRUSH brush = w32_create_solid_brush(k);
  const HPEN pen = w32_ext_create_pen(d->pen_style, d->pen_width, &d->pen_brush, d->dash_count,
                                      d->dash_count > 0 ? d->dashes : nullptr);
  // The new brush and pen are selected before the old ones are deleted, because GDI does not
  // delete a pen or brush that is still selected.
  w32_select_object(d->hdc, brush);
  w32_select_object(d->hdc, pen);
  if (d->pen != TVRI_GDI_NONE) w32_delete_object(d->pen);
  if (d->fill_brush != TVRI_GDI_NONE) w32_delete_object(d->fill_brush);
  d->pen = pen;
  d->fill_brush = brush;
  return 0;
}

int32_t tvri_gdi32_draw_mode(tvri_window* w, int32_t mode) {
  tvri_gdi32_window_data* d = tvri_gdi32_data(w);
  if (!d || d->hdc == TVRI_GDI_NONE) return 0;
  // tvri_gdi32_set_color reads this flag and masks the colour while it is 1. Clearing it first
  // ends the masking for the modes other than 0.
  d->xor_mode = 0;
  switch (mode) {
    case 0:
      d->xor_mode = 1;
      // With XOR, drawing the same figure twice in the same colour brings the old pixels back.
      w32_set_rop2(d->hdc, R2_XORPEN);
      break;
    case 1:
    case 2:
      w32_set_rop2(d->hdc, R2_COPYPEN);
      break;
    case 3:
      dbg_err_crash("tvri_gdi32_draw_mode", "ERASE_MODE case");
      break;
    default:
      if (dbg_code_get() != 0) out_printf("P mode %d error\n", mode);
      break;
  }
  return 0;
}
