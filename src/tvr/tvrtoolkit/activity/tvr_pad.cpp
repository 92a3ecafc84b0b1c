// Activity data objects, the null device, the generic entries and the
// render-context set-up a push runs.
#include "tvr/tvrtoolkit/activity/tvr_pad.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/scene/tvr_linestyle.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// Creates and destroys activity data objects and fills each one's operation table according to its
// activity and device kind. Drivers hand in their set-up functions and drawing stages beforehand;
// these sit in process-wide variables that creation and the generic entries consult. The null
// device's table is the base: the generic table replaces six of its entries and a visit replaces
// three. Once an object exists, init_limits has to run before init_buffers, because the viewport
// matrices need the physical and screen ranges that the limits step copies.
const char* const kActivityNames[] = {
    "TVR_ACTIVITY_NONE",        "TVR_ACTIVITY_DRAW_FOREGROUND", "TVR_ACTIVITY_DRAW_BACKGROUND",
    "TVR_ACTIVITY_DRAW_DYNAMIC", "TVR_ACTIVITY_EXPORT",          "TVR_ACTIVITY_SELECTION",
    "TVR_ACTIVITY_VISIT"};

// Null until a driver installs it, and creating an export activity then answers TVR_NOT_SUPPORTED;
// the two device pointers below work the same way.
TvrExportSetupFn g_export_setup;
TvrDeviceActivitySetupFn g_opengl_setup;
TvrDeviceActivitySetupFn g_gdi_setup;
TvrPipelineStages g_stages;

// ---- The null device's entries: accept and draw nothing ----
TvrStatus ok0(TvrPad*) { return TVR_OK; }
TvrStatus ok_clear(TvrPad*, const double*, uint32_t, double) { return TVR_OK; }
TvrStatus ok_i16(TvrPad*, int16_t) { return TVR_OK; }
TvrStatus ok_clear_color(TvrPad*, int16_t, int16_t) { return TVR_OK; }
TvrStatus ok_fog(TvrPad*, int32_t, double, double, double, const double*) { return TVR_OK; }
TvrStatus ok_u32(TvrPad*, uint32_t) { return TVR_OK; }
TvrStatus ok_i32(TvrPad*, int32_t) { return TVR_OK; }
TvrStatus ok_rline(TvrPad*, const TvrRasterPoint*, const TvrRasterPoint*) { return TVR_OK; }
TvrStatus ok_rtri(TvrPad*, const TvrRasterPoint*, int16_t) { return TVR_OK; }
TvrStatus ok_points(TvrPad*, int32_t, const float*) { return TVR_OK; }
TvrStatus ok_line(TvrPad*, const float*, const float*) { return TVR_OK; }
TvrStatus ok_polyline(TvrPad*, const TvrPipePolyline*) { return TVR_OK; }
TvrStatus ok_segments(TvrPad*, const float*, int32_t) { return TVR_OK; }
TvrStatus ok_polylines(TvrPad*, const float*, const int32_t*, int32_t) { return TVR_OK; }
TvrStatus ok_pset(TvrPad*, const TvrPolylineSet*, const TvrPrimAttrArray*, uint32_t, int16_t) {
  return TVR_OK;
}
TvrStatus ok_triangle(TvrPad*, int16_t, int16_t, uint32_t, const TvrPipeVertex*,
                      const TvrPipeVertex*, const TvrPipeVertex*) {
  return TVR_OK;
}
TvrStatus ok_polygon(TvrPad*, const TvrTriStripSet*, const TvrStripAttributes*, uint32_t) {
  return TVR_OK;
}
TvrStatus ok_csegs(TvrPad*, intptr_t, const float*, int32_t, const float*, int16_t,
                   const uint32_t*) {
  return TVR_OK;
}
TvrStatus ok_image(TvrPad*, void*, const double*, const int32_t*) { return TVR_OK; }
TvrStatus ok_viewport(TvrPad*, double, double, double, double) { return TVR_OK; }
TvrStatus ok_projection(TvrPad*, int16_t, double, double, double, double, double, double) {
  return TVR_OK;
}
TvrStatus ok_light(TvrPad*, int32_t, int32_t, int32_t, int32_t, const double*, const double*,
                   const double*, double) {
  return TVR_OK;
}
TvrStatus ok_enable_planes(TvrPad*, int32_t max, uint32_t mask, const double*,
                           uint32_t* enabled) {
  // Nothing clips here; say which of the asked planes fit.
  uint32_t fit = 0;
  int32_t n = 0;
  // The mask holds two bits for each of 16 planes, and either bit asks for the plane. Lower planes
  // are taken first: with max 1 and mask 0xD, plane 0 fits with bits 0x1, plane 1 does not, so the
  // result is TVR_FAILED with enabled set to 0x1.
  for (int p = 0; p < 16; ++p) {
    uint32_t bits = mask & (3u << (2 * p));
    if (!bits) continue;
    if (n >= max) {
      if (enabled) *enabled = fit;
      return TVR_FAILED;
    }
    fit |= bits;
    ++n;
  }
  if (enabled) *enabled = fit;
  return TVR_OK;
}
TvrStatus ok_disable_planes(TvrPad*, int32_t, uint32_t) { return TVR_OK; }
TvrStatus ok_erase(TvrPad*, const float*, const float*) { return TVR_OK; }
TvrStatus ok_bitmaps(TvrPad*, int32_t, const double*, const TvrGlyphBitmap*) { return TVR_OK; }

// The reset_state entry: no cache to forget; the applied word as devices
// leave it after a reset.
TvrStatus nodev_reset_state(TvrPad* pad) {
  pad->applied_state = 608;
  return TVR_OK;
}

// ---- Generic entries ----
TvrStatus generic_polyline_set(TvrPad* pad, const TvrPolylineSet* set,
                               const TvrPrimAttrArray* attributes, uint32_t clip, int16_t styled) {
  // The stages are read at each call, so installing or clearing them also affects pads whose
  // tables were filled earlier.
  if (!g_stages.polyline_set) return TVR_NOT_SUPPORTED;
  return g_stages.polyline_set(pad, set, attributes, clip, styled);
}
TvrStatus generic_polygon(TvrPad* pad, const TvrTriStripSet* strips,
                          const TvrStripAttributes* attributes, uint32_t clip) {
  if (!g_stages.tri_strips) return TVR_NOT_SUPPORTED;
  return g_stages.tri_strips(pad, strips, attributes, clip);
}
TvrStatus generic_colored_segments(TvrPad* pad, intptr_t, const float* color, int32_t count,
                                   const float* vertices, int16_t one_color,
                                   const uint32_t* colors) {
  if (!g_stages.segments) return TVR_NOT_SUPPORTED;
  g_stages.segments(pad, color, count, vertices, one_color, colors);
  return TVR_OK;
}

// The window's current activity's polyline entry, given the calling pad.
TvrStatus send_polyline(TvrPad* pad, const TvrPipePolyline* p) {
  TvrWindow* w = pad->window;
  TvrPad* target = w && w->current ? w->current : pad;
  // An empty entry counts as success: while a selection, whose slots are empty, is current, the
  // line is dropped without an error.
  if (!target->ops.draw_polyline) return TVR_OK;
  return target->ops.draw_polyline(pad, p);
}

// Gives 0 when the pad has no window or the window has no current frame.
uint32_t current_line_color(const TvrPad* pad) {
  const TvrWindow* w = pad->window;
  return w && w->current_frame ? static_cast<uint32_t>(w->current_frame->attributes.color) : 0;
}

// Builds the record of a two-point line. The end points are copied into it, while longer polylines
// add their inner points afterwards through middle and count, which point into the caller's array.
TvrPipePolyline segment_record(const TvrPad* pad, const float* p0, const float* p1) {
  TvrPipePolyline r{};
  r.mode = TVR_PIPE_COLOR_NONE;
  memcpy(r.first, p0, sizeof r.first);
  r.first_color = current_line_color(pad);
  r.stride = 1;
  r.count = 0;
  memcpy(r.last, p1, sizeof r.last);
  return r;
}

// ---- Visits ----
TvrStatus visit_begin(TvrPad* pad) {
  TvrWindow* w = pad->window;
  if (!w) return TVR_OK;
  w->visit_event_mask = 0x1EF;
  w->client_output = 1;
  // The window borrows the pad's block from here until visit_end, so the pad must outlive the
  // visit or be freed through visit_free, which drops the pointer.
  w->visit_callbacks = static_cast<TvrVisitCallbacks*>(pad->client_block);
  return TVR_OK;
}
TvrStatus visit_end(TvrPad* pad) {
  TvrWindow* w = pad->window;
  if (!w) return TVR_OK;
  w->client_output = 0;
  w->visit_callbacks = nullptr;
  return TVR_OK;
}
TvrStatus visit_free(TvrPad* pad) {
  // Compared before the block is released, and cleared only on a match, so the callbacks of
  // another visit on the same window stay in place.
  if (pad->window && pad->window->visit_callbacks == pad->client_block)
    pad->window->visit_callbacks = nullptr;
  rlsmem(pad->client_block);
  // Creation's failure path releases client_block again after calling destroy, so a pointer left
  // here would be freed twice.
  pad->client_block = nullptr;
  return TVR_OK;
}

// Rounds half away from zero.
int32_t round_away(double v) {
  // The cast truncates towards zero, so the half is added with the value's own sign: 2.5 becomes 3
  // and -2.5 becomes -3. The value must fit in int32_t.
  return static_cast<int32_t>(v >= 0.0 ? v + 0.5 : v - 0.5);
}

}  // namespace

const char* itvrActivityName(int32_t activity) {
  // The range follows the seven names of the table; adding an activity means extending both.
  return activity >= 0 && activity <= 6 ? kActivityNames[activity] : "";
}

void itvrVisitBlockClear(TvrVisitCallbacks* block) {
  if (block) memset(block, 0, sizeof *block);
}

// ---- The empty slots ----
TvrStatus itvrPadReserved(TvrPad* pad) {
  // A null pad and an empty slot give the same answer. The null device's table does not set this
  // slot or the three stencil ones below, so they need a driver that does.
  return pad && pad->ops.reserved ? pad->ops.reserved(pad) : TVR_NOT_SUPPORTED;
}
TvrStatus itvrPadClearStencil(TvrPad* pad) {
  return pad && pad->ops.clear_stencil ? pad->ops.clear_stencil(pad) : TVR_NOT_SUPPORTED;
}
TvrStatus itvrPadSetStencilTest(TvrPad* pad, int16_t on) {
  return pad && pad->ops.set_stencil_test ? pad->ops.set_stencil_test(pad, on)
                                          : TVR_NOT_SUPPORTED;
}
TvrStatus itvrPadSetStencilMode(TvrPad* pad, int32_t mode) {
  return pad && pad->ops.set_stencil_mode ? pad->ops.set_stencil_mode(pad, mode)
                                          : TVR_NOT_SUPPORTED;
}

// ---- Render state ----

void itvrRenderStateInitDevice(TvrRenderState* b) {
  tvrM4x3Identity(&b->device_transform);
  b->lit_sides = 3;
  b->face_selection = 3;
  b->blend_mode = 0;
  // Front and back start with identical values here and in the lines below, so neither side
  // differs until something sets it.
  for (int i = 0; i < 3; ++i) b->back_colors[i] = b->front_colors[i] = 0xFFFFFFFFu;
  b->back_shine = b->front_shine = 0;
  b->back_reflection = b->front_reflection = 0.0;
  b->back_alpha = b->front_alpha = 1.0;
  b->transparency = 0;
  b->back_texture_count = b->front_texture_count = 0;
  b->same_textures = 0;
  b->device_color = 0xFFFFFFFFu;
  b->dash_length = 0;
  b->dash_pattern = -1;
  b->device_line_width = 0;
  b->device_point_size = 0;
  b->device_code[0] = b->device_code[1] = 0;
  // Marks every group as changed, so none of the defaults just stored passes for a value the
  // device already has.
  b->device_change_bits = TVR_RS_ALL_CHANGED;
}

void itvrRenderStateReset(TvrPad*, TvrRenderState* b) {
  b->base_saved = 0;
  b->base_inverse_saved = 0;
  itvrLineAttributesSetLinestyle(&b->line, itvrLinestyleSolid());
  b->in_placement = 0;
  b->placed_elsewhere = 0;
  b->placement_class_bit = 1;
  // All bits set: nothing cached from before the reset counts as current.
  b->stale_bits = 0xFFFFFFFFu;
  b->fog_on = 0;
  // The device part is reset through the shared routine, so a new device field needs its default
  // in that routine alone. The fields set after this call are not touched by it.
  itvrRenderStateInitDevice(b);
  b->occlusion_pass = 1;
  b->sub_pass = 0;
  b->gpu_clip_state = TVR_CLIP_STATE_RESET;
}

// ---- The type row and the object ----

void itvrPadRegisterType(TvrSession* session) {
  // Has to run before the first pad is created, since creation passes itvrObjectInit the type
  // number and no size.
  itvrTypeRowSet(session, TVR_T_PAD, "TVR_T_PAD", sizeof(TvrPad), 1);
}

TvrStatus TvrPadGetActivity(const TvrPad* pad, int32_t* out) {
  TvrStatus rc = itvrObjectCheckReadable(pad, TVR_T_PAD);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = pad->activity;
  return TVR_OK;
}

void itvrPadSetExportSetup(TvrExportSetupFn fn) { g_export_setup = fn; }

void itvrPadSetDeviceSetup(int32_t device_kind, TvrDeviceActivitySetupFn fn) {
  // Other device kinds are ignored without a report, and a null function removes the earlier one.
  if (device_kind == TVR_DRAWPLATFORM_OPENGL) g_opengl_setup = fn;
  if (device_kind == TVR_DRAWPLATFORM_WINGDI) g_gdi_setup = fn;
}

void itvrPadSetPipelineStages(const TvrPipelineStages* stages) {
  // Copied by value, so the caller's structure need not live on; null empties every stage.
  g_stages = stages ? *stages : TvrPipelineStages{};
}

TvrStatus itvrCreatePlatformActivityData(TvrPad** out, TvrWindow* window, int32_t activity,
                                         int32_t device_kind, void* extra) {
  // A null holder is refused before anything is allocated. Past this test the holder is null on
  // every failure, so a caller cannot pick up a half-made pad.
  if (!out) return TVR_FAILED;
  *out = nullptr;
  void* object = nullptr;
  if (itvrObjectInit(itvrGetContext(), &object, TVR_T_PAD) != TVR_OK || !object) {
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "itvrCreatePlatformActivityData:  Error allocating memory.");
    return TVR_FAILED;
  }
  auto* pad = static_cast<TvrPad*>(object);
  pad->session = tvrGetSession();
  pad->context = itvrGetContext();
  pad->window = window;
  pad->activity = activity;
  pad->device_kind = device_kind;
  pad->owned = 0;
  pad->immediate_mode = 1;
  pad->current_block = nullptr;
  pad->applied_state = 0;
  pad->client_block = nullptr;
  // The draw block gets its starting values first and is then copied whole, so the frame block
  // begins identical to it.
  TvrRenderState& second = pad->blocks[TVR_PAD_DRAW_BLOCK];
  second.occlusion_pass = 1;
  second.placement_class_bit = 1;
  pad->blocks[TVR_PAD_FRAME_BLOCK] = second;

  TvrStatus rc;
  // The activity is looked at before the device: exports, selections and visits are set up the
  // same way on every device kind, and the remaining activities go by device_kind.
  switch (activity) {
    case TVR_ACTIVITY_EXPORT:
      rc = g_export_setup ? g_export_setup(pad, extra) : TVR_NOT_SUPPORTED;
      break;
    case TVR_ACTIVITY_SELECTION:
      rc = TVR_OK;  // selection never draws: every slot stays empty
      break;
    case TVR_ACTIVITY_VISIT:
      rc = itvrVisitCreateDrawData(pad, window, static_cast<const TvrVisitCallbacks*>(extra));
      break;
    default:
      switch (device_kind) {
        case TVR_DRAWPLATFORM_NODEVICE:
          rc = tvri_nodev_init_activity(pad, activity, nullptr);
          break;
        case TVR_DRAWPLATFORM_OPENGL:
          rc = g_opengl_setup ? g_opengl_setup(pad, activity, nullptr) : TVR_NOT_SUPPORTED;
          break;
        case TVR_DRAWPLATFORM_XWINDOWS:
          // Succeeds for a draw activity without filling any entry, so code that uses such a pad
          // has to cope with empty slots.
          rc = tvri_soft_init_activity(pad, activity, nullptr);
          break;
        case TVR_DRAWPLATFORM_WINGDI:
          rc = g_gdi_setup ? g_gdi_setup(pad, activity, nullptr) : TVR_NOT_SUPPORTED;
          break;
        default:
          rc = TVR_FAILED;
          break;
      }
  }
  if (rc != TVR_OK) {
    // A table that was not filled must not be pushed: no half activity.
    if (pad->ops.destroy) pad->ops.destroy(pad);
    // Covers a set-up that attached a client block but installed no destroy entry to release it.
    // visit_free has already nulled the pointer when it ran just above.
    rlsmem(pad->client_block);
    itvrObjectFree(&object);
    return rc;
  }
  *out = pad;
  return TVR_OK;
}

TvrStatus itvrDestroyPlatformActivityData(TvrPad** holder) {
  // Null or already cleared holders count as destroyed, so calling this twice through the same
  // holder is harmless.
  if (!holder || !*holder) return TVR_OK;
  TvrPad* pad = *holder;
  // Runs while the object is still allocated, because the entry works on the pad's own fields. If
  // it fails, the object is kept and the holder still points to it.
  TvrStatus rc = pad->ops.destroy ? pad->ops.destroy(pad) : TVR_OK;
  if (rc != TVR_OK) {
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "itvrDestroyPlatformActivityData: Error destroying object.");
    return rc;
  }
  // itvrObjectFree takes the address of a void pointer, so it gets a local one, and the caller's
  // holder is cleared only after the release succeeded.
  void* object = pad;
  if (itvrObjectFree(&object) != TVR_OK) {
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "itvrDestroyPlatformActivityData: Error releasing memory.");
    return TVR_FAILED;
  }
  *holder = nullptr;
  return TVR_OK;
}

// ---- Null device ----

TvrStatus itvrNodevNoop(TvrPad*) { return TVR_OK; }

TvrStatus itvrNodevInitActivityFunctions(TvrPad* pad) {
  TvrPadOps& o = pad->ops;
  o.begin = ok0;
  o.init_limits = itvrNodevInitLimits;
  o.init_buffers = itvrNodevInitBuffers;
  o.end = ok0;
  o.destroy = ok0;
  o.restore_static = ok0;
  o.clear = ok_clear;
  o.set_depth_test = ok_i16;
  o.set_depth_write = ok_i16;
  o.set_depth_compare = ok_i16;
  o.flush = ok0;
  o.set_clear_color = ok_clear_color;
  o.make_current = ok0;
  o.fog_off = ok0;
  o.fog_on = ok_fog;
  o.set_line_smooth = ok_i16;
  o.reset_state = nodev_reset_state;
  o.apply_state = ok_u32;
  o.raster_line = ok_rline;
  o.raster_triangle = ok_rtri;
  o.draw_points = ok_points;
  o.draw_line = ok_line;
  o.draw_polyline = ok_polyline;
  o.draw_segments = ok_segments;
  o.draw_polylines = ok_polylines;
  o.draw_polyline_set = ok_pset;
  o.draw_triangle = ok_triangle;
  // This slot and the next are set to null rather than to an accepting entry, so they have to be
  // tested before a call.
  o.draw_triangles = nullptr;
  o.draw_triangle_parts = nullptr;
  o.draw_polygon = ok_polygon;
  o.draw_colored_segments = ok_csegs;
  o.draw_image = ok_image;
  o.set_cur_texplace = ok_i32;
  o.set_viewport = ok_viewport;
  o.set_projection = ok_projection;
  o.set_color_mask = ok_i16;
  o.set_light = ok_light;
  o.enable_clip_planes = ok_enable_planes;
  o.disable_clip_planes = ok_disable_planes;
  o.erase_rect = ok_erase;
  o.draw_bitmaps = ok_bitmaps;
  o.set_front_face = ok0;
  return TVR_OK;
}

TvrStatus itvrGenericInitActivityFunctions(TvrPad* pad) {
  // Must come first, as it writes the slots replaced below. draw_polyline keeps its do-nothing
  // entry, and the generic line, segment and polyline entries all end there, so nothing of theirs
  // appears until a driver supplies its own.
  itvrNodevInitActivityFunctions(pad);
  pad->ops.draw_line = itvrGenericDrawLine;
  pad->ops.draw_segments = itvrGenericDrawSegments;
  pad->ops.draw_polylines = itvrGenericDrawPolylines;
  pad->ops.draw_polyline_set = generic_polyline_set;
  pad->ops.draw_polygon = generic_polygon;
  pad->ops.draw_colored_segments = generic_colored_segments;
  return TVR_OK;
}

TvrStatus tvri_nodev_init_activity(TvrPad* pad, int32_t activity, void*) {
  pad->device_kind = TVR_DRAWPLATFORM_NODEVICE;
  pad->activity = activity;
  itvrNodevNoop(pad);
  // Just the three draw activities are accepted. On refusal the table is left unfilled, and
  // creation then discards the pad.
  if (activity < TVR_ACTIVITY_DRAW_FOREGROUND || activity > TVR_ACTIVITY_DRAW_DYNAMIC)
    return TVR_FAILED;
  pad->activity = activity;
  return itvrNodevInitActivityFunctions(pad);
}

TvrStatus tvri_soft_init_activity(TvrPad* pad, int32_t activity, void*) {
  pad->device_kind = TVR_DRAWPLATFORM_XWINDOWS;
  itvrNodevNoop(pad);
  // Checks the same range as the null device but leaves the operation table as it is.
  if (activity < TVR_ACTIVITY_DRAW_FOREGROUND || activity > TVR_ACTIVITY_DRAW_DYNAMIC)
    return TVR_FAILED;
  return TVR_OK;
}

TvrStatus itvrNodevInitLimits(TvrPad* pad) {
  TvrCapabilities& c = pad->caps;
  // Set before the scale step below, which derives the depth words from it.
  c.depth_mask = 0xFFFFFFFFu;
  // Words 1 to 16 of the null column: levels 1, six user planes, no fog,
  // eight lights.
  static const int32_t kWords[16] = {1, 1, 1, 6, 0, 0, 0, 1, 0, 0, 1, 8, 0, 1, 1, 1};
  memcpy(c.words, kWords, sizeof kWords);
  c.line_level = 0;
  c.applied_groups = 0;
  c.draws_images = 0;
  const TvrWindow* w = pad->window;
  // Without a window the viewport keeps what it held, and the scale is computed from that.
  if (w) {
    const TvrScreenMap& m = w->screen_map;
    pad->viewport.phys_width = m.phys_width;
    pad->viewport.phys_height = m.phys_height;
    pad->viewport.screen_x[0] = m.screen_x[0];
    pad->viewport.screen_x[1] = m.screen_x[1];
    // Device rows count from the bottom.
    pad->viewport.screen_y[0] = m.screen_y[1];
    // With the rows swapped, a screen range of 0 to 1000 is stored as 1000 to 0, which makes the y
    // scale of the viewport matrices negative.
    pad->viewport.screen_y[1] = m.screen_y[0];
    pad->viewport.view_map = TvrViewMap{1.0, 0, 0.0, 0.0};
  }
  // Needs the screen map and the depth mask from above and produces the pixel size that the next
  // two lines use as the largest point size and line width.
  TvrStatus rc = itvrRenderContextSetupScale(pad);
  c.max_point_size = c.pixel_size;
  c.max_line_width = c.pixel_size;
  c.foreground = 0;
  return rc;
}

TvrStatus itvrNodevInitBuffers(TvrPad* pad) {
  TvrFrameBuffer& f = pad->fb;
  f.buffer = nullptr;
  f.red_bits = f.green_bits = f.blue_bits = 8;
  f.alpha_bits = 0;
  f.stencil_bits = 0;
  f.buffer_level = 1;
  f.double_buffer_level = 1;
  f.stereo_level = 0;
  const TvrWindow* w = pad->window;
  if (w) {
    const TvrScreenMap& m = w->screen_map;
    f.viewport[0] = m.window_x[0];
    f.viewport[1] = m.window_x[1];
    // Swapped like the screen rows in itvrNodevInitLimits; both ranges have to be turned the same
    // way for the matrices to agree.
    f.viewport[2] = m.window_y[1];
    f.viewport[3] = m.window_y[0];
    pad->viewport.window_x[0] = f.viewport[0];
    pad->viewport.window_x[1] = f.viewport[1];
    pad->viewport.window_y[0] = f.viewport[2];
    pad->viewport.window_y[1] = f.viewport[3];
  }
  // Relies on the physical sizes and screen ranges that itvrNodevInitLimits stored; if they are
  // still zero this returns TVR_INVALID. The fields below are cleared even then, and the error is
  // returned at the end.
  TvrStatus rc = itvrRenderContextSetupViewport(pad);
  f.word16 = 0;
  memset(f.changed, 0, sizeof f.changed);
  f.changed_flag = 0;
  return rc;
}

TvrStatus itvrNodevCreateDrawData(TvrWindow* window) {
  // Nothing here writes into this small block; it makes draw_data non-null and is released by
  // itvrNodevDestroyDrawData.
  window->draw_data = getmem(sizeof(int32_t));
  if (!window->draw_data) {
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "itvrNodevCreateDrawData: Error allocating memory.");
    return TVR_FAILED;
  }
  return TVR_OK;
}

TvrStatus itvrNodevDestroyDrawData(TvrWindow* window) {
  rlsmem(window->draw_data);
  window->draw_data = nullptr;
  return TVR_OK;
}

// The soft device keeps no draw data, so the window's pointer is left as it is by both calls.
TvrStatus tvri_soft_create_draw_data(TvrWindow*) { return TVR_OK; }
TvrStatus tvri_soft_destroy_draw_data(TvrWindow*) { return TVR_OK; }

// ---- Generic entries ----

TvrStatus itvrGenericDrawLine(TvrPad* pad, const float* p0, const float* p1) {
  TvrPipePolyline r = segment_record(pad, p0, p1);
  return send_polyline(pad, &r);
}

TvrStatus itvrGenericDrawSegments(TvrPad* pad, const float* pairs, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    // A segment takes six floats, two points of three: segment 2 starts at float 12 and ends at
    // float 15.
    TvrPipePolyline r = segment_record(pad, pairs + 6 * i, pairs + 6 * i + 3);
    TvrStatus rc = send_polyline(pad, &r);
    // Stops at the first error; the segments already sent are not taken back.
    if (rc != TVR_OK) return rc;
  }
  return TVR_OK;
}

TvrStatus itvrGenericDrawPolylines(TvrPad* pad, const float* points, const int32_t* counts,
                                   int32_t n) {
  const float* p = points;
  for (int32_t i = 0; i < n; ++i) {
    int32_t k = counts[i];
    // An empty polyline owns no points in the array, so it is skipped without moving p.
    if (k <= 0) continue;
    TvrPipePolyline r = segment_record(pad, p, p + 3 * (k - 1));
    // The end points travel in the record itself, and only the inner ones are counted. Four points
    // give first at float 0, last at float 9 and a count of 2 from float 3. A single point becomes
    // a line from the point to itself.
    r.count = k > 2 ? k - 2 : 0;
    r.middle = r.count ? p + 3 : nullptr;
    TvrStatus rc = send_polyline(pad, &r);
    if (rc != TVR_OK) return rc;
    p += 3 * k;
  }
  return TVR_OK;
}

// ---- Visits ----

TvrStatus itvrVisitCreateDrawData(TvrPad* pad, TvrWindow*, const TvrVisitCallbacks* block) {
  pad->activity = TVR_ACTIVITY_VISIT;
  pad->activity2 = 0;
  auto* copy = static_cast<TvrVisitCallbacks*>(getmem(sizeof(TvrVisitCallbacks)));
  if (block) *copy = *block;
  // The pad owns this copy, and visit_free releases it.
  pad->client_block = copy;
  // Draw calls on a visit pad therefore succeed without drawing; the callbacks are reached through
  // the window, where begin puts them. The three replacements must follow this call or they would
  // be overwritten.
  itvrNodevInitActivityFunctions(pad);
  pad->ops.begin = visit_begin;
  pad->ops.end = visit_end;
  pad->ops.destroy = visit_free;
  return TVR_OK;
}

// ---- Render-context set-up ----

TvrStatus itvrComputeViewportMatrices(const TvrScreenMap* v, TvrViewportMatrices* r) {
  if (!v || !r) return TVR_INVALID;
  // Works out one axis: its length in pixels, the first and last pixel, their number and the
  // physical extent. A window range of 0 to 800 gives pixels 0 to 799 and size 800; with 500
  // physical units over a screen range of 2000, the extent is 800 * 500 / 2000 = 200.
  auto axis = [](double p0, double p1, double phys, double smin, double smax, double* span,
                 int32_t* first, int32_t* last, int32_t* size, double* extent) {
    double d = p1 - p0;
    *span = fabs(d);
    // Orders the ends, so a reversed range such as the swapped y axis gives the same pixels. An
    // empty range at 5 gives first 5, last 4 and size 0.
    double lo = d > 0 ? p0 : p1, hi = d > 0 ? p1 : p0;
    *first = round_away(lo);
    *last = round_away(hi - 1.0);
    *size = *last - *first + 1;
    *extent = smax != smin ? fabs(d) * phys / (smax - smin) : 0.0;
    // A reversed screen range makes the quotient negative, while an extent is a length.
    if (*extent < 0) *extent = -*extent;
  };
  axis(v->window_x[0], v->window_x[1], v->phys_width, v->screen_x[0], v->screen_x[1],
       &r->pixel_span[0], &r->bounds[0], &r->bounds[1], &r->width, &r->extent[0]);
  axis(v->window_y[0], v->window_y[1], v->phys_height, v->screen_y[0], v->screen_y[1],
       &r->pixel_span[1], &r->bounds[2], &r->bounds[3], &r->height, &r->extent[1]);
  // The bounds, sizes and extents are already stored when this fails; the two matrices are left
  // untouched.
  if (v->phys_width == 0.0 || v->phys_height == 0.0) return TVR_INVALID;
  double a00 = (v->screen_x[1] - v->screen_x[0]) / v->phys_width;
  double a11 = (v->screen_y[1] - v->screen_y[0]) / v->phys_height;
  // Both scales are divisors in the inverse matrix below.
  if (a00 == 0.0 || a11 == 0.0) return TVR_INVALID;
  // The translation is the middle of the window range, so the origin lands in the centre of the
  // window.
  double a30 = (v->window_x[0] + v->window_x[1]) / 2.0;
  double a31 = (v->window_y[0] + v->window_y[1]) / 2.0;
  tvrM4x4Identity(&r->to_device);
  r->to_device.matrix[0][0] = a00;
  r->to_device.matrix[3][0] = a30;
  r->to_device.matrix[1][1] = a11;
  r->to_device.matrix[3][1] = a31;
  tvrM4x4ComputeData(&r->to_device);
  tvrM4x4Identity(&r->from_device);
  r->from_device.matrix[0][0] = 1.0 / a00;
  // Undoes scale and translation together. With a00 = 4 and a30 = 400, x = 10 goes to 440, and
  // back through 440 / 4 - 100 = 10.
  r->from_device.matrix[3][0] = -a30 / a00;
  r->from_device.matrix[1][1] = 1.0 / a11;
  r->from_device.matrix[3][1] = -a31 / a11;
  tvrM4x4ComputeData(&r->from_device);
  return TVR_OK;
}

TvrStatus itvrRenderContextSetupScale(TvrPad* pad) {
  const TvrScreenMap& v = pad->viewport;
  double dx = v.screen_x[1] - v.screen_x[0];
  double dy = v.screen_y[1] - v.screen_y[0];
  // An empty screen range gives 0 instead of a division by zero.
  double sx = dx != 0.0 ? fabs(v.phys_width / dx) : 0.0;
  double sy = dy != 0.0 ? fabs(v.phys_height / dy) : 0.0;
  TvrCapabilities& c = pad->caps;
  // The mean of the physical size of a pixel along both axes: 500 over 2000 is 0.25, 300 over 1000
  // is 0.3, so the pixel size is 0.275 and the tolerance 0.1375.
  c.pixel_size = (sx + sy) / 2.0;
  c.tolerance = c.pixel_size / 2.0;
  // The floor keeps the tolerance above zero even when both screen ranges are empty.
  if (c.tolerance < 0.005) c.tolerance = 0.005;
  double depth = static_cast<double>(c.depth_mask);
  // One millionth of the depth range, cut to a whole number. The full 32-bit mask gives 4294, and
  // the third word becomes 4294967295 - 17176 = 4294950119. A 16-bit mask of 65535 gives 0, which
  // leaves the third word equal to the mask.
  const uint32_t m = static_cast<uint32_t>(depth * 0.000001);
  c.depth_words[0] = m;
  c.depth_words[1] = m;
  c.depth_words[2] = c.depth_mask - 4 * m;
  return TVR_OK;
}

TvrStatus itvrRenderContextSetupViewport(TvrPad* pad) {
  TvrStatus rc = itvrComputeViewportMatrices(&pad->viewport, &pad->matrices);
  // Stops here so that the space frame is not set up from matrices that were not built.
  if (rc != TVR_OK) return rc;
  return itvrSpaceFrameSetupWindow(pad);
}
