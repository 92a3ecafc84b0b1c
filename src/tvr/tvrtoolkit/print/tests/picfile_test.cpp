// Picture files and the picture layer's image operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "basictk/bind/vyk_bind.h"
#include "basictk/ctmemmgr/xar.h"
#include "tvr/tvrtoolkit/appearance/tvr_colortree.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_hooks.h"
#include "tvr/tvrtoolkit/activity/tvr_gtype.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorpack.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/print/tvr_picfile.h"

namespace {

// Packs red, green and blue from high to low and leaves the top byte zero: rgb(1, 2, 3) is
// 0x010203, or 66051. Words that carry a flag in the top byte must be masked before they are
// compared with it.
uint32_t rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// Fixture with helpers to build an image from words, read its words back and name a file in
// cwd_.dir().
class PictureTest : public LibraryTest {
 protected:
  // Only the data pointer is passed on, so px must hold at least w * h words.
  TvrImage* image(int32_t w, int32_t h, const std::vector<uint32_t>& px) {
    TvrImage* im = nullptr;
    EXPECT_EQ(TvrImageCreate(&im), TVR_OK);
    EXPECT_EQ(TvrImageSetData(im, 0, w, h, px.data()), TVR_OK);
    return im;
  }
  std::vector<uint32_t> words(const TvrImage* im) {
    // Valid only for images with one word per pixel, not for run lengths. The width is widened
    // first so that the product cannot overflow 32 bits.
    return std::vector<uint32_t>(im->image, im->image + int64_t{im->width} * im->height);
  }
  std::string path(const char* name) { return (cwd_.dir() / name).string(); }
};

std::vector<uint32_t> gradient(int w, int h) {
  std::vector<uint32_t> px;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) px.push_back(rgb(x * 20 % 256, y * 30 % 256, (x / 3) * 40 % 256));
  return px;
}

// Writes the same picture as text and as binary; both must load to the same first line, size and
// pixels.
TEST_F(PictureTest, SaveAndLoadRoundTrip) {
  std::vector<uint32_t> px = gradient(9, 7);
  TvrImage* im = image(9, 7, px);
  struct Case {
    const char* name;
    int binary;
  } const kCases[] = {{"pic.shd", 0}, {"pic.img", 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string file = path(c.name);
    if (c.binary) {
      ASSERT_EQ(itvrPictureWriteBinary(file.c_str(), im, -1, kTvrShadeSaveLine), TVR_OK);
      // Without this check a writer that fell back to text would still pass the round trip.
      EXPECT_NE(slurp(file).find("BINARY"), std::string::npos);
    } else {
      ASSERT_EQ(itvrImageSaveFile(file.c_str(), im, 580), TVR_OK);
    }
    TvrImage* back = nullptr;
    ASSERT_EQ(TvrImageCreate(&back), TVR_OK);
    char first[TVR_PICTURE_LINE_SIZE];
    ASSERT_EQ(itvrImageLoadFile(file.c_str(), back, first), TVR_OK);
    EXPECT_STREQ(first, "!Shade Save VykImage 1.0");
    EXPECT_EQ(back->format, 0);
    ASSERT_EQ(back->width, 9);
    ASSERT_EQ(back->height, 7);
    EXPECT_EQ(words(back), px);
    TvrImageDelete(back);
  }
  EXPECT_EQ(itvrImageSaveFile(path("noext").c_str(), im, 580), TVR_FAILED);
  EXPECT_EQ(itvrImageSaveFile(path("x.bif").c_str(), im, 596), TVR_FAILED);  // no host saver
  EXPECT_EQ(itvrImageLoadFile(path("pic.png").c_str(), im, nullptr), TVR_FAILED);
  TvrImageDelete(im);
}

TEST_F(PictureTest, OneColourIsOneRunAndTheFirstLineIsOptional) {
  TvrImage* im = image(4, 3, std::vector<uint32_t>(12, rgb(1, 2, 3)));
  std::string file = path("flat.shd");
  ASSERT_EQ(itvrPictureWriteText(file.c_str(), im, 7, "!flat"), TVR_OK);
  std::string text = slurp(file);
  // The 4 x 3 image is written with its rectangle as inclusive corners, 0 0 to 3 2, after the
  // selector 7. The next line gives no map entries and 2 data words, and the data is a single run:
  // 12 pixels of 66051.
  EXPECT_EQ(text, "!flat\n29 " + std::to_string(tvri_get_graphics_type()) +
                      " 7 0 0 3 2\n0 2 \n12 66051 \n");
  // Without the first line, and with a selector that must match.
  std::string body = text.substr(text.find('\n') + 1);
  // The unnamed stream closes at the end of this statement, so the file is complete before it is
  // read.
  std::ofstream(path("bare.shd")) << body;
  // Starts non-empty, so that the empty string below proves the reader wrote to it.
  char first[TVR_PICTURE_LINE_SIZE] = "x";
  TvrImage* back = nullptr;
  ASSERT_EQ(TvrImageCreate(&back), TVR_OK);
  ASSERT_EQ(itvrPictureRead(path("bare.shd").c_str(), back, 7, first, 0), TVR_OK);
  EXPECT_STREQ(first, "");
  // This reader leaves the run lengths as stored, two words here, whereas itvrImageLoadFile gave
  // format 0 with one word per pixel.
  EXPECT_EQ(back->format, 5);
  EXPECT_EQ(back->size, 2);
  // A selector that does not match is a failure, and the picture loaded before is dropped.
  EXPECT_EQ(itvrPictureRead(path("bare.shd").c_str(), back, 8, first, 0), TVR_FAILED);
  EXPECT_EQ(back->image, nullptr);
  TvrImageDelete(back);
  TvrImageDelete(im);
}

// Each text breaks one rule of the format. In the case with short runs, corners 0 0 to 2 0 make
// three pixels but the run covers two; with long runs it is four. Six data words for two pixels
// are too many, as a run takes two words and covers at least one pixel. The huge rectangle has a
// pixel count far beyond 32 bits.
TEST_F(PictureTest, DamagedFilesAreRefused) {
  struct Case {
    const char* name;
    std::string text;
  } const kCases[] = {
      {"empty", ""},
      {"no integers", "!x\nhello\n"},
      {"x1 below x0", "29 0 -1 5 0 2 1\n0 2 \n3 1 \n"},
      {"huge rectangle", "29 0 -1 0 0 2000000000 2000000000\n0 2 \n1 1 \n"},
      {"map count beyond the file", "29 0 -1 0 0 1 0\n100000 1 2 \n"},
      {"negative map count", "29 0 -1 0 0 1 0\n-5 2 \n2 1 \n"},
      {"odd word count", "29 0 -1 0 0 1 0\n0 3 \n2 1 5 \n"},
      {"word count beyond the pixels", "29 0 -1 0 0 1 0\n0 6 \n1 1 1 1 1 1 \n"},
      {"runs short", "29 0 -1 0 0 2 0\n0 2 \n2 1 \n"},
      {"runs long", "29 0 -1 0 0 2 0\n0 4 \n2 1 2 1 \n"},
      {"empty run", "29 0 -1 0 0 0 0\n0 4 \n0 1 1 1 \n"},
      {"truncated data", "29 0 -1 0 0 3 0\n0 4 \n2 1 \n"},
      {"truncated binary", "29 0 -1 0 0 3 0\n0 2 \nBINARY\x04"},
      {"binary words beyond the data", "29 0 -1 0 0 15 2\n0 32 \nBINARY" + std::string(125, '\x03')},
      {"overflowing number", "29 0 -1 0 0 1 0\n0 2 \n99999999999999 1 \n"},
  };
  // Begins with a real picture, so the first case also shows that a failed parse discards the old
  // contents.
  TvrImage* im = image(2, 2, {1, 2, 3, 4});
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The length is passed separately, so the parser must stop there and not rely on a terminator.
    EXPECT_EQ(itvrPictureParse(reinterpret_cast<const uint8_t*>(c.text.data()),
                               static_cast<int64_t>(c.text.size()), im, -1, nullptr),
              TVR_FAILED);
    EXPECT_EQ(im->image, nullptr);
    EXPECT_EQ(im->width, 0);
  }
  EXPECT_EQ(itvrPictureRead(path("missing.shd").c_str(), im, -1, nullptr, 0), TVR_FAILED);
  TvrImageDelete(im);
}

TEST_F(PictureTest, ColourModes) {
  std::vector<uint32_t> px = {rgb(9, 9, 9), rgb(9, 9, 9), rgb(1, 1, 1), rgb(9, 9, 9),
                              rgb(2, 2, 2), rgb(1, 1, 1)};
  TvrImage* im = image(3, 2, px);
  ASSERT_EQ(itvrImageSetColorMode(im, 1), TVR_OK);
  // Map entries are numbered in order of first appearance: 9 becomes 0, 1 becomes 1 and 2 becomes
  // 2.
  EXPECT_EQ(words(im), (std::vector<uint32_t>{0, 0, 1, 0, 2, 1}));
  ASSERT_EQ(XAR_COUNT(&im->rgbs), 3);
  EXPECT_EQ(im->rgbs[2], 0x20000000u | rgb(2, 2, 2));
  ASSERT_EQ(itvrImageSetColorMode(im, 5), TVR_OK);
  // The indices 0 0 1 0 2 1 form five runs of two words each, and runs cross row ends.
  EXPECT_EQ(im->size, 10);
  ASSERT_EQ(itvrImageSetColorMode(im, 0), TVR_OK);
  // The top byte is masked because colours that came through the map may carry its flag.
  for (size_t i = 0; i < px.size(); i++) EXPECT_EQ(im->image[i] & 0xFFFFFF, px[i]);
  EXPECT_EQ(itvrImageSetColorMode(im, 4), TVR_FAILED) << "colours hold no pack indices";
  // Run lengths that disagree with the size.
  ASSERT_EQ(itvrImageSetColorMode(im, 5), TVR_OK);
  // The first word is the length of the first run. Raising it from 2 to 3 makes the runs cover
  // seven pixels in an image of six.
  im->image[0] += 1;
  EXPECT_EQ(itvrImageSetColorMode(im, 0), TVR_FAILED);
  EXPECT_EQ(TvrImageSetColorType(nullptr, 0), TVR_FAILED);
  TvrImageDelete(im);
}

// Colour-pack images: to colours through the pack colours (an alias gives
// its target's colour), to a colour map of the pack colours in use.
TEST_F(PictureTest, ColourPackModes) {
  double rgb8[3], rgb0[3];
  tvri_get_pack_rgb(8, rgb8);
  tvri_get_pack_rgb(0, rgb0);
  // The flag byte is removed so that the values compare directly with masked image words.
  const uint32_t c8 = tvri_get_pack_color(8) & 0xFFFFFF, c0 = tvri_get_pack_color(0) & 0xFFFFFF;
  // With equal colours the test could not tell an alias of 8 from an alias of 0.
  ASSERT_NE(c8, c0);
  EXPECT_EQ(c8 >> 16, static_cast<uint32_t>(std::lround(rgb8[0] * 255)));
  const std::vector<uint32_t> indices = {8, 11, 0, 13, 8, 2};  // 11 names 8, 13 names 0
  const uint32_t c2 = tvri_get_pack_color(2) & 0xFFFFFF;
  const std::vector<uint32_t> colours = {c8, c8, c0, c0, c8, c2};

  TvrImage* im = image(3, 2, indices);
  // The helper stores the words as format 0, so the format is set by hand; otherwise the indices
  // would be read as colours.
  im->format = 4;  // the words are pack indices
  ASSERT_EQ(itvrImageSetColorMode(im, 0), TVR_OK);
  EXPECT_EQ(words(im), colours);
  TvrImageDelete(im);

  im = image(3, 2, indices);
  im->format = 4;
  ASSERT_EQ(itvrImageSetColorMode(im, 1), TVR_OK);
  EXPECT_EQ(im->format, 1);
  // Five different indices are in use, but aliases share their target's entry, which leaves three.
  ASSERT_EQ(XAR_COUNT(&im->rgbs), 3) << "three colours in use";
  for (size_t i = 0; i < colours.size(); i++) {
    SCOPED_TRACE(i);
    // Checked first, since the next line indexes the map with this word.
    ASSERT_LT(im->image[i], 3u);
    EXPECT_EQ(im->rgbs[im->image[i]], 0x20000000u | colours[i]);
  }
  // And back to colours through the map.
  ASSERT_EQ(itvrImageSetColorMode(im, 0), TVR_OK);
  for (size_t i = 0; i < colours.size(); i++) EXPECT_EQ(im->image[i] & 0xFFFFFF, colours[i]);
  TvrImageDelete(im);
}

// Row 0 is the bottom row. With the flag, rotation is a quarter turn counterclockwise: 4, at the
// top left, ends at the bottom left. Without it the turn is clockwise, and 1 moves from the bottom
// left to the top left. Tiling by 2 and 1 repeats each row sideways and adds no rows.
TEST_F(PictureTest, GeometryAndFilters) {
  // 3 x 2: rows from the bottom a b c / d e f.
  const std::vector<uint32_t> abc = {1, 2, 3, 4, 5, 6};
  struct Case {
    const char* name;
    // A plain function pointer; the lambdas capture nothing and so convert to it.
    TvrStatus (*op)(TvrImage*);
    int32_t w, h;
    std::vector<uint32_t> want;
  } const kCases[] = {
      {"mirror rows end for end", [](TvrImage* i) { return itvrImageMirror(i, 1); }, 3, 2, {3, 2, 1, 6, 5, 4}},
      {"mirror top for bottom", [](TvrImage* i) { return itvrImageMirror(i, 0); }, 3, 2, {4, 5, 6, 1, 2, 3}},
      {"rotate with flag", [](TvrImage* i) { return itvrImageRotate90(i, 1); }, 2, 3, {4, 1, 5, 2, 6, 3}},
      {"rotate without", [](TvrImage* i) { return itvrImageRotate90(i, 0); }, 2, 3, {3, 6, 2, 5, 1, 4}},
      {"tile", [](TvrImage* i) { return itvrImageTile(i, 2, 1); }, 6, 2, {1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrImage* im = image(3, 2, abc);
    ASSERT_EQ(c.op(im), TVR_OK);
    EXPECT_EQ(im->width, c.w);
    EXPECT_EQ(im->height, c.h);
    EXPECT_EQ(words(im), c.want);
    TvrImageDelete(im);
  }
  TvrImage* im = image(3, 2, abc);
  // Both filters must refuse 1 and 10, while 2 is accepted below.
  for (int32_t r : {1, 10}) {
    EXPECT_EQ(itvrImageBoxFilter(im, r), TVR_FAILED);
    EXPECT_EQ(itvrImageMajorityFilter(im, r), TVR_FAILED);
  }
  ASSERT_EQ(itvrImageMajorityFilter(im, 2), TVR_OK);  // all different: unchanged
  EXPECT_EQ(words(im), abc);
  TvrImageDelete(im);
  im = image(4, 4, std::vector<uint32_t>(16, 0x10203040u));
  // A single odd word at column 1, row 1, which its neighbours outvote.
  im->image[5] = 0x99999999u;
  ASSERT_EQ(itvrImageMajorityFilter(im, 2), TVR_OK);
  EXPECT_EQ(im->image[5], 0x10203040u);
  ASSERT_EQ(itvrImageBoxFilter(im, 2), TVR_OK);
  // Averaging equal words gives the same word, with the top byte kept as well.
  EXPECT_EQ(im->image[0], 0x10203040u);
  TvrImageDelete(im);
}

TEST_F(PictureTest, ScaleColoursAndFormats) {
  TvrImage* im = image(10, 10, gradient(10, 10));
  std::vector<uint32_t> before = words(im);
  // Too narrow, too wide and unchanged: all three are refused, and the pixels must stay as they
  // were.
  for (auto [w, h] : {std::pair{8, 100}, {5000, 100}, {10, 10}}) {
    EXPECT_EQ(itvrImageScale(im, w, h), TVR_FAILED);
    EXPECT_EQ(words(im), before);
  }
  TvrImageDelete(im);
  // A flat image stays flat at any size; a two-column image halves evenly.
  im = image(10, 10, std::vector<uint32_t>(100, 0x80FF4020u));
  ASSERT_EQ(itvrImageScale(im, 33, 17), TVR_OK);
  EXPECT_EQ(words(im), std::vector<uint32_t>(33 * 17, 0x80FF4020u));
  TvrImageDelete(im);
  std::vector<uint32_t> stripes;
  // The width of 20 is even, so odd and even i fall into alternating columns. Halving averages
  // each pair: (100 + 200) / 2 = 150.
  for (int i = 0; i < 400; i++) stripes.push_back(i % 2 ? rgb(200, 0, 0) : rgb(100, 0, 0));
  im = image(20, 20, stripes);
  ASSERT_EQ(itvrImageScale(im, 10, 10), TVR_OK);
  EXPECT_EQ(words(im), std::vector<uint32_t>(100, rgb(150, 0, 0)));
  TvrImageDelete(im);

  im = image(2, 1, {0x11224466u, 0x00FF0080u});
  // 100 means unchanged, and 0, further down, means grey.
  ASSERT_EQ(itvrImageAdjustSaturation(im, 100), TVR_OK);
  EXPECT_EQ(words(im), (std::vector<uint32_t>{0x11224466u, 0x00FF0080u}));
  ASSERT_EQ(itvrImageAdjustBrightness(im, 200), TVR_OK);
  // Brightness is added to each channel and capped at 255: 0x22 + 200 = 0xEA, while 0x44 + 200 =
  // 268 becomes 0xFF. The top byte is left alone.
  EXPECT_EQ(words(im), (std::vector<uint32_t>{0x11EAFFFFu, 0x00FFC8FFu}));
  ASSERT_EQ(itvrImageAdjustSaturation(im, 0), TVR_OK);
  for (uint32_t w : words(im)) EXPECT_TRUE(((w >> 16) & 0xFF) == (w & 0xFF) && (w & 0xFF) == ((w >> 8) & 0xFF));
  ASSERT_EQ(itvrImageConvertFormat(im, 2), TVR_OK);
  EXPECT_EQ(im->pixelFormat, 2);
  ASSERT_EQ(itvrImageMapPixels(im), TVR_OK);
  EXPECT_EQ(im->pixelFormat, 2);
  ASSERT_EQ(itvrImageConvertFormat(im, 0), TVR_OK);
  // Format 4 is refused, while 2 and 0 are accepted.
  EXPECT_EQ(itvrImageConvertFormat(im, 4), TVR_FAILED);
  TvrImageDelete(im);
}

TEST_F(PictureTest, FillsFiltersAndDifference) {
  TvrImage* im = image(10, 10, std::vector<uint32_t>(100, rgb(40, 40, 40)));
  // Left, bottom, right and top, with the last two exclusive: columns 2 to 4 of row 3.
  const int32_t rect[4] = {2, 3, 5, 4};
  ASSERT_EQ(TvrImageFillColor(im, rect, 1, 0.5, 0), TVR_OK);
  // Half of 255 is 127.5, which is cut to 127 and not rounded up.
  EXPECT_EQ(im->image[3 * 10 + 2], rgb(255, 127, 0));
  EXPECT_EQ(im->image[3 * 10 + 5], rgb(40, 40, 40));  // end exclusive
  EXPECT_EQ(TvrImageFillColor(im, nullptr, 1, 1, 1), TVR_INVALID);
  // Four colours, one for each corner. The first belongs to pixel 0 and the second to the far end
  // of column 0.
  const double corners[12] = {0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1};
  const int32_t all[4] = {0, 0, 10, 10};
  ASSERT_EQ(TvrImageFillGradient(im, corners, all), TVR_OK);
  EXPECT_EQ(im->image[0], rgb(0, 0, 0));
  // 0.9 * 255 = 229.5, again cut to 229.
  EXPECT_EQ(im->image[9 * 10 + 0], rgb(0, 0, 229));  // row 9 of 10: nine tenths to blue

  TvrImage* flat = image(5, 5, std::vector<uint32_t>(25, rgb(90, 60, 30)));
  ASSERT_EQ(itvrImageConvolve3x3(flat), TVR_OK);
  EXPECT_EQ(flat->image[0], 0u);                     // border
  EXPECT_EQ(flat->image[12], rgb(128, 128, 128));    // no relief: mid grey
  // Both ends of the range are excluded; 0.5 is accepted below.
  for (double bad : {0.0, 1.0, -0.5}) EXPECT_EQ(itvrImageSharpen(flat, bad), TVR_FAILED);
  EXPECT_EQ(itvrImageApplyEffect(flat, 5, 3), TVR_FAILED);
  EXPECT_EQ(itvrImageApplyEffect(flat, 1, 0), TVR_FAILED);
  // A uniform image must come through the effect unchanged, top byte included.
  TvrImage* smooth = image(5, 5, std::vector<uint32_t>(25, 0x10204080u));
  ASSERT_EQ(itvrImageApplyEffect(smooth, 3, 4), TVR_OK);
  EXPECT_EQ(words(smooth), std::vector<uint32_t>(25, 0x10204080u));
  ASSERT_EQ(itvrImageSharpen(smooth, 0.5), TVR_OK);

  // Two images differing in two separate places and one pair of neighbours.
  std::vector<uint32_t> pa(36, 5), pb(36, 5);
  // In the 6 x 6 image, 20 and 21 are neighbours in row 3, and 0 stands alone in the corner.
  pb[0] = pb[20] = pb[21] = 9;
  TvrImage* a = image(6, 6, pa);
  TvrImage* b = image(6, 6, pb);
  TvrImage* d = nullptr;
  int32_t n = 0;
  ASSERT_EQ(TvrImageDifference(a, b, &d, &n, 0, 1, 0), TVR_OK);
  // With a last argument of 0, each differing pixel counts, and the result image holds 1 at those
  // pixels and 0 elsewhere.
  EXPECT_EQ(n, 3);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->image[20], 1u);
  EXPECT_EQ(d->image[1], 0u);
  // Each successful call makes a new image, so this one is deleted before d is reused.
  TvrImageDelete(d);
  ASSERT_EQ(TvrImageDifference(a, b, &d, &n, 0, 1, 2), TVR_OK);
  // With a last argument of 2, groups are counted, not pixels, and the lone pixel at 0 is dropped
  // from the result image too.
  EXPECT_EQ(n, 1);  // only the pair forms a group of two
  EXPECT_EQ(d->image[0], 0u);
  TvrImageDelete(d);
  // Clears the status, so that the refusal below comes from the mismatched sizes.
  tvrSetStatus(TVR_OK, nullptr);
  TvrImage* small = image(3, 3, std::vector<uint32_t>(9, 5));
  EXPECT_EQ(TvrImageDifference(a, small, &d, &n, 0, 1, 0), TVR_INVALID);
  for (TvrImage* x : {im, flat, smooth, a, b, small}) TvrImageDelete(x);
}

TEST_F(PictureTest, ColourReductionToAMap) {
  std::vector<uint32_t> colours;
  // All three channels repeat after 256 steps, so the 600 entries hold 256 different colours,
  // still four times the 64 allowed.
  for (int i = 0; i < 600; i++) colours.push_back(rgb(i % 256, (i * 7) % 256, (i * 13) % 256));
  clrTree* tree = nullptr;
  uint32_t* map = nullptr;
  std::vector<int32_t> cells(colours.size());
  // Gives back the tree, the map and one cell for each input colour. The caller frees the tree and
  // the map.
  ASSERT_EQ(compress_rgb_colors(&tree, colours.data(), 600, 64, &map, cells.data()), TVR_OK);
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(XAR_COUNT(&map), 64);
  for (size_t i = 0; i < cells.size(); i++) {
    ASSERT_GE(cells[i], 0);
    ASSERT_LT(cells[i], 64);
    EXPECT_EQ(map[cells[i]] & 0x20000000u, 0x20000000u);
  }
  XAR_FREE(&map);
  clrTreeFree(&tree);
  // Without a place for the map the call is refused, and tree, cleared by the free above, must
  // stay null.
  EXPECT_EQ(compress_rgb_colors(&tree, colours.data(), 600, 64, nullptr, nullptr), TVR_INVALID);
  EXPECT_EQ(tree, nullptr);
}

TEST_F(PictureTest, ImageRoutinesInstalled) {
  // Installed by the library's start-up; gone when cleared, back when
  // installed again.
  TvrImage* im = image(10, 10, std::vector<uint32_t>(100, 7));
  EXPECT_EQ(TvrImageResize(im, 20, 30), TVR_OK);
  EXPECT_EQ(im->width, 20);
  EXPECT_EQ(im->height, 30);
  // The routines are one table shared by the whole process, so they must be installed again before
  // a later test resizes an image.
  itvrImageSetOps(nullptr);
  EXPECT_EQ(TvrImageResize(im, 40, 60), TVR_NOT_SUPPORTED);
  itvrPictureInstallOps();
  EXPECT_EQ(TvrImageResize(im, 40, 60), TVR_OK);
  EXPECT_EQ(im->width, 40);
  // Scaling refuses sizes below 9 and leaves the image.
  EXPECT_EQ(TvrImageResize(im, 8, 8), TVR_FAILED);
  EXPECT_EQ(im->width, 40);
  TvrImageDelete(im);
}

}  // namespace

namespace {

// Counts calls to the stub reader. The calls happen in the child process of the test below, so it
// is checked there.
int g_bif_loads = 0;
// Stub reader that touches neither the file nor the image, so the path given to it need not exist.
TvrStatus bif_load(const char*, TvrImage*) {
  ++g_bif_loads;
  return TVR_OK;
}

}  // namespace

// The host's picture reader and writer are taken at the library's start: in
// a fresh process the reader bound beforehand is the one called, and the
// writer nobody bound answers failure.
TEST(TvrHostHooksTest, ABindingMadeBeforeStartIsCalledAndAMissingOneIsNotAvailable) {
  // This style runs the test program again for the child, so nothing that earlier tests started or
  // bound is present in it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The reader is bound before the hooks are installed, because the installation picks up what is
  // bound by then. A failed check in the child would not reach the parent, so results travel as
  // exit codes: 3 if the bound reader was not called exactly once with success, 4 if the unbound
  // writer did not fail, 0 if both hold.
  EXPECT_EXIT(
      {
        vyk_bind_as("itvrui_image_load_bif", &bif_load);
        itvrHostHooksInstall();
        TvrImage im{};
        if (itvrImageLoadFile("/tmp/x/pic.bif", &im, nullptr) != TVR_OK || g_bif_loads != 1)
          std::exit(3);
        std::exit(itvrImageSaveFile("/tmp/x/pic.bif", &im, 596) == TVR_FAILED ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
}
