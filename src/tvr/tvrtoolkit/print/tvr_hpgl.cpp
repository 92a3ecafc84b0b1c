// The HPGL/2 plotter (printer class 2) over an 80-column line buffer, the
// print-manager operation table, and the plotter units of each class.
#include <cmath>
#include <string>

#include "fileaccess/hfz_io.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/print/tvr_plotter.h"
#include "tvr/tvrtoolkit/print/tvr_print_int.h"
#include "tvr/tvrtoolkit/print/tvr_printer.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"

namespace {

// Limit of a buffered line without its newline. A single piece longer than this still goes out
// whole, on a line of its own.
constexpr size_t kColumns = 80;
// 40 units to the millimetre: 1016 / 25.4.
constexpr double kUnitsPerInch = 1016;

// State of the one job in progress. The operations ignore their window argument and work through
// this block, so two jobs can't overlap: a second begin discards the first one's state.
struct HpglState {
  TvrPrinter* printer = nullptr;
  VykFile* file = nullptr;
  std::string line;
  // The text ends in a coordinate pair with no terminator yet; a pair of the same kind may extend
  // it, anything else must put ";" first.
  bool pending = false;
  int last_kind = 2;  // 0 move, 1 draw, 2 none
  bool pen_up = true;
  double width = 0;
  int32_t pen = -1;
  // Stays false after the first failed write: later lines are not written and every result() is
  // TVR_FAILED until begin resets the block.
  bool ok = true;
};
HpglState g_hp;

void write_line() {
  if (!g_hp.ok) return;
  std::string out = g_hp.line + "\n";
  // A null file counts as a write error, but it shows only when a line is flushed, not when text
  // is appended.
  if (!g_hp.file || hfz_write_file(g_hp.file, static_cast<int>(out.size()), out.data()) != 0)
    g_hp.ok = false;
  g_hp.line.clear();
}

// Appends one instruction or coordinate pair; it never straddles lines.
void append(const std::string& s) {
  // With 75 characters held, an 8-character piece would make 83, so the held line is written
  // first.
  if (g_hp.line.size() + s.size() > kColumns && !g_hp.line.empty()) write_line();
  g_hp.line += s;
}

// Every instruction but a coordinate pair ends a pending coordinate list.
void instr(const std::string& s) {
  if (g_hp.pending) append(";");
  g_hp.pending = false;
  // Forces the next pair to start with "PA" again.
  g_hp.last_kind = 2;
  append(s);
}

TvrStatus result() { return g_hp.ok ? TVR_OK : TVR_FAILED; }

int32_t output_option() {
  int32_t o = 0;
  tvri_get_output_option(nullptr, &o);
  return o;
}

long round_away(double v) { return std::lround(v); }

// A pair goes out with what leads it (a comma, or the pen change and "PA"),
// so no line starts inside a coordinate list.
void plot(double x, double y, int kind) {
  std::string lead;
  // From a raised pen, a move to 0,0 and draws to 10,0 and 10,5 give "PA0,0;PDPA10,0,10,5": only
  // the second draw continues a list.
  if (kind == g_hp.last_kind && g_hp.pending) {
    lead = ",";
  } else {
    if (g_hp.pending) append(";");
    g_hp.pending = false;
    if (kind == 0 && !g_hp.pen_up) {
      lead = "PU";
      g_hp.pen_up = true;
    } else if (kind == 1 && g_hp.pen_up) {
      lead = "PD";
      g_hp.pen_up = false;
    }
    lead += "PA";
  }
  append(lead + itvrPrintFormat("%ld,%ld", round_away(x), round_away(y)));
  g_hp.pending = true;
  g_hp.last_kind = kind;
}

// Unlike plot, sends the instruction even if the pen is already up. circle and arc finish with it
// so that the next move needs no "PU".
void pen_up() {
  instr("PU;");
  g_hp.pen_up = true;
}

// Keeps the printer and file pointers without owning them; both must stay valid until end has
// flushed the last line.
TvrStatus begin(TvrWindow*, TvrPrinter* printer, VykFile* file) {
  if (!printer) return TVR_FAILED;
  g_hp = HpglState{};
  g_hp.printer = printer;
  g_hp.file = file;
  int32_t option = output_option();
  // Option 0 writes this opening and the closing in end, 1 only the opening, 3 only the closing,
  // other values neither.
  if (option == 0 || option == 1) append("\x1b%-1BBP");
  double w, h;
  itvrPaperInches(printer->paper, &w, &h);
  instr("IN");
  // Clips to the paper, cut down to whole units: 17 x 11 inches gives "IW0,0,17272,11176;".
  instr(itvrPrintFormat("IW%d,%ld,%ld,%ld;", 0, 0L, static_cast<long>(w * kUnitsPerInch),
                        static_cast<long>(h * kUnitsPerInch)));
  // "WU0;" makes pen widths metric, which width relies on; "SP1;" selects the pen that color
  // redefines with "PC1".
  for (const char* s : {"RO90;", "CR;", "NP;", "WU0;", "SP1;", "LA1,1,2,5;"}) instr(s);
  return result();
}

TvrStatus end(TvrWindow*) {
  instr("IW;");
  g_hp.pen = 0;
  instr("SP0;");
  int32_t option = output_option();
  if (option == 0 || option == 3) {
    // The literal is split before "E" because E is a hex digit and would be read as part of the
    // \x1b escape.
    if (g_hp.printer && g_hp.printer->type->page_end == 2) instr("\x1b%1A\x1b" "E");
    else instr("PG;");
  }
  // Sends the last, partly filled line; without this the closing instructions would stay in the
  // buffer.
  if (!g_hp.line.empty()) write_line();
  g_hp.width = 0;
  return result();
}

TvrStatus scale(TvrWindow*) {
  instr("PA;");
  return result();
}

TvrStatus nothing2(TvrWindow*, const double*, const double*) { return TVR_OK; }
TvrStatus nothing(TvrWindow*) { return TVR_OK; }

TvrStatus dash(TvrWindow*, int32_t, int32_t count, const double* values, double) {
  double sum = 0;
  for (int32_t i = 0; values && i < count; i++) sum += values[i];
  std::string s = "UL6";
  // Lengths become percentages of the whole pattern: 4 and 2 give "UL6,66.7,33.3;". Null values,
  // no values or a sum of zero leave a bare "UL6;".
  for (int32_t i = 0; values && i < count && sum > 0; i++)
    s += itvrPrintFormat(",%.1f", values[i] / sum * 100);
  instr(s + ";");
  // Selects the pattern just defined.
  instr("LT6;");
  return result();
}

TvrStatus solid(TvrWindow*) {
  instr("LT;");
  return result();
}

TvrStatus color(TvrWindow*, const double* rgb, int32_t pen) {
  if (!rgb) return TVR_INVALID;
  const int32_t rendering = g_hp.printer ? itvrPrinterColorRendering(g_hp.printer) : 2;
  // Full colour redefines pen 1, so 1, 0.5, 0 gives "PC1,255,128,0;". Rendering 1 draws everything
  // black, and other values pick a numbered pen, sent only when it changes.
  if (rendering == 2) {
    instr(itvrPrintFormat("PC1,%ld,%ld,%ld;", std::lround(rgb[0] * 255), std::lround(rgb[1] * 255),
                          std::lround(rgb[2] * 255)));
  } else if (rendering == 1) {
    instr("PC1,0,0,0;");
  } else if (pen != g_hp.pen) {
    instr(itvrPrintFormat("SP%d;", pen));
    g_hp.pen = pen;
  }
  return result();
}

TvrStatus width(TvrWindow*, double width) {
  if (std::fabs(width - g_hp.width) <= 1e-9) return result();
  g_hp.width = width;
  // Plotter units to millimetres: a width of 40 gives "PW1.000;".
  instr(itvrPrintFormat("PW%.3f;", width / kUnitsPerInch * 25.4));
  return result();
}

TvrStatus move(TvrWindow*, double x, double y, int32_t status) {
  // The status is passed on as plot's kind, where 2 is reserved for "none".
  if (status != 0 && status != 1) return TVR_INVALID;
  plot(x, y, status);
  return result();
}

}  // namespace

// Degrees of one chord of a circle of the radius (plotter units).
double itvrPrinterChordAngle(double radius) {
  const double t = 1.0 / 128, pi = 3.141592653589793;
  double r = std::fabs(radius);
  // A 5-degree chord strays from the circle by r * (1 - cos 2.5°), which is within t up to a
  // radius of about 8.2. Returning here also keeps a zero radius out of the division below.
  if ((1 - std::cos(2.5 * pi / 180)) * r <= t) return 5;
  double a = 2 * std::acos(1 - t / r);  // radians
  // Also holds the chord's arc to half a unit: radius 10 gives 0.05 radian, or 2.86 degrees.
  // Radius 100 would give 0.29, which the last line raises to 0.5.
  if (r * a > 0.5) a = 0.5 / r;
  double deg = a * 180 / pi;
  if (deg < 0.05) deg = 0.05;
  return deg < 0.5 ? 0.5 : deg;
}

namespace {

TvrStatus circle(TvrWindow*, const double* c, double r) {
  if (!c) return TVR_INVALID;
  // "CI" carries only a radius and draws around the current position, so the pen must be at the
  // centre first.
  plot(c[0], c[1], 0);
  instr(itvrPrintFormat("CI%ld,%.3g%c", std::lround(r), itvrPrinterChordAngle(r), ';'));
  pen_up();
  return result();
}

TvrStatus arc(TvrWindow*, const double* c, double, const double* start, const double*,
              double a0, double a1) {
  if (!c || !start) return TVR_INVALID;
  // "AA" starts from the current position, so the start point fixes the radius; the radius and end
  // point passed in are unused. The sweep is a1 - a0 turned from radians to degrees.
  plot(start[0], start[1], 0);
  instr("PD;");
  g_hp.pen_up = false;
  const double k = 180 / 3.141592653589793;
  instr(itvrPrintFormat("AA%ld,%ld,%.3g,%.3g%c", std::lround(c[0]), std::lround(c[1]),
                        (a1 - a0) * k, 0.5, ';'));
  pen_up();
  return result();
}

TvrStatus polygon(TvrWindow*, const double* pts, int32_t count) {
  if (!pts || count < 1) return TVR_INVALID;
  plot(pts[0], pts[1], 0);
  // The position held when polygon mode starts becomes the first vertex, hence the move before it.
  // Points are x, y, z triples whose z is ignored.
  instr("PM0;");
  for (int32_t i = 1; i < count; i++) plot(pts[3 * i], pts[3 * i + 1], 1);
  instr("PM2;");
  instr("EP;");
  instr("FP;");
  return result();
}

// Entries are positional and must follow the member order of TvrPlotterOps. The slot after move is
// null, so it must be tested before a call.
const TvrPlotterOps kHpgl = {begin, end, scale, nothing2, nothing, dash, solid,
                             color, width, move, nullptr, circle, arc, polygon};

// Without the print-manager driver there is no printer device context:
// begin reports and refuses, so nothing is drawn.
TvrStatus pm_begin(TvrWindow*, TvrPrinter*, VykFile*) {
  dbg_err_crash("itvrMSPrintmgrInit", "Failed to create Device Context.");
  return TVR_NOT_SUPPORTED;
}
TvrStatus pm_unavailable(TvrWindow*) { return TVR_NOT_SUPPORTED; }

// Only the first two slots can be called; the rest are null, so a caller must stop when begin
// refuses.
const TvrPlotterOps kPrintmgrUnavailable = {pm_begin, pm_unavailable, nullptr, nullptr, nullptr,
                                            nullptr,  nullptr,        nullptr, nullptr, nullptr,
                                            nullptr,  nullptr,        nullptr, nullptr};

// Printers keep a pointer to this table, so installing a driver reaches
// printers made before it.
TvrPlotterOps g_printmgr = kPrintmgrUnavailable;
TvrPrintmgrOps g_printmgr_ops{};
bool g_printmgr_installed = false;

}  // namespace

const TvrPlotterOps* itvrHpglPlotterOps() { return &kHpgl; }
const TvrPlotterOps* itvrMsPrintmgrOps() { return &g_printmgr; }

// Copies the table, so the caller's structure need not outlive the call. Null uninstalls the
// driver and puts the refusing table back.
void itvrSetPrintmgrOps(const TvrPrintmgrOps* ops) {
  g_printmgr_installed = ops != nullptr;
  g_printmgr_ops = ops ? *ops : TvrPrintmgrOps{};
  g_printmgr = ops ? ops->plotter : kPrintmgrUnavailable;
}

const TvrPrintmgrOps* itvrGetPrintmgrOps() { return g_printmgr_installed ? &g_printmgr_ops : nullptr; }

// Plotter units in an inch: an 11-inch side is 11176 on HPGL. A missing printer or type, or
// another class, gives 1, which leaves lengths in inches.
double itvrPrinterUnitsPerInch(const TvrPrinter* p) {
  if (!p || !p->type) return 1;
  if (p->type->printer_class == TVR_PCLASS_HPGL) return kUnitsPerInch;
  if (p->type->printer_class == TVR_PCLASS_PRINTMGR)
    return p->paper.units == TVR_PAPER_MM ? 100 : 2540;
  return 1;
}

double itvrPrinterAngleUnits(const TvrPrinter* p) {
  return p && p->type && p->type->printer_class == TVR_PCLASS_HPGL ? 1 : 1000;
}

// A printer with color 0 is forced to rendering 1 whatever its type supports. The fallback of 2
// matches the one in color.
int32_t itvrPrinterColorRendering(const TvrPrinter* p) {
  if (!p || !p->type) return 2;
  return p->color == 0 ? 1 : p->type->color_rendering;
}
