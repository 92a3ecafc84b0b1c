// The print-manager driver: printers of the print-manager class print
// through GDI on a printer device context, either the one the host gave the
// printer or one made from its device name and device mode. The vector way
// is a plotter table drawing the exported primitives with GDI lines, arcs
// and polygons in units of 0.01 mm; the raster way is sink format 15, which
// stretches each strip across the printable width of the page.
//
// State is library-wide, as for every plotter: one print runs at a time.
#pragma once

#include "tvr/tvrtoolkit/print/tvr_plotter.h"

// Fills the library's print-manager hooks; uninstall removes them.
void tvr_printmgr_install();
void tvr_printmgr_uninstall();

// The driver's table and sink, as installed.
const TvrPrintmgrOps* tvr_printmgr_ops();
