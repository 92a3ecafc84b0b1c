// Raster sinks by format, whole-image saves and the strip driver.
#include "tvr/tvrtoolkit/print/tvr_raster.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "basictk/ctmemmgr/xar.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_file.h"
#include "fileaccess/hfz_io.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/appearance/tvr_colortree.h"
#include "tvr/tvrtoolkit/frames/tvr_frame.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/print/tvr_paper.h"
#include "tvr/tvrtoolkit/activity/tvr_redraw.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/print/tvr_picfile.h"
#include "tvr/tvrtoolkit/print/tvr_plotter.h"
#include "tvr/tvrtoolkit/print/tvr_print_int.h"
#include "tvr/tvrtoolkit/print/tvr_printer.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

// ---- Sinks ----

namespace {

// The print manager's raster sink is the installed driver's; without one
// there is no printer device context.
TvrStatus printmgr_unavailable(const char* where) {
  dbg_err_crash(where, "Failed to create device context.");
  return TVR_NOT_SUPPORTED;
}

// The driver table is looked up on each call, and a table without raster_head counts the same as
// no table. The head alone reports the missing driver; rows and tail just answer
// TVR_NOT_SUPPORTED, so the tail that itvrRasterExport still runs after a failed head adds no
// second report.
TvrStatus printmgr_head(TvrImage* image, TvrPrinter* printer) {
  const TvrPrintmgrOps* pm = itvrGetPrintmgrOps();
  if (!pm || !pm->raster_head) return printmgr_unavailable("tvr_msprintmgr_write_raster_head");
  return pm->raster_head(image, printer);
}
TvrStatus printmgr_rows(TvrImage* image, TvrPrinter* printer) {
  const TvrPrintmgrOps* pm = itvrGetPrintmgrOps();
  return pm && pm->raster_rows ? pm->raster_rows(image, printer) : TVR_NOT_SUPPORTED;
}
TvrStatus printmgr_tail(TvrImage* image, TvrPrinter* printer) {
  const TvrPrintmgrOps* pm = itvrGetPrintmgrOps();
  return pm && pm->raster_tail ? pm->raster_tail(image, printer) : TVR_NOT_SUPPORTED;
}

}  // namespace

// A headerless page succeeds without touching the file, so file may be null there, and the print
// manager gets neither file nor page_rows.
TvrStatus itvrRasterSinkHead(TvrImage* image, int32_t format, TvrPrinter* printer, VykFile* file,
                             int64_t page_rows) {
  switch (format) {
    case TVR_FORMAT_EPS: return itvrEpsWriteHead(image, printer, file, page_rows);
    case TVR_FORMAT_BMP: return itvrBmpWriteHead(image, file, page_rows);
    case TVR_FORMAT_HEADERLESS: return TVR_OK;
    case TVR_FORMAT_TIFF: return itvrTiffWriteHead(image, file, page_rows);
    case TVR_FORMAT_PRINTMGR: return printmgr_head(image, printer);
    default: return TVR_STATUS_RASTER_WRITE;
  }
}

TvrStatus itvrRasterSinkRows(TvrImage* image, int32_t format, TvrPrinter* printer, VykFile* file) {
  switch (format) {
    case TVR_FORMAT_EPS: return itvrEpsWriteRows(image, printer, file);
    case TVR_FORMAT_BMP: return itvrBmpWriteRows(image, file);
    case TVR_FORMAT_HEADERLESS: return TVR_OK;
    case TVR_FORMAT_TIFF: return itvrTiffWriteRows(image, file);
    case TVR_FORMAT_PRINTMGR: return printmgr_rows(image, printer);
    default: return TVR_STATUS_RASTER_WRITE;
  }
}

// BMP and TIFF need no closing bytes because their heads already state the sizes for the whole
// page. EPS does, since its pixel data stands inside a program that has to be ended.
TvrStatus itvrRasterSinkTail(TvrImage* image, int32_t format, TvrPrinter* printer, VykFile* file) {
  switch (format) {
    case TVR_FORMAT_EPS: return itvrEpsWriteTail(image, printer, file);
    case TVR_FORMAT_BMP:
    case TVR_FORMAT_HEADERLESS:
    case TVR_FORMAT_TIFF: return TVR_OK;
    case TVR_FORMAT_PRINTMGR: return printmgr_tail(image, printer);
    default: return TVR_STATUS_RASTER_WRITE;
  }
}

// ---- Whole images ----

namespace {

void delete_path(const std::string& path) { unlink(path.c_str()); }

}  // namespace

// The steps run in order and the first failure skips the rest. Whatever the sink answered, the
// caller sees 100, so the 65 of a failed run-length write does not get through.
TvrStatus itvrRasterSaveImage(TvrImage* image, int32_t format, const wchar16* path,
                              TvrPrinter* printer) {
  if (!image || !path) return TVR_STATUS_RASTER_WRITE;
  std::string narrow = wchar16_to_narrow(path);
  VykFile* file = hfz_open_path(narrow.c_str(), "wb", 0);
  if (!file) return TVR_STATUS_RASTER_WRITE;
  TvrStatus rc = itvrRasterSinkHead(image, format, printer, file, -1);
  if (rc == TVR_OK) rc = itvrRasterSinkRows(image, format, printer, file);
  if (rc == TVR_OK) rc = itvrRasterSinkTail(image, format, printer, file);
  // A failing close counts as a failed save, because buffered bytes may reach the disk only then.
  if (hfz_close_and_free(&file) != 0 && rc == TVR_OK) rc = TVR_STATUS_RASTER_WRITE;
  if (rc != TVR_OK) {
    // Reached with a handle only when the first close left it set.
    if (file) hfz_close_and_free(&file);
    delete_path(narrow);
    return TVR_STATUS_RASTER_WRITE;
  }
  return TVR_OK;
}

TvrStatus TvrImageSave(TvrImage* image, int32_t kind, const wchar16* path) {
  if (!image || tvrGateRead() != TVR_OK) return TVR_FAILED;
  TvrStatus rc = itvrObjectCheckReadable(image, TVR_T_IMAGE);
  if (rc != TVR_OK) return rc;
  // The raster branch passes a null printer, so an EPS saved here uses the default paper. A null
  // path answers 100 on this branch and TVR_FAILED on the picture branch.
  if ((kind >= 0 && kind <= 3) || kind == 8) {
    if (kind == 8) return TVR_STATUS_RASTER_WRITE;
    return itvrRasterSaveImage(image, kind, path, nullptr);
  }
  if (!path) return TVR_FAILED;
  return itvrPictureWrite(wchar16_to_narrow(path).c_str(), image, -1, kTvrShadeSaveLine, 0);
}

// ---- Strips ----

TvrStatus itvrRasterPlanStrips(int64_t page_width, int64_t page_height, int32_t* rows,
                               int32_t* count) {
  if (!rows || !count) return TVR_NULL_OUTPUT;
  if (page_width <= 0 || page_height <= 0) return TVR_INVALID;
  // Four bytes a pixel: a page 5000 wide takes 20000 bytes a row, so 33554432 / 20000 gives 1677
  // rows a strip, and a page 7000 high needs (7000 + 1676) / 1677 = 5 strips. The quotient reaches
  // 0 once a row is wider than 8388608 pixels.
  int64_t per = kTvrStripBytes / (page_width * 4);
  if (per <= 0) return TVR_FAILED;
  if (per > page_height) per = page_height;
  *rows = static_cast<int32_t>(per);
  *count = static_cast<int32_t>((page_height + per - 1) / per);
  return TVR_OK;
}

namespace {

// State shared by the passes of one export. The file stays null for headerless and print manager
// output, the target is the printer's own image or a temporary one, and map belongs to this struct
// until itvrRasterExport frees it.
struct Export {
  TvrPrinter* printer;
  int32_t format;
  VykFile* file;
  TvrImage* target;
  int64_t page_w, page_h;
  uint32_t* map;  // colour map of a colour-mapped page (xar)
  int32_t map_count;
};

// Installs the page's colour map in the target image for a sink call.
void install_map(Export& e) {
  TvrImage* im = e.target;
  // The image gets a copy because its rgbs is freed at the next install, while e.map has to last
  // for all strips of the second pass.
  if (im->rgbs) XAR_FREE(&im->rgbs);
  if (e.map) xar_copy(&e.map, &im->rgbs);
  im->num_rgbs = e.map_count;
}

// The block is laid out as the printer's placement block: 0-1 page size in inches, 2-5 the page
// rectangle in pixels, 6-9 the window's left, right, bottom and top, 10 the fit, 12-13 the view
// shift in inches. Entries not set stay zero.
struct Placement {
  double block[TVR_PLACEMENT_DOUBLES];
  bool on_page;
};

// Where each window lies on the page, in pixels.
TvrStatus place_windows(const Export& e, TvrWindow** windows, const TvrViewMap* viewports,
                        int32_t count, double fit, std::vector<Placement>* out) {
  double res = e.printer->resolution;
  for (int32_t i = 0; i < count; i++) {
    double ew = 0, eh = 0;
    TvrStatus rc = TvrWindowGetExtent(windows[i], &ew, &eh);
    if (rc != TVR_OK) return rc;
    double xo = viewports ? viewports[i].x_offset : 0, yo = viewports ? viewports[i].y_offset : 0;
    // Viewport offsets count from the middle of the page, in the same inches as the window
    // extents; fit shrinks or grows both alike, and resolution turns them into pixels.
    double cx = e.page_w / 2.0 + fit * xo * res, cy = e.page_h / 2.0 + fit * yo * res;
    double hw = fit * ew * res / 2, hh = fit * eh * res / 2;
    // The right edge is moved by the amount that rounding moved the left one, so the pixel width
    // does not depend on where the window falls between pixels. Edges 10.4 and 110.6 give l = 10
    // and r = round(110.2) = 110, a width of 100; rounding 110.6 on its own would give 101.
    double l = std::round(cx - hw), r = std::round(cx + hw + (l - (cx - hw)));
    double b = std::round(cy - hh), t = std::round(cy + hh + (b - (cy - hh)));
    // The drawing stays where the whole window puts it when the page cuts
    // the window: the view shifts by the move of the rectangle's middle.
    const double mid_x = l + r, mid_y = b + t;
    l = std::max(l, 0.0);
    b = std::max(b, 0.0);
    r = std::min(r, static_cast<double>(e.page_w));
    t = std::min(t, static_cast<double>(e.page_h));
    Placement p{};
    // After the cut a window outside the page has r below l or t below b and fails this test. It
    // still gets an entry, marked by -1 in k[6], because draw_windows pairs places[i] with
    // windows[i].
    p.on_page = r - l >= 0.5 && t - b >= 0.5;
    double* k = p.block;
    k[0] = e.page_w / res;
    k[1] = e.page_h / res;
    k[2] = 0;
    k[3] = static_cast<double>(e.page_w);
    k[4] = 0;
    k[5] = static_cast<double>(e.page_h);
    k[6] = p.on_page ? l : -1.0;
    k[7] = r;
    k[8] = b;
    k[9] = t;
    k[10] = fit;
    // At 100 pixels an inch, a window from -100 to 300 has mid_x = 200 and is cut to 0..300, so
    // the shift is (200 - 300) / 200 = -0.5 inch: its middle moved right by 50 pixels.
    k[12] = (mid_x - l - r) / (2 * res);
    k[13] = (mid_y - b - t) / (2 * res);
    out->push_back(p);
  }
  return TVR_OK;
}

// One window into the strip through the export activity: cleared to its
// background first (EPS strips only when asked), drawn by the client's
// function or by the window itself.
TvrStatus draw_window(Export& e, TvrWindow* window, int32_t strips, int32_t strip,
                      TvrExportDrawFn draw, void* user_data) {
  TvrStatus rc = TvrWindowStartExport(window, e.printer);
  if (rc != TVR_OK) return rc;
  int16_t clear_eps = 0;
  itvrPrintGetClearEpsStrips(&clear_eps);
  // A strip that is not cleared keeps the 0xFF fill from strip_pass as its background.
  const bool clear = e.format != TVR_FORMAT_EPS || clear_eps == 1;
  const int32_t background = window->background_kind;
  if (clear) {
    // A colour-mapped page keeps its colours for the map: no gradient.
    if (e.printer->color_map == 1) window->background_kind = 0;
    rc = itvrWindowClear(window, 0, nullptr);
  }
  if (rc == TVR_OK)
    rc = draw ? draw(window, strips, strip, 0, 0, 0, 0, user_data) : TvrWindowDraw(window);
  // Once the export has started, the background is put back and the export ended on failure too. A
  // drawing error takes precedence over an error from the end call.
  window->background_kind = background;
  TvrStatus end = TvrWindowEndExport(window);
  return rc != TVR_OK ? rc : end;
}

// Draws the windows that reach into the strip [bottom, top) rows. Each gets
// its placement clipped to the strip in the printer's placement block.
TvrStatus draw_windows(Export& e, TvrWindow** windows, const std::vector<Placement>& places,
                       int32_t strips, int32_t strip, int64_t bottom, int64_t top,
                       TvrExportDrawFn draw, void* user_data) {
  double res = e.printer->resolution;
  for (size_t i = 0; i < places.size(); i++) {
    const Placement& p = places[i];
    if (!p.on_page || p.block[6] < -0.1) continue;
    double vb = p.block[8], vt = p.block[9];
    double cb = std::max(vb, static_cast<double>(bottom));
    double ct = std::min(vt, static_cast<double>(top));
    // Less than half a row of overlap is not drawn.
    if (ct - cb < 0.5) continue;
    double* k = e.printer->placement;
    // Clipping changes the printer's copy and not places, which has to stay whole for the
    // following strips and for a second pass.
    std::memcpy(k, p.block, sizeof p.block);
    // The same for the strip's rows.
    k[13] += (vb + vt - cb - ct) / (2 * res);
    // Rows become relative to the strip. With a strip of rows 1000 to 2000 and a window from 800
    // to 1500, the entries are 0 and 500, and at 100 pixels an inch the shift added above is (2300
    // - 2500) / 200 = -1 inch.
    k[8] = cb - static_cast<double>(bottom);
    k[9] = ct - static_cast<double>(bottom);
    TvrStatus rc = draw_window(e, windows[i], strips, strip, draw, user_data);
    if (rc != TVR_OK) return rc;
  }
  return TVR_OK;
}

// Pass 0 feeds the colours of all strips to the tree and, after the last strip, fixes the map and
// writes the head. Pass 1 turns pixels into map indices and writes the rows. The head can't come
// sooner, because it carries the finished map.
TvrStatus color_map_step(Export& e, int32_t pass, clrTree* tree, int32_t strip, int32_t strips) {
  TvrImage* im = e.target;
  int64_t n = int64_t{im->width} * im->height;
  if (pass == 0) {
    uint32_t last = 0xFFFFFFFFu;
    for (int64_t i = 0; i < n; i++) {
      uint32_t c = im->image[i] & 0xFFFFFF;
      // Runs of one colour reach the tree once. The starting value of last has its high byte set,
      // so no masked pixel equals it and the first pixel is never skipped.
      if (c == last) continue;
      last = c;
      clrTreeAddRgb3i(tree, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, -1, 0);
    }
    if (strip != strips) return TVR_OK;
    // Indices 0 to 255 are the ones that fit the single byte a mapped pixel gets in the sinks.
    clrFreeList* fl = clrFreeListCreate(256);
    for (int32_t i = 0; i < 256; i++) clrFreeListAppend(fl, i);
    clrTreeUpdate(tree, nullptr, fl);
    clrFreeListFree(&fl);
    if (e.map) XAR_FREE(&e.map);
    e.map = clrTreeColorMap(tree);
    e.map_count = e.map ? XAR_COUNT(&e.map) : 0;
    install_map(e);
    // The target counts as colour-mapped just for the sink call and goes back to 0 whether or not
    // the sink succeeded.
    im->format = 1;
    TvrStatus rc = itvrRasterSinkHead(im, e.format, e.printer, e.file, e.page_h);
    im->format = 0;
    return rc;
  }
  uint32_t last = 0xFFFFFFFFu;
  uint32_t cell = 0;
  for (int64_t i = 0; i < n; i++) {
    uint32_t c = im->image[i] & 0xFFFFFF;
    if (c != last) {
      last = c;
      int32_t h = clrTreeLookup(tree, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
      // A colour the tree cannot find takes index 0.
      cell = h < 0 ? 0 : static_cast<uint32_t>(h);
    }
    im->image[i] = cell;
  }
  install_map(e);
  im->format = 1;
  TvrStatus rc = itvrRasterSinkRows(im, e.format, e.printer, e.file);
  im->format = 0;
  return rc;
}

// Each pass draws the whole page again, so a colour-mapped export calls the client's draw and
// progress functions twice for each strip. Without a tree just pass 1 runs, and it writes the
// drawn pixels directly.
TvrStatus strip_pass(Export& e, int32_t pass, clrTree* tree, TvrWindow** windows,
                     const std::vector<Placement>& places, TvrExportDrawFn draw,
                     TvrExportProgressFn progress, void* user_data) {
  int32_t per = 0, strips = 0;
  TvrStatus rc;
  if (e.format == TVR_FORMAT_HEADERLESS) {
    // Headerless output leaves its result in the target image, so the page has to fit there as one
    // strip. The 64-bit product cannot overflow, since both sides are at most INT32_MAX.
    if (e.page_w * e.page_h > kTvrImageMaxPixels) return TVR_FAILED;
    per = static_cast<int32_t>(e.page_h);
    strips = 1;
  } else if ((rc = itvrRasterPlanStrips(e.page_w, e.page_h, &per, &strips)) != TVR_OK) {
    return rc;
  }
  // BMP stores its bottom row first, so its strips climb from row 0; the others go down from the
  // top. A page of 7000 rows in strips of 1677 goes out as 5323-7000, 3646-5323, 1969-3646,
  // 292-1969 and 0-292.
  bool bottom_up = e.format == TVR_FORMAT_BMP;
  int64_t bottom = bottom_up ? 0 : std::max<int64_t>(0, e.page_h - per);
  int64_t top = bottom_up ? std::min<int64_t>(e.page_h, per) : e.page_h;
  for (int32_t strip = 1; strip <= strips; strip++) {
    int32_t rows = static_cast<int32_t>(top - bottom);
    // Sized anew for each strip, as the last one may have fewer rows.
    rc = TvrImageSetData(e.target, 0, static_cast<int32_t>(e.page_w), rows, nullptr);
    if (rc != TVR_OK) return rc;
    std::memset(e.target->image, 0xFF, static_cast<size_t>(e.page_w) * rows * 4);
    // Progress is asked before the strip is drawn, and a non-zero answer becomes the result of the
    // export.
    if (progress && (rc = progress(strips, strip, user_data)) != TVR_OK) return rc;
    if (tvrGetDebugOption(TVR_DBG_RASTER_EXPORT) && e.printer->resolution > 0) {
      out_printf("strip_bottom: [%f]\n", static_cast<double>(bottom) / e.printer->resolution);
      out_printf("strip_top: [%f]\n", static_cast<double>(top) / e.printer->resolution);
      out_printf("num_rows: [%d]\n", rows);
    }
    rc = draw_windows(e, windows, places, strips, strip, bottom, top, draw, user_data);
    if (rc != TVR_OK) return rc;
    if (e.format == TVR_FORMAT_HEADERLESS) return itvrRasterSinkHead(e.target, e.format, e.printer, e.file, e.page_h);
    if (tree) {
      if ((rc = color_map_step(e, pass, tree, strip, strips)) != TVR_OK) return rc;
    } else if (pass == 1) {
      // The head gets page_h and not the strip's rows, and runs once, after the first strip is
      // drawn.
      if (strip == 1 &&
          (rc = itvrRasterSinkHead(e.target, e.format, e.printer, e.file, e.page_h)) != TVR_OK)
        return rc;
      if ((rc = itvrRasterSinkRows(e.target, e.format, e.printer, e.file)) != TVR_OK) return rc;
    }
    if (bottom_up) {
      bottom = top;
      top = std::min<int64_t>(e.page_h, top + per);
    } else {
      top = bottom;
      bottom = std::max<int64_t>(0, bottom - per);
    }
  }
  return TVR_OK;
}

bool file_is_open(VykFile* file) {
  FILE* stream = nullptr;
  return hfz_get_stream(file, &stream) != 3;
}

}  // namespace

TvrStatus itvrRasterExport(TvrWindow** windows, const TvrViewMap* viewports, int32_t count,
                           double view_width, double view_height, TvrPrinter* printer,
                           TvrExportDrawFn draw, TvrExportProgressFn progress, void* user_data) {
  if (!printer) return TVR_INVALID;
  if (printer->resolution <= 0) return TVR_INVALID;
  // Written as !(x > 0) so that a NaN view size is refused too. With no windows the view size is
  // not looked at, and an empty page is exported.
  if (count < 0 || (count > 0 && (!windows || !(view_width > 0) || !(view_height > 0))))
    return TVR_INVALID;
  Export e{};
  e.printer = printer;
  e.format = printer->output_format;
  double pw_in, ph_in;
  itvrPaperInches(printer->paper, &pw_in, &ph_in);
  e.page_w = std::llround(pw_in * printer->resolution);
  e.page_h = std::llround(ph_in * printer->resolution);
  // Strips and image sizes are cast to int32_t further on, which this bound makes possible.
  if (e.page_w <= 0 || e.page_h <= 0 || e.page_w > INT32_MAX || e.page_h > INT32_MAX)
    return TVR_INVALID;

  // Output file: the printer's open object, or one made here from its name.
  bool made_file = false, opened_file = false;
  bool wants_file = printer->type && printer->type->index != TVR_TYPE_PRINTMGR_INDEX &&
                    e.format != TVR_FORMAT_HEADERLESS;
  if (wants_file) {
    if (printer->output_file) {
      e.file = printer->output_file;
      // Ownership decides the clean-up. A file object already open stays open for the caller, one
      // opened here is closed after a successful export, and one made from output_name is closed,
      // freed and, on failure, deleted.
      if (!file_is_open(e.file)) {
        if (hfz_open(e.file, 0, "wb") != 0) return TVR_STATUS_RASTER_WRITE;
        opened_file = true;
      }
    } else {
      if (!printer->output_name) return TVR_INVALID;
      e.file = hfz_open_path(wchar16_to_narrow(printer->output_name).c_str(), "wb", 0);
      if (!e.file) return TVR_STATUS_RASTER_WRITE;
      made_file = opened_file = true;
    }
  }
  // The smaller ratio keeps the whole view on the page: a 22 x 10 inch view on 11 x 8.5 inch paper
  // gives 0.5 and 0.85, so fit is 0.5.
  double fit = count > 0 ? std::min(e.page_w / static_cast<double>(printer->resolution) / view_width,
                                     e.page_h / static_cast<double>(printer->resolution) / view_height)
                          : 1.0;
  std::vector<Placement> places;
  TvrStatus placed = place_windows(e, windows, viewports, count, fit, &places);
  if (placed != TVR_OK) {
    if (made_file) {
      hfz_close_and_free(&e.file);
      unlink(wchar16_to_narrow(printer->output_name).c_str());
    }
    return placed;
  }
  bool temp_target = false;
  if (printer->target_image) {
    e.target = printer->target_image;
  } else {
    TvrImageCreate(&e.target);
    if (!e.target) {
      if (made_file) hfz_close_and_free(&e.file);
      return TVR_FAILED;
    }
    // The temporary image hangs on the printer while the windows draw. The pointer is cleared
    // again before the image is deleted, or the printer would keep a dangling one.
    printer->target_image = e.target;
    temp_target = true;
  }
  clrTree* tree = printer->color_map == 1 && e.format != TVR_FORMAT_HEADERLESS
                      ? clrTreeCreate(8, 256)
                      : nullptr;
  TvrStatus rc = TVR_OK;
  if (tree) rc = strip_pass(e, 0, tree, windows, places, draw, progress, user_data);
  if (rc == TVR_OK) rc = strip_pass(e, 1, tree, windows, places, draw, progress, user_data);
  // The tail runs after a failed pass as well, but its status counts only when nothing failed
  // before.
  TvrStatus tail = itvrRasterSinkTail(e.target, e.format, printer, e.file);
  if (rc == TVR_OK) rc = tail;

  if (temp_target) {
    printer->target_image = nullptr;
    TvrImageDelete(e.target);
  }
  clrTreeFree(&tree);
  if (e.map) XAR_FREE(&e.map);
  if (made_file) {
    char path[HFZ_PATH_MAX] = "";
    // The path is asked for before the close, which frees the object that knows it.
    hfz_get_path(e.file, path);
    if (hfz_close_and_free(&e.file) != 0 && rc == TVR_OK) rc = TVR_STATUS_RASTER_WRITE;
    if (e.file) hfz_close_and_free(&e.file);
    if (rc != TVR_OK && path[0]) unlink(path);
  } else if (opened_file && rc == TVR_OK) {
    hfz_close(e.file);
  }
  return rc;
}
