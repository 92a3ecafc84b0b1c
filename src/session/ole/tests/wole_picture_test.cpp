// Enhanced-metafile records made by hand become the vector picture we
// expect, element by element; damaged records stop the conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win32/win32_emf.h"
#include "platform/win32/win32_fonts.h"
#include "session/ole/wole_picture.h"

namespace {

// Builds metafile records with W32EmfWriter, converts them with wole_picture_from_metafile and
// checks the lines, polygons, texts and rasters that come out. Device units are scaled by this
// frame to a unit square with y pointing up: x is divided by 100, and y becomes (50 - y) / 50, so
// the top left corner (0, 0) lands at (0, 1). The tests cover a full drawing, the thinning of
// large rasters and damaged input, where the conversion answers false but keeps the elements it
// had already made.
const RECT kFrame{0, 0, 100, 50};

bool convert(const W32EmfWriter& w, WolePicture* p, HDC hdc = 0, RECT frame = kFrame) {
  const std::string& b = w.bytes();
  return wole_picture_from_metafile(reinterpret_cast<const uint8_t*>(b.data()), b.size(), frame, hdc, p);
}

// Makes the 40-byte header of an uncompressed DIB. A positive height means that the rows follow
// bottom row first; colors is the number of palette entries, with 0 for the 24-bit pictures, which
// have none.
std::string info_header(int32_t width, int32_t height, uint16_t bits, uint32_t colors) {
  BITMAPINFOHEADER h{40, width, height, 1, bits, BI_RGB, 0, 0, 0, colors, 0};
  std::string s(40, '\0');
  std::memcpy(s.data(), &h, 40);
  return s;
}

void expect_point(const WolePoint& p, double x, double y) {
  EXPECT_NEAR(p.x, x, 1e-12);
  EXPECT_NEAR(p.y, y, 1e-12);
}

TEST(WolePicture, RecordsBecomeTheGoldenPicture) {
  HDC dc = w32_create_compatible_dc(0);
  // The expected character sizes below are worked out from the metrics of the same dc that
  // convert() gets, so they hold for whatever font it has.
  TEXTMETRICA tm{};
  ASSERT_TRUE(w32_get_text_metrics(dc, &tm));

  W32EmfWriter w;
  w.header(kFrame);
  w.createPen(1, PS_SOLID, 2, W32_RGB(255, 0, 0));
  w.selectObject(1);
  w.moveTo(0, 0);
  w.lineTo(100, 0);  // the top edge, left to right
  w.createBrush(2, BS_SOLID, W32_RGB(0, 0, 255));
  w.selectObject(2);
  w.rectangle(RECT{0, 0, 50, 25});
  w.setRop2(7);  // XOR: polygons are not taken
  const POINT tri[3] = {{0, 50}, {100, 50}, {50, 0}};
  w.polygon16(tri, 3);
  // Puts back a mode in which polygons are taken; otherwise the next one would be dropped as well.
  w.setRop2(13);
  w.selectObject(W32_EMF_STOCK | NULL_PEN);
  w.polygon16(tri, 3);  // no pen: outlined in its fill
  w.lineTo(10, 10);     // no pen: nothing drawn, the point moves
  // A pattern fill without a source picture: the area is painted with the blue brush and comes out
  // as the third polygon.
  w.bitBlt(50, 25, 50, 25, PATCOPY);
  w.selectObject(W32_EMF_STOCK | NULL_BRUSH);
  w.rectangle(RECT{0, 0, 10, 10});  // no brush: skipped
  w.createFont(3, -20, false, 0, u"Dejavu Sans");
  w.selectObject(3);
  w.setTextColor(W32_RGB(0, 128, 0));
  const char16_t hi[] = u"Hi";
  w.textOut(10, 20, hi, 2);
  // An italic font whose face is not installed: the first installed
  // italic face of its character set stands in.
  w.createFont(4, -20, true, 0, u"Missing Italic");
  w.selectObject(4);
  w.textOut(10, 40, hi, 2);
  // A 2 x 2 picture, 24-bit, bottom row first: blue white, then red green.
  std::string rows;
  const uint8_t bgr[2][2][3] = {{{255, 0, 0}, {255, 255, 255}}, {{0, 0, 255}, {0, 255, 0}}};
  for (const auto& row : bgr) {
    for (const auto& px : row) rows.append(reinterpret_cast<const char*>(px), 3);
    rows.append(2, '\0');  // rows are padded to 4 bytes
  }
  w.stretchDIBits(0, 30, 20, 20, 0, 0, 2, 2, info_header(2, 2, 24, 0), rows, SRCCOPY);
  w.eof();

  // The list of installed fonts is shared by the tests, so it is emptied before and after use.
  w32_clear_installed_fonts();
  // First in the list and italic, but of character set 161. It must be passed over for the italic
  // font of set 0, which gets Slanted Sans.
  w32_install_font({u"Greek Serif", 161, true});
  w32_install_font({u"Upright Sans", 0, false});
  w32_install_font({u"Slanted Sans", 0, true});
  WolePicture p;
  ASSERT_TRUE(convert(w, &p, dc));
  w32_clear_installed_fonts();
  using Order = std::vector<std::pair<int, int>>;
  // Each pair is the kind of an element and its index in that kind's vector, in drawing order. The
  // XOR triangle, the line without a pen and the rectangle without a brush leave no entry.
  EXPECT_EQ(p.order, (Order{{kWoleLine, 0}, {kWolePolygon, 0}, {kWolePolygon, 1}, {kWolePolygon, 2},
                            {kWoleText, 0}, {kWoleText, 1}, {kWoleRaster, 0}}));

  ASSERT_EQ(p.lines.size(), 1u);
  // Red stands above green and blue here, while W32_RGB keeps red in the lowest byte, so the
  // conversion must swap them.
  EXPECT_EQ(p.lines[0].color, 0x20FF0000u);
  expect_point(p.lines[0].from, 0, 1);
  expect_point(p.lines[0].to, 1, 1);
  EXPECT_NEAR(p.lines[0].weight, 1.0 * 0.02, 1e-12);  // length 1, two units of 100 across

  ASSERT_EQ(p.polygons.size(), 3u);
  const WolePolygon& rect = p.polygons[0];
  EXPECT_EQ(rect.fill, 0x200000FFu);
  EXPECT_EQ(rect.outline, 0x20FF0000u);
  ASSERT_EQ(rect.points.size(), 4u);
  expect_point(rect.points[0], 0, 1);
  expect_point(rect.points[2], 0.5, 0.5);
  EXPECT_EQ(p.polygons[1].outline, 0x200000FFu);
  ASSERT_EQ(p.polygons[1].points.size(), 3u);
  expect_point(p.polygons[1].points[2], 0.5, 1);
  EXPECT_EQ(p.polygons[2].outline, p.polygons[2].fill);
  expect_point(p.polygons[2].points[0], 0.5, 0.5);
  expect_point(p.polygons[2].points[2], 1, 0);

  ASSERT_EQ(p.texts.size(), 2u);
  const WoleText& t = p.texts[0];
  EXPECT_EQ(t.color, 0x20008000u);
  // text and face are indexes into the picture's string table.
  EXPECT_EQ(p.strings[static_cast<size_t>(t.text)], u"Hi");
  EXPECT_EQ(p.strings[static_cast<size_t>(t.face)], u"Upright Sans");
  EXPECT_EQ(p.strings[static_cast<size_t>(p.texts[1].face)], u"Slanted Sans");
  EXPECT_NEAR(t.charWidth, tm.tmAveCharWidth / 100.0, 1e-12);
  EXPECT_NEAR(t.charHeight, (tm.tmHeight - tm.tmDescent - tm.tmInternalLeading) / 50.0, 1e-12);
  // The position is that of the baseline: the text's top at 20 plus the ascent, measured up from
  // the bottom edge at 50.
  expect_point(t.position, 0.1, (50.0 - 20 - tm.tmAscent) / 50.0);

  ASSERT_EQ(p.rasters.size(), 1u);
  const WoleRaster& r = p.rasters[0];
  EXPECT_EQ(r.width, 2);
  EXPECT_EQ(r.height, 2);
  expect_point(r.position, 0, 0);
  // Two samples cover 20 units, so one covers 10: 0.1 of the frame's width and 0.2 of its height.
  EXPECT_NEAR(r.xScale, 10.0 / 100, 1e-12);
  EXPECT_NEAR(r.yScale, 10.0 / 50, 1e-12);
  // Top row first (red, green), then the bottom row (blue, white).
  EXPECT_EQ(r.rgb, (std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}));
  w32_delete_dc(dc);
}

TEST(WolePicture, LargeRastersAreThinned) {
  // At 3 bytes a pixel, factor 2 still leaves 1000 x 1000 x 3 = 3,000,000 bytes, while factor 3
  // leaves 667 x 667 x 3 = 1,334,667. The next two checks hold the budget between 2,046,828 and
  // 2,051,787 bytes.
  EXPECT_EQ(wole_raster_factor(2000, 2000), 3);
  EXPECT_EQ(wole_raster_factor(826, 826), 1);  // 2,046,828 bytes: within the budget
  EXPECT_EQ(wole_raster_factor(827, 827), 2);

  // 2000 x 2000 samples of 8 bits (a grey ramp by column).
  std::string info = info_header(2000, 2000, 8, 256);
  // Palette entry i is the grey (i, i, i), so a sample's index is also its colour value.
  for (int i = 0; i < 256; ++i) info += std::string{static_cast<char>(i), static_cast<char>(i), static_cast<char>(i), 0};
  std::string rows;
  rows.reserve(2000 * 2000);
  for (int y = 0; y < 2000; ++y)
    for (int x = 0; x < 2000; ++x) rows.push_back(static_cast<char>(x % 251));
  W32EmfWriter w;
  w.header(kFrame);
  w.stretchDIBits(0, 0, 100, 50, 0, 0, 2000, 2000, info, rows, SRCCOPY);
  w.eof();
  WolePicture p;
  ASSERT_TRUE(convert(w, &p));
  ASSERT_EQ(p.rasters.size(), 1u);
  const WoleRaster& r = p.rasters[0];
  // 2000 / 3 rounded up, as samples 0, 3 and so on up to 1998 are kept.
  EXPECT_EQ(r.width, 667);
  EXPECT_EQ(r.height, 667);
  ASSERT_EQ(r.rgb.size(), 667u * 667 * 3);
  EXPECT_EQ(r.rgb[3 * 5], 15);  // every third sample: column 15
  // One source sample is 100 / 2000 = 0.05 units wide and a kept one stands for three, so 0.15
  // units or 0.0015 of the frame.
  EXPECT_NEAR(r.xScale, 100.0 / 2000 * 3 / 100, 1e-12);
}

TEST(WolePicture, DamagedRecordsStopTheConversion) {
  W32EmfWriter ok;
  ok.header(kFrame);
  ok.moveTo(0, 0);
  ok.lineTo(10, 10);
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  // The length is passed along because the bytes contain zeros, which would end the string early.
  // The record's size field says 4 here, then 64 with 12 bytes present, then 10, which is no
  // multiple of 4.
  cases.push_back({"size below 8", ok.bytes() + std::string("\x36\0\0\0\x04\0\0\0", 8)});
  cases.push_back({"size past the end", ok.bytes() + std::string("\x36\0\0\0\x40\0\0\0\0\0\0\0", 12)});
  cases.push_back({"odd size", ok.bytes() + std::string("\x36\0\0\0\x0A\0\0\0\0\0\0\0", 12)});
  {
    W32EmfWriter w;
    w.raw(EMR_LINETO, std::string(4, '\0'));  // too short for its point
    cases.push_back({"short line", ok.bytes() + w.bytes()});
  }
  {
    W32EmfWriter w;
    // The count claims 0x0FFFFFFF points and none follow, so it must be checked against the record
    // before any are read.
    w.raw(EMR_POLYGON16, std::string(16, '\0') + std::string("\xFF\xFF\xFF\x0F", 4));
    cases.push_back({"polygon count", ok.bytes() + w.bytes()});
  }
  {
    W32EmfWriter w;  // bits claimed beyond the record
    std::string rows(16, '\0');
    // Four rows of 12 bytes make 48, but 16 are there.
    w.stretchDIBits(0, 0, 10, 10, 0, 0, 4, 4, info_header(4, 4, 24, 0), rows, SRCCOPY);
    cases.push_back({"short bits", ok.bytes() + w.bytes()});
  }
  {
    W32EmfWriter w;  // a source rectangle outside the DIB
    std::string rows(48, '\0');
    // The bits are complete this time; columns 2 to 5 are asked of a picture 4 wide.
    w.stretchDIBits(0, 0, 10, 10, 2, 0, 4, 4, info_header(4, 4, 24, 0), rows, SRCCOPY);
    cases.push_back({"source outside", ok.bytes() + w.bytes()});
  }
  {
    W32EmfWriter w;  // more colours than 8 bits index
    std::string rows(16, '\0');
    // All 300 palette entries and all 16 samples are present, so the count is the one thing wrong.
    w.stretchDIBits(0, 0, 10, 10, 0, 0, 4, 4, info_header(4, 4, 8, 300) + std::string(1200, '\0'), rows, SRCCOPY);
    cases.push_back({"colour count", ok.bytes() + w.bytes()});
  }
  {
    W32EmfWriter w;
    // Claims 65535 characters at offset 76, which is where the record ends: 8 + 36 + 8 + 24 bytes.
    w.raw(EMR_EXTTEXTOUTW, std::string(36, '\0') + std::string("\xFF\xFF\0\0\x4C\0\0\0", 8) + std::string(24, '\0'));
    cases.push_back({"text count", ok.bytes() + w.bytes()});
  }
  for (const Case& c : cases) {
    WolePicture p;
    EXPECT_FALSE(wole_picture_from_metafile(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), kFrame,
                                            0, &p))
        << c.what;
    // The one line comes from the intact records put in front of every damaged one.
    EXPECT_EQ(p.lines.size(), 1u) << c.what;  // what came before stays
  }
  WolePicture p;
  // The records are good, but a frame of width 0 gives nothing to divide x by.
  EXPECT_FALSE(convert(ok, &p, 0, RECT{0, 0, 0, 10}));  // an empty frame
}

}  // namespace
