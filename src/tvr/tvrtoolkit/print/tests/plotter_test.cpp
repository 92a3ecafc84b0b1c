// The PostScript and HPGL/2 plotters and the pen table.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fileaccess/hfz.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/print/tvr_pens.h"
#include "tvr/tvrtoolkit/print/tvr_plotter.h"
#include "tvr/tvrtoolkit/print/tvr_printer.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"

namespace {

// Standard error is folded into standard output, so a caller that expects an empty string also
// catches warnings and error messages of the tool.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  char buf[4096];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (p) pclose(p);
  return out;
}

// The search resumes one character after each hit, so overlapping hits count separately: "aa" is
// found twice in "aaa".
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

class PlotterTest : public LibraryTest {
 protected:
  // Runs body between begin and end of the printer's plotter into a file;
  // the file's text.
  template <class Body>
  std::string plot(TvrPrinter* p, Body body, int32_t option = 0) {
    std::string path = (cwd_.dir() / "plot.out").string();
    VykFile* f = hfz_open_path(path.c_str(), "w", 0);
    EXPECT_NE(f, nullptr);
    // The output option is not an argument of begin; it is set beforehand and put back to 0 after
    // the file is closed, so the next plot starts as a whole page again.
    tvri_set_output_option(nullptr, option);
    EXPECT_EQ(p->ops->begin(nullptr, p, f), TVR_OK);
    body(p->ops);
    EXPECT_EQ(p->ops->end(nullptr), TVR_OK);
    // The file is closed before it is read back, as buffered output might otherwise be missing
    // from the text.
    hfz_close_and_free(&f);
    tvri_set_output_option(nullptr, 0);
    return slurp(path);
  }
  TvrPrinter* printer(const char16_t* name, int32_t type) {
    TvrPrinter* p = nullptr;
    EXPECT_EQ(TvrPrinterCreate(name, type, nullptr, &p), TVR_OK);
    return p;
  }
};

TEST_F(PlotterTest, PostScriptRendersInGhostscript) {
  TvrPrinter* p = printer(u"ps", 1);
  ASSERT_EQ(TvrPrinterSetPaper(p, 10, 0, 0, 0), TVR_OK);  // A4
  std::string text = plot(p, [](const TvrPlotterOps* ops) {
    const double red[3] = {1, 0, 0};
    ops->color(nullptr, red, 1);
    // The same red is set twice on purpose: the count of "1 0 0 srgb" below must be 1, so a
    // repeated colour writes nothing.
    ops->color(nullptr, red, 1);
    ops->width(nullptr, 0.05);
    // A 300-point zigzag along the bottom.
    for (int i = 0; i < 300; i++) ops->move(nullptr, 1 + i * 0.02, 1 + (i % 2) * 0.1, i ? 1 : 0);
    // Fourteen lengths go in, but the expected array below holds eleven: a longer dash pattern is
    // cut, not refused.
    const double dashes[14] = {0.1, 0.05, 0.1, 0.05, 0.1, 0.05, 0.1, 0.05, 0.1, 0.05, 0.1, 0.05, 0.1, 0.05};
    ops->dash(nullptr, 0, 14, dashes, 0);
    ops->move(nullptr, 1, 3, 0);
    ops->move(nullptr, 5, 3, 1);
    ops->solid(nullptr);
    const double blue[3] = {0, 0, 1};
    ops->color(nullptr, blue, 1);
    const double square[] = {6, 4, 0, 8, 4, 0, 8, 6, 0, 6, 6, 0};
    ops->polygon(nullptr, square, 4);
    ops->text(nullptr, 1, 5, 0.3, 0, "f(x) = a\\b (sum");
    const double c[3] = {3, 6, 0};
    ops->circle(nullptr, c, 0.5);
  });
  // A4 is 297 x 210 mm, which is 841.89 x 595.28 points; both sides are cut down to whole points,
  // not rounded.
  EXPECT_NE(text.find("%%BoundingBox: 0 0 841 595\n"), std::string::npos);
  EXPECT_NE(text.find("<</PageSize[841 595]>>"), std::string::npos);
  EXPECT_EQ(count(text, "1 0 0 srgb"), 1u);
  EXPECT_NE(text.find("[ 0.1 0.05 0.1 0.05 0.1 0.05 0.1 0.05 0.1 0.05 0.1 ] 0 sd"), std::string::npos);
  // Parentheses and backslashes delimit or escape PostScript strings, so each gets a backslash.
  // The single backslash in the drawn text comes out doubled.
  EXPECT_NE(text.find("(f\\(x\\) = a\\\\b \\(sum) show"), std::string::npos);
  // 249 segments, a stroke, then the path resumes at the last point.
  size_t stroke = text.find("stroke\n", text.find("5.96"));
  ASSERT_NE(stroke, std::string::npos);
  // Point 248 lies at 1 + 248 * 0.02 = 5.96 with y = 1 (even), and point 249 at 5.98 with y = 1.1
  // (odd). The long path is split by a stroke, and the new piece must begin with a move to the
  // last point or the line would have a gap.
  const std::string resumed = "stroke\n5.96 1 m\n5.98 1.1 l\n";
  EXPECT_EQ(text.compare(stroke, resumed.size(), resumed), 0) << text.substr(stroke, 40);
  EXPECT_EQ(count(text, "showpage"), 1u);
  std::string ps = (cwd_.dir() / "plot.out").string();
  std::string ppm = (cwd_.dir() / "plot.ppm").string();
  // With -q a good run prints nothing, so any output at all from ghostscript fails the test.
  EXPECT_EQ(run("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r20 -sOutputFile='" + ppm +
                "' '" + ps + "'"),
            "");
  std::string img = slurp(ppm);
  // The page is 841 x 595 points: at 20 dpi 234 x 165 pixels; the blue
  // square covers (7, 5) inches.
  size_t header = img.find("255\n") + 4;
  ASSERT_GT(img.size(), header + 234 * 165 * 3 - 1);
  // Pixel rows run from the top while plot coordinates run from the bottom: 5 inches up is row 164
  // - 100 = 64, 7 inches across is column 140, so the pixel starts (64 * 234 + 140) * 3 = 45348
  // bytes after the header.
  size_t at = header + (size_t(165 - 1 - 5 * 20) * 234 + 7 * 20) * 3;
  // The length is given explicitly because the zero bytes of pure blue would end a plain C string
  // at once.
  EXPECT_EQ(img.substr(at, 3), std::string("\0\0\xff", 3));
}

TEST_F(PlotterTest, PostScriptBlackAndMultiWindowParts) {
  TvrPrinter* p = printer(u"mono", 0);
  // Option 0 is a complete page. Options 1, 2 and 3 are the first, middle and last part of a page
  // shared by several windows: the header comes with the first and showpage with the last, so the
  // parts joined in order print one page.
  struct Case {
    int32_t option;
    bool header, page, showpage;
  } const kCases[] = {{0, true, true, true}, {1, true, true, false}, {2, false, false, false},
                      {3, false, false, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.option);
    std::string text = plot(p, [](const TvrPlotterOps* ops) {
      const double green[3] = {0, 1, 0};
      ops->color(nullptr, green, 1);
      ops->move(nullptr, 1, 1, 0);
      ops->move(nullptr, 2, 2, 1);
    }, c.option);
    EXPECT_EQ(text.find("%!PS-Adobe-2.0") != std::string::npos, c.header);
    EXPECT_EQ(text.find("%%Page:") != std::string::npos, c.page);
    EXPECT_EQ(text.find("showpage") != std::string::npos, c.showpage);
    // Printer type 0 has no colour, so the green set above must leave no colour operator behind in
    // any part.
    EXPECT_EQ(text.find("0 1 0 srgb"), std::string::npos);
  }
}

TEST_F(PlotterTest, HpglInstructions) {
  TvrPrinter* hp = printer(u"hp", 2);
  TvrPrinter* lj = printer(u"lj", 3);
  ASSERT_EQ(TvrPrinterSetPaper(lj, 0, 0, 0, 0), TVR_OK);
  ASSERT_EQ(TvrPrinterSetPaper(hp, 5, 0, 0, 0), TVR_OK);
  std::string text = plot(hp, [](const TvrPlotterOps* ops) {
    ops->move(nullptr, 10, 20, 0);
    ops->move(nullptr, 30, 40, 1);
    ops->move(nullptr, 50, 60, 1);
    // Halves round away from zero: 70.5 becomes 71 and -80.5 becomes -81.
    ops->move(nullptr, 70.5, -80.5, 0);
    const double rgb[3] = {1, 0.5, 0};
    ops->color(nullptr, rgb, 2);
    // 1016 plotter units are one inch, which PW states in millimetres as 25.400.
    ops->width(nullptr, 1016);
    // UL takes percentages of the whole pattern: 3 and 1 out of 4 give 75.0 and 25.0.
    const double d[2] = {3, 1};
    ops->dash(nullptr, 0, 2, d, 0);
  });
  // Checked before the newlines are removed, so this also shows that the opening escape sequence
  // is not broken across lines.
  EXPECT_EQ(text.substr(0, 7), "\x1b%-1BBP");
  std::string joined;
  for (char ch : text)
    if (ch != '\n') joined += ch;
  // The window is the paper in plotter units: 11 * 1016 = 11176 and 8.5 * 1016 = 8636. Consecutive
  // pen-down moves share one PD instruction, and 0.5 * 255 = 127.5 is written as 128.
  EXPECT_EQ(joined,
            "\x1b%-1BBPINIW0,0,11176,8636;RO90;CR;NP;WU0;SP1;LA1,1,2,5;"  // 11 x 8.5 in
            "PA10,20;PDPA30,40,50,60;PUPA71,-81;"
            "PC1,255,128,0;PW25.400;UL6,75.0,25.0;LT6;IW;SP0;PG;");
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u);

  // The user switched the colour off: every colour is black.
  ASSERT_EQ(TvrPrinterSetColor(hp, 0), TVR_OK);
  std::string mono = plot(hp, [](const TvrPlotterOps* ops) {
    const double rgb[3] = {1, 0.5, 0};
    ops->color(nullptr, rgb, 2);
  });
  EXPECT_NE(mono.find("PC1,0,0,0;"), std::string::npos) << mono;
  EXPECT_EQ(mono.find("PC1,255"), std::string::npos) << mono;

  std::string laser = plot(lj, [](const TvrPlotterOps* ops) {
    for (int i = 0; i < 40; i++) ops->move(nullptr, i * 1000, i * 7, i ? 1 : 0);
  });
  // Paper row 0 is 40 x 28 inches: 40 * 1016 = 40640 and 28 * 1016 = 28448.
  EXPECT_NE(laser.find("IW0,0,40640,28448;"), std::string::npos);
  // The literal is split before E because E is a hex digit and would be taken into the \x1b
  // escape.
  EXPECT_NE(laser.find("SP0;\x1b%1A\x1b" "E"), std::string::npos);
  EXPECT_EQ(laser.find("PG;"), std::string::npos);
  std::istringstream llines(laser);
  size_t n = 0;
  while (std::getline(llines, line)) {
    EXPECT_LE(line.size(), 80u);
    // No pair is cut across lines.
    if (n++ && !line.empty()) { EXPECT_FALSE(isdigit(static_cast<unsigned char>(line[0]))) << line; }
  }
  // Guards the loop above: without several wrapped lines its checks would prove nothing.
  EXPECT_GT(n, 5u);
}

TEST_F(PlotterTest, PenTableLinesAndPenState) {
  // By full path: the file layer keeps the current directory it first saw.
  const std::string table = (cwd_.dir() / "table.pnt").string();
  // Keywords may be in either case, commas and semicolons separate like blanks, and a backslash
  // joins the next line. The later entries are bad in different ways, such as a colour component
  // of 2, pen number 0 or a thickness without a unit; they are skipped and the read still
  // succeeds.
  cwd_.write("table.pnt",
             "! pens of the drawing office\n"
             "PEN 3 THICKNESS 0.5 CM DRAWING_COLOR\n"
             "pen 5, pattern 0.1 0.2 in; color 1 0 0 section_color\n"
             "PEN 4 THICKNESS 1 IN \\\n"
             "   DRAWING_COLOR\n"
             "PEN 6 PATTERN 0.001 IN HALF_TONE_COLOR\n"
             "PEN 7 COLOR 2 0 0 TEST_COLOR\n"
             "PEN 0 THICKNESS 1 IN DIMMED_COLOR\n"
             "PEN 8 THICKNESS 1 DIMMED_COLOR\n"
             "PEN 9\n");
  ASSERT_EQ(itvrPenTableRead(table.c_str()), TVR_OK);
  const TvrPenEntry* drawing = itvrPenTableForColor(2);
  ASSERT_NE(drawing, nullptr);
  EXPECT_EQ(drawing->pen, 3);  // pen 4's later claim is ignored
  // Thickness is kept in inches: 0.5 cm / 2.54 = 0.19685.
  EXPECT_NEAR(drawing->thickness, 0.19685, 1e-5);
  const TvrPenEntry* section = itvrPenTableForColor(9);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->pen, 5);
  EXPECT_EQ(section->pattern_count, 2);
  EXPECT_EQ(section->color[0], 1);
  for (int32_t rejected : {4, 6, 7}) EXPECT_EQ(itvrPenTableForColor(rejected), nullptr) << rejected;
  EXPECT_EQ(itvrPenTableForPen(9), nullptr);

  // A second line for pen 3 moves it from drawings to letters.
  cwd_.write("table.pnt", "PEN 3 THICKNESS 0.5 CM DRAWING_COLOR\nPEN 3 THICKNESS 1 IN LETTER_COLOR\n");
  ASSERT_EQ(itvrPenTableRead(table.c_str()), TVR_OK);
  // Each read replaces the table, and within one file the later line for a pen replaces the
  // earlier one, so nothing claims colour 2 any more.
  EXPECT_EQ(itvrPenTableForColor(2), nullptr);
  ASSERT_NE(itvrPenTableForColor(0), nullptr);
  // LETTER_COLOR covers two colour indices, 0 and 13, which share one entry.
  EXPECT_EQ(itvrPenTableForColor(13), itvrPenTableForColor(0));

  // A continued line that never ends is dropped, not kept growing.
  std::string endless = "PEN 2 THICKNESS 1 IN";
  for (int i = 0; i < 500; i++) endless += " \\\nDRAWING_COLOR";
  cwd_.write("table.pnt", endless + "\n");
  ASSERT_EQ(itvrPenTableRead(table.c_str()), TVR_OK);
  EXPECT_EQ(itvrPenTableForPen(2), nullptr);

  cwd_.write("table.pnt", "");
  ASSERT_EQ(itvrPenTableRead(table.c_str()), TVR_OK);
  TvrPrinter* hp = printer(u"hp", 2);  // one pen: the small-plotter column
  TvrPenState s;
  itvrPenReset(&s, hp);
  struct Case {
    int32_t user;
    double rgb[3];
    int32_t pen;
    double out[3];
  } const kCases[] = {
      {1, {0.2, 0.4, 0.6}, 2, {0, 0, 0}},       // letters plot black
      {2, {0.2, 0.4, 0.6}, 4, {0.2, 0.4, 0.6}},
      {6, {0.95, 0.95, 0.95}, 4, {0, 0, 0}},    // near white becomes black
      {4, {0.5, 0.5, 0.5}, 1, {0.5, 0.5, 0.5}},
      {99, {0.5, 0.5, 0.5}, 1, {0.5, 0.5, 0.5}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.user);
    itvrPenSelect(&s, c.user);
    EXPECT_EQ(s.pen, c.pen);
    // Works on a copy because the adjustment overwrites its argument and the case table is const.
    double rgb[3] = {c.rgb[0], c.rgb[1], c.rgb[2]};
    itvrPenAdjustColor(&s, rgb);
    for (int i = 0; i < 3; i++) EXPECT_EQ(rgb[i], c.out[i]);
  }
  itvrPenSelect(&s, 6);
  // Width 0 asks for the pen's default, here 0.015 inch, or 15.24 units at 1016 per inch; a width
  // other than 0, like the 7 below, is kept.
  EXPECT_EQ(itvrPenAdjustWidth(&s, 0, 1016), 1016 * 0.015);
  EXPECT_EQ(itvrPenAdjustWidth(&s, 7, 1016), 7);
  itvrPenSelect(&s, 0);
  EXPECT_EQ(s.color_index, -1);
  EXPECT_EQ(itvrPenDefault(nullptr, 5), 8);  // many pens: column 1
  // The table is shared by the whole process, so it is emptied here to keep it from later tests.
  itvrPenTableClear();
}

TEST_F(PlotterTest, UnitsAndThePrintManager) {
  TvrPrinter* pm = printer(u"pm", TVR_TYPE_PRINTMGR_INDEX);
  EXPECT_EQ(itvrPrinterUnitsPerInch(pm), 2540);
  ASSERT_EQ(TvrPrinterSetPaper(pm, 10, 0, 0, 0), TVR_OK);
  // Row 10 is a millimetre paper, and the result then counts per millimetre: 2540 / 25.4 = 100.
  // The physical unit has not changed.
  EXPECT_EQ(itvrPrinterUnitsPerInch(pm), 100);
  TvrPrinter* hp = printer(u"hp", 2);
  EXPECT_EQ(itvrPrinterUnitsPerInch(hp), 1016);
  EXPECT_EQ(itvrPrinterAngleUnits(hp), 1);
  EXPECT_EQ(itvrPrinterAngleUnits(pm), 1000);
  // The print manager has an operations table, but its begin refuses to plot to a file.
  EXPECT_EQ(pm->ops->begin(nullptr, pm, nullptr), TVR_NOT_SUPPORTED);
}

}  // namespace
