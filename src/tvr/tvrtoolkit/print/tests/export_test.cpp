// Vector export: visit operations to plotter calls, and the export entry
// points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/print/tvr_export.h"
#include "tvr/tvrtoolkit/core/tvr_identity.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/scene/tvr_linestyle.h"
#include "tvr/tvrtoolkit/print/tvr_printer.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// Fixture whose printers write vector output into cwd_.dir(), the directory the tests read the
// files back from.
class ExportTest : public LibraryTest {
 protected:
  // Type 1 gives PostScript and type 2 gives HP-GL in the tests below. The checks are EXPECT
  // because a gtest ASSERT returns without a value, which a function with a result cannot do.
  TvrPrinter* printer(int32_t type, const char* file) {
    TvrPrinter* p = nullptr;
    EXPECT_EQ(TvrPrinterCreate(u"out", type, nullptr, &p), TVR_OK);
    std::string path = (cwd_.dir() / file).string();
    // Each byte widens to one UTF-16 unit, which gives the right path as long as the directory
    // name is plain ASCII.
    std::u16string w(path.begin(), path.end());
    EXPECT_EQ(TvrPrinterSetOutput(p, TVR_OUTPUT_NEW_FILE, w.c_str()), TVR_OK);
    EXPECT_EQ(TvrPrinterSetOutputFormat(p, TVR_FORMAT_VECTOR), TVR_OK);
    return p;
  }
};

// One drawing of every kind the vector path turns into plotter calls.
void draw(TvrExportData* e, double units) {
  // Scales drawing coordinates to output units: with units 1016 the line end at x = 4 comes out as
  // 4064.
  const double scale[16] = {units, 0, 0, 0, 0, units, 0, 0, 0, 0, units, 0, 0, 0, 0, 1};
  // A failed ASSERT leaves draw() only; the calling test carries on with its own checks.
  ASSERT_EQ(itvrExportTransform4x4(e, scale), TVR_OK);
  ASSERT_EQ(itvrExportColor(e, 1, 0, 0), TVR_OK);
  // The width is multiplied by units here because the transform does not scale it: 0.02 * 1016 =
  // 20.32 plotter units, or 0.508 mm.
  ASSERT_EQ(itvrExportLineWidth(e, 0.02 * units), TVR_OK);
  const double a[3] = {1, 1, 0}, b[3] = {4, 1, 0};
  ASSERT_EQ(itvrExportLine(e, a, b), TVR_OK);
  // Both polylines share one point array: the first takes points 0 to 2, the second points 3 and
  // 4, so pts holds 5 * 3 = 15 values.
  const int32_t counts[2] = {3, 2};
  const double pts[15] = {1, 2, 0, 2, 2.5, 0, 3, 2, 0, 5, 5, 0, 6, 6, 0};
  ASSERT_EQ(itvrExportPolylines(e, 2, counts, pts), TVR_OK);
  ASSERT_EQ(itvrExportArc(e, 1, 0, 3.141592653589793 / 2, nullptr), TVR_OK);
  const double c = std::cos(0.5), s = std::sin(0.5);
  // A turn of 0.5 radians about the x axis, with the shift (7, 4, 0) in elements 12 to 14. The
  // circle leaves the drawing plane and projects to an ellipse, which a circular arc operator
  // cannot draw. Its start point (0.5, 0, 0) lands on (7.5, 4).
  const double tilt[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 7, 4, 0, 1};
  ASSERT_EQ(itvrExportArc(e, 0.5, 0, 6, tilt), TVR_OK);
  const int32_t ends[1] = {4};
  const float strip[12] = {1, 5, 0, 2, 5, 0, 1, 6, 0, 2, 6, 0};
  ASSERT_EQ(itvrExportStrips(e, 1, ends, strip), TVR_OK);
}

TEST_F(ExportTest, PostScriptOfEveryPrimitiveKind) {
  TvrPrinter* p = printer(1, "drawing.ps");
  TvrLinestyle* dashed = nullptr;
  ASSERT_EQ(TvrLinestyleCreate(u"dashed", &dashed), TVR_OK);
  const double dashes[2] = {0.2, 0.1};
  ASSERT_EQ(TvrLinestyleSetDashes(dashed, 2, dashes), TVR_OK);
  TvrExportData e;
  tvri_set_output_option(nullptr, 0);
  ASSERT_EQ(itvrExportBegin(&e, nullptr, p), TVR_OK);
  draw(&e, 1);
  // No line is drawn after this, yet the dash pattern is expected in the file, so a style must be
  // written out without waiting for the next primitive.
  ASSERT_EQ(itvrExportLineStyle(&e, dashed), TVR_OK);
  ASSERT_EQ(itvrExportEnd(&e, nullptr), TVR_OK);
  std::string text = slurp((cwd_.dir() / "drawing.ps").string());
  EXPECT_EQ(count(text, " arc\n"), 1u);  // the untilted arc; the tilted one is a polyline
  EXPECT_NE(text.find("0 0 1 0 90 arc\n"), std::string::npos);
  EXPECT_EQ(count(text, "fill\n"), 2u);  // four strip points: two triangles
  EXPECT_NE(text.find("1 0 0 srgb"), std::string::npos);
  EXPECT_NE(text.find("0.02 slw"), std::string::npos);
  EXPECT_NE(text.find("[ 0.2 0.1 ] 0 sd"), std::string::npos);
  size_t tilted = text.find("7.5 4 m\n");
  ASSERT_NE(tilted, std::string::npos);
  // The text from the arc's first move to the end of the file is counted, so the 8 leaves room for
  // lines belonging to later primitives on top of at most 200 for the arc.
  EXPECT_LE(count(text.substr(tilted), " l\n"), 200u + 8);
  std::string out = (cwd_.dir() / "drawing.ppm").string();
  // Ghostscript renders the page at 10 dots per inch. With -q and 2>&1, whatever it has to
  // complain about arrives in the pipe, so an empty pipe means the PostScript ran without a
  // message.
  FILE* gs = popen(("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r10 -sOutputFile='" + out +
                    "' '" + (cwd_.dir() / "drawing.ps").string() + "' 2>&1")
                       .c_str(),
                   "r");
  char buf[512] = "";
  // One byte is held back for the terminator. If popen failed, buf stays empty and passes the
  // string check; the test for the output file is then what fails.
  size_t n = gs ? fread(buf, 1, sizeof buf - 1, gs) : 0;
  buf[n] = 0;
  // pclose waits for the process to end, so the picture is complete before its existence is
  // tested.
  if (gs) pclose(gs);
  EXPECT_STREQ(buf, "");
  EXPECT_TRUE(std::filesystem::exists(out));
  TvrLinestyleDelete(dashed);
}

TEST_F(ExportTest, HpglPensFromColourReferences) {
  TvrPrinter* p = printer(2, "drawing.plt");
  TvrColorref* letters = nullptr;
  ASSERT_EQ(TvrColorrefCreateRGB(u"letters", 0.2, 0.6, 0.9, &letters), TVR_OK);
  // User value 1 makes the export use black: the pen colour expected below is 0,0,0 and not the
  // reference's own 0.2, 0.6, 0.9.
  ASSERT_EQ(TvrColorrefSetUserValue(letters, 1), TVR_OK);
  TvrExportData e;
  ASSERT_EQ(itvrExportBegin(&e, nullptr, p), TVR_OK);
  draw(&e, 1016);
  ASSERT_EQ(itvrExportColorref(&e, letters), TVR_OK);  // letters plot black
  ASSERT_EQ(itvrExportLineWidth(&e, 0), TVR_OK);       // pen 2's default width
  ASSERT_EQ(itvrExportEnd(&e, nullptr), TVR_OK);
  std::string text = slurp((cwd_.dir() / "drawing.plt").string());
  // Newlines are dropped so that the searches do not depend on where the writer breaks its lines.
  std::string joined;
  for (char ch : text)
    if (ch != '\n') joined += ch;
  EXPECT_NE(joined.find("PC1,255,0,0;PW0.508;PA1016,1016;PDPA4064,1016;"), std::string::npos) << joined;
  // The arguments are the centre 0,0, a sweep of 90 degrees and a chord angle of 0.5 degrees. The
  // radius is not among them, since HP-GL takes it from the pen position.
  EXPECT_NE(joined.find("AA0,0,90,0.5;"), std::string::npos) << joined;
  EXPECT_NE(joined.find("PC1,0,0,0;PW0.127;"), std::string::npos) << joined;
  EXPECT_EQ(count(joined, "FP;"), 2u);
}

TEST_F(ExportTest, EntryPointsAndTheirChecks) {
  TvrPrinter* p = printer(1, "sheet.ps");
  TvrWindow* w = nullptr;
  ASSERT_EQ(TvrMemWindowCreate(&w, 4, 3, 0), TVR_OK);
  TvrViewMap vm{1, 0, 0, 0};
  TvrImage* im = nullptr;
  ASSERT_EQ(TvrImageCreate(&im), TVR_OK);
  EXPECT_EQ(TvrExportWindows(nullptr, 1, 4, 3, &vm, p), TVR_INVALID);
  EXPECT_EQ(TvrExportWindows(&w, 1, 4, 3, nullptr, p), TVR_INVALID);
  // A live toolkit object of another kind stands in for the printer, so its type can be read and
  // refused. The same image plays the wrong window further down.
  EXPECT_EQ(TvrExportWindows(&w, 1, 4, 3, &vm, reinterpret_cast<TvrPrinter*>(im)), TVR_WRONG_TYPE);
  EXPECT_EQ(TvrWindowExport(reinterpret_cast<TvrWindow*>(im), p, nullptr, nullptr, nullptr, nullptr),
            TVR_WRONG_TYPE);
  // A window without a document: an empty sheet.
  EXPECT_EQ(TvrWindowExportSimple(w, p, nullptr), TVR_OK);

  // A failed multi-window sheet leaves the printer and the option as they were.
  tvri_set_output_option(nullptr, 0);
  // The wrong object sits between two valid windows, so a check of just the first or the last one
  // would miss it.
  TvrWindow* three[3] = {w, reinterpret_cast<TvrWindow*>(im), w};
  TvrViewMap maps[3] = {vm, vm, vm};
  EXPECT_EQ(TvrExportWindows(three, 3, 4, 3, maps, p), TVR_WRONG_TYPE);
  int32_t option = -1, kind = -1;
  const wchar16* name = nullptr;
  tvri_get_output_option(nullptr, &option);
  EXPECT_EQ(option, 0);
  ASSERT_EQ(TvrPrinterGetOutput(p, &kind, &name), TVR_OK);
  EXPECT_EQ(kind, TVR_OUTPUT_NEW_FILE);
  EXPECT_EQ(std::u16string(name).find(u"sheet.ps") != std::u16string::npos, true);

  EXPECT_EQ(itvrExportCheckDrawable(im), TVR_WRONG_TYPE);
  // The output starts as a known non-null pointer, so a refused call that still wrote to it would
  // be noticed.
  TvrImage* shot = im;
  EXPECT_EQ(TvrWindowCreateImage(w, nullptr), TVR_NULL_OUTPUT);
  EXPECT_EQ(TvrWindowCreateImage(reinterpret_cast<TvrWindow*>(im), &shot), TVR_WRONG_TYPE);
  EXPECT_EQ(shot, im);  // refused before anything was made
  // The last element is 0 and not 1, and the matrix must still count as the identity, so the check
  // cannot insist on a 1 in that corner.
  const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  float moved[16];
  std::copy(id, id + 16, moved);
  // Element 12 is the x shift, as in the tilt matrix of draw(); a shift alone must be enough to
  // lose the identity.
  moved[12] = 2;
  // A null matrix counts as the identity.
  EXPECT_EQ(itvrTransformIsIdentityF(nullptr), 1);
  EXPECT_EQ(itvrTransformIsIdentityF(id), 1);
  EXPECT_EQ(itvrTransformIsIdentityF(moved), 0);
  TvrImageDelete(im);
  TvrWindowDelete(w);
}

}  // namespace
