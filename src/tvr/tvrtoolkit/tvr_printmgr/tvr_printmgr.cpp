// Vector and raster printing on GDI printer device contexts.
#include "tvr/tvrtoolkit/tvr_printmgr/tvr_printmgr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "basictk/report/dbg_err.h"
#include "platform/win32/win32_gdi.h"
#include "platform/win32/win32_print.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/print/tvr_print_int.h"
#include "tvr/tvrtoolkit/print/tvr_printer.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/print/tvr_raster.h"

namespace {

// The printer's own context, or one made here from its device name and
// mode (created says which, so only that one is deleted).
HDC context_of(TvrPrinter* p, bool* created) {
  *created = false;
  // A context set by the host wins over the device name, and created stays false so that the end
  // of the print leaves it alive.
  if (p->device_context) return p->device_context;
  if (!p->device_name) return 0;
  HDC dc = w32_create_dc(nullptr, p->device_name, nullptr, p->device_mode);
  *created = dc != 0;
  return dc;
}

// One document of one page; reports failures under the operation's name.
bool start_document(HDC dc, TvrPrinter* p, const char* where) {
  // Declared ahead of info, which keeps a pointer into this string until w32_start_doc has
  // returned. Output to the printer itself, or without a name, passes null.
  std::string output;
  if (p->output_kind != TVR_OUTPUT_PRINTER && p->output_name) output = wchar16_to_narrow(p->output_name);
  DOCINFOA info{sizeof(DOCINFOA), "Document name", output.empty() ? nullptr : output.c_str(), nullptr,
                DI_APPBANDING};
  if (w32_start_doc(dc, &info) <= 0) {
    dbg_err_crash(where, "Failed to StartDoc");
    return false;
  }
  if (w32_start_page(dc) <= 0) {
    dbg_err_crash(where, "Failed to StartPage");
    return false;
  }
  return true;
}

// The page has to close before its document. A page that fails to end is reported and the document
// is still ended.
void end_document(HDC dc, const char* where) {
  if (w32_end_page(dc) <= 0) dbg_err_crash(where, "Failed to EndPage");
  if (w32_end_doc(dc) <= 0) dbg_err_crash(where, "Failed to EndDoc");
}

// Place of this print in a multi-window sheet: 0 stands alone, 1 opens the sheet and 3 closes it.
// v_begin and v_end test it so that the parts share one document.
int32_t output_option() {
  int32_t option = 0;
  tvri_get_output_option(nullptr, &option);
  return option;
}

// ---- Vector ----

struct Vector {
  // Zero means no vector print is open; the drawing functions then return without touching GDI.
  HDC dc = 0;
  bool created = false;
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
  HPEN pen = 0;
  HBRUSH brush = 0;
  // What the context held before the first pen and brush made here, kept so that v_end can put
  // them back.
  HGDIOBJ old_pen = 0;
  HGDIOBJ old_brush = 0;
};
Vector g_v;

// Converting a double outside the int range is undefined in C++, so such values are pinned first.
// Others truncate towards zero: 1000.9 becomes 1000.
int to_int(double v) {
  if (!(v > -2e9 && v < 2e9)) return v > 0 ? 2000000000 : -2000000000;  // NaN too
  return static_cast<int>(v);
}

// The new pen is selected before the old one is deleted, since GDI does not delete a pen still
// selected into a context. If creation fails, the previous pen stays in use.
void remake_pen() {
  // Only solid pens draw wide.
  int w = g_v.style != PS_SOLID && g_v.width >= 2 ? 1 : g_v.width;
  HPEN pen = w32_create_pen(g_v.style, w, g_v.color);
  if (!pen) return;
  HGDIOBJ prev = w32_select_object(g_v.dc, pen);
  // Only the first handle replaced belongs to the context; later ones are pens made here.
  if (!g_v.old_pen) g_v.old_pen = prev;
  if (g_v.pen) w32_delete_object(g_v.pen);
  g_v.pen = pen;
}

void remake_brush() {
  HBRUSH brush = w32_create_solid_brush(g_v.color);
  if (!brush) return;
  HGDIOBJ prev = w32_select_object(g_v.dc, brush);
  if (!g_v.old_brush) g_v.old_brush = prev;
  if (g_v.brush) w32_delete_object(g_v.brush);
  g_v.brush = brush;
}

TvrStatus v_begin(TvrWindow*, TvrPrinter* p, VykFile*) {
  const int32_t option = output_option();
  // Parts 2 and 3 of a sheet draw on with the context, pen and brush that part 1 set up.
  if (option != 0 && option != 1) return TVR_OK;
  if (!p) return TVR_INVALID;
  g_v = Vector{};
  g_v.dc = context_of(p, &g_v.created);
  if (!g_v.dc) {
    dbg_err_crash("itvrMSPrintmgrInit", "Failed to create Device Context.");
    return TVR_FAILED;
  }
  if (!start_document(g_v.dc, p, "itvrMSPrintmgrInit")) return TVR_FAILED;
  // MM_HIMETRIC makes a logical unit 0.01 mm with y upwards, so at 254 dpi ten units cover one
  // pixel.
  if (!w32_set_map_mode(g_v.dc, MM_HIMETRIC)) dbg_err_crash("itvrMSPrintmgrInit", "SetMapMode Failed.");
  // Logical y grows upwards from the bottom of the printable area.
  w32_set_viewport_org_ex(g_v.dc, 0, w32_get_device_caps(g_v.dc, VERTRES), nullptr);
  remake_pen();
  remake_brush();
  return TVR_OK;
}

TvrStatus v_end(TvrWindow*) {
  const int32_t option = output_option();
  if (option != 0 && option != 3) return TVR_OK;
  if (!g_v.dc) return TVR_OK;
  end_document(g_v.dc, "itvrMSPrintmgrReset");
  // A host's context gets its own pen and brush back.
  if (g_v.old_pen) w32_select_object(g_v.dc, g_v.old_pen);
  if (g_v.old_brush) w32_select_object(g_v.dc, g_v.old_brush);
  if (g_v.created) {
    w32_delete_dc(g_v.dc);
  } else {
    // A host context goes back to pixel units with a zero origin, so that the host can go on using
    // it.
    w32_set_map_mode(g_v.dc, MM_TEXT);
    w32_set_viewport_org_ex(g_v.dc, 0, 0, nullptr);
  }
  // Deleted only after the old objects are selected back or the context is gone, because GDI keeps
  // selected objects.
  if (g_v.pen) w32_delete_object(g_v.pen);
  if (g_v.brush) w32_delete_object(g_v.brush);
  g_v = Vector{};
  return TVR_OK;
}

TvrStatus v_nothing(TvrWindow*) { return TVR_OK; }
TvrStatus v_clip(TvrWindow*, const double*, const double*) { return TVR_OK; }

TvrStatus v_dash(TvrWindow*, int32_t kind, int32_t, const double*, double) {
  if (!g_v.dc) return TVR_OK;
  switch (kind) {
    case 0: g_v.style = PS_SOLID; break;
    case 1: g_v.style = PS_DOT; break;
    case 3: g_v.style = PS_DASHDOTDOT; break;
    case 4: g_v.style = PS_DASH; break;
    default: break;  // other kinds keep the style
  }
  remake_pen();
  return TVR_OK;
}

TvrStatus v_color(TvrWindow*, const double* rgb, int32_t) {
  if (!rgb) return TVR_INVALID;
  if (!g_v.dc) return TVR_OK;
  // Components run from 0 to 1 and truncate after scaling, so 0.5 gives 127. Values outside are
  // clamped, and NaN ends up as 0.
  auto byte = [](double c) { return static_cast<unsigned>(std::clamp(to_int(c * 255), 0, 255)); };
  g_v.color = W32_RGB(byte(rgb[0]), byte(rgb[1]), byte(rgb[2]));
  remake_pen();
  remake_brush();
  return TVR_OK;
}

TvrStatus v_width(TvrWindow*, double width) {
  if (!g_v.dc) return TVR_OK;
  // The width is in logical units: 50 is 0.5 mm, or 5 pixels at 254 dpi. A dashed style remembers
  // it but draws 1 wide.
  g_v.width = std::clamp(to_int(width), 0, 1 << 20);
  remake_pen();
  return TVR_OK;
}

TvrStatus v_move(TvrWindow*, double x, double y, int32_t status) {
  if (!g_v.dc) return TVR_OK;
  if (status == 0) {
    w32_move_to_ex(g_v.dc, to_int(x), to_int(y), nullptr);
  } else if (status == 1) {
    // The end point itself is not drawn: from x 100 to x 1000 at 254 dpi the line covers columns
    // 10 to 99.
    w32_line_to(g_v.dc, to_int(x), to_int(y));
  } else {
    std::printf("ps_plot: Unknown pen status %d.\n", status);
  }
  return TVR_OK;
}

TvrStatus v_circle(TvrWindow*, const double* c, double r) {
  if (!c) return TVR_INVALID;
  // Written as !(r >= 0) so that NaN is skipped like a negative radius.
  if (!g_v.dc || !(r >= 0)) return TVR_OK;
  const int x = to_int(c[0]), y = to_int(c[1]), radius = to_int(r);
  // AngleArc draws from the current position: start on the circle.
  w32_move_to_ex(g_v.dc, x + radius, y, nullptr);
  w32_angle_arc(g_v.dc, x, y, static_cast<DWORD>(radius), 0, 360);
  return TVR_OK;
}

TvrStatus v_arc(TvrWindow*, const double* c, double r, const double* start, const double*, double a0,
                double a1) {
  if (!c || !start) return TVR_INVALID;
  if (!g_v.dc) return TVR_OK;
  const double sweep = a1 - a0;
  // Equal angles draw nothing, so a full turn has to arrive as a sweep of 2 pi.
  if (sweep == 0 || !std::isfinite(sweep)) return TVR_OK;
  constexpr double kStep = 0.05235987755982989;  // 3 degrees
  // Chords span at most 3 degrees: a sweep of 10 degrees gives ceil(3.33) = 4 chords of 2.5
  // degrees.
  const double count = std::ceil(std::fabs(sweep) / kStep);
  if (count > 1 << 20) return TVR_INVALID;
  const int steps = static_cast<int>(count);
  w32_move_to_ex(g_v.dc, to_int(start[0]), to_int(start[1]), nullptr);
  for (int i = 1; i <= steps; ++i) {
    // Computed from i rather than summed, so rounding does not build up. A negative sweep runs the
    // arc clockwise.
    const double a = a0 + sweep * i / steps;
    w32_line_to(g_v.dc, to_int(c[0] + r * std::cos(a)), to_int(c[1] + r * std::sin(a)));
  }
  return TVR_OK;
}

TvrStatus v_polygon(TvrWindow*, const double* pts, int32_t count) {
  if (!pts || count < 1) return TVR_INVALID;
  if (!g_v.dc) return TVR_OK;
  std::vector<POINT> p(static_cast<size_t>(count));
  // Points are x, y, z triples and z is ignored. A single point is accepted but draws nothing.
  for (int32_t i = 0; i < count; ++i) p[i] = POINT{to_int(pts[3 * i]), to_int(pts[3 * i + 1])};
  if (count >= 2) w32_polygon(g_v.dc, p.data(), count);
  return TVR_OK;
}

// ---- Raster ----

struct Raster {
  HDC dc = 0;
  bool created = false;
  // Counted in image rows, not device rows, so that r_rows can scale the running total.
  int64_t rows_placed = 0;
};
Raster g_r;

TvrStatus r_head(TvrImage*, TvrPrinter* p) {
  if (!p) return TVR_STATUS_RASTER_WRITE;
  g_r = Raster{};
  HDC dc = context_of(p, &g_r.created);
  if (!dc) {
    dbg_err_crash("tvr_msprintmgr_write_raster_head", "Failed to create device context.");
    return TVR_STATUS_RASTER_WRITE;
  }
  // Stored before the document starts, so that r_tail finds the context even when starting fails.
  g_r.dc = dc;
  if (!start_document(dc, p, "tvr_msprintmgr_write_raster_head")) return TVR_STATUS_RASTER_WRITE;
  return TVR_OK;
}

TvrStatus r_rows(TvrImage* im, TvrPrinter*) {
  if (!g_r.dc) return TVR_STATUS_RASTER_WRITE;
  if (!im || !im->image || im->height < 1) return TVR_OK;
  // Whole groups of 4 pixels: the rightmost ones are dropped.
  const int w = im->width & ~3;
  const int rows = im->height;
  if (w < 4) return TVR_OK;
  // With w a multiple of 4, w * 3 bytes meet the 4-byte row alignment of a DIB without padding:
  // 1001 pixels become 1000, or 3000 bytes.
  std::vector<uint8_t> bits(static_cast<size_t>(w) * 3 * rows);
  // A 24-bit DIB stores blue first, so the low byte of each pixel goes out first: 0xFF0000 is
  // written as 0, 0, 255.
  uint8_t* out = bits.data();
  for (int y = 0; y < rows; ++y) {  // image row 0 is the bottom one, as in the DIB
    // Steps by the full image width, although only w pixels of the row are copied.
    const uint32_t* row = im->image + static_cast<size_t>(y) * im->width;
    for (int x = 0; x < w; ++x) {
      uint32_t c = row[x];
      // In other formats the low byte indexes the colour table; an index beyond the table, or a
      // missing table, gives black.
      if (im->format != 0) c = im->rgbs && static_cast<int32_t>(c & 0xFF) < im->num_rgbs ? im->rgbs[c & 0xFF] : 0;
      *out++ = static_cast<uint8_t>(c);
      *out++ = static_cast<uint8_t>(c >> 8);
      *out++ = static_cast<uint8_t>(c >> 16);
    }
  }
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{40, w, rows, 1, 24, BI_RGB, static_cast<uint32_t>(bits.size()), 0, 0, 0, 0};
  // The right margin is taken to be as wide as the left one.
  const double printable =
      w32_get_device_caps(g_r.dc, PHYSICALWIDTH) - 2.0 * w32_get_device_caps(g_r.dc, PHYSICALOFFSETX);
  const double scale = printable / w;
  // Both edges from cumulative rows, so strips meet without gaps.
  const int top = to_int(static_cast<double>(g_r.rows_placed) * scale);
  // At scale 1.5, strips of 3 rows end at 4.5, 9 and 13.5, cut to 4, 9 and 13; each starts where
  // the last one ended.
  const int bottom = to_int(static_cast<double>(g_r.rows_placed + rows) * scale);
  // A strip that shrinks to no device row is skipped but still counted below, so later strips keep
  // their place.
  if (bottom > top && to_int(w * scale) > 0)
    w32_stretch_dibits(g_r.dc, 0, top, to_int(w * scale), bottom - top, 0, 0, w, rows, bits.data(), &info,
                       DIB_RGB_COLORS, SRCCOPY);
  w32_gdi_flush();
  g_r.rows_placed += rows;
  return TVR_OK;
}

TvrStatus r_tail(TvrImage*, TvrPrinter*) {
  // A tail without an open print succeeds and does nothing.
  if (!g_r.dc) return TVR_OK;
  end_document(g_r.dc, "tvr_msprintmgr_write_raster_tail");
  if (g_r.created) w32_delete_dc(g_r.dc);
  g_r = Raster{};
  return TVR_OK;
}

// Filled by position, so the entries must follow the order of the struct's fields. The null entry
// is text, which this driver does not draw.
const TvrPrintmgrOps kOps = {
    {v_begin, v_end, v_nothing, v_clip, v_nothing, v_dash, v_nothing, v_color, v_width, v_move, nullptr,
     v_circle, v_arc, v_polygon},
    r_head,
    r_rows,
    r_tail,
};

}  // namespace

void tvr_printmgr_install() { itvrSetPrintmgrOps(&kOps); }
void tvr_printmgr_uninstall() { itvrSetPrintmgrOps(nullptr); }
const TvrPrintmgrOps* tvr_printmgr_ops() { return &kOps; }
