// Pen mapping of the vector exports: the drawing's colour numbers to pens,
// colours and widths, and the pen table file "table.pnt" that overrides it.
//
// The table is library-wide (one export at a time, on the host's thread)
// and is read afresh at every vector export start.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrPrinter;

enum { TVR_PEN_COLORS = 25, TVR_PEN_PATTERN_MAX = 32 };

struct TvrPenEntry {
  int32_t pen;
  int32_t pattern_count;      // -1 none
  double thickness;           // inches, -1 none
  double pattern[TVR_PEN_PATTERN_MAX];
  double color[3];            // 0..1, color[0] -1 none
};

struct TvrPenState {
  int32_t color_index;        // -1 none
  int32_t pen;                // 1
  const TvrPenEntry* entry;   // the table's, or null
  TvrPrinter* printer;
};

// Drops the table, then reads the named file (null: "table.pnt"); a missing
// file leaves the table empty. 0.
TvrStatus itvrPenTableRead(const char* path);
void itvrPenTableClear();
const TvrPenEntry* itvrPenTableForColor(int32_t index);
const TvrPenEntry* itvrPenTableForPen(int32_t pen);
// The default pen of a colour index for the printer's pen count.
int32_t itvrPenDefault(const TvrPrinter* printer, int32_t index);
double itvrPenDefaultWidth(int32_t pen);  // inches

void itvrPenReset(TvrPenState* state, TvrPrinter* printer);
void itvrPenSelect(TvrPenState* state, int32_t user_value);
void itvrPenAdjustColor(const TvrPenState* state, double* rgb);
// width in plotter units; units_per_inch of the printer.
double itvrPenAdjustWidth(const TvrPenState* state, double width, double units_per_inch);
