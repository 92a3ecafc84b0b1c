// The export activity's vector side: the export data a vector export keeps,
// its begin and end (output file, pen table, plotter), and the visit
// operations that turn the primitives a window visits into plotter calls;
// and the entry points that export windows.
//
// Points arrive in model space and are transformed as row vectors by the
// composite (modelling x device) transform into plotter units. One export
// runs at a time, on the host's thread.
#pragma once

#include <cstdint>

#include "numerics/tvrdmat.h"
#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/core/tvr_identity.h"
#include "tvr/tvrtoolkit/print/tvr_pens.h"
#include "tvr/tvrtoolkit/print/tvr_raster.h"

struct TvrPrinter;
struct TvrWindow;
struct TvrColorref;
struct TvrLinestyle;
struct VykFile;

struct TvrExportData {
  TvrPrinter* printer;
  VykFile* file;            // the plotter's output (vector path), owned unless stdout
  bool owns_file;
  TvrM4x3 modelling;
  TvrM4x4 device;
  TvrM4x4 composite;
  TvrPenState pen;
  const TvrLinestyle* line_style;
  double line_width;
};

// Opens the output, resets transforms and pen state, reads the pen table
// and runs the plotter's begin. 1001 when the output cannot be opened or
// the printer has no plotter.
TvrStatus itvrExportBegin(TvrExportData* e, TvrWindow* window, TvrPrinter* printer);
// The plotter's end; closes an output the begin opened.
TvrStatus itvrExportEnd(TvrExportData* e, TvrWindow* window);

// ---- Visit operations (0, or the plotter's status) ----
TvrStatus itvrExportTransform4x4(TvrExportData* e, const double* m16);
TvrStatus itvrExportTransform4x3(TvrExportData* e, const double* m12);  // 1021 when not rigid
TvrStatus itvrExportLine(TvrExportData* e, const double* a, const double* b);
TvrStatus itvrExportLinePairs(TvrExportData* e, int32_t count, const double* points);
TvrStatus itvrExportPolylines(TvrExportData* e, int32_t count, const int32_t* counts,
                              const double* points);
TvrStatus itvrExportColor(TvrExportData* e, double red, double green, double blue);
TvrStatus itvrExportColorref(TvrExportData* e, TvrColorref* colorref);
TvrStatus itvrExportLineWidth(TvrExportData* e, double width);
TvrStatus itvrExportLineStyle(TvrExportData* e, const TvrLinestyle* style);
// placement: a 4x4 of the arc's plane, or null. An arc whose plane is
// tilted out of the page is drawn as a polyline of at most 200 segments.
TvrStatus itvrExportArc(TvrExportData* e, double radius, double start, double end,
                        const double* placement);
// count strips; ends[i] the cumulative end index of strip i; points xyz floats.
TvrStatus itvrExportStrips(TvrExportData* e, int32_t count, const int32_t* ends,
                           const float* points);

// ---- The export activity (kind 4) ----
struct TvrPad;
// The activity's data and operations for the printer: vector operations
// for output formats above 16, else the software renderer's drawing into
// the printer's target image at its placement block. 1001 (status 1000
// recorded) when the data cannot be had.
TvrStatus itvrExportSetupData(TvrPad* pad, void* printer);
// Frees the export data; 1001 (status 1000 recorded) on failure.
TvrStatus itvrExportDestroyData(TvrPad* pad);
// The raster operations: bind the target, the placement as the screen map
// (scale), the target and its viewport (buffers), the software clear.
TvrStatus itvrExportRasterBind(TvrPad* pad);
TvrStatus itvrExportRasterSetupScale(TvrPad* pad);
TvrStatus itvrExportRasterSetupViewport(TvrPad* pad);
TvrStatus itvrExportRasterClearBuffers(TvrPad* pad, const double* rect, uint32_t mask,
                                       double depth);
// The vector operations: the paper in plotter units as the screen map
// (scale), the whole paper as the viewport.
TvrStatus itvrExportSetupScale(TvrPad* pad);
TvrStatus itvrExportSetupViewport(TvrPad* pad);
// The vector operations of an export activity whose data is set.
TvrStatus itvrExportVectorInitFunctions(TvrPad* pad);
// Installs the set-up in the activity layer (start-up).
void itvrExportInstall();

// 0 for a scene or a model, else 1005.
TvrStatus itvrExportCheckDrawable(const void* object);

// ---- Entry points ----
// 1001 or 1005 for a bad window or printer. Raster formats run the strip
// driver; vector formats draw the window's document on one sheet through
// the plotter (itvrExportWindowVector).
TvrStatus TvrWindowExport(TvrWindow* window, TvrPrinter* printer, const TvrViewMap* viewport,
                          TvrExportDrawFn draw, TvrExportProgressFn progress, void* user_data);
TvrStatus TvrWindowExportSimple(TvrWindow* window, TvrPrinter* printer,
                                const TvrViewMap* viewport);
// 1009 for missing windows, viewports or printer; 1005 for a non-printer.
TvrStatus TvrExportWindows(TvrWindow** windows, int32_t count, double view_width,
                           double view_height, const TvrViewMap* viewports, TvrPrinter* printer);
// A memory window of the paper shows the window's document at the
// viewport (or the window's own) and is drawn through the export activity
// by the draw function or by itself, after the progress function agreed.
// The output option is 0 meanwhile and restored afterwards.
TvrStatus itvrExportWindowVector(TvrWindow* window, TvrPrinter* printer,
                                 const TvrViewMap* viewport, TvrExportDrawFn draw,
                                 TvrExportProgressFn progress, void* user_data);
// Several windows on one vector sheet, the first into a new file, the
// others appended; the printer's output and the output
// option are restored afterwards, also on failure.
TvrStatus itvrExportPagesVector(TvrWindow** windows, int32_t count, const TvrViewMap* viewports,
                                TvrPrinter* printer);
