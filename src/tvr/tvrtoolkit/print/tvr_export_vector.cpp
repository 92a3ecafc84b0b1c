// The export activity's vector operations: a window's frame drawn onto the
// printer's plotter. The activity's device units are plotter units (the
// scale set-up maps the paper onto them), so every point goes through the
// render state's model-to-raster matrix straight to the plotter. Lines and
// polylines become moves and draws, triangles filled polygons; the colour,
// width and line style in force are sent when they change.
#include <cmath>
#include <climits>
#include <cstddef>
#include <cstring>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/print/tvr_export.h"
#include "tvr/tvrtoolkit/scene/tvr_linestyle.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/print/tvr_paper.h"
#include "tvr/tvrtoolkit/print/tvr_plotter.h"
#include "tvr/tvrtoolkit/print/tvr_printer.h"
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// What the plotter was last given, so that each change is sent once.
struct VectorState {
  TvrExportData data;
  bool begun;
  bool color_sent;
  uint32_t color;
  bool width_sent;
  int32_t width;  // tenths of a device unit
  const void* style;
  bool style_sent;
};
static_assert(offsetof(VectorState, data) == 0, "the export data leads the block");

VectorState* state_of(const TvrPad* pad) {
  return pad ? static_cast<VectorState*>(pad->client_block) : nullptr;
}

TvrRenderState* block_of(TvrPad* pad) {
  return pad->current_block ? pad->current_block : &pad->blocks[TVR_PAD_DRAW_BLOCK];
}

// The composite of the export data is the current model-to-raster matrix;
// false while that is stale.
bool take_matrix(TvrPad* pad, VectorState* s) {
  itvrRenderStateUpdateAltComposite(pad);
  const TvrRenderState* b = block_of(pad);
  if (b->stale_bits & TVR_STALE_RASTER) return false;
  s->data.composite = b->model_to_raster;
  return true;
}

// Colour, width and style of the block, where they changed. word: a
// colour (0xRRGGBB) or a colour reference's index (top bit set), whose
// user value selects the plotter's pen.
TvrStatus sync_attributes(TvrPad* pad, VectorState* s, uint32_t word) {
  TvrRenderState* b = block_of(pad);
  TvrStatus rc = TVR_OK;
  if (!s->color_sent || word != s->color) {
    TvrColorref* ref = nullptr;
    if (word & 0x80000000u) itvrColorrefFromIndex(word, &ref);
    if (ref) {
      rc = itvrExportColorref(&s->data, ref);
    } else {
      const uint32_t rgb = word & 0x80000000u ? b->device_color : word;
      rc = itvrExportColor(&s->data, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                           (rgb & 0xFF) / 255.0);
    }
    s->color = word;
    s->color_sent = true;
    s->width_sent = true;  // the colour applies the width again
    s->width = b->device_line_width;
    if (rc != TVR_OK) return rc;
  }
  if (!s->width_sent || b->device_line_width != s->width) {
    s->width = b->device_line_width;
    s->width_sent = true;
    // Tenths of a device unit, which is the plotter's.
    if ((rc = itvrExportLineWidth(&s->data, s->width / 10.0)) != TVR_OK) return rc;
  }
  const TvrWindow* w = pad->window;
  const void* style = w && w->current_frame ? w->current_frame->attributes.line_style : nullptr;
  if (!s->style_sent || style != s->style) {
    s->style = style;
    s->style_sent = true;
    rc = itvrExportLineStyle(&s->data, static_cast<const TvrLinestyle*>(style));
  }
  return rc;
}

TvrStatus vector_polyline(TvrPad* pad, const TvrPipePolyline* p) {
  VectorState* s = state_of(pad);
  if (!s || !p) return TVR_OK;
  if (!take_matrix(pad, s)) return TVR_NOT_SUPPORTED;
  TvrStatus rc = sync_attributes(pad, s, p->first_color & 0x80000000u ? p->first_color : p->first_color & 0xFFFFFF);
  if (rc != TVR_OK) return rc;
  // Two end points and the middle ones in stride.
  const int64_t n = int64_t{p->count} + 2;
  if (n > INT32_MAX / 3) return TVR_INVALID;
  std::vector<double> q(static_cast<size_t>(3 * n));
  for (int k = 0; k < 3; k++) {
    q[k] = p->first[k];
    q[3 * (n - 1) + k] = p->last[k];
  }
  for (int32_t i = 0; i < p->count; i++)
    for (int k = 0; k < 3; k++)
      q[3 * (i + 1) + k] = p->middle[3 * static_cast<int64_t>(i) * p->stride + k];
  const int32_t counts[1] = {static_cast<int32_t>(n)};
  return itvrExportPolylines(&s->data, 1, counts, q.data());
}

// How much a lit face turns to the viewer, from its normal in eye space:
// a light at the eye gives the plotter the shading the screen shows,
// without the window's light list.
double facing(const TvrPad* pad, const TvrPipeVertex* const* v) {
  const TvrWindow* w = pad->window;
  if (!w || !w->current_frame) return 1.0;
  const auto& m = w->current_frame->modelling.matrix;
  double p[3][3];
  for (int i = 0; i < 3; i++)
    for (int c = 0; c < 3; c++)
      p[i][c] = v[i]->position[0] * m[0][c] + v[i]->position[1] * m[1][c] + v[i]->position[2] * m[2][c];
  double a[3], b[3];
  for (int k = 0; k < 3; k++) a[k] = p[1][k] - p[0][k], b[k] = p[2][k] - p[0][k];
  const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  return len > 0 ? std::fabs(n[2]) / len : 1.0;
}

// The face's colour: its vertices' when the pipeline gave them colours,
// else the material's diffuse colour, shaded by its facing when lit.
uint32_t face_color(TvrPad* pad, int16_t side, int16_t lit, uint32_t mask,
                    const TvrPipeVertex* const* v) {
  auto byte = [](double x) {
    return x <= 0 ? 0u : x >= 1 ? 255u : static_cast<uint32_t>(x * 255 + 0.5);
  };
  const bool front = side & 1;
  double c[3];
  if (mask & (front ? 0x220u : 0x440u)) {
    const double* vc = front ? v[0]->front_color : v[0]->back_color;
    for (int k = 0; k < 3; k++) c[k] = vc[k];
  } else {
    const TvrRenderState* b = block_of(pad);
    const uint32_t diffuse = (front ? b->front_colors : b->back_colors)[1];
    const double f = lit ? 0.3 + 0.7 * facing(pad, v) : 1.0;
    for (int k = 0; k < 3; k++) c[k] = ((diffuse >> (16 - 8 * k)) & 0xFF) / 255.0 * f;
  }
  return byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

TvrStatus vector_triangle(TvrPad* pad, int16_t side, int16_t lit, uint32_t mask, const TvrPipeVertex* v0,
                          const TvrPipeVertex* v1, const TvrPipeVertex* v2) {
  VectorState* s = state_of(pad);
  if (!s || !v0 || !v1 || !v2) return TVR_OK;
  if (!take_matrix(pad, s)) return TVR_NOT_SUPPORTED;
  const TvrPipeVertex* v[3] = {v0, v1, v2};
  TvrStatus rc = sync_attributes(pad, s, face_color(pad, side, lit, mask, v));
  if (rc != TVR_OK) return rc;
  float points[9];
  for (int i = 0; i < 3; i++)
    for (int k = 0; k < 3; k++) points[3 * i + k] = static_cast<float>(v[i]->position[k]);
  const int32_t ends[1] = {3};
  return itvrExportStrips(&s->data, 1, ends, points);
}

TvrStatus vector_begin(TvrPad* pad) {
  VectorState* s = state_of(pad);
  if (!s || s->begun) return TVR_OK;
  TvrPrinter* printer = s->data.printer;
  TvrStatus rc = itvrExportBegin(&s->data, pad->window, printer);
  if (rc != TVR_OK) return TVR_FAILED;
  s->begun = true;
  return TVR_OK;
}

TvrStatus vector_end(TvrPad* pad) {
  VectorState* s = state_of(pad);
  if (!s || !s->begun) return TVR_OK;
  s->begun = false;
  return itvrExportEnd(&s->data, pad->window);
}

TvrStatus vector_destroy(TvrPad* pad) {
  vector_end(pad);
  return itvrExportDestroyData(pad);
}

// The paper in plotter units, the window's extent spread over it. (Ten
// units per inch each way, whatever the paper, would centre every drawing
// five inches from the corner and cut off the far side of small papers;
// the scale is the same.)
}  // namespace

TvrStatus itvrExportSetupScale(TvrPad* pad) {
  VectorState* s = state_of(pad);
  if (!s || !pad->window) return TVR_FAILED;
  TvrStatus rc = itvrNodevInitLimits(pad);
  if (rc != TVR_OK) return rc;
  TvrPrinter* p = s->data.printer;
  double pw = 0, ph = 0;
  itvrPaperInches(p->paper, &pw, &ph);
  const double ew = pad->window->matrices.extent[0], eh = pad->window->matrices.extent[1];
  if (!(pw > 0) || !(ph > 0) || !(ew > 0) || !(eh > 0)) return TVR_INVALID;
  const double upi = itvrPrinterUnitsPerInch(p);
  TvrScreenMap& m = pad->viewport;
  m = TvrScreenMap{};
  m.phys_width = ew;
  m.phys_height = eh;
  m.screen_x[1] = pw * upi;
  m.screen_y[1] = ph * upi;
  m.view_map.scale = 1.0;
  return itvrRenderContextSetupScale(pad);
}

TvrStatus itvrExportSetupViewport(TvrPad* pad) {
  TvrFrameBuffer& f = pad->fb;
  f.buffer = nullptr;
  f.red_bits = f.green_bits = f.blue_bits = 8;
  f.alpha_bits = 0;
  f.stencil_bits = 0;
  f.buffer_level = 1;
  f.double_buffer_level = 1;
  f.stereo_level = 0;
  TvrScreenMap& m = pad->viewport;
  m.window_x[0] = f.viewport[0] = m.screen_x[0];
  m.window_x[1] = f.viewport[1] = m.screen_x[1];
  m.window_y[0] = f.viewport[2] = m.screen_y[0];
  m.window_y[1] = f.viewport[3] = m.screen_y[1];
  TvrStatus rc = itvrRenderContextSetupViewport(pad);
  pad->clip_plane_count = 0;
  pad->clip_plane_mask = 0;
  return rc;
}

TvrStatus itvrExportVectorInitFunctions(TvrPad* pad) {
  TvrExportData* e = pad ? static_cast<TvrExportData*>(pad->client_block) : nullptr;
  if (!e || !e->printer || !e->printer->ops) return TVR_FAILED;
  // The activity's data grows to the vector state around the export data.
  auto* s = static_cast<VectorState*>(getmem_or_null(sizeof(VectorState)));
  if (!s) {
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "itvrExportSetupData: Error allocating memory.");
    return TVR_FAILED;
  }
  s->data = *e;
  rlsmem(e);
  pad->client_block = s;
  itvrGenericInitActivityFunctions(pad);
  TvrPadOps& o = pad->ops;
  o.begin = vector_begin;
  o.end = vector_end;
  o.destroy = vector_destroy;
  o.init_limits = itvrExportSetupScale;
  o.init_buffers = itvrExportSetupViewport;
  o.draw_polyline = vector_polyline;
  o.draw_triangle = vector_triangle;
  return TVR_OK;
}
