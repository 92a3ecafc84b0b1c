// The PostScript plotter (printer class 0): page header, paths stroked
// every 250 segments, colours, widths, dashes, clips, text and fills.
#include <cctype>
#include <cmath>
#include <string>

#include "basictk/baselib/ziz_text.h"
#include "basictk/ctmemmgr/xar.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/ptime.h"
#include "tvr/tvrtoolkit/print/tvr_plotter.h"
#include "tvr/tvrtoolkit/print/tvr_print_int.h"
#include "tvr/tvrtoolkit/print/tvr_printer.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"

namespace {

// Turns plotter calls into PostScript text written to one file, with the state of the export in
// progress held in a single global, so one export runs at a time. begin resets that state and
// writes the header and page set-up, the drawing calls add to a pending path, and end strokes what
// is left and closes the page. Colour, width and dash changes stroke the pending path first,
// because PostScript applies them when a path is stroked. The first failed write sets a flag that
// silences later output and shows in the results.
struct PsState {
  TvrPrinter* printer = nullptr;
  VykFile* file = nullptr;
  bool colour = false;
  int segments = 0;
  double last_x = 0, last_y = 0;
  double width = 0;
  double rgb[3] = {0, 0, 0};
  bool clip = false;
  bool ok = true;
};
PsState g_ps;
// Starts again at 1 with a new document and goes on counting when a page is added to one that is
// already open.
int16_t g_page = 1;  // kept across exports

constexpr int kStrokeLimit = 250;

void put(const std::string& s) {
  if (!g_ps.ok) return;
  if (!g_ps.file || hfz_write_file(g_ps.file, static_cast<int>(s.size()), s.data()) != 0)
    g_ps.ok = false;
}

// Text here passes through a format, so a literal percent sign must be doubled: "%%%%Page" comes
// out as "%%Page". put writes its text as it stands, so there "%%" is already the final form.
template <class... A>
void putf(const char* format, A... args) {
  put(itvrPrintFormat(format, args...));
}

TvrStatus result() { return g_ps.ok ? TVR_OK : TVR_FAILED; }

int32_t output_option() {
  int32_t o = 0;
  tvri_get_output_option(nullptr, &o);
  return o;
}

// PostScript's stroke also clears the current path, so the count returns to 0 and draw_to has to
// set a new start point.
void stroke() {
  put("stroke\n");
  g_ps.segments = 0;
}

void move_to(double x, double y) {
  // Strokes one element earlier than draw_to does, so a move and the line or arc after it stay in
  // the same path.
  if (g_ps.segments + 2 >= kStrokeLimit) stroke();
  putf("%g %g m\n", x, y);
  g_ps.segments++;
  g_ps.last_x = x;
  g_ps.last_y = y;
}

void draw_to(double x, double y) {
  if (g_ps.segments + 1 >= kStrokeLimit) stroke();
  // After a stroke there is no current point, so the line is resumed from the last one. A move and
  // 248 lines bring the count to 249; the next draw strokes, repeats the last point as a move and
  // leaves the count at 2.
  if (g_ps.segments == 0) {
    putf("%g %g m\n", g_ps.last_x, g_ps.last_y);
    g_ps.segments++;
  }
  putf("%g %g l\n", x, y);
  g_ps.segments++;
  g_ps.last_x = x;
  g_ps.last_y = y;
}

// A PostScript string literal's body: parentheses and backslashes escaped,
// bytes outside printable ASCII as octal.
std::string escape(const char* s) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s ? s : ""); *p; p++) {
    if (*p == '(' || *p == ')' || *p == '\\') {
      out += '\\';
      out += static_cast<char>(*p);
    } else if (*p < 32 || *p > 126) {
      // Three digits are written even for small values, so a digit that follows in the text is not
      // read as part of the code: byte 10 becomes \012.
      out += itvrPrintFormat("\\%03o", *p);
    } else {
      out += static_cast<char>(*p);
    }
  }
  return out;
}

TvrStatus end_clip(TvrWindow*) {
  if (g_ps.clip) {
    stroke();
    put("grestore\n");
    g_ps.clip = false;
  }
  return result();
}

TvrStatus begin(TvrWindow*, TvrPrinter* printer, VykFile* file) {
  if (!printer) return TVR_FAILED;
  g_ps = PsState{};
  g_ps.printer = printer;
  g_ps.file = file;
  g_ps.colour = itvrPrinterColorRendering(printer) == 2;
  std::string title;
  if (printer->output_name) {
    title = wchar16_to_narrow(printer->output_name);
    for (char& c : title) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  } else if (printer->output_kind == TVR_OUTPUT_STDOUT) {
    title = "stdout";
  } else if (printer->output_kind == TVR_OUTPUT_PRINTER) {
    title = "printer";
  }
  // Options 2 and 3 leave out the header, and end writes showpage for 0 and 3. So 0 gives both, 1
  // the header alone, 2 neither and 3 the closing alone.
  int32_t option = output_option();
  if (option == 2 || option == 3) return result();
  double w, h;
  itvrPaperInches(printer->paper, &w, &h);
  // PostScript units are 1/72 inch and fractions are cut off: a paper of 8.5 by 11 inches gives
  // 612 by 792.
  int pw = static_cast<int>(w * 72), ph = static_cast<int>(h * 72);
  bool holds = printer->output_kind == TVR_OUTPUT_HOLDS_DOCUMENT;
  if (!holds) {
    put("%!PS-Adobe-2.0\n");
    putf("%%%%BoundingBox: %d %d %d %d\n", 0, 0, pw, ph);
    put("%%Creator: TVR\n");
    putf("%%%%Title: %s\n", title.c_str());
    wchar16 date[64] = {0};
    current_date_string(date);
    putf("%%%%CreateDate: %s\n", wchar16_to_narrow(date).c_str());
    put("%%DocumentFonts: Times-Roman\n%%EndComments\n%%EndProlog\n");
    g_page = 1;
  }
  putf("%%%%Page: ? %d\n", g_page);
  put("%%BeginPageSetup\nsystemdict /setpagedevice known\n{\n");
  putf("  <</PageSize[%d %d]>> setpagedevice\n", pw, ph);
  put("} if\n%%EndPageSetup\n");
  g_page++;
  put("newpath\n");
  // The short names are defined once per document. A page added to an open document relies on the
  // earlier definitions.
  if (!holds)
    put("/m {moveto} def\n/l {lineto} def\n/rm {rmoveto} def\n/rl {rlineto} def\n"
        "/slw {setlinewidth} def\n/srgb {setrgbcolor} def\n/sd {setdash} def\n");
  // The width of 0 and the black below match the values in a fresh PsState, which color and width
  // compare against to skip repeated settings.
  put("0 setlinecap\n0 setlinewidth\n2 setlinejoin\n");
  putf("%g %g %g srgb\n", 0.0, 0.0, 0.0);
  putf("%g %g scale\n", 72.0, 72.0);
  return result();
}

TvrStatus end(TvrWindow* w) {
  // The clip goes first, since its grestore must balance the gsave before the page is finished.
  end_clip(w);
  stroke();
  putf("%g %g %g srgb\n", 0.0, 0.0, 0.0);
  putf("%g rotate\n", 0.0);
  int32_t option = output_option();
  if (option == 0 || option == 3) put("showpage\n");
  return result();
}

TvrStatus scale(TvrWindow*) {
  putf("%g %g scale\n", 72.0, 72.0);
  return result();
}

TvrStatus clip(TvrWindow* w, const double* c1, const double* c2) {
  if (!c1 || !c2) return TVR_INVALID;
  // Clips do not nest: an earlier one is closed first, so there is at most one open gsave for
  // end_clip to match.
  end_clip(w);
  g_ps.clip = true;
  put("gsave\nnewpath\n");
  putf("%g %g m\n", c1[0], c1[1]);
  putf("%g %g l\n", c2[0], c1[1]);
  putf("%g %g l\n", c2[0], c2[1]);
  putf("%g %g l\n", c1[0], c2[1]);
  put("closepath\nclip\n");
  return result();
}

// Writes at most 11 lengths; a null list gives an empty pattern, which PostScript draws as a solid
// line.
TvrStatus dash(TvrWindow*, int32_t, int32_t count, const double* values, double offset) {
  stroke();
  put("[ ");
  for (int32_t i = 0; values && i < count && i < 11; i++) putf("%g ", values[i]);
  putf("] %g sd\n", offset);
  return result();
}

TvrStatus solid(TvrWindow*) {
  stroke();
  put("[] 0  sd\n");
  return result();
}

TvrStatus color(TvrWindow*, const double* rgb, int32_t) {
  if (!rgb) return TVR_INVALID;
  // A printer that does not render in RGB keeps the black set by begin, and the call still counts
  // as done.
  if (!g_ps.colour) return result();
  bool differs = false;
  for (int i = 0; i < 3; i++) differs = differs || std::fabs(rgb[i] - g_ps.rgb[i]) > 1e-9;
  if (!differs) return result();
  stroke();
  putf("%g %g %g srgb\n", rgb[0], rgb[1], rgb[2]);
  for (int i = 0; i < 3; i++) g_ps.rgb[i] = rgb[i];
  return result();
}

TvrStatus width(TvrWindow*, double width) {
  if (std::fabs(width - g_ps.width) <= 1e-9) return result();
  stroke();
  putf("%g slw\n", width);
  g_ps.width = width;
  return result();
}

TvrStatus move(TvrWindow*, double x, double y, int32_t status) {
  if (status == 0) move_to(x, y);
  else if (status == 1) draw_to(x, y);
  else std::printf("ps_plot: Unknown pen status %d.\n", status);
  return result();
}

TvrStatus text(TvrWindow*, double x, double y, double height, double angle, const char* s) {
  // gsave keeps the pending path along with the matrix, so text can be placed between two lines
  // without stroking first, and the translation and rotation end at grestore.
  put("gsave\n");
  putf("%g %g translate\n", x, y);
  putf("%g rotate\n", angle);
  put("/Times-Roman findfont\n");
  putf("%g scalefont setfont\n", height);
  put("0 0 m\n");
  put("(" + escape(s) + ") show\n");
  put("grestore\n");
  return result();
}

TvrStatus circle(TvrWindow*, const double* c, double r) {
  if (!c) return TVR_INVALID;
  // Starts at angle 0 of the circle. PostScript joins the current point to the start of an arc
  // with a line, which has no length from here.
  move_to(c[0] + r, c[1]);
  if (g_ps.segments + 1 >= kStrokeLimit) stroke();
  putf("%g %g %g 0 360  arc\n", c[0], c[1], r);
  g_ps.segments++;
  return result();
}

TvrStatus arc(TvrWindow*, const double* c, double r, const double* start, const double*,
              double a0, double a1) {
  if (!c || !start) return TVR_INVALID;
  move_to(start[0], start[1]);
  if (g_ps.segments + 1 >= kStrokeLimit) stroke();
  // PostScript takes degrees, the caller gives radians: an angle of pi/2 is written as 90.
  const double k = 180 / 3.141592653589793;
  putf("%g %g %g %g %g arc\n", c[0], c[1], r, a0 * k, a1 * k);
  g_ps.segments++;
  return result();
}

TvrStatus polygon(TvrWindow*, const double* pts, int32_t count) {
  if (!pts || count < 1) return TVR_INVALID;
  move_to(pts[0], pts[1]);
  // The pending path is stroked before gsave; otherwise grestore would bring it back after the
  // count had been reset.
  put("stroke\ngsave\nnewpath\n");
  g_ps.segments = 0;
  move_to(pts[0], pts[1]);
  // Points are three doubles apart and the third is skipped: a triangle reads elements 0 and 1, 3
  // and 4, 6 and 7, then returns to the first point.
  for (int32_t i = 1; i < count; i++) draw_to(pts[3 * i], pts[3 * i + 1]);
  draw_to(pts[0], pts[1]);
  // A black-only printer fills with paper white and keeps the black
  // outline: filled in black, a shaded view would print as one blot.
  put(g_ps.colour ? "gsave\nfill\ngrestore\n" : "gsave\n1 setgray\nfill\ngrestore\n");
  stroke();
  put("grestore\n");
  return result();
}

// Filled by position, so the order must match the members of TvrPlotterOps.
const TvrPlotterOps kPs = {begin, end, scale, clip, end_clip, dash, solid,
                           color, width, move, text, circle, arc, polygon};

}  // namespace

const TvrPlotterOps* itvrPsPlotterOps() { return &kPs; }
