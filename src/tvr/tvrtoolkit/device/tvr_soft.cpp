// The software device: its module state (raster target, texture pass,
// opacity), window operations and light tables, the colour and depth
// buffers, and the activity entries other than the rasterisers.
#include "tvr/tvrtoolkit/device/tvr_soft.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/activity/tvr_background.h"
#include "tvr/tvrtoolkit/activity/tvr_redraw.h"
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/device/tvr_soft_int.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"
#include "tvr/tvrtoolkit/appearance/tvr_texture.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

using namespace tvri_soft;

namespace {

constexpr TvriSoftTarget kTargetAtLoad = {0, 0, nullptr, nullptr, 0, 0, 0, -1};
// One target serves the whole module, so a window has to be bound before it is drawn to. The
// colour pointer is borrowed from the bound window's image; the depth buffer is owned here and
// shared by the windows bound in turn.
TvriSoftTarget g_target = kTargetAtLoad;
// The texture of the current pass. Image and texel pointers are borrowed from the texture, and
// they are fetched again when the texture pointer changes.
TvriSoftTexture g_texture;
double g_opacity = 1.0;

// ---- graph_fns ----
void* soft_alloc_device_data(tvri_window*) { return getmem(sizeof(tvri_soft_window_data)); }

// The upper ends of the window object's pixel bounds.
int32_t largest_pixel(const tvri_window* w, int which) {
  // The driver window may be null or have no owner yet; both give 0. Index 1 is the largest x and
  // 3 the largest y.
  const auto* window = static_cast<const TvrWindow*>(w ? w->owner : nullptr);
  return window ? window->matrices.bounds[which] : 0;
}
// The largest y goes into the second member and 0 into the first; the x version below has them the
// other way round. Both return 0 even when there is no place for the result.
int32_t soft_y_extent(tvri_window* w, TvriExtent* out) {
  if (out) *out = TvriExtent{0.0, static_cast<double>(largest_pixel(w, 3)), 0, 0};
  return 0;
}
int32_t soft_x_extent(tvri_window* w, TvriExtent* out) {
  if (out) *out = TvriExtent{static_cast<double>(largest_pixel(w, 1)), 0.0, 0, 0};
  return 0;
}

struct Prototype {
  bool built = false;
  TvriGraphFns fns;
};
// The function table is filled once, on the first request, and then copied out.
Prototype g_proto;

}  // namespace

// These hand out references, so a caller changes the module state itself and not a copy.
TvriSoftTarget& tvri_soft_target() { return g_target; }
TvriSoftTexture& tvri_soft_texture() { return g_texture; }
double& tvri_soft_opacity() { return g_opacity; }

void tvri_soft_reset_module() {
  // The depth buffer must be released before the target is overwritten, because the target holds
  // the only pointer to it. The colour buffer belongs to an image and is just forgotten.
  rlsmem(g_target.depth);
  g_target = kTargetAtLoad;
  g_texture = TvriSoftTexture{};
  g_opacity = 1.0;
}

namespace tvri_soft {

const TvrM4x4* model_to_raster(TvrPad* pad) {
  TvrRenderState* rs = block_of(pad);
  // The update has to come before the test: it rebuilds what is out of date, and a raster bit
  // still set afterwards means that no usable matrix exists. Callers then get null and must not
  // draw with an old matrix.
  itvrRenderStateUpdateAltComposite(pad);
  return rs->stale_bits & TVR_STALE_RASTER ? nullptr : &rs->model_to_raster;
}

const TvrSpaceRecord* space_record(const TvrPad* pad) {
  const TvrWindow* w = pad ? pad->window : nullptr;
  // Null when any link from the activity to the current frame is absent, so callers need a single
  // test.
  return w && w->current_frame ? w->current_frame->record : nullptr;
}

// The pixels that drawing may touch, as inclusive bounds: the target cut by the space record. With
// rows of 640 pixels and a record from 100 to 800, x runs from 100 to 639. A record that lies
// outside the target leaves an upper bound below its lower one, which is an empty box.
PixelBox pixel_box(const TvrPad* pad, const TvriSoftTarget& t) {
  PixelBox b{0, t.row_width - 1, 0, t.rows - 1};
  // Both buffers are needed. The upper bound -1 makes a loop from x0 to x1 run zero times.
  if (!t.color || !t.depth) return PixelBox{0, -1, 0, -1};
  if (const TvrSpaceRecord* r = space_record(pad)) {
    const int32_t* p = r->pixel_bounds;
    b.x0 = std::max(b.x0, p[0]);
    b.x1 = std::min(b.x1, p[1]);
    b.y0 = std::max(b.y0, p[2]);
    b.y1 = std::min(b.y1, p[3]);
  }
  return b;
}

}  // namespace tvri_soft

// The table belongs to the driver window, so the activities of one window share their lights. It
// is null until tvri_softshade_create_window has attached the device data.
tvri_soft_light* tvri_soft_window_lights(const TvrPad* pad) {
  const TvrWindow* w = pad ? pad->window : nullptr;
  const tvri_window* dw = w ? w->driver_window : nullptr;
  const auto* data = static_cast<const tvri_soft_window_data*>(dw ? dw->device_data : nullptr);
  return data ? data->lights : nullptr;
}

// ---- Window operations ----

int32_t tvri_softshade_graph_fns(TvriGraphFns* out) {
  if (!g_proto.built) {
    // The driver frame's no-ops, then the software device's own entries.
    tvri_soft_fill_graphics_fns(&g_proto.fns);
    g_proto.fns.create_window = tvri_softshade_create_window;
    g_proto.fns.destroy_window = tvri_softshade_destroy_window;
    g_proto.fns.get_y_extent = soft_y_extent;
    g_proto.fns.get_x_extent = soft_x_extent;
    g_proto.fns.alloc_device_data = soft_alloc_device_data;
    g_proto.built = true;
  }
  // A copy, so a window that changes its own table leaves the prototype alone.
  if (out) *out = g_proto.fns;
  return 1;
}

int32_t tvri_softshade_create_window(tvri_window* w, int32_t, const wchar16*, int16_t) {
  // The allocation goes through the window's own table, which must therefore be filled in by
  // tvri_softshade_graph_fns beforehand. A null window takes the same failure path.
  auto* data = static_cast<tvri_soft_window_data*>(w ? w->graph_fns.alloc_device_data(w) : nullptr);
  if (!data) {
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE,
                 "Failed to allocate memory for new window in tvri_softshade_create_window.");
    return TVR_FAILED;
  }
  data->lights = static_cast<tvri_soft_light*>(getmem(TVRI_SOFT_LIGHTS * sizeof(tvri_soft_light)));
  w->device_data = data;
  return 0;
}

int32_t tvri_softshade_destroy_window(tvri_window* w) {
  // A second call ends here, since the pointer is cleared below.
  if (!w || !w->device_data) return -1;
  auto* data = static_cast<tvri_soft_window_data*>(w->device_data);
  // The lights go first, because the data block holds the only pointer to them.
  rlsmem(data->lights);
  rlsmem(data);
  w->device_data = nullptr;
  return 0;
}

// Makes room for n depths of four bytes. The buffer grows and does not shrink, so switching
// between a large and a small window costs no new allocation. On failure the old buffer is gone
// too, and the null pointer turns off the clears that test for it.
TvrStatus tvri_soft_reserve_depth(int64_t n) {
  if (g_target.depth_capacity < n) {
    const int64_t old = g_target.depth_capacity;
    // The pixel limit is tested before the byte count is narrowed to int.
    auto* grown = n <= kTvrImageMaxPixels
                      ? static_cast<uint32_t*>(getmem_or_null(static_cast<int>(n * 4)))
                      : nullptr;
    // The old entries keep their depths; the new part is zero.
    if (grown && g_target.depth) memcpy(grown, g_target.depth, static_cast<size_t>(old) * 4);
    rlsmem(g_target.depth);
    g_target.depth = grown;
    // Without a buffer nothing is held, so a later bind tries again.
    g_target.depth_capacity = grown ? n : 0;
  }
  return g_target.depth ? TVR_OK : TVR_FAILED;
}

// Points the module at the activity's image, which tvri_softshade_init_buffers put into the frame
// buffer. Without pixels the colour pointer becomes null, so that no later drawing reaches the
// window bound before.
TvrStatus tvri_soft_bind_device_window(TvrPad* pad) {
  auto* image = static_cast<TvrImage*>(pad ? pad->fb.buffer : nullptr);
  if (!image || !image->image) {
    g_target.color = nullptr;
    return TVR_FAILED;
  }
  g_target.row_width = image->width;
  g_target.rows = image->height;
  g_target.color = image->image;
  // Widened before the multiplication, so that a large image does not overflow 32 bits.
  const int64_t n = static_cast<int64_t>(image->width) * image->height;
  return g_target.depth_capacity < n ? tvri_soft_reserve_depth(n) : TVR_OK;
}

int32_t tvri_soft_set_window_bounds(TvriWindowRef ref) {
  tvri_window* w = tvri_resolve_window(ref);
  const auto* image = static_cast<const TvrImage*>(w ? w->image : nullptr);
  if (image && w->block) {
    // Inclusive bounds in the order x-min, x-max, y-min, y-max: an image of 640 x 480 gives 0,
    // 639, 0, 479.
    w->block[0] = 0;
    w->block[1] = image->width - 1;
    w->block[2] = 0;
    w->block[3] = image->height - 1;
  }
  return 0;
}

// Brings the window's image to the size of the window. A call that finds the size right and the
// pixels present changes nothing, so it can be made before each drawing.
TvrStatus tvri_soft_ensure_window_image(TvrWindow* window) {
  tvri_window* dw = window ? window->driver_window : nullptr;
  if (!dw) return TVR_FAILED;
  const int32_t w = window->matrices.width, h = window->matrices.height;
  bool changed = false;
  if (!dw->image) {
    TvrImage* image = nullptr;
    TvrStatus rc = TvrImageCreate(&image);
    if (rc != TVR_OK) return rc;
    // Attached before it has pixels: if the next step fails, a later call finds this image and
    // does not create a second one.
    dw->image = image;
    changed = true;
  }
  auto* image = static_cast<TvrImage*>(dw->image);
  if (changed || image->width != w || image->height != h || !image->image) {
    TvrStatus rc = TvrImageSetData(image, TVR_PIXEL_ARGB, w, h, nullptr);
    if (rc != TVR_OK) return rc;
    changed = true;
  }
  if (changed) {
    // Bounds and depth buffer depend on the image size, so they follow each change of it.
    tvri_soft_set_window_bounds(tvriRef(dw));
    tvri_soft_reserve_depth(static_cast<int64_t>(w) * h);
  }
  return TVR_OK;
}

int32_t tvri_window_write_image(TvriWindowRef ref, TvrImage* image, int32_t x, int32_t y,
                                const int32_t* rect) {
  tvri_window* w = tvri_resolve_window(ref);
  // Tested before the window, so a negative offset answers 26 even when the window is missing too.
  if (rect && (rect[0] < 0 || rect[1] < 0)) return 26;
  const auto* window = static_cast<const TvrWindow*>(w ? w->owner : nullptr);
  // A window object found here also proves that w is not null, which the call below relies on.
  if (!window || !window->current || window->current->device_kind == TVR_DRAWPLATFORM_NODEVICE)
    return 100;
  // Images here are true colour or palette images, which the write takes
  // as they are.
  return w->graph_fns.write_image(w, image, x, y, rect);
}

// ---- Activity entries ----

TvrStatus tvri_softshade_init_limits(TvrPad* pad) {
  // The no-device limits are set first and then partly overwritten; the status returned is theirs.
  TvrStatus rc = itvrNodevInitLimits(pad);
  TvrCapabilities& c = pad->caps;
  // Words 1 to 16 of the software column: levels 2, six user planes, linear
  // fog, eight lights.
  static const int32_t kWords[16] = {2, 2, 2, 6, 2, 1, 0, 2, 0, 0, 2, 8, 0, 2, 2, 2};
  memcpy(c.words, kWords, sizeof kWords);
  c.spare_word = 0;
  // This is the same bit that tvri_softshade_apply_state tests; if one changes, the other must
  // too.
  c.applied_groups = 0x8000;  // only transparency goes through apply_state
  c.draws_images = 0;
  return rc;
}

TvrStatus tvri_softshade_init_buffers(TvrPad* pad) {
  TvrStatus rc = itvrNodevInitBuffers(pad);
  TvrFrameBuffer& f = pad->fb;
  const TvrWindow* w = pad->window;
  // The buffer is the driver window's image as it stands now, so tvri_soft_ensure_window_image has
  // to run earlier for it to be set.
  f.buffer = w && w->driver_window ? w->driver_window->image : nullptr;
  f.word = 1;
  f.buffer_level = 2;
  f.double_buffer_level = 2;
  f.stereo_level = 0;
  // An empty changed area: the lower ends start at the largest int and the upper ends at the
  // smallest, so the first point merged in by minimum and maximum sets all four.
  f.changed[0] = f.changed[2] = INT_MAX;
  f.changed[1] = f.changed[3] = INT_MIN;
  return rc;
}

// ---- Clears ----

namespace {

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The saturation keeps values beyond the
// int range from overflowing.
int32_t round_away(double v) { return saturate(v >= 0.0 ? v + 0.5 : v - 0.5, 0); }

// The comparisons are exact. A mapping that is off by a tiny amount simply takes the longer way
// through the matrices.
bool is_identity(const TvrViewMap& v) {
  return v.scale == 1.0 && v.orientation == 0 && v.x_offset == 0.0 && v.y_offset == 0.0;
}

// Inclusive device pixel bounds of a device rectangle (x-min, x-max, y-min,
// y-max), reported and clipped to the target when wider than a row.
struct PixelRect {
  int32_t x0, x1, y0, y1;
};
bool to_pixels(const double* r, const char* stride_message, PixelRect* out) {
  // A negative size returns before the output is written, so the caller must not read it after
  // false.
  if (r[1] - r[0] < 0.0 || r[3] - r[2] < 0.0) return false;
  // The upper edges are exclusive in device units and inclusive in pixels, hence the minus one: 0
  // to 100 gives pixels 0 to 99. A width of 0.4 from 0 gives 0 to -1, which is empty.
  PixelRect p{round_away(r[0]), round_away(r[1] - 1.0), round_away(r[2]), round_away(r[3] - 1.0)};
  // Tested before the clipping below, which would hide a rectangle that is too wide.
  if (p.x1 - p.x0 + 1 > g_target.row_width)
    dbg_err_crash("itvrSoftDevwindowClearBuffers", "%s", stride_message);
  // Never past a row or the buffer, whatever the rectangle says.
  p.x0 = p.x0 < 0 ? 0 : p.x0;
  p.y0 = p.y0 < 0 ? 0 : p.y0;
  p.x1 = p.x1 > g_target.row_width - 1 ? g_target.row_width - 1 : p.x1;
  p.y1 = p.y1 > g_target.rows - 1 ? g_target.rows - 1 : p.y1;
  *out = p;
  // False also when the clipping left nothing; fill_rows relies on a box with at least one pixel.
  return p.x1 >= p.x0 && p.y1 >= p.y0;
}

// Fills the first row by hand and copies it to the others. The box must be non-empty and inside
// the target: a negative column count would become a huge size in the copy.
void fill_rows(uint32_t* buffer, const PixelRect& p, uint32_t value) {
  // 64 bits, so that y * W below is computed without overflow.
  const int64_t W = g_target.row_width;
  uint32_t* first = buffer + p.y0 * W + p.x0;
  const int32_t columns = p.x1 - p.x0 + 1;
  for (int32_t i = 0; i < columns; ++i) first[i] = value;
  for (int32_t y = p.y0 + 1; y <= p.y1; ++y)
    memcpy(buffer + y * W + p.x0, first, static_cast<size_t>(columns) * sizeof(uint32_t));
}

// A clear depth 0 .. 1 as stored: trunc(d * 4294967295), clamped.
uint32_t depth_word(double d) {
  // Testing the ends first keeps the conversion inside the range of 32 bits. In between the value
  // is cut down: 0.5 gives 2147483647 = 0x7FFFFFFF.
  return d <= 0.0 ? 0u : d >= 1.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(d * 4294967295.0);
}

// Packs a colour of 0 to 1 with the top byte set to 2. Channels are clamped and then cut down, not
// rounded: (1, 0.5, 0) gives 0x02FF7F00.
uint32_t gradient_word(const double* c) {
  auto byte = [](double v) {
    return v <= 0.0 ? 0u : v >= 1.0 ? 255u : static_cast<uint32_t>(v * 255.0);
  };
  return byte(c[0]) << 16 | 0x02000000u | byte(c[1]) << 8 | byte(c[2]);
}

// The gradient colour at a device point: t = y / H + 0.5 in window units.
void gradient_at(const TvrPad* pad, const TvrM4x3* inverse_map, double x, double y,
                 double* out) {
  const TvrWindow* w = pad->window;
  const double p[3] = {x, y, 0.0};
  double q[3];
  // Device to window units first, then the view mapping is undone, the reverse of the way the
  // window's rectangle is brought to the device in itvrSoftDevwindowClearBuffers.
  tvrV1x3MultM4x4(p, &pad->matrices.from_device, q);
  if (inverse_map) tvrV1x3MultM4x3(q, inverse_map, q);
  const double H = w->matrices.extent[1];
  // The window's origin is its centre. With a height of 2, y = -1 gives t = 0 and the second
  // colour, y = 0 the even mix, y = 1 the first colour. A window without height gets the even mix,
  // not a division by zero.
  const double t = H > 0.0 ? q[1] / H + 0.5 : 0.5;
  for (int k = 0; k < 3; ++k) {
    // Shifts of 16, 8 and 0 take out red, green and blue in turn.
    const int shift = 16 - 8 * k;
    const double top = kByteUnit[(w->gradient_colors[0] >> shift) & 0xFF];
    const double bottom = kByteUnit[(w->gradient_colors[1] >> shift) & 0xFF];
    out[k] = t * top + (1.0 - t) * bottom;
  }
}

}  // namespace

TvrStatus tvri_softshade_clear(TvrPad* pad, const double* rect, uint32_t mask, double d) {
  if (!rect) return tvri_softshade_clear_pixels(pad, nullptr, mask, d);
  int32_t px[4];
  TvrStatus rc = itvrActivityRectToPixels(pad, rect, px, nullptr);
  if (rc == TVR_PAGE_RANGE) return TVR_OK;  // nothing of the window left to clear
  if (rc != TVR_OK) return rc;
  // The conversion gives a start and a size, the pixel clear wants inclusive corners: 10, 20 with
  // size 30 x 40 becomes 10, 20, 39, 59.
  const int32_t corners[4] = {px[0], px[1], px[0] + px[2] - 1, px[1] + px[3] - 1};
  return tvri_softshade_clear_pixels(pad, corners, mask, d);
}

// The rectangle is x-min, y-min, x-max, y-max, inclusive, and not in the order that PixelRect and
// pixel_box use. Null means the whole target. An invisible window or an unbound target counts as
// success with nothing done.
TvrStatus tvri_softshade_clear_pixels(TvrPad* pad, const int32_t* rect, uint32_t mask, double d) {
  if (!pad || !block_of(pad)->window_space.visible) return TVR_OK;
  const TvriSoftTarget& t = g_target;
  if (!t.color || !t.depth) return TVR_OK;
  const int32_t W = t.row_width, H = t.rows;
  int32_t x0 = 0, y0 = 0, x1 = W - 1, y1 = H - 1;
  if (rect) {
    x0 = rect[0] > 0 ? rect[0] : 0;
    y0 = rect[1] > 0 ? rect[1] : 0;
    x1 = rect[2] < W - 1 ? rect[2] : W - 1;
    y1 = rect[3] < H - 1 ? rect[3] : H - 1;
  }
  // A rectangle wholly outside the target ends here, so fill_rows gets at least one pixel.
  if (x1 < x0 || y1 < y0) return TVR_OK;
  const bool whole = x0 == 0 && y0 == 0 && x1 == W - 1 && y1 == H - 1;
  const PixelRect p{x0, x1, y0, y1};
  const size_t row_bytes = static_cast<size_t>(x1 - x0 + 1) * sizeof(uint32_t);
  if (mask & 2u) {
    const size_t all = static_cast<size_t>(W) * H * sizeof(uint32_t);
    // The two usual clear depths can be set bytewise, since their words are four equal bytes:
    // 0x00000000 and 0xFFFFFFFF. Other depths, and clears of a part, need the word fill.
    if (whole && d < 1e-8)
      memset(t.depth, 0, all);
    else if (whole && std::fabs(1.0 - d) < 1e-8)
      memset(t.depth, 0xFF, all);
    else
      fill_rows(t.depth, p, depth_word(d));
    if (pad->window) pad->window->needs_clear = 0;
  }
  if (mask & 1u) {
    const TvrWindow* w = pad->window;
    const TvrImage* bg = w && w->background_kind != 0 ? itvrWindowBackgroundImage(pad->window) : nullptr;
    // Both pointers step by the same W, so the background must be exactly as wide as the target;
    // it may be higher. When it does not fit, the plain background colour is used.
    if (bg && bg->image && bg->width == W && bg->height >= H) {
      for (int32_t y = y0; y <= y1; ++y)
        memcpy(t.color + static_cast<int64_t>(y) * W + x0, bg->image + static_cast<int64_t>(y) * W + x0,
               row_bytes);
    } else {
      fill_rows(t.color, p, w ? w->background_color : 0u);
    }
  }
  return TVR_OK;
}

TvrStatus tvri_softshade_set_depth_test(TvrPad*, int16_t on) {
  g_target.depth_test = on ? 1 : 0;
  return TVR_OK;
}

TvrStatus tvri_softshade_reset_state(TvrPad* pad) {
  if (pad) pad->applied_state = 608;
  // Back to the state before any transparency was applied; tvri_softshade_apply_state sets a level
  // from 0 to 16.
  g_target.stipple_level = -1;
  // With the texture forgotten, the next tvri_softshade_set_cur_texplace fetches image and texels
  // anew.
  g_texture.texture = nullptr;
  g_texture.texplace = nullptr;
  return TVR_OK;
}

TvrStatus tvri_softshade_apply_state(TvrPad* pad, uint32_t groups) {
  if (!pad || !(groups & 0x8000u)) return TVR_OK;
  TvrRenderState* rs = block_of(pad);
  const int32_t t = rs->transparency;
  // Maps 0 to 100 per cent onto 17 levels: 50 gives 8.5, cut down to 8, and 5 still gives 0. 100
  // would give 17, which the next line holds at 16.
  int32_t level = t <= 0 ? 0 : static_cast<int32_t>(t / 100.0 * 17.0);
  g_target.stipple_level = level > 16 ? 16 : level;
  // Marks the group as handed over to the device; other pending groups stay pending.
  rs->device_change_bits &= ~0x8000u;
  return TVR_OK;
}

// Writes one pixel, clipped to the target. With the depth test on, a pixel as near as the stored
// one still wins, so of two equal depths the later is seen. With the test off the depth buffer is
// neither read nor changed.
void tvri_soft_put_pixel(int32_t x, int32_t y, double z, double r, double g, double b) {
  if (!inside(g_target, x, y)) return;
  const int64_t i = static_cast<int64_t>(y) * g_target.row_width + x;
  if (g_target.depth_test) {
    const uint32_t d = depth_of(z, 0xFFFFFFFFu);
    if (g_target.depth[i] < d) return;
    g_target.depth[i] = d;
  }
  g_target.color[i] = pack(r, g, b);
}

TvrStatus tvri_softshade_draw_points(TvrPad* pad, int32_t count, const float* xyz) {
  if (!pad || count <= 0 || !xyz) return TVR_OK;
  const TvrM4x4* m = model_to_raster(pad);
  const TvrSpaceRecord* record = space_record(pad);
  // The record is needed as well as the matrix, because it tells whether the division below
  // applies.
  if (!m || !record) return TVR_NOT_SUPPORTED;
  const uint32_t c = block_of(pad)->device_color;
  // This is 1 / 255; it turns the colour bytes into the range 0 to 1 that the pixel writer takes.
  const double k = 0.00392156862745098;
  const double r = ((c >> 16) & 0xFF) * k, g = ((c >> 8) & 0xFF) * k, b = (c & 0xFF) * k;
  const auto& a = m->matrix;
  for (int32_t i = 0; i < count; ++i) {
    const double x = xyz[3 * i], y = xyz[3 * i + 1], z = xyz[3 * i + 2];
    // Points are row vectors multiplied from the left, so the translation is in row 3 of the
    // matrix.
    double X = x * a[0][0] + y * a[1][0] + z * a[2][0] + a[3][0];
    double Y = x * a[0][1] + y * a[1][1] + z * a[2][1] + a[3][1];
    double Z = x * a[0][2] + y * a[1][2] + z * a[2][2] + a[3][2];
    // A parallel projection needs no division, and the fourth coordinate is not even computed for
    // it.
    if (record->perspective) {
      const double w = x * a[0][3] + y * a[1][3] + z * a[2][3] + a[3][3];
      X /= w;
      Y /= w;
      Z /= w;
    }
    tvri_soft_put_pixel(saturate(std::trunc(X), -1), saturate(std::trunc(Y), -1), Z, r, g, b);
  }
  return TVR_OK;
}

TvrStatus tvri_softshade_set_cur_texplace(TvrPad* pad, int32_t pass) {
  // Stored before anything can fail, so the pass is known even for those that need no texture and
  // return at once.
  g_texture.pass = pass;
  if (pass == 1 || pass == 2 || pass == 6 || pass == 7) return TVR_OK;
  if (!pad) return TVR_FAILED;
  const TvrRenderState* rs = block_of(pad);
  const TvrTextureLayer* entry = nullptr;
  // The back list is asked first; the front list counts only when no back layer is selected.
  for (int list = 0; list < 2 && !entry; ++list) {
    const uint32_t bits = rs->texture_select[list] & 0x3Fu;
    // The lowest set bit picks the layer: 0b000100 gives layer 2. Zero has to be kept out, because
    // the count of trailing zeros is undefined for it.
    if (bits) entry = &(list ? rs->front_textures : rs->back_textures)[__builtin_ctz(bits)];
  }
  if (!entry) {
    out_printf("tvri_softshade_set_cur_texplace: GSV Error with subset masks\n");
    return TVR_FAILED;
  }
  // Passes that stay on one texture skip the image lookup and conversion.
  if (entry->texture != g_texture.texture) {
    g_texture.texture = entry->texture;
    void* object = nullptr;
    if (TvrTextureGetImage(static_cast<TvrTexture*>(entry->texture), &object) != TVR_OK ||
        !object) {
      out_printf("tvri_softshade_set_cur_texplace: Unable to get image for texture\n");
      return TVR_FAILED;
    }
    auto* image = static_cast<TvrImage*>(object);
    // The conversion is made on the texture's own image, so its format stays ARGB afterwards and
    // the next fetch need not convert.
    if (image->pixelFormat != TVR_PIXEL_ARGB && TvrImageConvert(image, TVR_PIXEL_ARGB) != TVR_OK)
      return TVR_FAILED;
    uint32_t* texels = nullptr;
    int32_t width = 0, height = 0;
    if (TvrImageGetData(image, nullptr, &width, &height, &texels) != TVR_OK || !texels)
      return TVR_FAILED;
    g_texture.image = image;
    g_texture.width = width;
    g_texture.height = height;
    g_texture.texels = texels;
    g_texture.has_alpha = image->channels == 4 ? 1 : 0;
  }
  if (entry->placement != g_texture.texplace) g_texture.texplace = entry->placement;
  const auto* placement = static_cast<const TvrTexplace*>(g_texture.texplace);
  // Matrix and mode are read on each call, even for the same placement, so a change made to the
  // placement in between takes effect.
  if (!placement || TvrTexplaceGetMatrix(placement, &g_texture.matrix[0][0]) != TVR_OK ||
      TvrTexplaceGetMode(placement, &g_texture.mode) != TVR_OK)
    return TVR_FAILED;
  g_texture.entry_mode = entry->kind;
  return TVR_OK;
}

TvrStatus tvri_softshade_set_projection(TvrPad* pad, int16_t, double, double, double, double,
                                        double, double) {
  // The projection is already in the model-to-raster matrix.
  return pad && model_to_raster(pad) ? TVR_OK : TVR_NOT_SUPPORTED;
}

TvrStatus tvri_softshade_set_color_mask(TvrPad*, int16_t off) {
  g_target.color_writes_off = off;
  return TVR_OK;
}

// Updates one light in steps: what 4 just switches it, what 1 stops after the colour unless the
// light is ambient, and other values go on to the geometry. Values are written as they are
// checked, so a call that fails may already have changed the switch, the colour or the kind.
TvrStatus tvri_softshade_set_light(TvrPad* pad, int32_t index, int32_t what, int32_t kind,
                                   int32_t on, const double* color, const double* position,
                                   const double* direction, double angle) {
  tvri_soft_light* lights = tvri_soft_window_lights(pad);
  if (!lights || index < 0 || index >= TVRI_SOFT_LIGHTS) return TVR_FAILED;
  tvri_soft_light& light = lights[index];
  light.on = on ? 1 : 0;
  if (what == 4) return TVR_OK;
  if (!color) return TVR_FAILED;
  for (int k = 0; k < 3; ++k) light.color[k] = color[k];
  // An ambient light has neither place nor direction, so the colour completes it.
  if (kind == TVRI_LIGHT_AMBIENT) {
    light.kind = TVRI_LIGHT_AMBIENT;
    return TVR_OK;
  }
  if (what == 1) return TVR_OK;
  light.kind = kind;
  switch (kind) {
    case TVRI_LIGHT_DIRECTIONAL:
      if (!direction) return TVR_FAILED;
      // Stored reversed: the vector points from the surface towards the light.
      for (int k = 0; k < 3; ++k) light.vector[k] = static_cast<float>(-direction[k]);
      return TVR_OK;
    case TVRI_LIGHT_POINT:
    case TVRI_LIGHT_SPOT:
      if (!position || (kind == TVRI_LIGHT_SPOT && !direction)) return TVR_FAILED;
      for (int k = 0; k < 3; ++k) light.vector[k] = static_cast<float>(position[k]);
      if (kind == TVRI_LIGHT_SPOT) {
        for (int k = 0; k < 3; ++k) light.spot_direction[k] = static_cast<float>(direction[k]);
        // The angle is in radians. Storing its cosine lets a shader compare it with a dot product
        // without trigonometry for each point.
        light.spot_cos = static_cast<float>(std::cos(angle));
      }
      return TVR_OK;
    default:
      return TVR_FAILED;
  }
}

// ---- The raster-export clear ----

TvrStatus itvrSoftDevwindowClearBuffers(TvrPad* pad, const double* rect, uint32_t mask,
                                        double d) {
  if (!pad || !pad->window || !block_of(pad)->window_space.visible) return TVR_OK;
  if (!g_target.color || !g_target.depth) return TVR_FAILED;
  // Rectangles of the caller need the activity's pixel conversion, which
  // the render context does not provide yet.
  if (rect) return TVR_NOT_SUPPORTED;
  const TvrWindow* w = pad->window;
  const TvrViewMap& map = pad->viewport.view_map;
  const bool mapped = !is_identity(map);
  // Filled and used only when the view mapping is not the identity; otherwise gradient_at gets
  // null and skips that step.
  TvrM4x3 forward, inverse;
  if (mapped) {
    tvrViewMapToM4x3(&map, &forward);
    tvrViewMapToM4x3Inverse(&map, &inverse);
  }
  // The whole window in window units, through the view mapping and the
  // window-to-device matrix, clamped to the activity's viewport.
  const double ex = w->matrices.extent[0] / 2.0, ey = w->matrices.extent[1] / 2.0;
  // The window lies around its origin, so an extent of 13 x 10 gives x from -6.5 to 6.5 and y from
  // -5 to 5.
  double r[4] = {-ex, ex, -ey, ey}, device[4];
  if (mapped) {
    double m[4];
    // Into a second array, so the source is not overwritten while it is being read.
    tvrRectangleMultM4x3(r, &forward, m);
    memcpy(r, m, sizeof r);
  }
  tvrRectangleMultM4x4(r, &pad->matrices.to_device, device);
  const double* v = pad->fb.viewport;
  // The viewport may list its y bounds in either order, so they are sorted before the clamp.
  const double ylo = v[2] < v[3] ? v[2] : v[3], yhi = v[2] < v[3] ? v[3] : v[2];
  // If window and viewport do not meet, an upper bound ends below its lower one; to_pixels then
  // returns false and nothing is filled.
  device[0] = device[0] < v[0] ? v[0] : device[0];
  device[1] = device[1] > v[1] ? v[1] : device[1];
  device[2] = device[2] < ylo ? ylo : device[2];
  device[3] = device[3] > yhi ? yhi : device[3];

  TvrStatus rc = TVR_OK;
  PixelRect p;
  if ((mask & 1u) && to_pixels(device, "Negative STRIDE - Bad data", &p)) {
    int32_t kind = w->background_kind;
    // A picture background without its texture falls back to the plain colour.
    if ((kind == 2 || kind == 3) && !w->background_texture) kind = 0;
    if (kind == 0) {
      fill_rows(g_target.color, p, w->background_color);
    } else if (kind == 1) {
      double c[3], end[3], step[3];
      // In orientations 0 and 2 the gradient still runs along device y, so each row has one
      // colour. In the others it is turned on its side and each column has one.
      const bool along_rows = map.orientation == 0 || map.orientation == 2;
      gradient_at(pad, mapped ? &inverse : nullptr, device[0], device[2], c);
      // The second sample is taken at the far end of the direction in which the colour changes;
      // the other coordinate stays put.
      gradient_at(pad, mapped ? &inverse : nullptr, along_rows ? device[0] : device[1],
                  along_rows ? device[3] : device[2], end);
      const double span = along_rows ? device[3] - device[2] : device[1] - device[0];
      // The colour change per pixel: from 0 to 1 over 200 pixels the step is 0.005. An empty span
      // gets step 0 and no division.
      for (int k = 0; k < 3; ++k) step[k] = span > 0.0 ? (end[k] - c[k]) / span : 0.0;
      const int64_t W = g_target.row_width;
      if (along_rows) {
        for (int32_t y = p.y0; y <= p.y1; ++y) {
          const uint32_t word = gradient_word(c);
          for (int32_t x = p.x0; x <= p.x1; ++x) g_target.color[y * W + x] = word;
          for (int k = 0; k < 3; ++k) c[k] += step[k];
        }
      } else {
        for (int32_t x = p.x0; x <= p.x1; ++x) {
          const uint32_t word = gradient_word(c);
          for (int32_t y = p.y0; y <= p.y1; ++y) g_target.color[y * W + x] = word;
          for (int k = 0; k < 3; ++k) c[k] += step[k];
        }
      }
    } else {
      // Background pictures go through the picture layer's viewport
      // mapping, which is not built.
      rc = TVR_NOT_SUPPORTED;
    }
  }
  // Done whatever became of the colour part, so a picture background that is not supported still
  // has its depth cleared.
  if (mask & 2u) {
    const double* vp = block_of(pad)->window_space.viewport;
    const double from_record[4] = {vp[0], vp[1], vp[2] < vp[3] ? vp[2] : vp[3],
                                   vp[2] < vp[3] ? vp[3] : vp[2]};
    // During a redraw the depth clear covers the rectangle worked out above; otherwise it covers
    // the viewport of the window space, again with its y bounds sorted.
    const double* r2 = w->redraw_set ? device : from_record;
    if (to_pixels(r2, "Negative STRIDE (2nd case) - Bad data", &p))
      fill_rows(g_target.depth, p, depth_word(d));
  }
  return rc;
}

namespace {
TvrStatus ignore_i16(TvrPad*, int16_t) { return TVR_OK; }
}  // namespace

TvrStatus itvrSoftshadeInitActivityFunctions(TvrPad* pad) {
  // The generic table must come first: it would overwrite the software entries, and operations not
  // replaced below keep their generic version.
  itvrGenericInitActivityFunctions(pad);
  TvrPadOps& o = pad->ops;
  o.init_limits = tvri_softshade_init_limits;
  o.init_buffers = tvri_softshade_init_buffers;
  o.clear = tvri_softshade_clear;
  o.set_depth_test = tvri_softshade_set_depth_test;
  // Depth writes follow the depth test; the comparison is always new <= stored.
  o.set_depth_write = ignore_i16;
  o.set_depth_compare = ignore_i16;
  o.reset_state = tvri_softshade_reset_state;
  o.apply_state = tvri_softshade_apply_state;
  o.raster_line = tvri_softshade_raster_line;
  o.raster_triangle = tvri_softshade_raster_triangle;
  o.draw_points = tvri_softshade_draw_points;
  o.draw_polyline = tvri_softshade_draw_polyline;
  o.draw_triangle = tvri_softshade_draw_triangle;
  o.draw_triangles = tvri_softshade_draw_triangles;
  o.draw_triangle_parts = tvri_softshade_draw_triangle_parts;
  o.set_cur_texplace = tvri_softshade_set_cur_texplace;
  o.set_projection = tvri_softshade_set_projection;
  o.set_color_mask = tvri_softshade_set_color_mask;
  o.set_light = tvri_softshade_set_light;
  o.draw_bitmaps = tvri_softshade_draw_bitmaps;
  return TVR_OK;
}
