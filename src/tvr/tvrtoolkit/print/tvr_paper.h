// Paper sizes and the library-wide print settings.
//
// Thirteen paper rows, standard sizes stored landscape (width the longer
// side); rows 11 and 12 are the variable sizes a printer takes from its
// caller. Every output path reads the page size from a printer's paper
// record. The two print settings live in the library context: the EPS image
// form (2 image dictionary, 1 run-length prologue) and whether EPS strips
// are cleared before drawing.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"

enum { TVR_PAPER_COUNT = 13, TVR_PAPER_VARIABLE = 11, TVR_PAPER_VARIABLE_MM = 12 };
enum TvrPaperUnits : int32_t { TVR_PAPER_INCHES = 0, TVR_PAPER_MM = 1 };

struct TvrPaper {
  int32_t index;   // row 0-12
  int32_t units;   // TvrPaperUnits
  double width;    // in units
  double height;
};

constexpr double kTvrMmToInch = 0.03937007874015748;
constexpr double kTvrInchToMm = 25.4;

// What a printer leaves blank on each side of a table paper, in inches:
// the printable area is the paper less twice this.
constexpr double kTvrPaperMargin = 0.39;

// The paper's size in inches.
void itvrPaperInches(const TvrPaper& paper, double* width, double* height);

// A paper of the table's rows is a sheet a printer feeds; a variable one is
// the size of a picture (an EPS of a view), laid out as it stands.
inline bool itvrPaperIsVariable(const TvrPaper& paper) {
  return paper.index == TVR_PAPER_VARIABLE || paper.index == TVR_PAPER_VARIABLE_MM;
}

// The row that has this size (inches, within 0.01); the exchanged size gives
// the variable row of the matching row's units with the given size; no match
// gives row 11, inches, the given size. 1006 for a null output.
TvrStatus TvrPaperFindBySize(double width, double height, int32_t* index, int32_t* units,
                             double* out_width, double* out_height);
// 1009 for an index outside 0-12, 1006 for a null output.
TvrStatus TvrPaperGetRow(int32_t index, int32_t* units, double* width, double* height);
// text receives a copy of the row's name / description (at most 32
// characters with the terminator). 1009 / 1006 as above.
TvrStatus TvrPaperGetName(int32_t index, wchar16* text);
TvrStatus TvrPaperGetDescription(int32_t index, wchar16* text);
// Case-insensitive; 1011 when none matches, 1006 for a null output.
TvrStatus TvrPaperFindByName(const wchar16* name, int32_t* index);

// The row itself (index 0-12; null outside); the two text tables.
const TvrPaper* itvrPaperRow(int32_t index);
const wchar16* const* itvrPaperNames();
const wchar16* const* itvrPaperDescriptions();

// Settings: setters accept 1 or 2 (form) / 0 or 1 (flag), else 1009; 1001
// above status 2000 or before start-up; getters 1009 for a null output.
TvrStatus TvrPrintSetEpsImageForm(int32_t form);
TvrStatus TvrPrintGetEpsImageForm(int32_t* form);
TvrStatus TvrPrintSetClearEpsStrips(int16_t flag);
TvrStatus TvrPrintGetClearEpsStrips(int16_t* flag);
// Without the status check; 1001 without a library context.
TvrStatus itvrPrintGetEpsImageForm(int32_t* form);
TvrStatus itvrPrintGetClearEpsStrips(int16_t* flag);
