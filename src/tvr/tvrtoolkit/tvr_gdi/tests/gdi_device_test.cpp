// The GDI drawing device on a host window: frames from the soft buffer,
// foreground and dynamic drawing, colours and draw modes, bitmaps.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "ossvc/config_services.h"
#include "ossvc/slots.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/activity/tvr_background.h"
#include "tvr/tvrtoolkit/tvr_gdi/tests/gdi_test_util.h"
#include "tvr/tvrtoolkit/text/tvr_font.h"
#include "tvr/tvrtoolkit/text/tvr_outline_font.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"

namespace {

// Red and blue bytes are equal, so the value survives the byte swap; a pixel still grey was not
// drawn on.
constexpr uint32_t kGrey = 0x404040;

// Every pixel of the host window set to one colour.
void paint(HWND host, uint32_t packed) {
  const HDC dc = w32_get_dc(host);
  // The argument is 0xRRGGBB, while a GDI colour holds red in its low byte.
  const HBRUSH b = w32_create_solid_brush(tvri_swap_red_blue(packed));
  // FillRect leaves out the right and bottom edges, so 100 here covers pixels 0 to 99.
  const RECT r{0, 0, 100, 100};
  w32_fill_rect(dc, &r, b);
  w32_delete_object(b);
}

TEST_F(GdiDriver, FrameReachesTheWindowAsTheSoftBufferFlipped) {
  ASSERT_EQ(TvrWindowStartFrame(window_), TVR_OK);
  TvrPad* pad = window_->current;
  ASSERT_EQ(pad->activity, TVR_ACTIVITY_DRAW_BACKGROUND);
  TvrImage* buffer = soft_buffer();
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(tvri_soft_target().color, buffer->image);
  // Red holds x and green holds y, so each pixel is unique and a shifted or mirrored transfer
  // shows up as mismatches.
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) buffer->image[y * kSide + x] = (x << 16) | (y << 8) | 0x33;
  // The software rasteriser draws into the same buffer.
  const TvrRasterPoint v[3] = {point(10, 10, 1, 1, 1), point(40, 10, 1, 1, 1),
                               point(10, 40, 1, 1, 1)};
  EXPECT_EQ(pad->ops.raster_triangle(pad, v, 0), TVR_OK);
  ASSERT_EQ(TvrWindowEndFrame(window_), TVR_OK);

  const std::vector<uint32_t> s = surface();
  ASSERT_EQ(s.size(), size_t(kSide * kSide));
  int wrong = 0;
  // The surface counts rows from the top and the buffer from the bottom: window row 0 must equal
  // buffer row 99. The mask drops the buffer's top byte, which the window does not show.
  for (int row = 0; row < kSide; ++row)
    for (int x = 0; x < kSide; ++x)
      if (s[row * kSide + x] != (buffer->image[(kSide - 1 - row) * kSide + x] & 0xFFFFFF)) ++wrong;
  EXPECT_EQ(wrong, 0);
  // The comparison above would also pass if the rasteriser had drawn nothing. Pixel (20, 20) lies
  // inside the triangle, whose long side is x + y = 50, so it must be white.
  EXPECT_EQ(pixel(20, 99 - 20), 0xFFFFFFu);

  // Read pixels gives the last frame; a record without an image 100.
  TvrImage* copy = nullptr;
  ASSERT_EQ(TvrImageCreate(&copy), TVR_OK);
  // The copy keeps the buffer's bottom-up order, so the same index is compared on both sides
  // without a flip.
  EXPECT_EQ(driver()->graph_fns.read_pixels(driver(), nullptr, copy), 0);
  EXPECT_EQ(copy->width, kSide);
  EXPECT_EQ(copy->image[5 * kSide + 7], buffer->image[5 * kSide + 7]);
  tvri_window bare{};
  // The copy held a frame until now; the failed read must also leave it without pixels.
  EXPECT_EQ(tvri_gdi32_read_pixels(&bare, nullptr, copy), 100);
  EXPECT_EQ(copy->image, nullptr);
  TvrImageDelete(copy);
}

TEST_F(GdiDriver, ForegroundPrimitivesLandOnTheFlippedRowsInFlatColours) {
  TvrPad* pad = activity(TVR_ACTIVITY_DRAW_FOREGROUND);
  ASSERT_EQ(window_->current, pad);
  // The points count y up from the bottom, while the probe rows count down from the top: row = 99
  // - y.
  struct Case {
    const char* name;
    bool triangle;
    TvrRasterPoint v[3];
    int x, row;         // a pixel drawn
    uint32_t expected;
    int off_x, off_row; // a pixel left alone
  };
  // Each primitive has one flat colour, the mean of its corners. Red 1 and 0 average to 0.5, or
  // 0x80; three corners of pure red, green and blue give a third per channel, 85 or 0x55. In the
  // first case x 20 stays grey because a GDI line leaves out its end point.
  const Case kCases[] = {
      {"line at y 0 on the last row", false,
       {point(10, 0, 1, 0, 0), point(20, 0, 0, 0, 0), {}}, 10, 99, 0x800000, 20, 99},
      {"line at y 99 on the first row", false,
       {point(10, 99, 0, 0, 1), point(20, 99, 0, 0, 1), {}}, 15, 0, 0x0000FF, 15, 1},
      {"triangle in the mean colour", true,
       {point(10, 10, 1, 0, 0), point(60, 10, 0, 1, 0), point(10, 60, 0, 0, 1)}, 20, 80,
       0x555555, 70, 80},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Repainting for each case keeps an earlier drawing from satisfying or spoiling a later probe.
    paint(host_, kGrey);
    const TvrStatus rc = c.triangle ? pad->ops.raster_triangle(pad, c.v, 0)
                                    : pad->ops.raster_line(pad, &c.v[0], &c.v[1]);
    EXPECT_EQ(rc, TVR_OK);
    EXPECT_EQ(pixel(c.x, c.row), c.expected);
    EXPECT_EQ(pixel(c.off_x, c.off_row), kGrey);
  }
  // Depth-only triangles draw nothing; a window without device data 1011.
  paint(host_, kGrey);
  // This is the triangle that coloured (20, 80) in the loop, so grey there now proves that nothing
  // was drawn.
  EXPECT_EQ(pad->ops.raster_triangle(pad, kCases[2].v, 1), TVR_NOT_SUPPORTED);
  EXPECT_EQ(pixel(20, 80), kGrey);
  void* saved = driver()->device_data;
  driver()->device_data = nullptr;
  EXPECT_EQ(pad->ops.raster_line(pad, &kCases[0].v[0], &kCases[0].v[1]), TVR_NOT_FOUND);
  // The pointer goes back at once, because the checks below and the teardown still use this
  // window.
  driver()->device_data = saved;

  // The same colour twice makes no new pen.
  tvri_gdi32_set_color(driver(), 0x123456);
  const HPEN pen = data()->pen;
  tvri_gdi32_set_color(driver(), 0x123456);
  EXPECT_EQ(data()->pen, pen);
  // The record keeps the colour in GDI order: 0x123456 is stored as 0x563412.
  EXPECT_EQ(data()->color, tvri_swap_red_blue(0x123456));
}

TEST_F(GdiDriver, ForegroundClearFillsTheBottomBandWithTheBackground) {
  TvrPad* pad = activity(TVR_ACTIVITY_DRAW_FOREGROUND);
  pad->blocks[TVR_PAD_DRAW_BLOCK].window_space.visible = 1;
  window_->background_kind = 0;
  window_->background_color = 0x00C020;
  EXPECT_EQ(pad->ops.set_clear_color(pad, 0, 1), TVR_OK);
  paint(host_, kGrey);
  // Window space is centred on 0, so the bottom edge is -ey / 2 and ten of the 100 pixel rows are
  // a tenth of ey.
  const double ex = window_->matrices.extent[0], ey = window_->matrices.extent[1];
  // Pixel rows 0 to 9 from the bottom, the whole width.
  const double rect[4] = {-ex / 2, ex / 2, -ey / 2, -ey / 2 + ey * 10 / kSide};
  EXPECT_EQ(pad->ops.clear(pad, rect, 1, 0.0), TVR_OK);
  // Rows 0 to 9 from the bottom are window rows 90 to 99. Row 89 below pins the upper edge of the
  // band.
  for (int row : {90, 95, 99}) EXPECT_EQ(pixel(50, row), 0x00C020u) << row;
  EXPECT_EQ(pixel(50, 89), kGrey);
  // Mask bit 0 clear: nothing.
  paint(host_, kGrey);
  EXPECT_EQ(pad->ops.clear(pad, rect, 2, 0.0), TVR_OK);
  EXPECT_EQ(pixel(50, 95), kGrey);
}

TEST_F(GdiDriver, XorModeMasksColoursAndDrawingTwiceRestores) {
  TvrPad* pad = activity(TVR_ACTIVITY_DRAW_FOREGROUND);
  paint(host_, kGrey);
  // Mode 0 turns XOR drawing on, and mode 1 further down turns it off.
  EXPECT_EQ(driver()->graph_fns.set_draw_mode(driver(), 0), 0);
  EXPECT_EQ(data()->xor_mode, 1);
  tvri_gdi32_set_color(driver(), 0xFF0000);
  uint32_t masked = 0xFF0000;
  // The expected colour comes from the window's own mask function, so the test does not depend on
  // a fixed mask value.
  itvrWindowApplyXorMask(window_, &masked);
  EXPECT_EQ(data()->color, tvri_swap_red_blue(masked));
  const TvrRasterPoint a = point(5, 50, 1, 0, 0), b = point(90, 20, 1, 0, 0);
  const std::vector<uint32_t> before = surface();
  pad->ops.raster_line(pad, &a, &b);
  // Without this check, a line that never drew would pass the restore test below.
  EXPECT_NE(surface(), before);
  // XOR with the same colour twice cancels out, p ^ c ^ c = p, so the second line must take away
  // every trace of the first.
  pad->ops.raster_line(pad, &a, &b);
  EXPECT_EQ(surface(), before);
  // Normal mode: later colours go unmasked.
  EXPECT_EQ(driver()->graph_fns.set_draw_mode(driver(), 1), 0);
  tvri_gdi32_set_color(driver(), 0x00FF00);
  EXPECT_EQ(data()->color, tvri_swap_red_blue(0x00FF00));
  EXPECT_EQ(tvri_gdi32_draw_mode(driver(), 3), 0);  // erase: reported, nothing changes
}

TEST_F(GdiDriver, DynamicDrawingIsErasedByRestoringTheSavedPicture) {
  TvrPad* pad = activity(TVR_ACTIVITY_DRAW_DYNAMIC);
  paint(host_, kGrey);
  const HDC dc = w32_get_dc(host_);
  // The blue square makes the picture uneven, so an erase that merely filled the window with grey
  // would fail.
  const HBRUSH mark = w32_create_solid_brush(W32_RGB(0, 0, 200));
  const RECT spot{30, 30, 40, 40};
  w32_fill_rect(dc, &spot, mark);
  w32_delete_object(mark);
  const std::vector<uint32_t> before = surface();

  EXPECT_EQ(pad->ops.restore_static(pad), TVR_FAILED);  // nothing saved yet
  ASSERT_EQ(TvrWindowStartDynamic(window_), TVR_OK);
  ASSERT_EQ(window_->current, pad);
  // Starting the dynamic drawing is what saves the window, here at its full width.
  EXPECT_EQ(data()->saved_width, kSide);
  // The line runs from corner to corner, so the restore has to reach across the full width and
  // height.
  const TvrRasterPoint a = point(0, 0, 1, 1, 0), b = point(99, 99, 1, 1, 0);
  pad->ops.raster_line(pad, &a, &b);
  EXPECT_NE(surface(), before);
  // The flush erases by copying the saved picture back; the end then drops the bitmap, so a later
  // restore fails as it did before the start.
  EXPECT_EQ(TvrWindowFlushDynamic(window_), TVR_OK);
  EXPECT_EQ(surface(), before);
  EXPECT_EQ(TvrWindowEndDynamic(window_), TVR_OK);
  EXPECT_EQ(data()->save_bitmap, TVRI_GDI_NONE);
  EXPECT_EQ(pad->ops.restore_static(pad), TVR_FAILED);
}

TEST_F(GdiDriver, BitmapWritesPlaceImagesWithYUpwards) {
  // The offset y counts up from the bottom, so image pixel (0, 0) lands on row 99 - y: y = 30
  // gives row 69. A probe_x of -1 marks a case that must draw nothing.
  struct Case {
    const char* name;
    int width, height, x, y;
    const int32_t* rect;
    int probe_x, probe_row;  // window pixel showing the image's pixel (0, 0)
  };
  static const int32_t kOutside[4] = {200, 200, 210, 210};
  const Case kCases[] = {
      {"whole window", 100, 100, 0, 0, nullptr, 0, 99},
      {"raised and shifted", 10, 5, 20, 30, nullptr, 20, 69},
      {"source outside the window", 10, 5, 0, 0, kOutside, -1, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    paint(host_, kGrey);
    TvrImage* image = nullptr;
    ASSERT_EQ(TvrImageCreate(&image), TVR_OK);
    ASSERT_EQ(TvrImageSetData(image, TVR_PIXEL_ARGB, c.width, c.height, nullptr), TVR_OK);
    for (int i = 0; i < c.width * c.height; ++i) image->image[i] = 0x0000A0;
    // One odd pixel in a plain image shows which corner ended up where, and so catches a flip.
    image->image[0] = 0xFF8000;
    EXPECT_EQ(gdi32_window_bitmap_write(driver(), image, c.x, c.y, c.rect), 0);
    if (c.probe_x >= 0) {
      EXPECT_EQ(pixel(c.probe_x, c.probe_row), 0xFF8000u);
      // One column right and height - 1 rows up is the image's top row; for the raised case that
      // is row 69 - 5 + 1 = 65.
      EXPECT_EQ(pixel(c.probe_x + 1, c.probe_row - c.height + 1), 0x0000A0u);
      // The row just above the image must be untouched. The whole-window image has no such row, as
      // 99 - 100 is negative.
      if (c.probe_row - c.height >= 0) {
        EXPECT_EQ(pixel(c.probe_x, c.probe_row - c.height), kGrey);
      }
    } else {
      // A source rectangle that misses everything still returns 0, but leaves the whole window
      // grey.
      EXPECT_EQ(surface(), std::vector<uint32_t>(kSide * kSide, kGrey));
    }
    TvrImageDelete(image);
  }
}

TEST(GdiDib, RowsRoundToFourPixelsAndImageMagickReadsThemBack) {
  TempCwd cwd;
  // A width of 101 is not a multiple of four, which forces padding: 104 pixels of 3 bytes make
  // rows of 312 bytes.
  const int W = 101, H = 3;
  std::vector<uint32_t> pixels(W * H);
  // The largest values, 200, 160 and 255, fit in a byte. Red rises with x while blue falls, so
  // swapped channels are noticed.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) pixels[y * W + x] = ((x * 2) << 16) | ((y * 80) << 8) | (255 - x);
  TvrImage image{};
  image.width = W;
  image.height = H;
  image.image = pixels.data();
  // The corners are inclusive, hence the - 1.
  const int32_t src[4] = {0, 0, W - 1, H - 1};
  TvriGdiDib dib;
  tvri_gdi32_build_dib(&image, src, &dib);
  const BITMAPINFOHEADER& h = dib.info.bmiHeader;
  EXPECT_EQ(h.biWidth, 104);
  EXPECT_EQ(h.biHeight, H);
  EXPECT_EQ(h.biBitCount, 24);
  EXPECT_EQ(h.biSizeImage, 312u * H);
  ASSERT_EQ(dib.pixels.size(), 312u * H);

  // A BMP file is a 14-byte file header before the DIB's header and rows.
  auto u16 = [](std::string& s, uint32_t v) { s += char(v & 0xFF); s += char(v >> 8 & 0xFF); };
  auto u32 = [&](std::string& s, uint32_t v) { u16(s, v & 0xFFFF); u16(s, v >> 16); };
  std::string file = "BM";
  // The size field counts everything: 14 + 40 + 936 = 990 bytes. The pixel offset written below is
  // 54, just past both headers.
  u32(file, 14 + 40 + h.biSizeImage);
  u32(file, 0);
  u32(file, 14 + 40);
  u32(file, h.biSize);
  u32(file, h.biWidth);
  u32(file, h.biHeight);
  u16(file, h.biPlanes);
  u16(file, h.biBitCount);
  // The two zeros fill the header's horizontal and vertical resolution fields.
  for (uint32_t v : {h.biCompression, h.biSizeImage, 0u, 0u, h.biClrUsed, h.biClrImportant})
    u32(file, v);
  file.append(reinterpret_cast<const char*>(dib.pixels.data()), dib.pixels.size());
  std::ofstream("dib.bmp", std::ios::binary) << file;
  // An independent reader checks the header and the rows together; the test needs the convert
  // program on the path.
  ASSERT_EQ(std::system("convert dib.bmp -depth 8 rgb:dib.rgb"), 0);
  std::ifstream in("dib.rgb", std::ios::binary);
  const std::string rgb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The padding columns come back as real pixels, so the raw output is 104 wide, not 101.
  ASSERT_EQ(rgb.size(), size_t(104 * H * 3));
  int wrong = 0;
  for (int row = 0; row < H; ++row)  // the file's top row is the image's highest
    for (int x = 0; x < W; ++x) {
      const uint32_t p = pixels[(H - 1 - row) * W + x];
      // Rows are stepped by the padded width, but only the 101 image columns are compared.
      const auto* q = reinterpret_cast<const uint8_t*>(rgb.data()) + (row * 104 + x) * 3;
      if (q[0] != (p >> 16 & 0xFF) || q[1] != (p >> 8 & 0xFF) || q[2] != (p & 0xFF)) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

TEST(GdiDib, PaletteImagesTakeTheirColoursAndBlackOutsideThePalette) {
  uint32_t palette[1] = {0x00FF0000};
  // Index 0 is the palette's only entry; index 5 lies past num_rgbs and must give black instead of
  // reading beyond the array.
  uint32_t pixels[2] = {0, 5};
  TvrImage image{};
  image.width = 2;
  image.height = 1;
  image.image = pixels;
  image.format = 1;
  image.rgbs = palette;
  image.num_rgbs = 1;
  const int32_t src[4] = {0, 0, 1, 0};
  TvriGdiDib dib;
  tvri_gdi32_build_dib(&image, src, &dib);
  // DIB pixels are stored blue, green, red, so pure red is 00 00 FF. Only the two image pixels are
  // compared, not the row's padding.
  const uint8_t expected[6] = {0x00, 0x00, 0xFF, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(dib.pixels.begin(), dib.pixels.begin() + 6),
            std::vector<uint8_t>(expected, expected + 6));
}

TEST_F(GdiDriver, GlyphBitmapsAreReversedInvertedAndBlittedOnTheirRows) {
  // Rows 0xFF 0x00 (first), 0x0F 0xF0: the bitmap's top row is the second,
  // inverted.
  const uint8_t bits[4] = {0xFF, 0x00, 0x0F, 0xF0};
  HBITMAP bitmap = 0;
  EXPECT_EQ(tvr_gdi32_make_bitmap(nullptr, &bitmap, bits, 4, 16, 2), 0);
  ASSERT_NE(bitmap, 0u);
  std::vector<uint32_t> bm;
  int bw = 0, bh = 0;
  ASSERT_TRUE(w32_read_bitmap(bitmap, &bm, &bw, &bh));
  std::string rows;
  for (int i = 0; i < bw * bh; ++i) rows += bm[i] ? '1' : '0';
  // Ink becomes 0 and background 1: 0x0F 0xF0 inverts to 1111000000001111 and comes first, then
  // 0xFF 0x00 gives 0000000011111111.
  EXPECT_EQ(rows, "1111000000001111" "0000000011111111");
  tvri_gdi32_delete_object(bitmap);

  // A 10-wide glyph of 12 rows, ink in its left half, blitted at y = 0.
  std::vector<uint8_t> glyph(2 * 12);
  for (int r = 0; r < 12; ++r) glyph[2 * r] = 0xF8;  // columns 0-4
  ASSERT_EQ(tvr_gdi32_make_bitmap(nullptr, &bitmap, glyph.data(), 24, 10, 12), 0);
  paint(host_, kGrey);
  // With its bottom at y = 0 the glyph covers window rows 88 to 99. The probes take the ink's top
  // left and bottom right, (30, 88) and (34, 99), then the row above it and a column in the empty
  // half.
  EXPECT_EQ(tvri_gdi32_blit_glyph(driver(), bitmap, 10, 12, 30, 0, 0xFF00FF), 0);
  EXPECT_EQ(pixel(30, 88), 0xFF00FFu);
  EXPECT_EQ(pixel(34, 99), 0xFF00FFu);
  EXPECT_EQ(pixel(30, 87), kGrey);
  EXPECT_EQ(pixel(36, 95), kGrey);  // background bits untouched
  // Off the window: nothing.
  EXPECT_EQ(tvri_gdi32_blit_glyph(driver(), bitmap, 10, 12, 30, -12, 0xFF00FF), 0);
  tvri_gdi32_delete_object(bitmap);
  uint8_t odd[2] = {0x80, 0x80};
  EXPECT_EQ(tvr_gdi32_make_bitmap(nullptr, &bitmap, odd, 2, 1, 2), 0);  // 1-pixel rows pad to 16 bits
  ASSERT_TRUE(w32_read_bitmap(bitmap, &bm, &bw, &bh));
  EXPECT_EQ(bw, 1);
  // The row's single pixel is ink, so it reads back as 0 after the inversion.
  EXPECT_EQ(bm[0], 0u);
  tvri_gdi32_delete_object(bitmap);
}

// Glyph records of the text layer: their device bitmap made through the
// glyph cache's maker, drawn at the anchor's raster pixel, row 0 at the
// bottom.
TEST_F(GdiDriver, GlyphRecordsDrawAtTheirAnchors) {
  TvrPad* pad = activity(TVR_ACTIVITY_DRAW_FOREGROUND);
  ASSERT_EQ(tvri_get_graphics_type(), TVR_GTYPE_WIN32_GDI);
  // An 'L' of 3 columns and 4 rows in 8-bit rows, bottom row first.
  const uint8_t l[4] = {0xE0, 0x80, 0x80, 0x80};
  TvrGlyphBitmap g{};
  g.width = 8;
  g.rows = 4;
  g.bits = const_cast<uint8_t*>(l);
  ASSERT_EQ(tvri_create_monochrome_bitmap(driver(), &g.device_bitmap, l, 4, 8, 4), 0);
  ASSERT_NE(g.device_bitmap, 0u);
  TvrRenderState& rs = pad->blocks[TVR_PAD_DRAW_BLOCK];
  // With an identity matrix the anchors below are already raster pixels; clearing the stale bit
  // marks that matrix as current.
  tvrM4x4Identity(&rs.model_to_raster);
  rs.stale_bits &= ~TVR_STALE_RASTER;
  rs.device_color = 0x7f00ff00u;
  TvrGlyphBitmap none{};  // no device bitmap: skipped
  none.width = 8;
  none.rows = 4;
  const TvrGlyphBitmap glyphs[2] = {g, none};
  // The fractions show the rounding to the nearest pixel: 20.4 goes to 20 and 30.6 to 31.
  const double at[6] = {20.4, 30.6, 0, 50, 50, 0};
  paint(host_, kGrey);
  ASSERT_EQ(pad->ops.draw_bitmaps(pad, 2, at, glyphs), TVR_OK);
  // Anchor (20, 31): GDI row 99 - y.
  const struct {
    int x, y;
    uint32_t color;
  } kPixels[] = {{20, 31, 0x00FF00}, {22, 31, 0x00FF00}, {20, 34, 0x00FF00}, {21, 32, kGrey},
                 {23, 31, kGrey},    {20, 35, kGrey},    {50, 50, kGrey}};
  for (const auto& p : kPixels) EXPECT_EQ(pixel(p.x, 99 - p.y), p.color) << p.x << ", " << p.y;
  tvri_gdi32_delete_object(g.device_bitmap);
}

// Small outline text aimed at the window: the glyph cache makes the device
// bitmaps on the way, and the glyphs land in the text colour.
TEST_F(GdiDriver, TextReachesTheWindowAsGlyphBitmaps) {
  ossvc_config_install();
  // The directory must be set before the font is created, since the font is named by its file
  // alone.
  vyk_search_component_set(u"VYK_FONT_DIR", u"/usr/share/fonts/truetype/dejavu", SLOT_KIND_DIR,
                           nullptr);
  TvrFont* font = nullptr;
  ASSERT_EQ(TvrFontCreate(u"DejaVuSans.ttf", u"dejavu", &font), TVR_OK);
  paint(host_, kGrey);
  // units() adds a quarter pixel to its argument; the difference cancels it and leaves exactly one
  // pixel.
  const double px = units(1) - units(0);
  ASSERT_EQ(TvrRDSetTextFont(window_, font), TVR_OK);
  ASSERT_EQ(TvrRDSetTextHeight(window_, 7 * px), TVR_OK);
  ASSERT_EQ(TvrRDSetTextColor(window_, 0x7fff0000u), TVR_OK);
  const double at[3] = {0, 0, 0};
  ASSERT_EQ(TvrRDCreateText(window_, u"LL", at), TVR_OK);
  int red = 0, other = 0;
  for (uint32_t p : surface()) {
    if (p == 0xFF0000u) ++red;
    else if (p != kGrey) ++other;
  }
  EXPECT_GT(red, 8);
  // One-bit glyphs have no blended edges, so a third colour would mean the text took another
  // drawing path.
  EXPECT_EQ(other, 0);
  const TvrGlyphSlot& slot = font->glyph_slots[static_cast<unsigned char>('L')];
  // Both letters of the text share one cached record.
  ASSERT_EQ(slot.count, 1);
  EXPECT_NE(slot.records[0]->device_bitmap, 0u) << "drawn from its device bitmap";
  vyk_search_component_set(u"VYK_FONT_DIR", u"", SLOT_KIND_DIR, nullptr);
}

TEST_F(GdiDriver, DisplayQueriesReadATrueColourDisplay) {
  EXPECT_EQ(tvri_gdi32_display_depth(), 24);
  EXPECT_EQ(tvri_gdi32_display_palette_size(), 1 << 24);
  // The top byte is dropped, not carried along.
  EXPECT_EQ(tvri_swap_red_blue(0xFF123456), 0x563412u);
  TvrPad* pad = activity(TVR_ACTIVITY_DRAW_FOREGROUND);
  EXPECT_EQ(pad->ops.init_limits(pad), TVR_OK);
  // Only the foreground pad reports that it draws images; the background pad below reports 0.
  EXPECT_EQ(pad->caps.draws_images, 1);
  TvrPad* frame = activity(TVR_ACTIVITY_DRAW_BACKGROUND);
  EXPECT_EQ(frame->ops.init_limits(frame), TVR_OK);
  EXPECT_EQ(frame->caps.draws_images, 0);
  TvrPad other{};
  // An activity kind that this driver does not serve is refused.
  EXPECT_EQ(tvri_wingdi_init_activity(&other, TVR_ACTIVITY_EXPORT, nullptr), TVR_FAILED);
}

// On a true-colour display the window shares the palette record but no GDI
// palette reaches a device context, through the wrappers either.
TEST_F(GdiDriver, PalettesAreNeverSelectedOnATrueColourDisplay) {
  ASSERT_NE(data()->palette, nullptr);
  // A separate memory context keeps the palette calls away from the window's own.
  const HDC hdc = w32_create_compatible_dc(data()->hdc);
  ASSERT_NE(hdc, 0u);
  LOGPALETTE lp{0x300, 1, {{1, 2, 3, 0}}};
  const HPALETTE palette = w32_create_palette(&lp);
  ASSERT_NE(palette, 0u);
  // Both wrappers return 0: no previous palette and no entries realized.
  EXPECT_EQ(tvri_gdi32_select_palette(hdc, palette, 1), 0u);
  EXPECT_EQ(tvri_gdi32_realize_palette(hdc), 0u);
  tvri_gdi32_noop(nullptr);
  // The context still holds its default palette, not the one handed over.
  const HPALETTE before = w32_select_palette(hdc, palette, FALSE);
  EXPECT_NE(before, palette);
  EXPECT_EQ(w32_select_palette(hdc, palette, FALSE), palette);
  // The default palette goes back first, so that the test's palette is no longer selected when it
  // is deleted.
  w32_select_palette(hdc, before, FALSE);
  w32_delete_dc(hdc);
  w32_delete_object(palette);
}

}  // namespace
