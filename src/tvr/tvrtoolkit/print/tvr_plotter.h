// The plotter operation table: what a vector export calls, per printer
// class (PostScript, HPGL/2, the print manager).
//
// One table per class, built on first use and shared by every printer of
// the class; a null slot is "not supported" and the caller skips it.
// Plotter state is library-wide: one export runs at a time, on the host's
// thread. Coordinates are plotter units (itvrPrinterUnitsPerInch).
// The output option (tvri_get_output_option) says which part of a
// multi-window sheet is being written: 0 a single drawing, 1 the first
// part, 2 a middle one, 3 the last.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrWindow;
struct TvrPrinter;
struct VykFile;

struct TvrPlotterOps {
  // Stores printer and file, writes the document and page header. The
  // printer is passed here because the export data that holds it lives in
  // the window's activity.
  TvrStatus (*begin)(TvrWindow* window, TvrPrinter* printer, VykFile* file);
  TvrStatus (*end)(TvrWindow* window);                  // page end, flush
  TvrStatus (*scale)(TvrWindow* window);
  TvrStatus (*clip)(TvrWindow* window, const double* corner1, const double* corner2);
  TvrStatus (*end_clip)(TvrWindow* window);
  // values: count doubles; offset the pattern's start.
  TvrStatus (*dash)(TvrWindow* window, int32_t kind, int32_t count, const double* values,
                    double offset);
  TvrStatus (*solid)(TvrWindow* window);
  TvrStatus (*color)(TvrWindow* window, const double* rgb, int32_t pen);  // rgb 0..1
  TvrStatus (*width)(TvrWindow* window, double width);
  // status 0 move (pen up), 1 draw.
  TvrStatus (*move)(TvrWindow* window, double x, double y, int32_t status);
  TvrStatus (*text)(TvrWindow* window, double x, double y, double height, double angle,
                    const char* string);
  TvrStatus (*circle)(TvrWindow* window, const double* centre, double radius);
  // Angles in radians.
  TvrStatus (*arc)(TvrWindow* window, const double* centre, double radius, const double* start,
                   const double* end, double start_angle, double end_angle);
  // points: count (x, y, z) triples.
  TvrStatus (*polygon)(TvrWindow* window, const double* points, int32_t count);
};

const TvrPlotterOps* itvrPsPlotterOps();
const TvrPlotterOps* itvrHpglPlotterOps();
// The print manager's table: the installed driver's slots, or, without a
// driver, a begin that reports "Failed to create Device Context." and
// answers 1024. The pointer stays the same across installations.
const TvrPlotterOps* itvrMsPrintmgrOps();

struct TvrImage;
// The print manager prints through GDI on printer device contexts, which
// sit above this library: the driver module installs its plotter table and
// its raster sink (format 15) here. Null removes them again.
struct TvrPrintmgrOps {
  TvrPlotterOps plotter;
  TvrStatus (*raster_head)(TvrImage* image, TvrPrinter* printer);
  TvrStatus (*raster_rows)(TvrImage* image, TvrPrinter* printer);
  TvrStatus (*raster_tail)(TvrImage* image, TvrPrinter* printer);
};
void itvrSetPrintmgrOps(const TvrPrintmgrOps* ops);  // copied
const TvrPrintmgrOps* itvrGetPrintmgrOps();          // null without a driver

// 1016 for the HPGL/2 class, 2540 for the print manager with paper in
// inches (100 with millimetre paper), 1 otherwise.
double itvrPrinterUnitsPerInch(const TvrPrinter* printer);
double itvrPrinterAngleUnits(const TvrPrinter* printer);  // 1 HPGL/2, else 1000
// The type's colour rendering (1 black, 2 RGB, else pens), 1 when the
// user switched the printer's colour off: a mono printer draws in black.
int32_t itvrPrinterColorRendering(const TvrPrinter* printer);
