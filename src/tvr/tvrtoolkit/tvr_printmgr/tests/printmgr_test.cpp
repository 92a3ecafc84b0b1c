// Printing through the print manager onto spooled pages, read back from
// the job's BMP with ImageMagick: the raster sink (strips stretched across
// the printable width) and the plotter table (lines, arcs, polygons in
// 0.01 mm with y upwards).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/spooler/spooler.h"
#include "platform/win32/win32_print.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/activity/tests/window_scene_util.h"
#include "tvr/tvrtoolkit/print/tvr_export.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/print/tvr_paper.h"
#include "tvr/tvrtoolkit/print/tvr_printer.h"
#include "tvr/tvrtoolkit/tvr_printmgr/tvr_printmgr.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/print/tvr_raster.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

// A page of pixels as ImageMagick reads it, rows from the top.
struct Page {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

Page read_page(const std::string& path, int w, int h) {
  Page page;
  std::string cmd = "convert 'bmp:" + path + "' -depth 8 rgb:- 2>/dev/null";
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return page;
  std::vector<uint8_t> raw(static_cast<size_t>(w) * h * 3 + 1);
  size_t n = fread(raw.data(), 1, raw.size(), f);
  pclose(f);
  if (n != raw.size() - 1) return page;
  page.w = w, page.h = h;
  for (size_t i = 0; i + 2 < n; i += 3) page.px.push_back(raw[i] << 16 | raw[i + 1] << 8 | raw[i + 2]);
  return page;
}

class PrintmgrTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    spool_ = (cwd_.dir() / "spool").string();
    setenv("ZOM_SPOOLER_DIR", spool_.c_str(), 1);
    w32_test_reset();
    tvr_printmgr_install();
    tvri_set_output_option(nullptr, 0);
  }
  void TearDown() override {
    if (printer_) TvrPrinterDelete(printer_);
    tvr_printmgr_uninstall();
    w32_test_reset();
    unsetenv("ZOM_SPOOLER_DIR");
    LibraryTest::TearDown();
  }
  // A spooled printer "pm" with a page of width x height dots at dpi, and
  // a print-manager printer object naming it.
  TvrPrinter* printer(int width, int height, int dpi, int offset) {
    EXPECT_EQ(spl_add_printer("pm"), 1);
    SplDevMode m{};
    m.size = sizeof m;
    m.orientation = SPL_DMORIENT_PORTRAIT;
    m.print_quality = static_cast<int16_t>(dpi);
    m.page_width_dots = width;
    m.page_height_dots = height;
    m.offset_x_dots = offset;
    EXPECT_EQ(spl_set_device_mode("pm", &m), 1);
    EXPECT_EQ(TvrPrinterCreate(u"pm", TVR_TYPE_PRINTMGR_INDEX, nullptr, &printer_), TVR_OK);
    EXPECT_EQ(TvrPrinterSetDeviceName(printer_, "pm"), TVR_OK);
    return printer_;
  }
  std::string job(int n) const { return spool_ + "/printers/pm/job-" + std::to_string(n) + ".prn"; }
  std::string spool_;
  TvrPrinter* printer_ = nullptr;
};

// The page drawn into each strip: the lower half blue, the upper red, the
// first 20 columns green; row 0 of the image is its bottom row.
TvrStatus paint(TvrWindow*, int32_t, int32_t, double, double, double, double, void* user) {
  auto* p = static_cast<TvrPrinter*>(user);
  TvrImage* strip = p->target_image;
  for (int32_t y = 0; y < strip->height; y++)
    for (int32_t x = 0; x < strip->width; x++)
      strip->image[y * strip->width + x] = x < 20 ? kGreen : y < strip->height / 2 ? kBlue : kRed;
  return TVR_OK;
}

TEST_F(PrintmgrTest, RasterExportSpoolsThePageAsDrawn) {
  TvrPrinter* p = printer(440, 340, 40, 6);
  ASSERT_EQ(TvrPrinterSetOutputFormat(p, TVR_FORMAT_PRINTMGR), TVR_OK);
  ASSERT_EQ(TvrPrinterSetPaper(p, 5, 0, 0, 0), TVR_OK);
  ASSERT_EQ(TvrPrinterSetResolution(p, 40), TVR_OK);
  double pw = 0, ph = 0;
  itvrPaperInches(p->paper, &pw, &ph);
  const int w = static_cast<int>(pw * 40), h = static_cast<int>(ph * 40);
  ASSERT_EQ(w, 440);  // the printable width: drawn at scale 1
  TvrWindow* win = nullptr;
  ASSERT_EQ(TvrMemWindowCreate(&win, pw, ph, 0), TVR_OK);
  ASSERT_EQ(itvrRasterExport(&win, nullptr, 1, pw, ph, p, paint, nullptr, p), TVR_OK);
  TvrWindowDelete(win);

  Page page = read_page(job(1), 440, 340);
  ASSERT_EQ(page.px.size(), 440u * 340);
  int wrong = 0;
  for (int y = 0; y < 340; y++)
    for (int x = 0; x < 440; x++) {
      uint32_t want = y >= h ? kWhite : x < 20 ? kGreen : (h - 1 - y) < h / 2 ? kBlue : kRed;
      wrong += page.at(x, y) != want;
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(PrintmgrTest, StripsFillThePrintableWidthWithoutGaps) {
  // A strip 1001 pixels wide prints 1000 wide, at 1.5 device pixels a
  // pixel: strips of 3 rows land on rows [0, 4), [4, 9), [9, 13).
  TvrPrinter* p = printer(1500, 20, 100, 0);
  const TvrPrintmgrOps* pm = tvr_printmgr_ops();
  TvrImage* strip = nullptr;
  ASSERT_EQ(TvrImageCreate(&strip), TVR_OK);
  std::vector<uint32_t> px(1001 * 3, 0);
  for (int y = 0; y < 3; y++) px[y * 1001 + 1000] = kRed;  // dropped
  ASSERT_EQ(TvrImageSetData(strip, 0, 1001, 3, px.data()), TVR_OK);
  ASSERT_EQ(pm->raster_head(strip, p), TVR_OK);
  for (int i = 0; i < 3; i++) ASSERT_EQ(pm->raster_rows(strip, p), TVR_OK);
  ASSERT_EQ(pm->raster_tail(strip, p), TVR_OK);
  TvrImageDelete(strip);
  Page page = read_page(job(1), 1500, 20);
  ASSERT_EQ(page.px.size(), 1500u * 20);
  for (int y = 0; y < 20; y++) {
    SCOPED_TRACE(y);
    int black = 0;
    for (int x = 0; x < 1500; x++) black += page.at(x, y) == 0;
    EXPECT_EQ(black, y < 13 ? 1500 : 0);
  }

  // Without a device context nothing starts: reported, and 100.
  TvrPrinter* bare = nullptr;
  ASSERT_EQ(TvrPrinterCreate(u"bare", TVR_TYPE_PRINTMGR_INDEX, nullptr, &bare), TVR_OK);
  EXPECT_EQ(pm->raster_head(nullptr, bare), TVR_STATUS_RASTER_WRITE);
  EXPECT_EQ(pm->raster_tail(nullptr, bare), TVR_OK);
  TvrPrinterDelete(bare);
}

TEST_F(PrintmgrTest, VectorTableDrawsInHundredthsOfAMillimetre) {
  // 254 dpi: one pixel is 10 units; y counts up from the page's bottom.
  TvrPrinter* p = printer(200, 100, 254, 0);
  const TvrPlotterOps* ops = p->ops;
  ASSERT_EQ(ops, itvrMsPrintmgrOps());
  EXPECT_EQ(ops->text, nullptr);
  ASSERT_EQ(ops->begin(nullptr, p, nullptr), TVR_OK);
  const double red[3] = {1, 0, 0}, blue[3] = {0, 0, 1};
  ops->color(nullptr, red, 0);
  ops->move(nullptr, 100, 100, 0);
  ops->move(nullptr, 1000.9, 100, 1);  // row 90, columns 10-99
  const double centre[3] = {1500, 500, 0};
  ops->circle(nullptr, centre, 200);  // about (150, 50), radius 20 pixels
  // A dashed pen asked 5 pixels wide draws 1 wide; kind 2 keeps the dashes.
  ops->width(nullptr, 50);
  ops->dash(nullptr, 4, 0, nullptr, 0);
  ops->dash(nullptr, 2, 0, nullptr, 0);
  ops->move(nullptr, 0, 300, 0);
  ops->move(nullptr, 1000, 300, 1);  // row 70
  ops->color(nullptr, blue, 0);
  const double square[12] = {100, 600, 0, 400, 600, 0, 400, 900, 0, 100, 900, 0};
  ops->polygon(nullptr, square, 4);  // columns 10-40, rows 10-40
  // 10 degrees of arc: 4 chords from the start point.
  const double ac[3] = {1000, 100, 0}, start[3] = {1500, 100, 0};
  ops->arc(nullptr, ac, 500, start, nullptr, 0, 10 * 3.14159265358979 / 180);
  ASSERT_EQ(ops->end(nullptr), TVR_OK);

  Page page = read_page(job(1), 200, 100);
  ASSERT_EQ(page.px.size(), 200u * 100);
  struct Px {
    int x, y;
    uint32_t rgb;
  };
  const Px kPx[] = {
      {10, 90, kRed},   {99, 90, kRed},   {9, 90, kWhite},   {10, 89, kWhite},  // the line
      {170, 50, kRed},  {150, 30, kRed},  {130, 50, kRed},   {150, 70, kRed},   // the circle
      {135, 70, kWhite},                                                       // no stray chord
      {25, 25, kBlue},  {11, 11, kBlue},  {41, 25, kWhite},                     // the square
      {150, 90, kBlue}, {150, 87, kBlue}, {150, 86, kBlue},  {151, 87, kWhite}, // the arc
  };
  for (const Px& c : kPx) {
    SCOPED_TRACE(c.x * 1000 + c.y);
    EXPECT_EQ(page.at(c.x, c.y), c.rgb);
  }
  int on = 0, off = 0;
  for (int x = 0; x < 100; x++) {
    on += page.at(x, 70) == kRed;
    off += page.at(x, 70) == kWhite;
    EXPECT_EQ(page.at(x, 69), kWhite);
    EXPECT_EQ(page.at(x, 71), kWhite);
  }
  EXPECT_GT(on, 30);
  EXPECT_GT(off, 10);
}

// A window's own drawing through the print manager, rendered and plotted:
// the black square at the middle of the page, the window's blue around it
// on the raster page only.
TEST_F(PrintmgrTest, WindowPrintsOntoSpooledPages) {
  TvrPrinter* p = printer(440, 340, 40, 0);
  ASSERT_EQ(TvrPrinterSetPaper(p, 5, 0, 0, 0), TVR_OK);
  ASSERT_EQ(TvrPrinterSetResolution(p, 40), TVR_OK);
  TvrWindow* win = nullptr;
  ASSERT_EQ(TvrMemWindowCreate(&win, 2.0, 1.5, 0), TVR_OK);
  scene_util::show_square(win);
  struct Case {
    int32_t format;
    double side;  // the square in page pixels
    bool background;
  };
  // Raster: the window fills the page at 5.5 in a unit. Vector: the window
  // fills the printable area, 0.39 in in from each edge.
  const Case kCases[] = {{TVR_FORMAT_PRINTMGR, 0.2 * 5.5 * 40, true},
                         {TVR_FORMAT_VECTOR, 0.2 * std::min((11 - 0.78) / 2.0, (8.5 - 0.78) / 1.5) * 40, false}};
  int job_number = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.format);
    ASSERT_EQ(TvrPrinterSetOutputFormat(p, c.format), TVR_OK);
    ASSERT_EQ(TvrWindowExportSimple(win, p, nullptr), TVR_OK);
    Page page = read_page(job(++job_number), 440, 340);
    ASSERT_EQ(page.px.size(), 440u * 340);
    // Near the middle: paper plots the white polyline above in black.
    int64_t black = 0;
    double cx = 0, cy = 0;
    const int reach = static_cast<int>(c.side / 2) + 4;
    for (int y = 170 - reach; y < 170 + reach; y++)
      for (int x = 220 - reach; x < 220 + reach; x++) {
        if (page.at(x, y) != 0) continue;
        black++;
        cx += x;
        cy += y;
      }
    ASSERT_GT(black, 0);
    EXPECT_GT(black, 0.7 * c.side * c.side);
    EXPECT_LT(black, (c.side + 3) * (c.side + 3));
    EXPECT_NEAR(cx / black, 219.5, 2.0);
    EXPECT_NEAR(cy / black, 169.5, 2.0);
    EXPECT_EQ(page.at(220, 10) == kBlue, c.background);
  }
  TvrWindowDelete(win);
}

TEST_F(PrintmgrTest, HostContextsStayAndAbsentDriverIsNotAvailable) {
  TvrPrinter* p = printer(40, 20, 254, 0);
  const HDC host = w32_create_dc(nullptr, "pm", nullptr, nullptr);
  ASSERT_NE(host, 0u);
  ASSERT_EQ(TvrPrinterSetDeviceContext(p, host), TVR_OK);
  const TvrPrintmgrOps* pm = tvr_printmgr_ops();
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    if (round == 0) {
      ASSERT_EQ(p->ops->begin(nullptr, p, nullptr), TVR_OK);
      ASSERT_EQ(p->ops->end(nullptr), TVR_OK);
    } else {
      ASSERT_EQ(pm->raster_head(nullptr, p), TVR_OK);
      ASSERT_EQ(pm->raster_tail(nullptr, p), TVR_OK);
    }
    EXPECT_EQ(w32_get_device_caps(host, HORZRES), 40);  // still there
    EXPECT_EQ(read_page(job(round + 1), 40, 20).px, std::vector<uint32_t>(800, kWhite));
  }
  EXPECT_EQ(w32_get_map_mode(host), MM_TEXT);
  EXPECT_TRUE(w32_delete_dc(host));

  // Parts of a multi-window sheet: only the first begins, only the last ends.
  TvrPrinterSetDeviceContext(p, 0);
  p->device_context = 0;
  tvri_set_output_option(nullptr, 1);
  ASSERT_EQ(p->ops->begin(nullptr, p, nullptr), TVR_OK);
  EXPECT_EQ(p->ops->end(nullptr), TVR_OK);
  tvri_set_output_option(nullptr, 2);
  EXPECT_EQ(p->ops->begin(nullptr, p, nullptr), TVR_OK);
  tvri_set_output_option(nullptr, 3);
  EXPECT_EQ(p->ops->end(nullptr), TVR_OK);
  EXPECT_EQ(read_page(job(3), 40, 20).px.size(), 800u);
  tvri_set_output_option(nullptr, 0);

  tvr_printmgr_uninstall();
  EXPECT_EQ(p->ops->begin(nullptr, p, nullptr), TVR_NOT_SUPPORTED);
  EXPECT_EQ(itvrRasterSinkHead(nullptr, TVR_FORMAT_PRINTMGR, p, nullptr, 20), TVR_NOT_SUPPORTED);
}

}  // namespace
