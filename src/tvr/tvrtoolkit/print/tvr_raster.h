// Raster output: sinks that write a page of pixels in strips (EPS, BMP,
// TIFF, the print manager, or only the target image), the strip driver
// that renders windows onto a page, and whole-image saves.
//
// A sink's head runs once per page with the page's row count (every header
// describes the whole page), its rows once per strip with the rows the image
// holds, its tail once at the end. Pixel words: row 0 at the bottom, red in
// bits 16-23, green 8-15, blue 0-7; colour mode (TvrImage::format) 0 true
// colour, 1 colour-mapped (low byte an index into rgbs), 4 colour-pack.
// Writers answer 0, 100 for a write failure or a mode or size the format
// cannot hold, 65 for a failed EPS run-length write.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "numerics/tvrdmat.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrImage;
struct TvrPrinter;
struct TvrWindow;
struct VykFile;
struct clrTree;

enum { TVR_STATUS_RASTER_WRITE = 100, TVR_STATUS_EPS_RLE_WRITE = 65 };
constexpr int64_t kTvrStripBytes = 33554432;  // 32 MiB of 4-byte pixels per strip

// ---- Sinks (format: TvrOutputFormat) ----
// page_rows -1: the image's height.
TvrStatus itvrRasterSinkHead(TvrImage* image, int32_t format, TvrPrinter* printer, VykFile* file,
                             int64_t page_rows);
TvrStatus itvrRasterSinkRows(TvrImage* image, int32_t format, TvrPrinter* printer, VykFile* file);
TvrStatus itvrRasterSinkTail(TvrImage* image, int32_t format, TvrPrinter* printer, VykFile* file);

TvrStatus itvrBmpWriteHead(TvrImage* image, VykFile* file, int64_t page_rows);
TvrStatus itvrBmpWriteRows(TvrImage* image, VykFile* file);
TvrStatus itvrTiffWriteHead(TvrImage* image, VykFile* file, int64_t page_rows);
TvrStatus itvrTiffWriteRows(TvrImage* image, VykFile* file);
// printer may be null (paper 11 x 8.5 in, page eject on).
TvrStatus itvrEpsWriteHead(TvrImage* image, TvrPrinter* printer, VykFile* file, int64_t page_rows);
TvrStatus itvrEpsWriteRows(TvrImage* image, TvrPrinter* printer, VykFile* file);
TvrStatus itvrEpsWriteTail(TvrImage* image, TvrPrinter* printer, VykFile* file);

// ---- Whole images ----
// Writes a new file (narrow path of the 16-bit one); on failure the file is
// deleted and 100 returned.
TvrStatus itvrRasterSaveImage(TvrImage* image, int32_t format, const wchar16* path,
                              TvrPrinter* printer);
// Kinds 0-3 (and 8, which has no sink: 100) as raster files, every other
// kind as a picture file.
TvrStatus TvrImageSave(TvrImage* image, int32_t kind, const wchar16* path);

// ---- The strip driver ----
// Rows per strip and strip count of a page; 1001 when one row exceeds a
// strip, 1009 for a page without pixels.
TvrStatus itvrRasterPlanStrips(int64_t page_width, int64_t page_height, int32_t* rows,
                               int32_t* count);
// Client draw (memory window, strip count, strip, then four zeros in the
// raster path or 1, 1, paper width and height in inches in the vector path)
// and progress (strip count, strip, user data): non-zero ends the export.
typedef TvrStatus (*TvrExportDrawFn)(TvrWindow* window, int32_t strips, int32_t strip, double a,
                                     double b, double c, double d, void* user_data);
typedef TvrStatus (*TvrExportProgressFn)(int32_t strips, int32_t strip, void* user_data);
// Renders the windows onto the printer's page and writes it through the
// printer's format. Each window reaching into a strip gets its placement,
// clipped to the strip, in the printer's placement block, and the draw
// function draws it into the strip (the printer's target image); without
// one the window draws its own document through the export activity's
// raster path. 1009 for a resolution not above 0 (checked first) or a bad view
// size. A failure ends the export, runs the tail and deletes a file it
// created.
TvrStatus itvrRasterExport(TvrWindow** windows, const TvrViewMap* viewports, int32_t count,
                           double view_width, double view_height, TvrPrinter* printer,
                           TvrExportDrawFn draw, TvrExportProgressFn progress, void* user_data);
// A window rendered into a new image of its own size at screen resolution
// (true colour, row 0 at the bottom) through the export activity's raster
// path, whatever the window's device. 1001 for a null window or above
// status 3000, 1005 for a non-window, 1006 for a null out, 1009 for a
// window or screen without size; else the draw's status (no image then).
TvrStatus TvrWindowCreateImage(TvrWindow* window, TvrImage** out);
// The same, drawn in strips of at most strip_bytes of pixels (the page
// strip's 32 MiB for TvrWindowCreateImage), at least a row each.
TvrStatus itvrWindowCreateImageInStrips(TvrWindow* window, int64_t strip_bytes, TvrImage** out);
// The same picture written to path as a raster file of the kind
// (TVR_FORMAT_TIFF or TVR_FORMAT_BMP, as TvrImageSave writes it) a strip at
// a time, holding one strip's pixels rather than the picture's. 1009 for
// another kind; 100 for a file that cannot be written, which is then
// removed, as it is after a failed draw.
TvrStatus TvrWindowSaveImage(TvrWindow* window, int32_t kind, const wchar16* path);
TvrStatus itvrWindowSaveImageInStrips(TvrWindow* window, int64_t strip_bytes, int32_t kind,
                                      const wchar16* path);
