// The export activity a window runs while it is drawn to a printer: its
// data, its raster operations over the software renderer, and a window
// rendered at screen resolution into an image or straight into a raster
// file.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include <unistd.h>

#include "basictk/baselib/ziz_text.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "fileaccess/hfz.h"
#include "tvr/tvrtoolkit/print/tvr_export.h"
#include "tvr/tvrtoolkit/frames/tvr_frame.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/print/tvr_print_int.h"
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
  view->format = whole->format;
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

namespace {

// Where a window's picture goes strip by strip: told the picture's size and
// the rows of a strip first, then for each strip the image it is drawn into
// and when it is drawn.
class StripSink {
 public:
  virtual ~StripSink() = default;
  virtual TvrStatus begin(int32_t width, int32_t height, int32_t per) = 0;
  // The image for rows [bottom, bottom + rows) of the picture, or null.
  virtual TvrImage* strip(int64_t bottom, int32_t rows) = 0;
  virtual TvrStatus drawn() { return TVR_OK; }
  bool bottom_up = false;  // strips from the bottom one up
};

TvrStatus check_window(TvrWindow* window) {
  if (!window || tvrGateRead() != TVR_OK) return TVR_FAILED;
  return itvrObjectCheckReadable(window, TVR_T_WINDOW);
}

// Draws the window at screen resolution in strips of at most strip_bytes
// of pixels, at least a row each, into the sink.
TvrStatus draw_in_strips(TvrWindow* window, int64_t strip_bytes, StripSink& sink) {
  int32_t screen_px = 0;
  double screen_width = 0, ew = 0, eh = 0;
  TvrWindowGetPixelExtent(nullptr, &screen_px, nullptr);
  TvrWindowGetPhysicalSize(nullptr, &screen_width, nullptr);
  TvrStatus rc = TvrWindowGetExtent(window, &ew, &eh);
  if (rc != TVR_OK) return rc;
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
  rc = sink.begin(iw, ih, per);
  // Strip k holds the rows below top = ih - k * per; row 0 of an image is
  // its bottom row. The strips are the same whichever way they are taken.
  const int64_t count = (int64_t{ih} + per - 1) / per;
  for (int64_t i = 0; rc == TVR_OK && i < count; ++i) {
    const int64_t top = ih - (sink.bottom_up ? count - 1 - i : i) * per;
    const int64_t bottom = std::max<int64_t>(0, top - per);
    const int32_t rows = static_cast<int32_t>(top - bottom);
    TvrImage* target = sink.strip(bottom, rows);
    if (!target) {
      rc = TVR_FAILED;
      break;
    }
    printer->target_image = target;
    // The strip's rows of the whole picture: the view shifts by the move of
    // the rectangle's middle, in units.
    const double shift = (h - static_cast<double>(bottom + top)) / (2 * factor);
    const double block[TVR_PLACEMENT_DOUBLES] = {ew, eh, 0, w, 0, h, 0, w, 0, static_cast<double>(rows),
                                                 1.0, 0, 0, shift};
    for (int j = 0; j < TVR_PLACEMENT_DOUBLES; j++) printer->placement[j] = block[j];
    rc = TvrWindowStartExport(window, printer);
    if (rc == TVR_OK) {
      rc = itvrWindowClear(window, 0, nullptr);
      if (rc == TVR_OK) rc = TvrWindowDraw(window);
      TvrStatus end = TvrWindowEndExport(window);
      if (rc == TVR_OK) rc = end;
    }
    printer->target_image = nullptr;
    if (rc == TVR_OK) rc = sink.drawn();
  }
  TvrPrinterDelete(printer);
  return rc;
}

// The picture as one image; strips are drawn into its rows.
class ImageSink : public StripSink {
 public:
  ~ImageSink() override {
    let_go();
    if (image_) TvrImageDelete(image_);
  }
  TvrStatus begin(int32_t width, int32_t height, int32_t per) override {
    TvrImageCreate(&image_);
    if (image_ && per < height) TvrImageCreate(&view_);
    if (!image_ || (per < height && !view_)) return TVR_FAILED;
    return TvrImageSetData(image_, TVR_PIXEL_ARGB, width, height, nullptr);
  }
  TvrImage* strip(int64_t bottom, int32_t rows) override {
    if (!view_) return image_;
    lend_rows(view_, image_, bottom, rows);
    return view_;
  }
  TvrImage* take() {
    let_go();
    return std::exchange(image_, nullptr);
  }

 private:
  void let_go() {
    if (!view_) return;
    lend_rows(view_, image_, 0, 0);
    TvrImageDelete(view_);
    view_ = nullptr;
  }
  TvrImage* image_ = nullptr;
  TvrImage* view_ = nullptr;
};

// The picture written to a raster file a strip at a time, from one strip's
// buffer: BMP rows run from the bottom up, TIFF rows from the top down.
class FileSink : public StripSink {
 public:
  FileSink(int32_t kind, VykFile* file) : kind_(kind), file_(file) { bottom_up = kind == TVR_FORMAT_BMP; }
  ~FileSink() override {
    if (view_) {
      lend_rows(view_, buffer_, 0, 0);
      TvrImageDelete(view_);
    }
    if (buffer_) TvrImageDelete(buffer_);
  }
  TvrStatus begin(int32_t width, int32_t height, int32_t per) override {
    TvrImageCreate(&buffer_);
    if (buffer_) TvrImageCreate(&view_);
    if (!buffer_ || !view_) return TVR_FAILED;
    TvrStatus rc = TvrImageSetData(buffer_, TVR_PIXEL_ARGB, width, per, nullptr);
    if (rc != TVR_OK) return rc;
    lend_rows(view_, buffer_, 0, per);
    return itvrRasterSinkHead(view_, kind_, nullptr, file_, height);
  }
  TvrImage* strip(int64_t, int32_t rows) override {
    lend_rows(view_, buffer_, 0, rows);
    return view_;
  }
  TvrStatus drawn() override { return itvrRasterSinkRows(view_, kind_, nullptr, file_); }

 private:
  int32_t kind_;
  VykFile* file_;
  TvrImage* buffer_ = nullptr;
  TvrImage* view_ = nullptr;
};

}  // namespace

TvrStatus TvrWindowCreateImage(TvrWindow* window, TvrImage** out) {
  return itvrWindowCreateImageInStrips(window, kTvrStripBytes, out);
}

TvrStatus itvrWindowCreateImageInStrips(TvrWindow* window, int64_t strip_bytes, TvrImage** out) {
  TvrStatus rc = check_window(window);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  ImageSink sink;
  rc = draw_in_strips(window, strip_bytes, sink);
  // The rendered image is the caller's new image: no copy needed.
  if (rc == TVR_OK) *out = sink.take();
  return rc;
}

TvrStatus TvrWindowSaveImage(TvrWindow* window, int32_t kind, const wchar16* path) {
  return itvrWindowSaveImageInStrips(window, kTvrStripBytes, kind, path);
}

TvrStatus itvrWindowSaveImageInStrips(TvrWindow* window, int64_t strip_bytes, int32_t kind,
                                      const wchar16* path) {
  TvrStatus rc = check_window(window);
  if (rc != TVR_OK) return rc;
  if (kind != TVR_FORMAT_TIFF && kind != TVR_FORMAT_BMP) return TVR_INVALID;
  if (!path) return TVR_STATUS_RASTER_WRITE;
  const std::string narrow = wchar16_to_narrow(path);
  VykFile* file = hfz_open_path(narrow.c_str(), "wb", 0);
  if (!file) return TVR_STATUS_RASTER_WRITE;
  {
    FileSink sink(kind, file);
    rc = draw_in_strips(window, strip_bytes, sink);
  }
  if (hfz_close_and_free(&file) != 0 && rc == TVR_OK) rc = TVR_STATUS_RASTER_WRITE;
  if (rc != TVR_OK) {
    if (file) hfz_close_and_free(&file);
    unlink(narrow.c_str());
  }
  return rc;
}
