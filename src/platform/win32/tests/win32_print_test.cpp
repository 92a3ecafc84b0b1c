// Printer contexts: page caps from the device mode, documents of pages
// spooled as BMP files that ImageMagick reads back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/spooler/spooler.h"
#include "platform/spooler/tests/spooler_fixture.h"
#include "platform/win32/win32_print.h"
#include "platform/win32/win32_surface.h"

namespace {

class PrintDc : public SpoolerDirTest {
 protected:
  void SetUp() override {
    SpoolerDirTest::SetUp();
    w32_test_reset();
    ASSERT_EQ(spl_add_printer("pm"), 1);
    SplDevMode m{};
    m.size = sizeof m;
    m.orientation = SPL_DMORIENT_PORTRAIT;
    m.print_quality = 100;
    m.page_width_dots = 30;
    m.page_height_dots = 20;
    m.offset_x_dots = 4;
    ASSERT_EQ(spl_set_device_mode("pm", &m), 1);
  }
  void TearDown() override {
    w32_test_reset();
    SpoolerDirTest::TearDown();
  }
  // The picture's pixels as 0xRRGGBB words through ImageMagick; empty when
  // it does not read the file as a BMP of that size.
  static std::vector<uint32_t> read_bmp(const std::string& path, int w, int h) {
    std::string cmd = "convert 'bmp:" + path + "' -depth 8 rgb:- 2>/dev/null";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return {};
    std::vector<uint8_t> raw(static_cast<size_t>(w) * h * 3 + 1);
    size_t n = fread(raw.data(), 1, raw.size(), f);
    pclose(f);
    if (n != raw.size() - 1) return {};
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < px.size(); ++i) px[i] = raw[3 * i] << 16 | raw[3 * i + 1] << 8 | raw[3 * i + 2];
    return px;
  }
  DOCINFOA doc(const char* output = nullptr) { return DOCINFOA{sizeof(DOCINFOA), "Document name", output, nullptr, DI_APPBANDING}; }
};

TEST_F(PrintDc, PagesAreSpooledAsBmpFilesOfThePrintablePage) {
  HDC dc = w32_create_dc(nullptr, "pm", nullptr, nullptr);
  ASSERT_NE(dc, 0u);
  struct Cap {
    int index, value;
  };
  const Cap kCaps[] = {{HORZRES, 30}, {VERTRES, 20}, {PHYSICALWIDTH, 38}, {PHYSICALOFFSETX, 4}, {LOGPIXELSY, 100}};
  for (const Cap& c : kCaps) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(w32_get_device_caps(dc, c.index), c.value);
  }
  EXPECT_LE(w32_start_page(dc), 0);  // no document yet
  DOCINFOA bad = doc();
  bad.cbSize = 20;
  EXPECT_LE(w32_start_doc(dc, &bad), 0);
  DOCINFOA d = doc();
  ASSERT_EQ(w32_start_doc(dc, &d), 1);
  EXPECT_LE(w32_start_doc(dc, &d), 0);
  ASSERT_EQ(w32_start_page(dc), 1);
  HPEN red = w32_create_pen(PS_SOLID, 1, W32_RGB(255, 0, 0));
  HGDIOBJ old = w32_select_object(dc, red);
  w32_move_to_ex(dc, 2, 3, nullptr);
  w32_line_to(dc, 12, 3);
  ASSERT_EQ(w32_end_page(dc), 1);
  EXPECT_LE(w32_end_page(dc), 0);
  ASSERT_EQ(w32_start_page(dc), 1);  // a second page starts white
  ASSERT_EQ(w32_end_page(dc), 1);
  ASSERT_EQ(w32_end_doc(dc), 1);
  w32_select_object(dc, old);
  w32_delete_object(red);
  EXPECT_TRUE(w32_delete_dc(dc));

  const std::string job = dir_ + "/printers/pm/job-1.prn";
  const std::string bytes = slurp(job);
  const size_t page = 54 + 92 * 20;  // rows of 90 bytes padded to 92
  ASSERT_EQ(bytes.size(), 2 * page);
  std::FILE* f = std::fopen((dir_ + "/one.bmp").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, page, f);
  std::fclose(f);
  std::vector<uint32_t> px = read_bmp(dir_ + "/one.bmp", 30, 20);
  ASSERT_EQ(px.size(), 600u);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      SCOPED_TRACE(y * 100 + x);
      EXPECT_EQ(px[static_cast<size_t>(y) * 30 + x], y == 3 && x >= 2 && x < 12 ? 0xFF0000u : 0xFFFFFFu);
    }
  EXPECT_EQ(bytes.substr(page, 2), "BM");
  EXPECT_EQ(slurp(dir_ + "/printers/pm/job-1.doc"), "Document name\nRAW\n");
}

TEST_F(PrintDc, DeviceModesOutputFilesAndRefusals) {
  // A landscape mode passed in swaps the page.
  SplDevMode m{};
  SplPrinter* p = nullptr;
  ASSERT_EQ(spl_open_printer("pm", &p), 1);
  ASSERT_EQ(spl_document_properties(p, "pm", &m, nullptr, SPL_DM_OUT_BUFFER), SPL_IDOK);
  spl_close_printer(p);
  m.orientation = SPL_DMORIENT_LANDSCAPE;
  HDC dc = w32_create_dc("WINSPOOL", "pm", nullptr, &m);
  ASSERT_NE(dc, 0u);
  EXPECT_EQ(w32_get_device_caps(dc, HORZRES), 20);
  EXPECT_EQ(w32_get_device_caps(dc, VERTRES), 30);
  const std::string out = dir_ + "/page.bmp";
  DOCINFOA d = doc(out.c_str());
  ASSERT_EQ(w32_start_doc(dc, &d), 1);
  ASSERT_EQ(w32_start_page(dc), 1);
  ASSERT_EQ(w32_end_page(dc), 1);
  EXPECT_TRUE(w32_delete_dc(dc));  // ends the document
  EXPECT_EQ(read_bmp(out, 20, 30), std::vector<uint32_t>(600, 0xFFFFFFu));
  EXPECT_EQ(slurp(dir_ + "/printers/pm/job-1.prn"), "");

  m.page_width_dots = kW32MaxPageSide + 1;
  const struct {
    const char* device;
    const void* init;
  } kRefused[] = {{"nobody", nullptr}, {nullptr, nullptr}, {"pm", &m}};
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.device ? c.device : "null");
    EXPECT_EQ(w32_create_dc(nullptr, c.device, nullptr, c.init), 0u);
  }
  HDC mem = w32_create_compatible_dc(0);
  EXPECT_LE(w32_start_doc(mem, &d), 0);  // not a printer
  w32_delete_dc(mem);
}

}  // namespace
