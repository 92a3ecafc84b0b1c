// Paper sizes and the print settings of the library context.
#include "tvr/tvrtoolkit/print/tvr_paper.h"

#include <cmath>

#include "coretools/wstr.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

namespace {

// A row's position must equal its index, since lookups subscript the table directly. The name and
// description tables run parallel to it, so a new row means changing all three and
// TVR_PAPER_COUNT.
const TvrPaper kRows[TVR_PAPER_COUNT] = {
    {0, TVR_PAPER_INCHES, 40, 28},   {1, TVR_PAPER_INCHES, 44, 34},
    {2, TVR_PAPER_INCHES, 34, 22},   {3, TVR_PAPER_INCHES, 22, 17},
    {4, TVR_PAPER_INCHES, 17, 11},   {5, TVR_PAPER_INCHES, 11, 8.5},
    {6, TVR_PAPER_MM, 1189, 841},    {7, TVR_PAPER_MM, 841, 594},
    {8, TVR_PAPER_MM, 594, 420},     {9, TVR_PAPER_MM, 420, 297},
    {10, TVR_PAPER_MM, 297, 210},    {11, TVR_PAPER_INCHES, 0, 0},
    {12, TVR_PAPER_MM, 0, 0},
};

const wchar16* const kNames[TVR_PAPER_COUNT] = {
    u"F", u"E", u"D", u"C", u"B", u"A", u"A0", u"A1", u"A2", u"A3", u"A4",
    u"Variable", u"Variable in mm",
};

const wchar16* const kDescriptions[TVR_PAPER_COUNT] = {
    u"40 x 28 in.",    u"44 x 34 in.",   u"34 x 22 in.",   u"22 x 17 in.",
    u"17 x 11 in.",    u"11 x 8.5 in.",  u"1189 x 841 mm.", u"841 x 594 mm.",
    u"594 x 420 mm.",  u"420 x 297 mm.", u"297 x 210 mm.", u"Variable",
    u"Variable in mm",
};

bool valid(int32_t index) { return index >= 0 && index < TVR_PAPER_COUNT; }

// Run first by the four public settings calls; its context check is what lets them dereference
// itvrGetContext() afterwards.
TvrStatus setting_gate() {
  if (tvrGetStatus() > 2000 || !itvrGetContext()) return TVR_FAILED;
  return TVR_OK;
}

}  // namespace

// Millimetre papers are converted, so A4's 297 x 210 becomes about 11.69 x 8.27; inch papers pass
// through unchanged.
void itvrPaperInches(const TvrPaper& paper, double* width, double* height) {
  double f = paper.units == TVR_PAPER_MM ? kTvrMmToInch : 1.0;
  *width = paper.width * f;
  *height = paper.height * f;
}

TvrStatus TvrPaperFindBySize(double width, double height, int32_t* index, int32_t* units,
                             double* out_width, double* out_height) {
  if (!index || !units || !out_width || !out_height) return TVR_NULL_OUTPUT;
  // Each row is tried as stored and then exchanged before the next row is looked at, so the first
  // row to fit either way decides.
  for (const TvrPaper& row : kRows) {
    double w, h;
    itvrPaperInches(row, &w, &h);
    // A match returns the row's own figures, not the caller's: 11.69 x 8.27 inches comes back as
    // row 10 with 297 x 210 mm.
    if (std::fabs(w - width) <= 0.01 && std::fabs(h - height) <= 0.01) {
      *index = row.index;
      *units = row.units;
      *out_width = row.width;
      *out_height = row.height;
      return TVR_OK;
    }
    // Portrait sizes land here. 8.5 x 11 matches row 5 exchanged and returns row 11 with 8.5 x 11
    // inches; 8.27 x 11.69 matches A4 and returns row 12 with about 210.06 x 296.93 mm.
    if (std::fabs(h - width) <= 0.01 && std::fabs(w - height) <= 0.01) {
      bool mm = row.units == TVR_PAPER_MM;
      *index = mm ? TVR_PAPER_VARIABLE_MM : TVR_PAPER_VARIABLE;
      *units = row.units;
      *out_width = mm ? width * kTvrInchToMm : width;
      *out_height = mm ? height * kTvrInchToMm : height;
      return TVR_OK;
    }
  }
  *index = TVR_PAPER_VARIABLE;
  *units = TVR_PAPER_INCHES;
  *out_width = width;
  *out_height = height;
  // An unknown size is still a success, so callers must look at the index to tell a table paper
  // from a variable one.
  return TVR_OK;
}

TvrStatus TvrPaperGetRow(int32_t index, int32_t* units, double* width, double* height) {
  if (!units || !width || !height) return TVR_NULL_OUTPUT;
  // Checked before anything is written, so a bad index leaves the outputs untouched.
  if (!valid(index)) return TVR_INVALID;
  *units = kRows[index].units;
  *width = kRows[index].width;
  *height = kRows[index].height;
  return TVR_OK;
}

TvrStatus TvrPaperGetName(int32_t index, wchar16* text) {
  if (!text) return TVR_NULL_OUTPUT;
  if (!valid(index)) return TVR_INVALID;
  wstr_copy(text, kNames[index]);
  return TVR_OK;
}

TvrStatus TvrPaperGetDescription(int32_t index, wchar16* text) {
  if (!text) return TVR_NULL_OUTPUT;
  if (!valid(index)) return TVR_INVALID;
  wstr_copy(text, kDescriptions[index]);
  return TVR_OK;
}

TvrStatus TvrPaperFindByName(const wchar16* name, int32_t* index) {
  if (!index) return TVR_NULL_OUTPUT;
  // A null name is treated as one that matches nothing; as with any miss, the index is not
  // written.
  if (!name) return TVR_NOT_FOUND;
  for (int32_t i = 0; i < TVR_PAPER_COUNT; i++) {
    if (wstr_icmp(name, kNames[i]) == 0) {
      *index = i;
      return TVR_OK;
    }
  }
  return TVR_NOT_FOUND;
}

// Points into the constant table, so the caller must not free it and may keep it.
const TvrPaper* itvrPaperRow(int32_t index) { return valid(index) ? &kRows[index] : nullptr; }
// This array and the descriptions have TVR_PAPER_COUNT entries and no null terminator.
const wchar16* const* itvrPaperNames() { return kNames; }
const wchar16* const* itvrPaperDescriptions() { return kDescriptions; }

TvrStatus TvrPrintSetEpsImageForm(int32_t form) {
  // The gate comes before the value check, so a bad form under a failed status reports TVR_FAILED,
  // not TVR_INVALID.
  if (setting_gate() != TVR_OK) return TVR_FAILED;
  if (form != 1 && form != 2) return TVR_INVALID;
  itvrGetContext()->print_setting = form;
  return TVR_OK;
}

TvrStatus TvrPrintGetEpsImageForm(int32_t* form) {
  if (setting_gate() != TVR_OK) return TVR_FAILED;
  // A null output is TVR_INVALID here, whereas the paper lookups return TVR_NULL_OUTPUT.
  if (!form) return TVR_INVALID;
  *form = itvrGetContext()->print_setting;
  return TVR_OK;
}

TvrStatus TvrPrintSetClearEpsStrips(int16_t flag) {
  if (setting_gate() != TVR_OK) return TVR_FAILED;
  if (flag != 0 && flag != 1) return TVR_INVALID;
  // Held in the library context, so the flag applies to all printers rather than to one.
  itvrGetContext()->print_setting2 = flag;
  return TVR_OK;
}

TvrStatus TvrPrintGetClearEpsStrips(int16_t* flag) {
  if (setting_gate() != TVR_OK) return TVR_FAILED;
  if (!flag) return TVR_INVALID;
  *flag = itvrGetContext()->print_setting2;
  return TVR_OK;
}

// Reads the form even while the session status is above 2000, when the public getter refuses. A
// null output gives TVR_FAILED here.
TvrStatus itvrPrintGetEpsImageForm(int32_t* form) {
  TvrLibraryContext* c = itvrGetContext();
  if (!c || !form) return TVR_FAILED;
  *form = c->print_setting;
  return TVR_OK;
}

TvrStatus itvrPrintGetClearEpsStrips(int16_t* flag) {
  TvrLibraryContext* c = itvrGetContext();
  if (!c || !flag) return TVR_FAILED;
  *flag = c->print_setting2;
  return TVR_OK;
}
