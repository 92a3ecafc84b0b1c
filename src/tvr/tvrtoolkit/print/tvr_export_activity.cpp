// The export activity a window runs while it is drawn to a printer: its
// data, its raster operations over the software renderer, and a window
// rendered into an image at screen resolution.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/print/tvr_export.h"
#include "tvr/tvrtoolkit/window/tvr_frame.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/print/tvr_printer.h"
#include "tvr/tvrtoolkit/print/tvr_raster.h"
#include "tvr/tvrtoolkit/activity/tvr_redraw.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/device/tvr_soft.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// The raster export's data: the export data, and the software renderer's
// target as the export found it, given back when it ends (a GDI window's
// own image, say).
struct RasterState {
  TvrExportData data;
  bool bound;
  uint32_t* color;
  int32_t row_width, rows;
};
static_assert(offsetof(RasterState, data) == 0, "the export data leads the block");

TvrExportData* data_of(const TvrPad* pad) {
  return pad ? static_cast<TvrExportData*>(pad->client_block) : nullptr;
}

TvrPrinter* printer_of(const TvrPad* pad) {
  TvrExportData* e = data_of(pad);
  return e ? e->printer : nullptr;
}

// The placement block as the activity's screen map: extent, device range,
// viewport, then zoom, two spare words and the vertical shift.
void placement_to_map(const double* k, TvrScreenMap* m) {
  m->phys_width = k[0];
  m->phys_height = k[1];
  m->screen_x[0] = k[2];
  m->screen_x[1] = k[3];
  m->screen_y[0] = k[4];
  m->screen_y[1] = k[5];
  m->window_x[0] = k[6];
  m->window_x[1] = k[7];
  m->window_y[0] = k[8];
  m->window_y[1] = k[9];
  m->view_map.scale = k[10];
  m->view_map.orientation = static_cast<int32_t>(k[11]);
  m->view_map.x_offset = k[12];
  m->view_map.y_offset = k[13];
}

// Nothing may keep drawing into the printer's image once the export ended:
// the image is the caller's and usually deleted next.
TvrStatus raster_end(TvrPad* pad) {
  auto* r = static_cast<RasterState*>(pad->client_block);
  TvriSoftTarget& t = tvri_soft_target();
  if (r && r->bound) {
    t.color = r->color;
    t.row_width = r->row_width;
    t.rows = r->rows;
    r->bound = false;
  } else {
    t.color = nullptr;
  }
  return TVR_OK;
}

// Points view at rows [bottom, bottom + rows) of whole: a strip drawn into
// the view is drawn into the picture, with no buffer of its own. The view
// must be let go (lend_rows with no rows) before it is deleted.
void lend_rows(TvrImage* view, const TvrImage* whole, int64_t bottom, int32_t rows) {
  view->image = rows > 0 ? whole->image + bottom * whole->width : nullptr;
  view->width = rows > 0 ? whole->width : 0;
  view->height = rows;
  view->size = view->width * rows;
  view->pixelFormat = whole->pixelFormat;
  view->channels = whole->channels;
  view->outline[0] = view->outline[1] = 0;
  view->outline[2] = view->width - 1;
  view->outline[3] = rows - 1;
}

}  // namespace

TvrStatus itvrExportDestroyData(TvrPad* pad) {
  if (!pad || !pad->client_block) return TVR_OK;
  if (rlsmem(pad->client_block) != 0) {
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "itvrExportDestroyData: Error releasing memory.");
    return TVR_FAILED;
  }
  pad->client_block = nullptr;
  return TVR_OK;
}

// ---- Raster operations ----

TvrStatus itvrExportRasterBind(TvrPad* pad) {
  auto* r = static_cast<RasterState*>(pad ? pad->client_block : nullptr);
  if (r && !r->bound) {
    const TvriSoftTarget& t = tvri_soft_target();
    r->color = t.color;
    r->row_width = t.row_width;
    r->rows = t.rows;
    r->bound = true;
  }
  return tvri_soft_bind_device_window(pad);
}

TvrStatus itvrExportRasterSetupScale(TvrPad* pad) {
  TvrPrinter* p = printer_of(pad);
  if (!p) return TVR_FAILED;
  TvrStatus rc = tvri_softshade_init_limits(pad);
  if (rc != TVR_OK) return rc;
  pad->caps.spare_word = 0;
  pad->caps.applied_groups = 0x8000;
  placement_to_map(p->placement, &pad->viewport);
  rc = itvrRenderContextSetupScale(pad);
  pad->caps.max_point_size = pad->caps.pixel_size;
  pad->caps.max_line_width = pad->caps.pixel_size;
  return rc;
}

TvrStatus itvrExportRasterSetupViewport(TvrPad* pad) {
  TvrPrinter* p = printer_of(pad);
  if (!p) return TVR_FAILED;
  TvrFrameBuffer& f = pad->fb;
  f.buffer = p->target_image;
  f.word = 1;
  f.red_bits = f.green_bits = f.blue_bits = 8;
  f.alpha_bits = 0;
  f.stencil_bits = 0;
  f.buffer_level = 2;
  f.double_buffer_level = 2;
  f.stereo_level = 0;
  const double* k = p->placement;
  f.viewport[0] = k[6];
  f.viewport[1] = k[7];
  f.viewport[2] = k[8];
  f.viewport[3] = k[9];
  pad->viewport.window_x[0] = k[6];
  pad->viewport.window_x[1] = k[7];
  pad->viewport.window_y[0] = k[8];
  pad->viewport.window_y[1] = k[9];
  TvrStatus rc = itvrRenderContextSetupViewport(pad);
  f.word16 = 0;
  f.changed[0] = f.changed[2] = INT_MAX;
  f.changed[1] = f.changed[3] = INT_MIN;
  f.changed_flag = 0;
  return rc;
}

TvrStatus itvrExportRasterClearBuffers(TvrPad* pad, const double* rect, uint32_t mask,
                                       double depth) {
  return itvrSoftDevwindowClearBuffers(pad, rect, mask, depth);
}

// ---- Set-up ----

TvrStatus itvrExportSetupData(TvrPad* pad, void* printer) {
  auto* p = static_cast<TvrPrinter*>(printer);
  if (!pad || !p) return TVR_FAILED;
  pad->activity = TVR_ACTIVITY_EXPORT;
  pad->device_kind = TVR_DRAWPLATFORM_NODEVICE;
  // The raster state holds the export data first; the vector set-up
  // widens it to its own.
  auto* e = static_cast<TvrExportData*>(getmem_or_null(sizeof(RasterState)));
  if (!e) {
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "itvrExportSetupData: Error allocating memory.");
    return TVR_FAILED;
  }
  e->printer = p;
  tvrM4x3Identity(&e->modelling);
  tvrM4x4Identity(&e->device);
  tvrM4x4Identity(&e->composite);
  pad->client_block = e;
  if (p->output_format > 16) return itvrExportVectorInitFunctions(pad);
  itvrSoftshadeInitActivityFunctions(pad);
  TvrPadOps& o = pad->ops;
  o.begin = itvrExportRasterBind;
  o.end = raster_end;
  o.init_limits = itvrExportRasterSetupScale;
  o.init_buffers = itvrExportRasterSetupViewport;
  o.clear = itvrExportRasterClearBuffers;
  o.destroy = itvrExportDestroyData;
  return TVR_OK;
}

void itvrExportInstall() { itvrPadSetExportSetup(itvrExportSetupData); }

// ---- A window into an image ----

TvrStatus TvrWindowCreateImage(TvrWindow* window, TvrImage** out) {
  return itvrWindowCreateImageInStrips(window, kTvrStripBytes, out);
}

TvrStatus itvrWindowCreateImageInStrips(TvrWindow* window, int64_t strip_bytes, TvrImage** out) {
  if (!window || tvrGateRead() != TVR_OK) return TVR_FAILED;
  TvrStatus rc = itvrObjectCheckReadable(window, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  int32_t screen_px = 0;
  double screen_width = 0, ew = 0, eh = 0;
  TvrWindowGetPixelExtent(nullptr, &screen_px, nullptr);
  TvrWindowGetPhysicalSize(nullptr, &screen_width, nullptr);
  if ((rc = TvrWindowGetExtent(window, &ew, &eh)) != TVR_OK) return rc;
  if (!(screen_width > 0) || screen_px <= 0) return TVR_INVALID;
  const double factor = screen_px / screen_width;
  const double w = std::round(ew * factor), h = std::round(eh * factor);
  if (!(w >= 1 && h >= 1) || w * h > static_cast<double>(kTvrImageMaxPixels)) return TVR_INVALID;
  const int32_t iw = static_cast<int32_t>(w), ih = static_cast<int32_t>(h);
  // The picture is drawn in strips of rows, as pages are: the renderer's
  // depth buffer is a strip's, whatever the picture's size.
  const int32_t per =
      static_cast<int32_t>(std::clamp<int64_t>(strip_bytes / (int64_t{iw} * 4), 1, ih));

  // A printer of our own, in no list: a user's printer of any name stays.
  TvrPrinter* printer = nullptr;
  if ((rc = itvrPrinterCreate(u"temp_printer", 5, nullptr, &printer)) != TVR_OK) return rc;
  TvrImage* image = nullptr;
  TvrImage* strip = nullptr;
  TvrImageCreate(&image);
  if (image && per < ih) TvrImageCreate(&strip);
  if (!image || (per < ih && !strip)) {
    TvrImageDelete(image);
    TvrPrinterDelete(printer);
    return TVR_FAILED;
  }
  rc = TvrImageSetData(image, TVR_PIXEL_ARGB, iw, ih, nullptr);
  // From the top down; row 0 of an image is its bottom row.
  for (int64_t top = ih; rc == TVR_OK && top > 0; top -= per) {
    const int64_t bottom = std::max<int64_t>(0, top - per);
    const int32_t rows = static_cast<int32_t>(top - bottom);
    TvrImage* target = strip ? strip : image;
    if (strip) lend_rows(strip, image, bottom, rows);
    printer->target_image = target;
    // The strip's rows of the whole picture: the view shifts by the move of
    // the rectangle's middle, in units.
    const double shift = (h - static_cast<double>(bottom + top)) / (2 * factor);
    const double block[TVR_PLACEMENT_DOUBLES] = {ew, eh, 0, w, 0, h, 0, w, 0, static_cast<double>(rows),
                                                 1.0, 0, 0, shift};
    for (int i = 0; i < TVR_PLACEMENT_DOUBLES; i++) printer->placement[i] = block[i];
    rc = TvrWindowStartExport(window, printer);
    if (rc == TVR_OK) {
      rc = itvrWindowClear(window, 0, nullptr);
      if (rc == TVR_OK) rc = TvrWindowDraw(window);
      TvrStatus end = TvrWindowEndExport(window);
      if (rc == TVR_OK) rc = end;
    }
    printer->target_image = nullptr;
  }
  if (strip) {
    lend_rows(strip, image, 0, 0);
    TvrImageDelete(strip);
  }
  TvrPrinterDelete(printer);
  // The rendered image is the caller's new image: no copy needed.
  if (rc == TVR_OK) *out = image;
  else TvrImageDelete(image);
  return rc;
}
