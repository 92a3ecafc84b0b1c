// A window's own drawing exported: into an image at screen resolution, onto
// a raster page through the strip driver, and onto a PostScript sheet. The
// window is a memory window showing a document whose scene holds one model
// with one GPU: a square tri-strip at the centre and a polyline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "fontwrite.h"
#include "tvr/tvrtoolkit/core/tests/outside_tools_util.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/activity/tests/window_scene_util.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/print/tvr_export.h"
#include "tvr/tvrtoolkit/text/tvr_font.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/print/tvr_paper.h"
#include "tvr/tvrtoolkit/draw/tvr_pipe.h"
#include "tvr/tvrtoolkit/print/tvr_printer.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/print/tvr_raster.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/text/tvr_text.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

using namespace scene_util;

class WindowExport : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // What start-up installed: recording fixtures elsewhere take the
    // clippers away when they end.
    itvrPipeInstallClippers();
    itvrSetScreenSize(1300, 1000);
    ASSERT_EQ(TvrMemWindowCreate(&w_, 2.0, 1.5, 0), TVR_OK);
    show_square(w_, &scheme_);
  }
  void TearDown() override {
    TvrWindowDelete(w_);
    LibraryTest::TearDown();
  }

  std::filesystem::path path(const char* name) const { return cwd_.dir() / name; }
  // A printer of the type writing the format into a new scratch file.
  TvrPrinter* printer(int32_t type, int32_t format, const char* file) {
    TvrPrinter* p = nullptr;
    EXPECT_EQ(TvrPrinterCreate(u"out", type, nullptr, &p), TVR_OK);
    std::string name = path(file).string();
    std::u16string wide(name.begin(), name.end());
    EXPECT_EQ(TvrPrinterSetOutput(p, TVR_OUTPUT_NEW_FILE, wide.c_str()), TVR_OK);
    EXPECT_EQ(TvrPrinterSetOutputFormat(p, format), TVR_OK);
    return p;
  }

  TvrWindow* w_ = nullptr;
  TvrMdlscheme* scheme_ = nullptr;
};

TEST_F(WindowExport, WindowIntoAnImageAtScreenResolution) {
  int32_t screen_px = 0;
  double screen_width = 0;
  ASSERT_EQ(TvrWindowGetPixelExtent(nullptr, &screen_px, nullptr), TVR_OK);
  ASSERT_EQ(TvrWindowGetPhysicalSize(nullptr, &screen_width, nullptr), TVR_OK);
  const double factor = screen_px / screen_width;
  TvrImage* image = nullptr;
  ASSERT_EQ(TvrWindowCreateImage(w_, &image), TVR_OK);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, std::lround(2.0 * factor));
  EXPECT_EQ(image->height, std::lround(1.5 * factor));
  EXPECT_EQ(image->image[0] & 0xFFFFFF, kBlue);
  expect_square_image(image, factor);
  const int64_t square = pixels_of(image, kBlack).count;
  TvrImageDelete(image);

  // The window is back on its own activity: a second image is the same.
  TvrImage* again = nullptr;
  ASSERT_EQ(TvrWindowCreateImage(w_, &again), TVR_OK);
  EXPECT_EQ(pixels_of(again, kBlack).count, square);
  TvrImageDelete(again);

  TvrImage* untouched = nullptr;
  EXPECT_EQ(TvrWindowCreateImage(nullptr, &untouched), TVR_FAILED);
  EXPECT_EQ(TvrWindowCreateImage(w_, nullptr), TVR_NULL_OUTPUT);
}

// A picture drawn in strips (the last one short) is the picture drawn in
// one pass, gradient background and all: each strip gets its own rows.
// (TvrWindowCreateImage strips pictures above 32 MiB.)
TEST_F(WindowExport, WindowIntoAnImageInStrips) {
  const double top[3] = {1.0, 0.5, 0.0}, bottom[3] = {0.0, 0.5, 1.0};
  ASSERT_EQ(TvrWindowSetBackgroundGradient(w_, top, bottom), TVR_OK);
  ASSERT_EQ(TvrWindowSetBackgroundType(w_, 1), TVR_OK);
  TvrImage* whole = nullptr;
  ASSERT_EQ(itvrWindowCreateImageInStrips(w_, int64_t{1} << 40, &whole), TVR_OK);
  const int32_t w = whole->width, h = whole->height;
  ASSERT_GT(pixels_of(whole, kBlack).count, 0);
  for (int32_t rows : {1, 7, h / 3 + 1}) {
    SCOPED_TRACE(rows);
    TvrImage* striped = nullptr;
    ASSERT_EQ(itvrWindowCreateImageInStrips(w_, int64_t{rows} * w * 4, &striped), TVR_OK);
    ASSERT_EQ(striped->width, w);
    ASSERT_EQ(striped->height, h);
    int64_t differ = 0;
    // The gradient's rows may round a level apart where a strip starts.
    auto apart = [](uint32_t a, uint32_t b) {
      for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1) return true;
      return false;
    };
    for (int64_t i = 0; i < int64_t{w} * h; ++i) differ += apart(striped->image[i], whole->image[i]);
    // A sloping line clipped to a strip may start a pixel over.
    EXPECT_LT(differ, int64_t{w} * h / 200);
    EXPECT_EQ(pixels_of(striped, kBlack).count, pixels_of(whole, kBlack).count) << "the square";
    TvrImageDelete(striped);
  }
  TvrImageDelete(whole);
}

// A picture written strip by strip is the file of the picture drawn in the
// same strips and saved whole: TIFF rows from the top strip down, BMP rows
// from the bottom one up, the last strip short.
TEST_F(WindowExport, WindowStraightIntoRasterFiles) {
  const double top[3] = {1.0, 0.5, 0.0}, bottom[3] = {0.0, 0.5, 1.0};
  ASSERT_EQ(TvrWindowSetBackgroundGradient(w_, top, bottom), TVR_OK);
  ASSERT_EQ(TvrWindowSetBackgroundType(w_, 1), TVR_OK);
  auto wide = [](const std::filesystem::path& p) {
    const std::string s = p.string();
    return std::u16string(s.begin(), s.end());
  };
  TvrImage* whole = nullptr;
  ASSERT_EQ(TvrWindowCreateImage(w_, &whole), TVR_OK);
  const int32_t w = whole->width, h = whole->height;
  TvrImageDelete(whole);
  for (int32_t kind : {TVR_FORMAT_TIFF, TVR_FORMAT_BMP}) {
    for (int32_t rows : {1, 7, h / 3 + 1, h}) {
      SCOPED_TRACE(std::to_string(kind) + " in strips of " + std::to_string(rows));
      const int64_t strip = int64_t{rows} * w * 4;
      TvrImage* image = nullptr;
      ASSERT_EQ(itvrWindowCreateImageInStrips(w_, strip, &image), TVR_OK);
      ASSERT_EQ(TvrImageSave(image, kind, wide(path("saved")).c_str()), TVR_OK);
      TvrImageDelete(image);
      ASSERT_EQ(itvrWindowSaveImageInStrips(w_, strip, kind, wide(path("straight")).c_str()), TVR_OK);
      const std::string saved = slurp(path("saved"));
      ASSERT_GT(saved.size(), size_t{3} * w * h);
      EXPECT_TRUE(slurp(path("straight")) == saved);
    }
  }
  EXPECT_EQ(TvrWindowSaveImage(w_, TVR_FORMAT_EPS, wide(path("eps")).c_str()), TVR_INVALID);
  EXPECT_EQ(TvrWindowSaveImage(w_, TVR_FORMAT_TIFF, nullptr), TVR_STATUS_RASTER_WRITE);
  EXPECT_EQ(TvrWindowSaveImage(nullptr, TVR_FORMAT_TIFF, wide(path("none")).c_str()), TVR_FAILED);
  EXPECT_EQ(TvrWindowSaveImage(w_, TVR_FORMAT_BMP, wide(path("no/such/folder.bmp")).c_str()),
            TVR_STATUS_RASTER_WRITE);
  EXPECT_FALSE(std::filesystem::exists(path("eps")));
  EXPECT_FALSE(std::filesystem::exists(path("none")));
}

TEST_F(WindowExport, WindowOntoARasterPageWithoutDrawFunction) {
  TvrPrinter* p = nullptr;
  ASSERT_EQ(TvrPrinterCreate(u"raster", 5, nullptr, &p), TVR_OK);
  ASSERT_EQ(TvrPrinterSetPaper(p, 5, 0, 0, 0), TVR_OK);  // 11 x 8.5 in
  ASSERT_EQ(TvrPrinterSetResolution(p, 20), TVR_OK);
  ASSERT_EQ(TvrPrinterSetOutputFormat(p, TVR_FORMAT_HEADERLESS), TVR_OK);
  TvrImage* page = nullptr;
  ASSERT_EQ(TvrImageCreate(&page), TVR_OK);
  ASSERT_EQ(TvrPrinterSetTargetImage(p, page), TVR_OK);
  ASSERT_EQ(TvrWindowExportSimple(w_, p, nullptr), TVR_OK);
  ASSERT_EQ(page->width, 220);
  ASSERT_EQ(page->height, 170);
  // The window fills the page's height at 5.5 in a unit (165 rows in the
  // middle); the rows above and below stay white paper.
  for (int32_t y : {0, 1, 2, 168, 169}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(page->image[int64_t{y} * 220] & 0xFFFFFF, kWhite);
  }
  for (int32_t y : {3, 84, 167}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(page->image[int64_t{y} * 220] & 0xFFFFFF, kBlue);
  }
  const double side = 2 * kSquareHalf * 5.5 * 20;
  Coverage square = pixels_of(page, kBlack);
  EXPECT_GT(square.count, 0.8 * side * side);
  EXPECT_LT(square.count, (side + 3) * (side + 3));
  EXPECT_NEAR(square.cx, 109.5, 1.0);
  EXPECT_NEAR(square.cy, 84.5, 1.0);

  // A client function replaces the window's own drawing, after the clear.
  int calls = 0;
  auto count_only = [](TvrWindow*, int32_t, int32_t, double, double, double, double,
                       void* user) -> TvrStatus {
    ++*static_cast<int*>(user);
    return TVR_OK;
  };
  ASSERT_EQ(TvrWindowExport(w_, p, nullptr, count_only, nullptr, &calls), TVR_OK);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(pixels_of(page, kBlue).count, 220 * 165);
  TvrPrinterSetTargetImage(p, nullptr);
  TvrImageDelete(page);
  TvrPrinterDelete(p);
}

// The window's page in each file format, as the outside readers see it:
// ImageMagick and tiffinfo read TIFF and BMP pixel for pixel (rows from the
// top), ghostscript renders the EPS without error.
TEST_F(WindowExport, WindowOntoRasterFiles) {
  TvrPrinter* p = nullptr;
  ASSERT_EQ(TvrPrinterCreate(u"raster", 5, nullptr, &p), TVR_OK);
  ASSERT_EQ(TvrPrinterSetPaper(p, 5, 0, 0, 0), TVR_OK);
  ASSERT_EQ(TvrPrinterSetResolution(p, 20), TVR_OK);
  struct Case {
    int32_t format;
    const char* file;
  };
  const Case kCases[] = {{TVR_FORMAT_TIFF, "page.tif"}, {TVR_FORMAT_BMP, "page.bmp"},
                         {TVR_FORMAT_EPS, "page.eps"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    std::string file = path(c.file).string();
    std::u16string wide(file.begin(), file.end());
    ASSERT_EQ(TvrPrinterSetOutput(p, TVR_OUTPUT_NEW_FILE, wide.c_str()), TVR_OK);
    ASSERT_EQ(TvrPrinterSetOutputFormat(p, c.format), TVR_OK);
    ASSERT_EQ(TvrWindowExportSimple(w_, p, nullptr), TVR_OK);
    if (c.format == TVR_FORMAT_EPS) {
      std::string gs = run("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=bbox '" + file + "'");
      EXPECT_EQ(gs.find("rror"), std::string::npos) << gs;
      EXPECT_NE(gs.find("%%BoundingBox"), std::string::npos) << gs;
      continue;
    }
    if (c.format == TVR_FORMAT_TIFF) {
      std::string info = run("tiffinfo '" + file + "'");
      EXPECT_EQ(info.find("rror"), std::string::npos) << info;
    }
    std::string px = run("convert '" + file + "' -depth 8 rgb:-", true);
    ASSERT_EQ(px.size(), 220u * 170 * 3);
    int64_t black = 0, blue = 0;
    for (size_t i = 0; i < px.size(); i += 3) {
      const uint32_t v = uint8_t(px[i]) << 16 | uint8_t(px[i + 1]) << 8 | uint8_t(px[i + 2]);
      black += v == kBlack;
      blue += v == kBlue;
    }
    const double side = 2 * kSquareHalf * 5.5 * 20;
    EXPECT_GT(black, 0.8 * side * side);
    EXPECT_LT(black, (side + 3) * (side + 3));
    EXPECT_GT(blue, 220 * 165 - (side + 3) * (side + 3) - 200);
    EXPECT_EQ(px.substr(0, 3 * 220), std::string(3 * 220, '\xff'));  // paper above the window
  }
  TvrPrinterDelete(p);
}

// A page of two strips: a letter page at 300 dpi (3300 x 2550) holds 2542
// rows a strip. BMP strips go bottom up, so the seam lies below row 2542;
// the viewport puts the square's middle on it. Both strips show their part
// of the square in the same columns, the file's rows in order.
TEST_F(WindowExport, SquareAcrossTheSeamOfTwoStrips) {
  TvrPrinter* p = nullptr;
  ASSERT_EQ(TvrPrinterCreate(u"raster", 5, nullptr, &p), TVR_OK);
  ASSERT_EQ(TvrPrinterSetPaper(p, 5, 0, 0, 0), TVR_OK);
  ASSERT_EQ(TvrPrinterSetResolution(p, 300), TVR_OK);
  ASSERT_EQ(TvrPrinterSetOutputFormat(p, TVR_FORMAT_BMP), TVR_OK);
  ASSERT_EQ(TvrPrinterSetOutput(p, TVR_OUTPUT_NEW_FILE, u"page.bmp"), TVR_OK);
  int32_t rows = 0, strips = 0;
  ASSERT_EQ(itvrRasterPlanStrips(3300, 2550, &rows, &strips), TVR_OK);
  ASSERT_EQ(rows, 2542);
  ASSERT_EQ(strips, 2);
  // The window is 5.5 in a unit, 1650 pixels: the square 330 pixels.
  const double fit = 5.5 * 300;
  const TvrViewMap up{1.0, 0, 0, (2542 - 1275) / fit};
  int seen = 0;
  auto progress = [](int32_t, int32_t, void* user) -> TvrStatus {
    ++*static_cast<int*>(user);
    return TVR_OK;
  };
  ASSERT_EQ(TvrWindowExport(w_, p, &up, nullptr, progress, &seen), TVR_OK);
  EXPECT_EQ(seen, 2);
  std::string bmp = slurp(path("page.bmp").string());
  const size_t row_bytes = 3300 * 3;
  ASSERT_EQ(bmp.size(), 54 + row_bytes * 2550);
  // Black columns of a file row (bottom-up, blue-green-red).
  auto black_span = [&](int row) {
    int first = -1, last = -1;
    const char* r = bmp.data() + 54 + row_bytes * row;
    for (int x = 0; x < 3300; x++) {
      if (r[3 * x] || r[3 * x + 1] || r[3 * x + 2]) continue;
      if (first < 0) first = x;
      last = x;
    }
    return std::pair<int, int>(first, last);
  };
  const std::pair<int, int> below = black_span(2541), above = black_span(2542);
  EXPECT_NEAR(below.first, 1650 - 165, 2);
  EXPECT_NEAR(below.second, 1650 + 165, 2);
  EXPECT_EQ(above, below);
  EXPECT_EQ(black_span(2549), below);
  EXPECT_EQ(black_span(2380), below);
  EXPECT_EQ(black_span(2370).first, -1);  // below the square
  TvrPrinterDelete(p);
}

TEST_F(WindowExport, WindowsOntoAPostScriptSheet) {
  TvrPrinter* p = printer(1, TVR_FORMAT_VECTOR, "sheet.ps");
  const std::string file = path("sheet.ps").string();
  tvri_set_output_option(nullptr, 0);
  ASSERT_EQ(TvrWindowExportSimple(w_, p, nullptr), TVR_OK);
  std::string one = slurp(path("sheet.ps").string());
  EXPECT_EQ(count(one, "fill\n"), 2u) << one;  // the square's two triangles
  EXPECT_GE(count(one, " l\n"), 2u) << one;    // the polyline
  EXPECT_EQ(count(one, "showpage"), 1u);
  // In inches on the paper: the square at its middle, the window (2 by 1.5)
  // fitted to the printable area (0.39 in off each edge).
  int32_t index = 0, units = 0;
  double pw = 0, ph = 0;
  ASSERT_EQ(TvrPrinterGetPaper(p, &index, &units, &pw, &ph), TVR_OK);
  const double fit = std::min((pw - 0.78) / 2.0, (ph - 0.78) / 1.5);
  char corner[64];
  std::snprintf(corner, sizeof corner, "%g %g m\n", pw / 2 - fit * kSquareHalf, ph / 2 - fit * kSquareHalf);
  EXPECT_NE(one.find(corner), std::string::npos) << corner << one;

  // Three windows on one sheet: one document, one page end.
  TvrWindow* three[3] = {w_, w_, w_};
  const TvrViewMap maps[3] = {{0.3, 0, -3, 0}, {0.3, 0, 0, 0}, {0.3, 0, 3, 0}};
  ASSERT_EQ(TvrExportWindows(three, 3, 11, 8.5, maps, p), TVR_OK);
  std::string sheet = slurp(path("sheet.ps").string());
  EXPECT_EQ(count(sheet, "fill\n"), 6u);
  EXPECT_EQ(count(sheet, "%%Page:"), 1u);
  EXPECT_EQ(count(sheet, "showpage"), 1u);
  int32_t option = -1, kind = -1;
  const wchar16* name = nullptr;
  tvri_get_output_option(nullptr, &option);
  EXPECT_EQ(option, 0);
  ASSERT_EQ(TvrPrinterGetOutput(p, &kind, &name), TVR_OK);
  EXPECT_EQ(kind, TVR_OUTPUT_NEW_FILE);

  std::string out = path("sheet.ppm").string();
  FILE* gs = popen(("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r10 -sOutputFile='" + out +
                    "' '" + file + "' 2>&1")
                       .c_str(),
                   "r");
  ASSERT_NE(gs, nullptr);
  char buf[512] = "";
  size_t n = fread(buf, 1, sizeof buf - 1, gs);
  buf[n] = 0;
  EXPECT_EQ(pclose(gs), 0) << buf;
  EXPECT_EQ(std::string(buf).find("Error"), std::string::npos) << buf;
  TvrPrinterDelete(p);
}

// Text through a stroke font on a plotter: the strokes reach the plotter
// as moves and draws, as drawn on the sheet's export activity.
TEST_F(WindowExport, StrokeTextOntoAPlotter) {
  ASSERT_TRUE(fontwrite::write_file(path("sample.fnt").string(),
                                    fontwrite::write_stroke_font(fontwrite::sample_stroke_font())));
  ASSERT_TRUE(fontwrite::write_file(path("sample.ndx").string(),
                                    fontwrite::write_index({"sample.fnt"})));
  TvrFont* font = nullptr;
  ASSERT_EQ(TvrFontCreate(u"sample.ndx", u"sample", &font), TVR_OK);
  TvrPrinter* p = printer(1, TVR_FORMAT_VECTOR, "text.ps");
  const std::string file = path("text.ps").string();
  auto letters = [](TvrWindow* sheet, int32_t, int32_t, double, double, double, double,
                    void* user) -> TvrStatus {
    TvrTextAttrs a{static_cast<TvrFont*>(user), 1, 0, 70, 0, 0, 1, 0, 0, 0, 1.0, 0};
    double at[3] = {1, 1, 0};
    return itvrStrokeTextWith(sheet->current, 1.0, &a, u"AO", at, nullptr, nullptr);
  };
  ASSERT_EQ(TvrWindowExport(w_, p, nullptr, letters, nullptr, font), TVR_OK);
  std::string text = slurp(file);
  // 'A' two strokes, 'O' one: three moves, each followed by draws.
  const size_t header = text.find("72 72 scale");
  ASSERT_NE(header, std::string::npos);
  EXPECT_EQ(count(text.substr(header), " m\n"), 3u) << text;
  EXPECT_GT(count(text.substr(header), " l\n"), 6u) << text;
  TvrPrinterDelete(p);
}

// On an HPGL/2 sheet a line drawn in a colour reference's colour takes the
// pen of the reference's user value ("letters" plot black), one in a plain
// colour keeps that colour.
int record_blue_line(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void* colorref) {
  if (colorref ? TvrRDSetColorref(g, colorref) : TvrRDSetColor(g, 0.2, 0.6, 0.9)) return 1;
  const double line[6] = {-0.5, -0.5, 0, 0.5, -0.5, 0};
  return TvrRDCreatePolyline(g, 2, line) == TVR_OK ? 0 : 1;
}

TEST_F(WindowExport, WindowOntoAnHpglSheet) {
  TvrColorref* letters = nullptr;
  ASSERT_EQ(TvrColorrefCreateRGB(u"letters", 0.2, 0.6, 0.9, &letters), TVR_OK);
  ASSERT_EQ(TvrColorrefSetUserValue(letters, 1), TVR_OK);
  struct Case {
    const char* name;
    TvrColorref* colorref;
    bool plain_colour;
  };
  const Case kCases[] = {{"colour reference", letters, false}, {"plain colour", nullptr, true}};
  int32_t id = 2;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrGPU* gpu = nullptr;
    TvrSegment* seg = nullptr;
    ASSERT_EQ(TvrGCCreateGPU(scheme_, 0, 0, id++, &gpu), TVR_OK);
    ASSERT_EQ(TvrGPUCreateSegment(gpu, 1, &seg), TVR_OK);
    ASSERT_EQ(TvrSegmentRecordPrimdata(seg, 16.0, record_blue_line, c.colorref), TVR_OK);
    TvrPrinter* p = printer(2, TVR_FORMAT_VECTOR, "sheet.plt");
    ASSERT_EQ(TvrWindowExportSimple(w_, p, nullptr), TVR_OK);
    std::string text = slurp(path("sheet.plt").string());
    EXPECT_EQ(count(text, "FP;"), 2u) << text;  // the square
    EXPECT_GE(count(text, "PD"), 2u) << text;   // the lines
    EXPECT_EQ(text.find("PC1,51,153,") != std::string::npos, c.plain_colour) << text;
    TvrPrinterDelete(p);
    ASSERT_EQ(TvrGCRemoveGPU(scheme_, gpu), TVR_OK);
    ASSERT_EQ(TvrGPUDelete(gpu), TVR_OK);
  }
}

}  // namespace
