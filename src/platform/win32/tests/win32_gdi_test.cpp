// GDI on memory surfaces: contexts and objects, DIBs, raster operations,
// lines, polygons, rectangles, text, device caps, palettes and the surface
// hooks.
#include <cmath>
#include <cstring>
#include <string>

#include "platform/win32/tests/win32_fixture.h"

namespace {

using w32test::Win32Test;

// Checks GDI drawing by painting into a 20 x 10 window or a memory bitmap and comparing exact
// pixels, written as 0x00RRGGBB. A typical test lays a known ground with fill, selects its tools,
// draws, and reads back through row or at. Pens, raster mode, background mode and text alignment
// stay in the context between calls, so the steps inside a test depend on their order. The hook
// test also shares g_log with its callbacks.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

class Gdi : public Win32Test {
 protected:
  // The base set-up has to run first: it resets the layer and registers the window class that make
  // uses.
  void SetUp() override {
    Win32Test::SetUp();
    // row and fill, and the index into the surface block, have the size 20 x 10 written in, so a
    // change here must reach them too.
    win = make(20, 10);
    dc = w32_get_dc(win);
  }
  // Works whatever the test has set so far, because filling a rectangle ignores the raster mode
  // and takes its brush as an argument. The shifts are not masked, so only the low byte of each
  // part counts: 0xF0A05A gives F0, A0 and 5A.
  void fill(uint32_t rgb) {
    RECT all{0, 0, 20, 10};
    HBRUSH b = w32_create_solid_brush(W32_RGB(rgb >> 16, rgb >> 8, rgb));
    w32_fill_rect(dc, &all, b);
    w32_delete_object(b);
  }
  // Takes over the pen and deletes the one it replaces. The select comes first because a selected
  // pen can't be deleted. A failed ASSERT leaves only this helper; the calling test runs on.
  void use_pen(HPEN pen) {
    HGDIOBJ old = w32_select_object(dc, pen);
    ASSERT_NE(old, 0u);
    // BLACK_PEN is what a new context holds. Another stock pen such as NULL_PEN may reach the
    // delete, which succeeds and leaves it in place.
    if (old != w32_get_stock_object(BLACK_PEN)) {
      w32_delete_object(old);
    }
  }
  // Rows of the window as text: '#' where the pixel equals on, '.' else.
  std::string row(int y, uint32_t on) {
    std::string s;
    for (int x = 0; x < 20; ++x) s += at(win, x, y) == on ? '#' : '.';
    return s;
  }
  HWND win = 0;
  HDC dc = 0;
};

TEST_F(Gdi, LinesLeaveOutTheirLastPointAndJointsAreSetOnce) {
  fill(0);
  use_pen(w32_create_pen(PS_SOLID, 1, W32_RGB(255, 255, 255)));
  // On black, XOR makes double drawing visible: a pixel set twice returns to 0 and shows as a dot
  // in the row.
  w32_set_rop2(dc, R2_XORPEN);
  POINT pts[] = {{1, 1}, {5, 1}, {5, 4}};
  ASSERT_TRUE(w32_polyline(dc, pts, 3));
  EXPECT_EQ(row(1, kWhite), ".#####..............");  // the joint at (5, 1) is set once
  EXPECT_EQ(row(3, kWhite), ".....#..............");
  EXPECT_EQ(row(4, kWhite), "....................");  // the end point is left out
  POINT old;
  w32_move_to_ex(dc, 0, 8, &old);
  // Covers x = 0 to 3 and leaves the current position at (4, 8). The next line starts by setting
  // that pixel, which makes five in row 8, and stops at row 7, short of its end in row 6.
  w32_line_to(dc, 4, 8);
  w32_line_to(dc, 4, 6);
  EXPECT_EQ(row(8, kWhite), "#####...............");
  EXPECT_EQ(row(6, kWhite), "....................");
  EXPECT_EQ(old.x, 0);  // where the context started
}

TEST_F(Gdi, XorDrawingTwiceRestoresThePicture) {
  // A picture with every kind of pixel, then XOR shapes over it twice.
  for (int x = 0; x < 20; ++x) {
    // One column per x, each with its own colour; the factor 12 keeps the parts in a byte, as 19 *
    // 12 = 228.
    RECT r{x, 0, x + 1, 10};
    HBRUSH b = w32_create_solid_brush(W32_RGB(x * 12, 255 - x * 12, x * 7));
    w32_fill_rect(dc, &r, b);
    w32_delete_object(b);
  }
  auto before = pixels(win);
  // At width 3 the strokes overlap at corners and crossings, the places where a pixel could be
  // touched an uneven number of times.
  use_pen(w32_create_pen(PS_SOLID, 3, W32_RGB(0x5A, 0xC3, 0x0F)));
  HBRUSH brush = w32_create_solid_brush(W32_RGB(0x33, 0x11, 0xEE));
  w32_select_object(dc, brush);
  w32_set_rop2(dc, R2_XORPEN);
  POINT tri[] = {{2, 1}, {17, 3}, {6, 9}};
  POINT zig[] = {{0, 0}, {19, 9}, {0, 9}, {19, 0}};  // crosses itself
  // The pixels a shape touches must depend on its geometry alone, never on what is already there.
  // Then each one gets the same XOR in both passes and d ^ p ^ p gives d again.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(w32_polygon(dc, tri, 3));
    ASSERT_TRUE(w32_polyline(dc, zig, 4));
    // Without this check, calls that draw nothing would pass the test.
    if (pass == 0) {
      EXPECT_NE(pixels(win), before);
    }
  }
  EXPECT_EQ(pixels(win), before);
}

TEST_F(Gdi, PolygonsFillPixelCentresThenDrawTheOutline) {
  fill(0);
  // Without a pen only the interior is painted, so the fill rule shows by itself.
  w32_select_object(dc, w32_get_stock_object(NULL_PEN));
  HBRUSH red = w32_create_solid_brush(W32_RGB(255, 0, 0));
  w32_select_object(dc, red);
  // Centres between 2 and 6 are 2.5, 3.5, 4.5 and 5.5, so columns and rows 2 to 5 are filled and 6
  // is not.
  POINT square[] = {{2, 2}, {6, 2}, {6, 6}, {2, 6}};
  ASSERT_TRUE(w32_polygon(dc, square, 4));
  for (int y = 0; y < 8; ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(row(y, kRed), y >= 2 && y < 6 ? "..####.............." : "....................");
  }
  // With a pen the outline covers the right and bottom edges too.
  fill(0);
  use_pen(w32_create_pen(PS_SOLID, 1, W32_RGB(0, 255, 0)));
  ASSERT_TRUE(w32_polygon(dc, square, 4));
  EXPECT_EQ(row(2, kGreen), "..#####.............");
  // The outline runs through columns 2 and 6, one past the last filled column. It is drawn over
  // the fill, which leaves red only in columns 3 to 5.
  EXPECT_EQ(row(4, kGreen), "..#...#.............");
  EXPECT_EQ(row(4, kRed), "...###..............");
  EXPECT_EQ(row(6, kGreen), "..#####.............");
  // A right triangle: only centres inside are filled.
  fill(0);
  w32_select_object(dc, w32_get_stock_object(NULL_PEN));
  // The slanted edge is x + y = 8. In row 0 the centre (6.5, 0.5) lies inside, while (7.5, 0.5)
  // lies on the edge and is left out, so seven pixels are filled. Each row below has one fewer,
  // down to none in row 7.
  POINT tri[] = {{0, 0}, {8, 0}, {0, 8}};
  ASSERT_TRUE(w32_polygon(dc, tri, 3));
  EXPECT_EQ(row(0, kRed), "#######.............");
  EXPECT_EQ(row(3, kRed), "####................");
  EXPECT_EQ(row(7, kRed), "....................");
}

TEST_F(Gdi, UserDashesAndOpaqueGaps) {
  fill(0);
  LOGBRUSH lb{BS_SOLID, W32_RGB(255, 255, 255), 0};
  // Lengths alternate between drawn and gap: 3 on, 2 off, 1 on, 2 off. The pattern repeats every 8
  // pixels, so new dashes of three begin at x = 8 and 16.
  const DWORD dashes[] = {3, 2, 1, 2};
  use_pen(w32_ext_create_pen(PS_COSMETIC | PS_USERSTYLE, 1, &lb, 4, dashes));
  w32_set_bk_mode(dc, TRANSPARENT);
  POINT line[] = {{0, 1}, {20, 1}};
  ASSERT_TRUE(w32_polyline(dc, line, 2));
  EXPECT_EQ(row(1, kWhite), "###..#..###..#..###.");
  // The pattern runs on across the segments of one call.
  POINT bent[] = {{0, 3}, {4, 3}, {9, 3}};
  w32_polyline(dc, bent, 3);
  // Had the pattern started again at the joint x = 4, the row would read "###.###..".
  EXPECT_EQ(row(3, kWhite), "###..#..#...........");
  // OPAQUE mode fills the gaps with the background colour.
  w32_set_bk_mode(dc, OPAQUE);
  w32_set_bk_color(dc, W32_RGB(0, 0, 255));
  POINT line2[] = {{0, 5}, {8, 5}};
  w32_polyline(dc, line2, 2);
  // Eight pixels are drawn, x = 0 to 7; the gaps of the pattern among them are 3, 4, 6 and 7.
  EXPECT_EQ(row(5, kBlue), "...##.##............");
  // An empty pattern and one of 17 entries are refused; Windows allows at most 16.
  EXPECT_EQ(w32_ext_create_pen(PS_USERSTYLE, 1, &lb, 0, dashes), 0u);
  EXPECT_EQ(w32_ext_create_pen(PS_USERSTYLE, 1, &lb, 17, dashes), 0u);
  // A pattern whose lengths add up to 0 would never advance along the line.
  const DWORD zero[] = {0, 0};
  EXPECT_EQ(w32_ext_create_pen(PS_USERSTYLE, 1, &lb, 2, zero), 0u);
}

TEST_F(Gdi, WidePensCoverASquareAroundTheWalk) {
  fill(0);
  use_pen(w32_create_pen(PS_SOLID, 3, W32_RGB(255, 255, 255)));
  // The end point (9, 5) is not walked, yet column 9 is painted, because the 3 x 3 square around
  // (8, 5) reaches it.
  POINT line[] = {{5, 5}, {9, 5}};
  ASSERT_TRUE(w32_polyline(dc, line, 2));
  EXPECT_EQ(row(3, kWhite), "....................");
  EXPECT_EQ(row(4, kWhite), "....######..........");  // walk 5..8, one pixel either side
  EXPECT_EQ(row(6, kWhite), "....######..........");
  EXPECT_EQ(row(7, kWhite), "....................");
}

TEST_F(Gdi, FillRectClipsAndIgnoresTheRasterMode) {
  fill(kRed);
  w32_set_rop2(dc, R2_XORPEN);
  // Only columns 0 to 2 of rows 8 and 9 lie inside the window. With XOR in effect, green over red
  // would give yellow, so pure green shows that the mode is ignored.
  RECT r{-5, 8, 3, 40};
  HBRUSH green = w32_create_solid_brush(W32_RGB(0, 255, 0));
  ASSERT_TRUE(w32_fill_rect(dc, &r, green));
  EXPECT_EQ(row(9, kGreen), "###.................");
  EXPECT_EQ(row(7, kGreen), "....................");
  RECT r2{0, 0, 1, 1};
  // A small number in place of a brush handle means a system colour index plus one; the one is
  // added so that index 0 differs from no brush.
  ASSERT_TRUE(w32_fill_rect(dc, &r2, static_cast<HBRUSH>(COLOR_WINDOW + 1)));
  EXPECT_EQ(at(win, 0, 0), kWhite);
  // NULL_BRUSH counts as success but paints nothing, whereas the unknown handle below fails.
  ASSERT_TRUE(w32_fill_rect(dc, &r, w32_get_stock_object(NULL_BRUSH)));
  EXPECT_EQ(at(win, 0, 9), kGreen);
  EXPECT_FALSE(w32_fill_rect(dc, &r, 987654));
}

// Three raster operations on one source and destination pair.
TEST_F(Gdi, BitBltRasterOperations) {
  HDC mem = w32_create_compatible_dc(dc);
  HBITMAP bmp = w32_create_compatible_bitmap(dc, 4, 1);
  w32_select_object(mem, bmp);
  const uint32_t src[4] = {0x000000, 0xFFFFFF, 0x0F0F0F, 0x123456};
  for (int x = 0; x < 4; ++x) {
    RECT r{x, 0, x + 1, 1};
    HBRUSH b = w32_create_solid_brush(W32_RGB(src[x] >> 16, src[x] >> 8, src[x]));
    w32_fill_rect(mem, &r, b);
    w32_delete_object(b);
  }
  // Both operations change this value visibly. With the source 0x0F0F0F, SRCPAINT gives 0xFFAF5F
  // and "D and not S" gives 0xF0A050.
  const uint32_t dst = 0xF0A05A;
  struct Case {
    const char* name;
    DWORD rop;
    uint32_t (*expect)(uint32_t s, uint32_t d);
  } cases[] = {
      {"SRCCOPY", SRCCOPY, [](uint32_t s, uint32_t) { return s; }},
      {"SRCPAINT", SRCPAINT, [](uint32_t s, uint32_t d) { return s | d; }},
      {"D and not S", 0x00220326, [](uint32_t s, uint32_t d) { return d & ~s & 0xFFFFFF; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each operation needs a fresh ground, or it would combine with the result of the one before.
    fill(dst);
    ASSERT_TRUE(w32_bit_blt(dc, 10, 2, 4, 1, mem, 0, 0, c.rop));
    for (int x = 0; x < 4; ++x) EXPECT_EQ(at(win, 10 + x, 2), c.expect(src[x], dst)) << x;
    // The pixels just right of and just below the 4 x 1 target must keep the ground colour.
    EXPECT_EQ(at(win, 14, 2), dst);
    EXPECT_EQ(at(win, 10, 3), dst);
  }
  // Off the edges: only the overlap is written.
  fill(0);
  // Columns 18 and 19 are all that fits of the target, so x = 19 receives source pixel 1, which is
  // white. The source has a single row, so row 1 stays black although a height of 5 was asked.
  ASSERT_TRUE(w32_bit_blt(dc, 18, 0, 4, 5, mem, 0, 0, SRCCOPY));
  EXPECT_EQ(at(win, 19, 0), 0xFFFFFFu);
  EXPECT_EQ(at(win, 19, 1), 0u);
  // Deleting the context releases the bitmap; the other way round the delete would be refused.
  w32_delete_dc(mem);
  EXPECT_TRUE(w32_delete_object(bmp));
}

// The two-pass glyph blit: an inverted monochrome bitmap (ink 0) clears the
// ink pixels with D AND NOT S, then ORs the colour in with SRCPAINT.
TEST_F(Gdi, MonochromeGlyphsBlitInTwoPasses) {
  fill(0x404040);
  // The leftmost pixel is the highest bit: 0x5F starts with 0101, so x = 0 and 2 are 0. Rows are
  // padded to 16 bits, hence the second byte for only four pixels.
  const uint8_t bits[] = {0x5F, 0xFF,   // row 0: ink at x = 0 and 2
                          0xFF, 0xFF};  // row 1: no ink
  HBITMAP glyph = w32_create_bitmap(4, 2, 1, 1, bits);
  ASSERT_NE(glyph, 0u);
  HDC mem = w32_create_compatible_dc(dc);
  w32_select_object(mem, glyph);
  // Zeros of a monochrome source take the text colour and ones the background colour. White ink
  // then clears its pixels under D AND NOT S, while black leaves the others alone.
  w32_set_text_color(dc, W32_RGB(255, 255, 255));
  w32_set_bk_color(dc, 0);
  w32_bit_blt(dc, 3, 3, 4, 2, mem, 0, 0, 0x00220326);
  EXPECT_EQ(at(win, 3, 3), 0u);
  EXPECT_EQ(at(win, 4, 3), 0x404040u);
  // The background colour stays black, so ORing changes nothing outside the ink. Ink pixels are
  // already 0 and take exactly 0x00C864.
  w32_set_text_color(dc, W32_RGB(0, 200, 100));
  w32_bit_blt(dc, 3, 3, 4, 2, mem, 0, 0, SRCPAINT);
  EXPECT_EQ(at(win, 3, 3), 0x00C864u);
  EXPECT_EQ(at(win, 5, 3), 0x00C864u);
  EXPECT_EQ(at(win, 4, 3), 0x404040u);
  EXPECT_EQ(at(win, 3, 4), 0x404040u);
  // A bitmap goes into one memory context at a time and never into a window's.
  HDC other = w32_create_compatible_dc(dc);
  // The bitmap is still held by mem, so the select returns 0.
  EXPECT_EQ(w32_select_object(other, glyph), 0u);
  EXPECT_EQ(w32_select_object(dc, glyph), 0u);
  EXPECT_FALSE(w32_delete_object(glyph));  // still selected
  w32_delete_dc(mem);
  EXPECT_TRUE(w32_delete_object(glyph));
  w32_delete_dc(other);
  // A compatible bitmap of a context holding a monochrome bitmap is monochrome.
  HDC fresh = w32_create_compatible_dc(0);
  BITMAP info;
  HBITMAP mono = w32_create_compatible_bitmap(fresh, 8, 8);
  // The call returns the number of bytes it wrote, so a full structure is the sign of success.
  ASSERT_EQ(w32_get_object(mono, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmBitsPixel, 1);
  HBITMAP color = w32_create_compatible_bitmap(dc, 8, 8);
  w32_get_object(color, sizeof info, &info);
  EXPECT_EQ(info.bmBitsPixel, 32);
  w32_delete_dc(fresh);
}

// Writes a 24-bit bottom-up DIB with padded rows the way the bitmap writer
// does: pixels go to a compatible bitmap, then to the window.
TEST_F(Gdi, BottomUpDibRowsArePaddedToFourBytes) {
  for (int width : {101, 104}) {
    SCOPED_TRACE(width);
    const int rows = 3;
    // Rounds the row up to a multiple of four bytes: 101 pixels take 303 bytes and one of padding,
    // while 104 take 312 and need none.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    EXPECT_EQ(stride, width == 104 ? 312u : 304u);
    std::vector<uint8_t> dib(stride * rows, 0xEE);  // padding bytes are never read as pixels
    for (int r = 0; r < rows; ++r)
      for (int x = 0; x < width; ++x) {
        uint8_t* p = &dib[r * stride + x * 3];
        p[0] = static_cast<uint8_t>(x);  // blue
        p[1] = static_cast<uint8_t>(r * 50);  // green
        p[2] = 0x80;  // red
      }
    BITMAPINFO bi{};
    // A positive height means that the first row in memory is the bottom row of the picture.
    bi.bmiHeader = BITMAPINFOHEADER{40, width, rows, 1, 24, BI_RGB, static_cast<uint32_t>(stride * rows),
                                    0, 0, 0, 0};
    HDC mem = w32_create_compatible_dc(dc);
    HBITMAP bmp = w32_create_compatible_bitmap(dc, width, rows);
    HGDIOBJ old = w32_select_object(mem, bmp);
    ASSERT_EQ(w32_set_dibits(mem, bmp, 0, rows, dib.data(), &bi, DIB_RGB_COLORS), rows);
    std::vector<uint32_t> px;
    int w, h;
    ASSERT_TRUE(w32_read_bitmap(bmp, &px, &w, &h));
    // Row y of the bitmap holds DIB row rows - 1 - y. For y = 0 that is DIB row 2, whose green
    // part is 100.
    for (int y = 0; y < rows; ++y)  // the first DIB row is the bottom row
      for (int x : {0, 17, width - 1})
        EXPECT_EQ(px[y * w + x], 0x800000u | ((rows - 1 - y) * 50) << 8 | x) << x << "," << y;
    // Takes the last 20 columns, so a wrong stride or offset shows at the right edge. At width 101
    // the bottom right pixel has blue 100, the number of its column.
    ASSERT_TRUE(w32_bit_blt(dc, 0, 0, 20, rows, mem, width - 20, 0, SRCCOPY));
    EXPECT_EQ(at(win, 19, rows - 1), 0x800000u | static_cast<uint32_t>(width - 1));
    w32_select_object(mem, old);
    w32_delete_object(bmp);
    w32_delete_dc(mem);
  }
  BITMAPINFO bad{};
  // A depth of 8 bits is refused, and 0 lines are reported as set.
  bad.bmiHeader = BITMAPINFOHEADER{40, 4, 4, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
  uint8_t bytes[64] = {};
  HBITMAP bmp = w32_create_compatible_bitmap(dc, 4, 4);
  EXPECT_EQ(w32_set_dibits(dc, bmp, 0, 4, bytes, &bad, DIB_RGB_COLORS), 0);
}

// A 3 x 4 DIB set 1:1 into the window: its orientation, the source
// rectangle, the band of scan lines given and the window's edges decide
// which pixels change; the unused byte of 32-bit pixels never reaches the
// surface.
TEST_F(Gdi, DibSetToDeviceCopiesTheClippedSourceRectangle) {
  constexpr int kW = 3, kRows = 4;
  constexpr uint32_t kUntouched = 0x123456;
  // Encodes a pixel's origin in its colour: scan 3, column 0 is 0x800010. Green stays 0, so no
  // value can equal kUntouched.
  auto colour = [](int scan, int col) { return static_cast<uint32_t>((scan + 1) * 0x20) << 16 | (col + 1) * 0x10; };
  struct Px {
    int x, y, scan, col;  // scan -1: untouched
  };
  // The destination corner and size come first, then the source corner, then the band: start is
  // the first scan line supplied and lines their number. set is the expected return value.
  struct Case {
    const char* name;
    bool top_down;
    int bpp;
    int xd, yd, w, h, xs, ys;
    UINT start, lines;
    int set;
    std::vector<Px> px;
  };
  // For bottom-up data ys counts from the bottom: ys = 1 and h = 2 select scans 1 and 2, and scan
  // 2 lands in the top row. Top-down data puts scan 1 there. The return value counts the scans
  // taken from the band, not the rows that became visible: clipping at an edge still gives 4,
  // while a band starting at scan 3 with 5 lines gives 1.
  const Case kCases[] = {
      {"bottom-up, whole", false, 32, 2, 1, 3, 4, 0, 0, 0, 4, 4, {{2, 1, 3, 0}, {4, 4, 0, 2}, {5, 1, -1, 0}, {2, 5, -1, 0}}},
      {"top-down, 24 bits", true, 24, 2, 1, 3, 4, 0, 0, 0, 4, 4, {{2, 1, 0, 0}, {4, 4, 3, 2}, {5, 1, -1, 0}}},
      {"bottom-up part", false, 32, 0, 0, 2, 2, 1, 1, 0, 4, 4, {{0, 0, 2, 1}, {1, 1, 1, 2}, {2, 0, -1, 0}, {0, 2, -1, 0}}},
      {"top-down part", true, 32, 0, 0, 2, 2, 1, 1, 0, 4, 4, {{0, 0, 1, 1}, {1, 1, 2, 2}, {2, 0, -1, 0}, {0, 2, -1, 0}}},
      {"band of the top scans", false, 32, 0, 0, 3, 4, 0, 0, 2, 2, 2, {{0, 0, 3, 0}, {0, 1, 2, 0}, {0, 2, -1, 0}}},
      {"band past the end", false, 24, 0, 0, 3, 4, 0, 0, 3, 5, 1, {{0, 0, 3, 0}, {0, 1, -1, 0}}},
      {"over the top-left edge", false, 32, -1, -2, 3, 4, 0, 0, 0, 4, 4,
       {{0, 0, 1, 1}, {1, 1, 0, 2}, {2, 0, -1, 0}, {0, 2, -1, 0}}},
      {"over the bottom-right edge", false, 32, 18, 8, 3, 4, 0, 0, 0, 4, 4, {{18, 8, 3, 0}, {19, 9, 2, 1}}},
      {"source past the DIB", false, 32, 0, 0, 5, 2, 2, 0, 0, 4, 4, {{0, 0, 1, 2}, {0, 1, 0, 2}, {1, 0, -1, 0}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const size_t bytes = static_cast<size_t>(c.bpp / 8);
    // Both depths end up with 12 bytes per row; at 24 bits three of them are padding.
    const size_t stride = (kW * bytes + 3) & ~size_t{3};
    std::vector<uint8_t> dib(stride * kRows, 0xEE);
    for (int scan = 0; scan < kRows; ++scan)
      for (int col = 0; col < kW; ++col) {
        const uint32_t v = colour(scan, col) | 0xAA000000u;  // the top byte is not a colour
        // Copies the low bytes first, which on a little-endian machine are blue, green and red; at
        // 24 bits the top byte is dropped.
        std::memcpy(&dib[scan * stride + col * bytes], &v, bytes);
      }
    BITMAPINFO bi{};
    // A negative height marks the rows as top-down.
    bi.bmiHeader = BITMAPINFOHEADER{40, kW, c.top_down ? -kRows : kRows, 1, static_cast<uint16_t>(c.bpp), BI_RGB, 0, 0, 0, 0, 0};
    fill(kUntouched);
    // The pointer must address the first scan line of the band, not the start of the whole DIB, so
    // it moves on by start rows.
    EXPECT_EQ(w32_set_dibits_to_device(dc, c.xd, c.yd, c.w, c.h, c.xs, c.ys, c.start, c.lines,
                                       dib.data() + c.start * stride, &bi, DIB_RGB_COLORS),
              c.set);
    // Compares the stored words directly, so a top byte of 0xAA carried over from the source would
    // fail.
    auto block = w32_surface_block(win);
    for (const Px& p : c.px)
      EXPECT_EQ(block->pixels[static_cast<size_t>(p.y) * 20 + p.x], p.scan < 0 ? kUntouched : colour(p.scan, p.col))
          << p.x << "," << p.y;
  }

  // 32-bit rows go into a bitmap the same way.
  const uint32_t words[2] = {0xAA102030, 0x00405060};
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{40, 1, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HBITMAP bmp = w32_create_compatible_bitmap(dc, 1, 2);
  ASSERT_EQ(w32_set_dibits(dc, bmp, 0, 2, words, &bi, DIB_RGB_COLORS), 2);
  std::vector<uint32_t> px;
  int w, h;
  ASSERT_TRUE(w32_read_bitmap(bmp, &px, &w, &h));
  // The first word is the bottom row and so comes second here, without its top byte.
  EXPECT_EQ(px, (std::vector<uint32_t>{0x405060, 0x102030}));
  w32_delete_object(bmp);

  // Headers and sizes it does not take.
  BITMAPINFO bad = bi;
  bad.bmiHeader.biBitCount = 16;
  // Each of these calls spoils one argument: the depth, the width, the pixel pointer and the
  // context.
  EXPECT_EQ(w32_set_dibits_to_device(dc, 0, 0, 1, 2, 0, 0, 0, 2, words, &bad, DIB_RGB_COLORS), 0);
  EXPECT_EQ(w32_set_dibits_to_device(dc, 0, 0, -1, 2, 0, 0, 0, 2, words, &bi, DIB_RGB_COLORS), 0);
  EXPECT_EQ(w32_set_dibits_to_device(dc, 0, 0, 1, 2, 0, 0, 0, 2, nullptr, &bi, DIB_RGB_COLORS), 0);
  EXPECT_EQ(w32_set_dibits_to_device(0, 0, 0, 1, 2, 0, 0, 0, 2, words, &bi, DIB_RGB_COLORS), 0);
}

TEST_F(Gdi, TextUsesOneFixedMetricFont) {
  SIZE sz;
  ASSERT_TRUE(w32_get_text_extent_point32(dc, "abc", 3, &sz));
  // Three characters of a cell 8 wide and 13 high.
  EXPECT_EQ(sz.cx, 24);
  EXPECT_EQ(sz.cy, 13);
  TEXTMETRICA tm;
  ASSERT_TRUE(w32_get_text_metrics(dc, &tm));
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);

  HWND big = make(40, 30);
  HDC bdc = w32_get_dc(big);
  w32_set_text_color(bdc, W32_RGB(255, 255, 0));
  w32_set_bk_color(bdc, W32_RGB(0, 0, 255));
  // OPAQUE: the cell is filled; TA_BOTTOM: the cell ends just above y.
  w32_set_text_align(bdc, TA_BOTTOM | TA_LEFT);
  // The cell covers columns 8 to 15 and rows 7 to 19; the checks below look at two corners and
  // just outside.
  ASSERT_TRUE(w32_text_out(bdc, 8, 20, "I", 1));
  EXPECT_EQ(at(big, 8, 7), kBlue);
  EXPECT_EQ(at(big, 15, 19), kBlue);
  EXPECT_EQ(at(big, 8, 6), 0u);
  EXPECT_EQ(at(big, 8, 20), 0u);
  int ink = 0;
  for (int y = 7; y < 20; ++y)
    for (int x = 8; x < 16; ++x) ink += at(big, x, y) == 0xFFFF00u;
  EXPECT_EQ(ink, 3 + 5 + 3);  // the "I" glyph: two bars of 3 and a stem of 5 between

  // TRANSPARENT leaves the background; an unknown character draws a box.
  RECT all{0, 0, 40, 30};
  w32_fill_rect(bdc, &all, w32_get_stock_object(BLACK_BRUSH));
  w32_set_bk_mode(bdc, TRANSPARENT);
  w32_set_text_align(bdc, TA_TOP | TA_LEFT);
  const char16_t box[] = {0x4E2D};
  ASSERT_TRUE(w32_text_out_w(bdc, 0, 0, box, 1));
  // The box is hollow and inset: ink on its border, background in the middle and at the cell's
  // corner.
  EXPECT_EQ(at(big, 1, 3), 0xFFFF00u);
  EXPECT_EQ(at(big, 3, 6), 0u);
  EXPECT_EQ(at(big, 0, 0), 0u);
  // TA_UPDATECP advances the current position by the text's width.
  w32_set_text_align(bdc, TA_UPDATECP);
  w32_move_to_ex(bdc, 2, 15, nullptr);
  // In this mode the coordinates passed are ignored. The text starts at the current position, x =
  // 2, and two characters of 8 move it to 18.
  w32_text_out(bdc, 0, 0, "ab", 2);
  POINT pos;
  // Moving is used here to read the position, as the call hands back the old one.
  w32_move_to_ex(bdc, 0, 0, &pos);
  EXPECT_EQ(pos.x, 18);
  EXPECT_EQ(pos.y, 15);
}

TEST_F(Gdi, DisplayCapsDescribeATrueColourScreen) {
  HDC screen = w32_create_dc("DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(screen, 0u);
  EXPECT_EQ(w32_get_device_caps(screen, SIZEPALETTE), 0);
  // Screens with more than 256 colours report -1 instead of a count.
  EXPECT_EQ(w32_get_device_caps(screen, NUMCOLORS), -1);
  EXPECT_EQ(w32_get_device_caps(screen, COLORRES), 24);
  EXPECT_EQ(w32_get_device_caps(screen, BITSPIXEL), 24);
  EXPECT_EQ(w32_get_device_caps(screen, HORZRES), 1280);
  EXPECT_EQ(w32_get_device_caps(screen, VERTRES), 1024);
  EXPECT_EQ(w32_get_device_caps(screen, RASTERCAPS) & RC_PALETTE, 0);
  EXPECT_EQ(w32_get_device_caps(dc, NUMRESERVED), 20);
  EXPECT_EQ(w32_create_dc("PRINTER", nullptr, nullptr, nullptr), 0u);
  EXPECT_TRUE(w32_delete_dc(screen));
  EXPECT_FALSE(w32_delete_dc(dc));  // a window keeps its own context
  EXPECT_EQ(w32_release_dc(win, dc), 1);
  // Releasing the context does not end it; the window hands out the same handle again.
  EXPECT_EQ(w32_get_dc(win), dc);
}

TEST_F(Gdi, PalettesAreKeptButChangeNothing) {
  LOGPALETTE lp{0x300, 1, {{0, 0, 0, PC_RESERVED}}};
  HPALETTE pal = w32_create_palette(&lp);
  ASSERT_NE(pal, 0u);
  // Selecting returns the palette held before, which for a new context is the default one.
  EXPECT_EQ(w32_select_palette(dc, pal, 0), w32_get_stock_object(DEFAULT_PALETTE));
  EXPECT_EQ(w32_realize_palette(dc), 0u);
  EXPECT_FALSE(w32_delete_object(pal));  // selected
  EXPECT_EQ(w32_select_palette(dc, w32_get_stock_object(DEFAULT_PALETTE), 0), pal);
  EXPECT_TRUE(w32_delete_object(pal));
  EXPECT_TRUE(w32_gdi_flush());
  // Returns the former limit, so this call shows the initial 20 and the next one the 2000 just
  // set.
  EXPECT_EQ(w32_gdi_set_batch_limit(2000), 20u);
  EXPECT_EQ(w32_gdi_set_batch_limit(1), 2000u);
}

TEST_F(Gdi, StockObjectsAndSelections) {
  HGDIOBJ null_pen = w32_get_stock_object(NULL_PEN);
  EXPECT_EQ(w32_get_stock_object(SYSTEM_FONT), w32_get_stock_object(ANSI_FIXED_FONT));
  EXPECT_TRUE(w32_delete_object(null_pen));  // stock objects stay
  // The delete above reported success, yet the stock pen can still be selected.
  EXPECT_EQ(w32_select_object(dc, null_pen), w32_get_stock_object(BLACK_PEN));
  HPEN pen = w32_create_pen(PS_SOLID, 1, 0);
  EXPECT_EQ(w32_select_object(dc, pen), null_pen);
  EXPECT_FALSE(w32_delete_object(pen));
  w32_select_object(dc, null_pen);
  EXPECT_TRUE(w32_delete_object(pen));
  EXPECT_EQ(w32_select_object(dc, pen), 0u);  // gone
  EXPECT_EQ(w32_get_stock_object(9), 0u);
  // An unsupported mode returns 0 and leaves the current one in effect, as the next check shows.
  EXPECT_EQ(w32_set_rop2(dc, 4), 0);  // only COPY and XOR
  EXPECT_EQ(w32_get_rop2(dc), R2_COPYPEN);
}

TEST_F(Gdi, ExtremeCoordinatesAndSizesAreClipped) {
  fill(0);
  HDC mem = w32_create_compatible_dc(dc);
  HBITMAP bmp = w32_create_compatible_bitmap(dc, 2, 2);
  w32_select_object(mem, bmp);
  // Position plus size exceeds 32 bits on both the target and the source side. The call must
  // succeed and draw nothing instead of wrapping round into the window.
  EXPECT_TRUE(w32_bit_blt(dc, INT32_MAX - 1, 0, INT32_MAX, INT32_MAX, mem, INT32_MIN, 0, SRCCOPY));
  // WHITENESS needs no source, so the source context may be 0.
  EXPECT_TRUE(w32_bit_blt(dc, -5, -5, INT32_MAX, INT32_MAX, 0, 0, 0, WHITENESS));
  EXPECT_EQ(at(win, 19, 9), kWhite);
  EXPECT_TRUE(w32_text_out(dc, INT32_MAX - 3, INT32_MIN, "abc", 3));
  w32_set_text_align(dc, TA_UPDATECP | TA_RIGHT);
  w32_move_to_ex(dc, INT32_MIN + 4, 0, nullptr);
  // Right-aligned text moves the position left by its width. From INT32_MIN + 4, 24 pixels would
  // pass the lowest value, so the position stops at INT32_MIN.
  EXPECT_TRUE(w32_text_out(dc, 0, 0, "abc", 3));
  POINT pos;
  w32_move_to_ex(dc, 0, 0, &pos);
  EXPECT_EQ(pos.x, INT32_MIN);
  // The difference between these coordinates is 4294967295, too large for a signed 32-bit number.
  POINT far[] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}};
  use_pen(w32_create_pen(PS_SOLID, 5, 0));
  EXPECT_TRUE(w32_polyline(dc, far, 2));
  EXPECT_TRUE(w32_polygon(dc, far, 2));
  EXPECT_EQ(w32_create_bitmap(1 << 20, 1, 1, 32, nullptr), 0u);
  HWND huge = w32_create_window_ex(0, "TestClass", "", WS_POPUP, INT32_MAX, 0, INT32_MAX, INT32_MAX, 0, 0, 0,
                                   nullptr);
  RECT r;
  ASSERT_TRUE(w32_get_client_rect(huge, &r));
  // Client sizes are cut down to 8192 instead of the creation failing.
  EXPECT_EQ(r.right, 8192);
  w32_delete_dc(mem);
}

// Counts the calls of each hook and keeps the last changed rectangle, whose right and bottom edges
// are exclusive.
struct HookLog {
  int before = 0, after = 0, changed = 0, gone = 0;
  RECT dirty{};
};
// Has to be global because the hooks are plain function pointers that capture nothing, and their
// context argument goes unused.
HookLog g_log;
// Lives as long as the program, so the pointer given to the layer stays valid while the hooks are
// installed.
const W32SurfaceHooks kHooks = {
    [](HWND, bool, void*) { g_log.before++; },
    [](HWND, const RECT& r, void*) {
      g_log.after++;
      g_log.dirty = r;
    },
    [](HWND, bool gone, void*) { gone ? g_log.gone++ : g_log.changed++; },
    nullptr,
};

TEST_F(Gdi, SharedSurfacesRunTheHooksAroundAccess) {
  // The counters outlive a test, so they are cleared before the hooks go in.
  g_log = HookLog{};
  w32_surface_set_hooks(&kHooks);
  RECT r{2, 3, 5, 4};
  w32_fill_rect(dc, &r, w32_get_stock_object(WHITE_BRUSH));
  EXPECT_EQ(g_log.before, 0);  // not shared yet
  ASSERT_TRUE(w32_surface_set_shared(win, true));
  w32_fill_rect(dc, &r, w32_get_stock_object(WHITE_BRUSH));
  EXPECT_EQ(g_log.before, 1);
  EXPECT_EQ(g_log.after, 1);
  EXPECT_EQ(g_log.dirty.left, 2);
  EXPECT_EQ(g_log.dirty.bottom, 4);
  // The end point is left out, so the last pixel is (3, 5), and the exclusive edges are 4 and 6.
  POINT pts[] = {{1, 1}, {4, 6}};
  w32_polyline(dc, pts, 2);
  EXPECT_EQ(g_log.dirty.left, 1);
  EXPECT_EQ(g_log.dirty.right, 4);
  EXPECT_EQ(g_log.dirty.bottom, 6);
  at(win, 0, 0);  // readers flush first, and change nothing
  EXPECT_EQ(g_log.before, 3);
  EXPECT_EQ(g_log.after, 2);
  // Widening the window from 20 to 30 replaces its surface size and is reported as a change, not
  // as the end of the surface.
  w32_move_window(win, 0, 0, 30, 10, 0);
  EXPECT_EQ(g_log.changed, 1);
  w32_destroy_window(win);
  EXPECT_EQ(g_log.gone, 1);
  // Takes the hooks out so that later tests run without them.
  w32_surface_set_hooks(nullptr);
}

}  // namespace

// A page context at 254 dpi: one pixel is 10 units of 0.01 mm.
TEST_F(Gdi, PageContextsMapHimetricArcsAndStretchedDibs) {
  HDC page = w32_create_compatible_dc(0);
  HBITMAP bm = w32_create_bitmap(20, 10, 1, 32, nullptr);
  ASSERT_NE(w32_select_object(page, bm), 0u);
  // A printable area of 20 x 10 pixels at 254 dpi with margins of 3 and 2. The physical width is
  // 20 + 2 * 3 = 26, the height 10 + 2 * 2 = 14, and 20 pixels measure 2 mm.
  const W32PageCaps caps{20, 10, 254, 3, 2};
  ASSERT_TRUE(w32_set_page_caps(page, &caps));
  EXPECT_FALSE(w32_set_page_caps(dc, &caps));  // windows are no pages
  struct Cap {
    int index, value;
  };
  const Cap kCaps[] = {{HORZRES, 20},       {VERTRES, 10},        {LOGPIXELSX, 254},
                       {PHYSICALWIDTH, 26}, {PHYSICALHEIGHT, 14}, {PHYSICALOFFSETX, 3},
                       {PHYSICALOFFSETY, 2}, {HORZSIZE, 2}};
  for (const Cap& c : kCaps) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(w32_get_device_caps(page, c.index), c.value);
  }
  // These two lambdas hide the fixture's helpers of the same names, which read a window; the page
  // lives in a bitmap.
  auto pixels = [&] {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(w32_read_bitmap(bm, &px, &w, &h));
    return px;
  };
  auto row = [&](const std::vector<uint32_t>& px, int y) {
    std::string s;
    for (int x = 0; x < 20; ++x) s += px[static_cast<size_t>(y) * 20 + x] ? '#' : '.';
    return s;
  };

  EXPECT_EQ(w32_set_map_mode(page, MM_HIMETRIC), MM_TEXT);
  EXPECT_EQ(w32_get_map_mode(page), MM_HIMETRIC);
  EXPECT_EQ(w32_set_map_mode(page, 2), 0);
  // Puts logical 0 at row 10. As y grows upwards here, a logical y maps to row 10 - y / 10.
  ASSERT_TRUE(w32_set_viewport_org_ex(page, 0, 10, nullptr));
  HPEN white = w32_create_pen(PS_SOLID, 1, W32_RGB(255, 255, 255));
  HGDIOBJ old_pen = w32_select_object(page, white);
  w32_move_to_ex(page, 20, 10, nullptr);  // y upwards from the viewport's row 10
  // Runs from pixel (2, 9) to (12, 9) and leaves out the last one, so ten pixels are set.
  w32_line_to(page, 120, 10);
  // A quarter circle about logical (100, 50), radius 3 pixels, from 0 to 90
  // degrees: up and to the left on the page.
  w32_move_to_ex(page, 130, 50, nullptr);
  ASSERT_TRUE(w32_angle_arc(page, 100, 50, 30, 0, 90));
  std::vector<uint32_t> px = pixels();
  EXPECT_EQ(row(px, 9), "..##########........");
  // The centre is pixel (10, 5); at 45 degrees radius 3 reaches about 2.1 both ways, which rounds
  // to (12, 3).
  EXPECT_EQ(px[3 * 20 + 12], 0xFFFFFFu);  // 45 degrees
  EXPECT_EQ(px[7 * 20 + 8], 0u);          // 225 degrees stays blank
  POINT at;
  w32_move_to_ex(page, 0, 0, &at);
  // The arc moves the current position to its end, 30 units above the centre (100, 50), in logical
  // units.
  EXPECT_EQ(at.x, 100);
  EXPECT_EQ(at.y, 80);
  EXPECT_FALSE(w32_angle_arc(page, 0, 0, 10, std::nanf(""), 90));

  // A bottom-up DIB of 2 x 2 (bottom row blue, green; top row red, white)
  // stretched onto 4 x 4 pixels at (14, 1) in pixel units.
  w32_set_map_mode(page, MM_TEXT);
  w32_set_viewport_org_ex(page, 0, 0, nullptr);
  // Each row has 6 bytes of colour in blue, green, red order and 2 of padding.
  const uint8_t bits[16] = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{40, 2, 2, 1, 24, BI_RGB, 16, 0, 0, 0, 0};
  EXPECT_EQ(w32_stretch_dibits(page, 14, 1, 4, 4, 0, 0, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY), 2);
  px = pixels();
  struct Px {
    int x, y;
    uint32_t rgb;
  };
  // Every source pixel becomes a block of 2 x 2: the red and white row fills rows 1 and 2, the
  // blue and green row 3 and 4. The zeros check pixels just outside the target.
  const Px kPx[] = {{14, 1, kRed},   {15, 2, kRed},   {16, 2, kWhite}, {17, 1, kWhite},
                    {14, 3, kBlue},  {15, 4, kBlue},  {17, 4, kGreen}, {18, 4, 0},
                    {13, 1, 0},      {14, 5, 0}};
  for (const Px& p : kPx) {
    SCOPED_TRACE(p.x * 100 + p.y);
    EXPECT_EQ(px[static_cast<size_t>(p.y) * 20 + p.x], p.rgb);
  }
  // The source rows count from the bottom: row 1 alone is the top one.
  EXPECT_EQ(w32_stretch_dibits(page, 0, 0, 2, 1, 0, 1, 2, 1, bits, &info, DIB_RGB_COLORS, SRCCOPY), 1);
  EXPECT_EQ(pixels()[0], kRed);
  // Rows 1 and 2 are asked of a DIB that has only rows 0 and 1. This call refuses that, while
  // w32_set_dibits_to_device clips such a source.
  EXPECT_EQ(w32_stretch_dibits(page, 0, 0, 2, 1, 0, 1, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY), 0);
  // SRCAND is refused, although the same call with SRCCOPY would be valid.
  EXPECT_EQ(w32_stretch_dibits(page, 0, 0, 2, 1, 0, 0, 2, 1, bits, &info, DIB_RGB_COLORS, SRCAND), 0);

  w32_select_object(page, old_pen);
  w32_delete_object(white);
  w32_delete_dc(page);
  w32_delete_object(bm);
}
