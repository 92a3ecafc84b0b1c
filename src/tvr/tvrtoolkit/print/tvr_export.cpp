// Vector export: output, pen state and the visit operations; the export
// entry points.
#include "tvr/tvrtoolkit/print/tvr_export.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "basictk/life/zom_life.h"
#include "basictk/baselib/ziz_text.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/wstr.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_io.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/frames/tvr_frame.h"
#include "tvr/tvrtoolkit/print/tvr_paper.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"
#include "tvr/tvrtoolkit/scene/tvr_linestyle.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/print/tvr_plotter.h"
#include "tvr/tvrtoolkit/print/tvr_print_int.h"
#include "tvr/tvrtoolkit/print/tvr_printer.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// Feeds a window's primitives to a plotter through the optional callbacks in the printer's ops
// table, and drives whole exports around that. The visit operations share one TvrExportData:
// transforms update its composite, colour and width calls update its pen and line_width, and the
// geometry calls read the composite to place their points. itvrExportBegin must run before them,
// since it clears that state and sets the printer, and itvrExportEnd closes what it opened. The
// entry points choose between raster and vector by output format. The vector path draws each
// window through a temporary sheet window and puts the output option back afterwards.
constexpr double kPi = 3.141592653589793;

// Null when there is no export data or printer. The visit operations treat that, and a null
// callback, as nothing to draw and return TVR_OK, so a plotter may leave out operations it does
// not support.
const TvrPlotterOps* ops(const TvrExportData* e) {
  return e && e->printer ? e->printer->ops : nullptr;
}

void transform(const TvrExportData* e, const double* p, double* out) {
  tvrV1x3MultM4x4(p, &e->composite, out);
}

// Must follow each change to modelling or device. The drawing operations read only the composite,
// so a missed call would leave them using the old transform.
void recompute(TvrExportData* e) { tvrM4x3MultM4x4(&e->modelling, &e->device, &e->composite); }

// A status of 0 starts a new stroke at p, and 1 draws to p from the previous point. The z
// coordinate is transformed but not passed on.
TvrStatus move(TvrExportData* e, const double* p, int32_t status) {
  const TvrPlotterOps* o = ops(e);
  if (!o || !o->move) return TVR_OK;
  double q[3];
  transform(e, p, q);
  return o->move(nullptr, q[0], q[1], status);
}

TvrStatus apply_width(TvrExportData* e) {
  const TvrPlotterOps* o = ops(e);
  if (!o || !o->width) return TVR_OK;
  // Works from the requested line_width, which is kept unadjusted, so repeated calls do not
  // compound the pen's adjustment.
  double w = itvrPenAdjustWidth(&e->pen, e->line_width, itvrPrinterUnitsPerInch(e->printer));
  return o->width(nullptr, w);
}

// The pen adjusts rgb in place before the plotter sees it, so the caller's array may change. The
// width is sent again after the colour because its adjustment also depends on the pen state.
TvrStatus send_color(TvrExportData* e, double* rgb, int32_t pen) {
  itvrPenAdjustColor(&e->pen, rgb);
  const TvrPlotterOps* o = ops(e);
  TvrStatus rc = o && o->color ? o->color(nullptr, rgb, pen) : TVR_OK;
  return rc != TVR_OK ? rc : apply_width(e);
}

}  // namespace

TvrStatus itvrExportBegin(TvrExportData* e, TvrWindow* window, TvrPrinter* p) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  if (!e || !p || !p->ops || !p->ops->begin) return TVR_FAILED;
  *e = TvrExportData{};
  e->printer = p;
  // A print manager printer gets no file here, so its plotter's begin receives a null file.
  if (p->type->index != TVR_TYPE_PRINTMGR_INDEX) {
    if (p->output_kind == TVR_OUTPUT_STDOUT) {
      // owns_file stays false for standard output, so neither a failed begin nor itvrExportEnd
      // closes it.
      e->file = hfz_stdout();
    } else {
      if (!p->output_name) return TVR_FAILED;
      e->file = hfz_open_path(wchar16_to_narrow(p->output_name).c_str(),
                              p->output_kind == TVR_OUTPUT_APPEND ? "a" : "w", 0);
      if (!e->file) return TVR_FAILED;
      e->owns_file = true;
    }
  }
  tvrM4x3Identity(&e->modelling);
  tvrM4x4Identity(&e->device);
  tvrM4x4Identity(&e->composite);
  e->line_style = nullptr;
  e->line_width = 0;
  itvrPenReset(&e->pen, p);
  itvrPenTableRead(nullptr);
  TvrStatus rc = p->ops->begin(window, p, e->file);
  // When the plotter refuses to begin, the file is closed here and ownership dropped, so a later
  // itvrExportEnd does not close it a second time.
  if (rc != TVR_OK && e->owns_file) {
    hfz_close_and_free(&e->file);
    e->owns_file = false;
  }
  return rc;
}

TvrStatus itvrExportEnd(TvrExportData* e, TvrWindow* window) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  if (!e || !e->printer) return TVR_FAILED;
  const TvrPlotterOps* o = ops(e);
  TvrStatus rc = o && o->end ? o->end(window) : TVR_OK;
  // The close stands before the rc test in the condition, so an owned file is closed even when the
  // plotter's end failed. A close error is reported only if there is no earlier error to return.
  if (e->owns_file && hfz_close_and_free(&e->file) != 0 && rc == TVR_OK) rc = TVR_FAILED;
  e->owns_file = false;
  e->file = nullptr;
  return rc;
}

TvrStatus itvrExportTransform4x4(TvrExportData* e, const double* m16) {
  if (!e || !m16) return TVR_INVALID;
  TvrM4x4 m;
  tvrAppM4x4ToM4x4(&m, m16);
  TvrM4x4 product;
  // The new matrix goes on the left. With row vectors it therefore acts on a point before the
  // device transform already in place. The product goes to a local because e->device is also an
  // operand.
  tvrM4x4MultM4x4(&m, &e->device, &product);
  e->device = product;
  recompute(e);
  return TVR_OK;
}

TvrStatus itvrExportTransform4x3(TvrExportData* e, const double* m12) {
  if (!e || !m12) return TVR_INVALID;
  TvrM4x3 m;
  int rc = tvrAppM4x3ToM4x3(m12, &m);
  // A rejected matrix returns before anything is stored, leaving modelling and composite as they
  // were.
  if (rc != 0) return rc;
  TvrM4x3 product;
  tvrM4x3MultM4x3(&m, &e->modelling, &product);
  e->modelling = product;
  recompute(e);
  return TVR_OK;
}

TvrStatus itvrExportLine(TvrExportData* e, const double* a, const double* b) {
  if (!e || !a || !b) return TVR_INVALID;
  TvrStatus rc = move(e, a, 0);
  return rc != TVR_OK ? rc : move(e, b, 1);
}

TvrStatus itvrExportLinePairs(TvrExportData* e, int32_t count, const double* points) {
  if (!e || count < 0 || (count && !points)) return TVR_INVALID;
  // Points are taken two at a time and a last unpaired one is ignored: a count of 5 draws 0-1 and
  // 2-3, and a count of 1 draws nothing.
  for (int32_t i = 0; i + 1 < count; i += 2) {
    TvrStatus rc = itvrExportLine(e, points + 3 * i, points + 3 * (i + 1));
    if (rc != TVR_OK) return rc;
  }
  return TVR_OK;
}

TvrStatus itvrExportPolylines(TvrExportData* e, int32_t count, const int32_t* counts,
                              const double* points) {
  if (!e || count < 0 || (count && (!counts || !points))) return TVR_INVALID;
  const double* p = points;
  for (int32_t i = 0; i < count; i++) {
    for (int32_t k = 0; k < counts[i]; k++) {
      // The first point of each polyline only positions the pen, so consecutive polylines are not
      // joined. A polyline of one point draws no segment.
      TvrStatus rc = move(e, p + 3 * k, k ? 1 : 0);
      if (rc != TVR_OK) return rc;
    }
    // A zero or negative count draws nothing and must not move p, or the following polylines would
    // read the wrong points.
    if (counts[i] > 0) p += 3 * counts[i];
  }
  return TVR_OK;
}

TvrStatus itvrExportColor(TvrExportData* e, double red, double green, double blue) {
  if (!e) return TVR_INVALID;
  // A plain colour carries no pen choice, so any pen selected by an earlier colorref is dropped
  // and the colour is sent as pen 1.
  itvrPenReset(&e->pen, e->printer);
  double rgb[3] = {red, green, blue};
  return send_color(e, rgb, 1);
}

TvrStatus itvrExportColorref(TvrExportData* e, TvrColorref* c) {
  if (!e) return TVR_INVALID;
  double rgb[3];
  TvrStatus rc = TvrColorrefGetRGB(c, &rgb[0], &rgb[1], &rgb[2]);
  if (rc != TVR_OK) return rc;
  intptr_t user = 0;
  TvrColorrefGetUserValue(c, &user);
  // The colorref's user value selects the pen. This has to come before send_color, whose colour
  // and width adjustments use the selected pen.
  itvrPenSelect(&e->pen, static_cast<int32_t>(user));
  return send_color(e, rgb, e->pen.pen);
}

TvrStatus itvrExportLineWidth(TvrExportData* e, double width) {
  if (!e) return TVR_INVALID;
  e->line_width = width;
  return apply_width(e);
}

TvrStatus itvrExportLineStyle(TvrExportData* e, const TvrLinestyle* style) {
  if (!e) return TVR_INVALID;
  e->line_style = style;
  const TvrPlotterOps* o = ops(e);
  if (!o) return TVR_OK;
  // A null style or one without dashes has to be sent as solid explicitly, otherwise the plotter
  // would keep the previous dash pattern.
  if (!style || style->dash_count <= 0) return o->solid ? o->solid(nullptr) : TVR_OK;
  return o->dash ? o->dash(nullptr, 0, style->dash_count, style->dash_list, style->dash_offset)
                 : TVR_OK;
}

TvrStatus itvrExportArc(TvrExportData* e, double radius, double start, double end,
                        const double* placement) {
  // Writing the test as !(radius > 0) also rejects a NaN radius.
  if (!e || !(radius > 0) || !std::isfinite(start) || !std::isfinite(end)) return TVR_INVALID;
  TvrM4x4 place, m;
  if (placement) tvrAppM4x4ToM4x4(&place, placement);
  else tvrM4x4Identity(&place);
  // Placement comes first, then the composite: the arc is built around the origin in its own
  // plane, with z = 0.
  tvrM4x4MultM4x4(&place, &e->composite, &m);
  const double(*a)[4] = m.matrix;
  // These four entries mix the arc's plane with depth. When all are near zero the arc stays flat
  // on the page and can go to the plotter as a true arc; otherwise it is drawn as chords.
  bool tilted = std::fabs(a[2][0]) > 1e-9 || std::fabs(a[2][1]) > 1e-9 ||
                std::fabs(a[0][2]) > 1e-9 || std::fabs(a[1][2]) > 1e-9;
  const TvrPlotterOps* o = ops(e);
  if (!o) return TVR_OK;
  auto at = [&](double angle, double* out) {
    double p[3] = {radius * std::cos(angle), radius * std::sin(angle), 0};
    tvrV1x3MultM4x4(p, &m, out);
  };
  if (tilted) {
    // Chords within a hundredth of the radius, at most 200.
    double sweep = end - start;
    // A chord spanning 2 * acos(0.99), about 0.283 radians, leaves the circle by 1 - 0.99 of the
    // radius. A full turn gives 6.283 / 0.283 = 22.2, so 23 steps.
    int steps = static_cast<int>(std::ceil(std::fabs(sweep) / (2 * std::acos(0.99))));
    // The lower bound matters for a zero sweep, which would otherwise give 0 steps and a division
    // by zero in the loop.
    steps = std::clamp(steps, 1, 200);
    for (int i = 0; i <= steps; i++) {
      double q[3];
      at(start + sweep * i / steps, q);
      TvrStatus rc = o->move ? o->move(nullptr, q[0], q[1], i ? 1 : 0) : TVR_OK;
      if (rc != TVR_OK) return rc;
    }
    return TVR_OK;
  }
  const double origin[3] = {0, 0, 0};
  double c[3], s[3], f[3];
  tvrV1x3MultM4x4(origin, &m, c);
  at(start, s);
  at(end, f);
  // The radius is measured after the transform, from centre to start point, so it is in plotter
  // units.
  double r = std::hypot(s[0] - c[0], s[1] - c[1]);
  double a0 = std::atan2(s[1] - c[1], s[0] - c[0]);
  // atan2 gives -pi to pi, and the start angle is moved to 0 to 2 pi. The end angle keeps the
  // caller's signed sweep and may pass 2 pi: a start at 270 degrees with a sweep of 180 ends at
  // 450.
  if (a0 < 0) a0 += 2 * kPi;
  return o->arc ? o->arc(nullptr, c, r, s, f, a0, a0 + (end - start)) : TVR_OK;
}

TvrStatus itvrExportStrips(TvrExportData* e, int32_t count, const int32_t* ends,
                           const float* points) {
  if (!e || count < 0 || (count && (!ends || !points))) return TVR_INVALID;
  const TvrPlotterOps* o = ops(e);
  const double(*c)[4] = e->composite.matrix;
  // A non-zero entry here makes w vary from point to point, so the coordinates need dividing by
  // it.
  bool projective = c[0][3] != 0 || c[1][3] != 0 || c[2][3] != 0;
  int32_t first = 0;
  for (int32_t s = 0; s < count; s++) {
    // Ends are cumulative and may not decrease; equal ends mean an empty strip. With ends 4 and 7,
    // points 0-3 give two triangles and points 4-6 give one. Strips before a bad end have already
    // been sent.
    if (ends[s] < first) return TVR_INVALID;
    double ring[3][3];
    for (int32_t i = first, k = 0; i < ends[s]; i++, k++) {
      double p[3] = {points[3 * i], points[3 * i + 1], points[3 * i + 2]}, q[4];
      tvrV1x3MultM4x4ToV1x4(p, &e->composite, q);
      if (projective) {
        double w = q[3];
        // Keeps the sign of w while holding it away from zero, so points near the eye plane do not
        // divide by zero.
        if (std::fabs(w) < 1e-9) w = w < 0 ? -1e-9 : 1e-9;
        for (int j = 0; j < 3; j++) q[j] /= w;
      }
      // The ring holds the last three transformed points. At k = 3 the new point overwrites slot
      // 0, and the triangle is read from slots 1, 2, 0, which are points 1, 2, 3 in strip order.
      std::memcpy(ring[k % 3], q, sizeof ring[0]);
      if (k < 2 || !o || !o->polygon) continue;
      double tri[9];
      for (int j = 0; j < 3; j++) std::memcpy(tri + 3 * j, ring[(k - 2 + j) % 3], sizeof ring[0]);
      TvrStatus rc = o->polygon(nullptr, tri, 3);
      if (rc != TVR_OK) return rc;
    }
    first = ends[s];
  }
  return TVR_OK;
}

TvrStatus itvrExportCheckDrawable(const void* object) {
  return itvrObjectIsA(object, TVR_T_SCENE) || itvrObjectIsA(object, TVR_T_MODEL) ? TVR_OK
                                                                                   : TVR_WRONG_TYPE;
}

// ---- Entry points ----

namespace {

// The same threshold as in itvrExportSetupData, so the path chosen here matches the operations
// installed on the pad.
bool vector_format(const TvrPrinter* p) { return p->output_format > 16; }

// The output option as it was, whatever the export did.
struct OptionKeeper {
  int32_t saved = 0;
  OptionKeeper() { tvri_get_output_option(nullptr, &saved); }
  ~OptionKeeper() { tvri_set_output_option(nullptr, saved); }
};

// One window on the sheet: a memory window of the paper showing the
// window's document at the viewport, drawn through the export activity.
TvrStatus draw_on_sheet(TvrWindow* window, TvrPrinter* printer, const TvrViewMap* viewport,
                        TvrExportDrawFn draw, TvrExportProgressFn progress, void* user_data) {
  double pw = 0, ph = 0;
  itvrPaperInches(printer->paper, &pw, &ph);
  TvrWindow* sheet = nullptr;
  TvrStatus rc = TvrMemWindowCreate(&sheet, pw, ph, 0);
  if (rc != TVR_OK) return rc;
  rc = TvrWindowSetDocument(sheet, static_cast<TvrDocument*>(window->document));
  if (rc == TVR_OK) rc = TvrWindowSetViewport(sheet, viewport ? viewport : &window->view_map);
  if (rc == TVR_OK) rc = TvrWindowStartExport(sheet, printer);
  if (rc == TVR_OK) {
    // A non-zero status from progress skips the drawing, but the export has already started and is
    // still ended below.
    if (progress) rc = progress(1, 1, user_data);
    if (rc == TVR_OK)
      rc = draw ? draw(sheet, 1, 1, pw, ph, 0, 0, user_data) : TvrWindowDraw(sheet);
    // Runs whether or not the drawing succeeded, to pair with the start. Its status is returned
    // only when nothing failed earlier.
    TvrStatus end = TvrWindowEndExport(sheet);
    if (rc == TVR_OK) rc = end;
  }
  TvrWindowDelete(sheet);
  return rc;
}

}  // namespace

TvrStatus itvrExportWindowVector(TvrWindow* window, TvrPrinter* printer,
                                 const TvrViewMap* viewport, TvrExportDrawFn draw,
                                 TvrExportProgressFn progress, void* user_data) {
  if (!window || !printer) return TVR_INVALID;
  // The window fitted to the paper's printable area, as the raster path
  // fits it to the page: the picture grows with the paper.
  double pw = 0, ph = 0, ew = 0, eh = 0;
  itvrPaperInches(printer->paper, &pw, &ph);
  TvrStatus rc = TvrWindowGetExtent(window, &ew, &eh);
  if (rc != TVR_OK) return rc;
  const double margin = itvrPaperIsVariable(printer->paper) ? 0 : kTvrPaperMargin;
  // The smaller ratio is used so that both sides fit. On variable paper of 20 x 10, a 5 x 4 window
  // gives min(4, 2.5) = 2.5.
  const double fit = std::min((pw - 2 * margin) / ew, (ph - 2 * margin) / eh);
  // Catches paper no larger than its margins (zero or negative), a window with a zero extent
  // (infinite) and NaN.
  if (!(fit > 0) || !std::isfinite(fit)) return TVR_INVALID;
  TvrViewMap map = viewport ? *viewport : window->view_map;
  // The offsets grow with the scale so that a shifted view keeps its place relative to the
  // picture. Only the local copy changes, not the window's own view.
  map.scale *= fit;
  map.x_offset *= fit;
  map.y_offset *= fit;
  // Must be constructed before the option is set, because it saves the current value and restores
  // it on return.
  OptionKeeper keep;
  // A single drawing: the document and page header, and the page end.
  tvri_set_output_option(nullptr, 0);
  return draw_on_sheet(window, printer, &map, draw, progress, user_data);
}

TvrStatus TvrWindowExport(TvrWindow* window, TvrPrinter* printer, const TvrViewMap* viewport,
                          TvrExportDrawFn draw, TvrExportProgressFn progress, void* user_data) {
  if (!window || !printer) return TVR_FAILED;
  TvrStatus rc = itvrObjectCheckReadable(window, TVR_T_WINDOW);
  if (rc == TVR_OK) rc = itvrObjectCheckReadable(printer, TVR_T_PRINTER);
  if (rc != TVR_OK) return rc;
  double w = 0, h = 0;
  if ((rc = TvrWindowGetExtent(window, &w, &h)) != TVR_OK) return rc;
  if (vector_format(printer))
    return itvrExportWindowVector(window, printer, viewport, draw, progress, user_data);
  return itvrRasterExport(&window, viewport, 1, w, h, printer, draw, progress, user_data);
}

TvrStatus TvrWindowExportSimple(TvrWindow* window, TvrPrinter* printer,
                                const TvrViewMap* viewport) {
  return TvrWindowExport(window, printer, viewport, nullptr, nullptr, nullptr);
}

TvrStatus TvrExportWindows(TvrWindow** windows, int32_t count, double view_width,
                           double view_height, const TvrViewMap* viewports, TvrPrinter* printer) {
  if (!windows || !viewports || !printer || count <= 0) return TVR_INVALID;
  if (!itvrObjectIsA(printer, TVR_T_PRINTER)) return TVR_WRONG_TYPE;
  // The windows themselves are not checked here; the vector path tests each one's type before
  // drawing it. The view size is used by the raster path alone.
  if (vector_format(printer)) return itvrExportPagesVector(windows, count, viewports, printer);
  return itvrRasterExport(windows, viewports, count, view_width, view_height, printer, nullptr,
                          nullptr, nullptr);
}

TvrStatus itvrExportPagesVector(TvrWindow** windows, int32_t count, const TvrViewMap* viewports,
                                TvrPrinter* printer) {
  if (!windows || !printer || count <= 0) return TVR_INVALID;
  // A single window takes the fitted path with output option 0. Several windows are drawn at their
  // viewports as given, without that fit.
  if (count == 1) {
    if (!itvrObjectIsA(windows[0], TVR_T_WINDOW)) return TVR_WRONG_TYPE;
    return itvrExportWindowVector(windows[0], printer, viewports, nullptr, nullptr, nullptr);
  }
  OptionKeeper keep;
  int32_t saved_kind = printer->output_kind;
  wchar16* saved_name = printer->output_name ? wstr_dup(printer->output_name) : nullptr;
  TvrStatus rc = TVR_OK;
  // For three windows the option runs 1, 2, 3 and a named file is opened as new, append, append. A
  // failure stops the loop but still reaches the restore below; windows already drawn stay in the
  // output.
  for (int32_t i = 0; i < count && rc == TVR_OK; i++) {
    if (!itvrObjectIsA(windows[i], TVR_T_WINDOW)) {
      rc = TVR_WRONG_TYPE;
      break;
    }
    // First: document and page header; last: the page end; between: neither.
    tvri_set_output_option(nullptr, i == 0 ? 1 : i == count - 1 ? 3 : 2);
    if (printer->type->index != TVR_TYPE_PRINTMGR_INDEX && saved_name)
      printer->output_kind = i == 0 ? TVR_OUTPUT_NEW_FILE : TVR_OUTPUT_APPEND;
    rc = draw_on_sheet(windows[i], printer, viewports ? &viewports[i] : nullptr, nullptr,
                       nullptr, nullptr);
  }
  // The printer as it was, whatever happened.
  printer->output_kind = saved_kind;
  // The current name is freed and the copy takes its place, owned by the printer. A pointer to the
  // name taken before this call is therefore no longer valid.
  if (printer->output_name) rlsmem_and_null(&printer->output_name);
  printer->output_name = saved_name;
  return rc;
}
