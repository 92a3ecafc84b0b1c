// Images: sizes, pixel packings, rectangles, palettes, the image list and
// the picture layer's routines.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"

namespace {

class ImageTest : public LibraryTest {
 protected:
  // The routines are taken out before the base class tears down, so a table installed by one test
  // does not outlast it.
  void TearDown() override {
    itvrImageSetOps(nullptr);
    LibraryTest::TearDown();
  }
  // Checks use EXPECT because gtest's ASSERT macros cannot stand in a function that returns a
  // value. Null pixels give an array of zeros, which several tests rely on. The caller need not
  // delete the image, since listed images go with the library.
  TvrImage* make(int32_t w, int32_t h, int32_t packing = TVR_PIXEL_ARGB,
                 const uint32_t* pixels = nullptr) {
    TvrImage* image = nullptr;
    EXPECT_EQ(TvrImageCreate(&image), TVR_OK);
    EXPECT_EQ(TvrImageSetData(image, packing, w, h, pixels), TVR_OK);
    return image;
  }
  // A palette image of w x h indices.
  TvrImage* palette_image(int32_t w, int32_t h, const std::vector<uint32_t>& indices,
                          const std::vector<uint32_t>& palette) {
    // The indices are first stored as if they were ARGB words. Setting format to 1 then makes them
    // indices into rgbs, so the palette and num_rgbs have to be filled in as well.
    TvrImage* image = make(w, h, TVR_PIXEL_ARGB, indices.data());
    image->format = 1;
    xar_from_buffer(palette.data(), static_cast<int>(palette.size()), sizeof(uint32_t), 16,
                    &image->rgbs);
    image->num_rgbs = static_cast<int32_t>(palette.size());
    return image;
  }
};

TEST_F(ImageTest, PixelPackings) {
  // Red, green, blue and alpha are set to 1, 2, 3 and 4, so each hex word shows which byte a
  // component went to: ARGB puts alpha on top, RGBA at the bottom.
  struct Case {
    int32_t packing;
    uint32_t word;
  } const kCases[] = {
      {TVR_PIXEL_ARGB, 0x04010203u},
      {TVR_PIXEL_0RGB, 0x00010203u},
      {TVR_PIXEL_ABGR, 0x04030201u},
      {TVR_PIXEL_RGBA, 0x01020304u},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.packing);
    TvrImage* image = make(3, 2, c.packing);
    ASSERT_EQ(TvrImageSetPixel(image, 2, 1, 1, 2, 3, 4), TVR_OK);
    // Pixels are stored row by row: column 2 of row 1 in an image 3 wide is word 5, the last one.
    EXPECT_EQ(image->image[1 * 3 + 2], c.word);
    int32_t r = 0, g = 0, b = 0, a = -1;
    ASSERT_EQ(TvrImageGetPixel(image, 2, 1, &r, &g, &b, &a), TVR_OK);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g, 2);
    EXPECT_EQ(b, 3);
    // TVR_PIXEL_0RGB has no room for alpha, so the 4 is dropped and reads back as 0.
    EXPECT_EQ(a, c.packing == TVR_PIXEL_0RGB ? 0 : 4);
    int32_t packing = -1;
    EXPECT_EQ(TvrImageGetPixelFormat(image, &packing), TVR_OK);
    EXPECT_EQ(packing, c.packing);
    EXPECT_EQ(TvrImageDelete(image), TVR_OK);
  }
  TvrImage* image = make(2, 2);
  // Each pair lies one step beyond a different side of the 2 x 2 image, whose valid coordinates
  // are 0 and 1.
  const int32_t kOutside[4][2] = {{2, 0}, {0, 2}, {-1, 0}, {0, -1}};
  for (const auto& [x, y] : kOutside) {
    EXPECT_EQ(TvrImageSetPixel(image, x, y, 1, 2, 3, 4), TVR_FAILED);
    EXPECT_EQ(TvrImageGetPixel(image, x, y, nullptr, nullptr, nullptr, nullptr), TVR_FAILED);
  }
  // An unknown packing writes nothing.
  image->pixelFormat = 9;
  EXPECT_EQ(TvrImageSetPixel(image, 0, 0, 1, 2, 3, 4), TVR_OK);
  EXPECT_EQ(image->image[0], 0u);
}

TEST_F(ImageTest, SizesAreCheckedBeforeAnythingIsAllocated) {
  const uint32_t px[4] = {1, 2, 3, 4};
  TvrImage* image = make(2, 2, TVR_PIXEL_ARGB, px);
  // 65536 x 65536 is 2^32, which wraps to 0 in 32 bits and would look like an empty image. 30000 x
  // 30000 is 900 million pixels, which fits an int32_t, but at 4 bytes each comes to 3.6 billion
  // bytes.
  struct Case {
    const char* name;
    int32_t w, h;
  } const kBad[] = {
      {"negative width", -1, 4},
      {"negative height", 4, -2},
      {"product beyond 32 bits", 65536, 65536},
      {"product above the block limit", 30000, 30000},
  };
  for (const Case& c : kBad) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TvrImageSetData(image, TVR_PIXEL_ARGB, c.w, c.h, nullptr), TVR_INVALID);
    // The old size and words survive a refusal, so the check has to come before the old array is
    // released.
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->image[3], 4u);
    EXPECT_EQ(TvrImageResize(image, c.w, c.h), TVR_INVALID);
  }
  int32_t w = 0, h = 0;
  EXPECT_EQ(TvrImageGetSize(image, &w, &h), TVR_OK);
  EXPECT_EQ(w * h, 4);
  // An empty image gets a fresh array; a filled one is scaled by the
  // picture layer, which this layer's tests do not link.
  EXPECT_EQ(TvrImageResize(image, 8, 8), TVR_NOT_SUPPORTED);
  EXPECT_EQ(image->width, 2);
  TvrImage* empty = nullptr;
  ASSERT_EQ(TvrImageCreate(&empty), TVR_OK);
  EXPECT_EQ(TvrImageResize(empty, 5, 3), TVR_OK);
  // The outline holds inclusive corners, so 5 x 3 gives a last column of 4 and a last row of 2.
  EXPECT_EQ(empty->size, 15);
  EXPECT_EQ(empty->outline[2], 4);
  EXPECT_EQ(empty->outline[3], 2);
  // A null rectangle means the whole image. The first number after it is alpha, hence 0xff on top
  // of the word.
  EXPECT_EQ(TvrImageFillRect(empty, nullptr, 255, 1, 2, 3), TVR_OK);
  EXPECT_EQ(empty->image[14], 0xff010203u);
}

TEST_F(ImageTest, FillStaysInsideTheOutline) {
  TvrImage* image = make(4, 3);
  // Rectangles are left, top, right, bottom with both ends included, so the full outline here is
  // 0, 0, 3, 2. One that sticks out or is inverted is refused whole rather than clipped, unlike
  // the target side of a paste.
  const int32_t larger[4] = {-1, 0, 3, 2};
  const int32_t wider[4] = {0, 0, 4, 2};
  const int32_t inverted[4] = {2, 0, 1, 2};
  for (const int32_t* r : {larger, wider, inverted})
    EXPECT_EQ(TvrImageFillRect(image, r, 0, 9, 9, 9), TVR_FAILED);
  for (int32_t i = 0; i < image->size; ++i) EXPECT_EQ(image->image[i], 0u);
  const int32_t inner[4] = {1, 1, 2, 2};
  ASSERT_EQ(TvrImageFillRect(image, inner, 0x80, 1, 2, 3), TVR_OK);
  EXPECT_EQ(image->image[1 * 4 + 1], 0x80010203u);
  EXPECT_EQ(image->image[2 * 4 + 2], 0x80010203u);
  EXPECT_EQ(image->image[0], 0u);
  // Column 3 of row 1 is just right of the filled square and shows that the right edge 2 is the
  // last column written.
  EXPECT_EQ(image->image[1 * 4 + 3], 0u);
  // A palette image is left as it is.
  image->format = 1;
  // The call still answers TVR_OK, so a caller cannot tell from the status that nothing was
  // filled.
  EXPECT_EQ(TvrImageFillRect(image, nullptr, 0, 7, 7, 7), TVR_OK);
  EXPECT_EQ(image->image[0], 0u);
}

TEST_F(ImageTest, CopyRectGivesAPaletteOfTheColoursUsed) {
  // Palette of four colours; the rectangle uses colours 2 and 0 only.
  TvrImage* src = palette_image(3, 2, {1, 2, 0, 3, 2, 0}, {0xa0, 0xa1, 0xa2, 0xa3});
  TvrImage* dst = make(1, 1);
  // Columns 1-2 of rows 0-1 hold the indices 2, 0, 2, 0. Colour 2 is met first and becomes entry
  // 0, colour 0 becomes entry 1, so the copied indices read 0, 1, 0, 1.
  const int32_t rect[4] = {1, 0, 2, 1};
  ASSERT_EQ(TvrImageCopyRect(src, dst, rect), TVR_OK);
  EXPECT_EQ(dst->width, 2);
  EXPECT_EQ(dst->height, 2);
  EXPECT_EQ(dst->format, 1);
  ASSERT_EQ(dst->num_rgbs, 2);
  EXPECT_EQ(dst->rgbs[0], 0xa2u);  // order of first use, row by row
  EXPECT_EQ(dst->rgbs[1], 0xa0u);
  const uint32_t kIndices[4] = {0, 1, 0, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dst->image[i], kIndices[i]);

  // An index beyond the palette: refused, target unchanged.
  src->image[2] = 9;
  EXPECT_EQ(TvrImageCopyRect(src, dst, rect), TVR_INVALID);
  EXPECT_EQ(dst->num_rgbs, 2);
  const int32_t outside[4] = {1, 0, 3, 1};
  EXPECT_EQ(TvrImageCopyRect(src, dst, outside), TVR_FAILED);

  // A colour source copies its words.
  const uint32_t px[6] = {1, 2, 3, 4, 5, 6};
  TvrImage* colours = make(3, 2, TVR_PIXEL_RGBA, px);
  ASSERT_EQ(TvrImageCopyRect(colours, dst, rect), TVR_OK);
  // The target still had a palette from the first copy. It must be dropped here, or the copied
  // colour words would be taken for indices.
  EXPECT_EQ(dst->format, 0);
  EXPECT_EQ(dst->pixelFormat, TVR_PIXEL_RGBA);
  EXPECT_EQ(dst->rgbs, nullptr);
  const uint32_t kWords[4] = {2, 3, 5, 6};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dst->image[i], kWords[i]);
}

TEST_F(ImageTest, PasteIsClippedToTheTarget) {
  std::vector<uint32_t> src_px(16);
  // Each source word is 100 + row * 4 + column, so a value in the target tells where it came from.
  for (uint32_t i = 0; i < 16; ++i) src_px[i] = 100 + i;
  TvrImage* src = make(4, 4, TVR_PIXEL_ARGB, src_px.data());
  TvrImage* dst = make(3, 3);
  ASSERT_EQ(TvrImagePasteRect(dst, src, -2, -2, nullptr), TVR_OK);
  // Only source rows and columns 2-3 land, at (0..1, 0..1).
  const uint32_t kWant[9] = {110, 111, 0, 114, 115, 0, 0, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(dst->image[i], kWant[i]) << i;
  // This part is the two words 100 and 101. Pasted at column 2 of a target 3 wide, 100 lands in
  // the last pixel and 101 falls off the edge.
  const int32_t part[4] = {0, 0, 1, 0};
  ASSERT_EQ(TvrImagePasteRect(dst, src, 2, 2, part), TVR_OK);
  EXPECT_EQ(dst->image[8], 100u);
  // The rectangle must lie inside the source; clipping applies to the target side. A paste that
  // misses the target altogether is still TVR_OK.
  const int32_t outside[4] = {0, 0, 4, 0};
  EXPECT_EQ(TvrImagePasteRect(dst, src, 0, 0, outside), TVR_FAILED);
  ASSERT_EQ(TvrImagePasteRect(dst, src, 1000000, -1000000, nullptr), TVR_OK);
}

TEST_F(ImageTest, CopyMakesATargetAndOwnsItsArrays) {
  TvrImage* src = palette_image(2, 1, {1, 0}, {0x10, 0x20});
  src->channels = 4;
  TvrImage* copy = nullptr;
  // A null target makes the call create an image and list it, hence the count of 2. Both arrays
  // are duplicated, so the copy stays readable after the source is deleted.
  ASSERT_EQ(TvrImageCopy(src, &copy), TVR_OK);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(itvrImageMgrCount(itvrGetContext()), 2);
  EXPECT_NE(copy->image, src->image);
  EXPECT_NE(copy->rgbs, src->rgbs);
  EXPECT_EQ(copy->rgbs[1], 0x20u);
  EXPECT_EQ(copy->channels, 4);
  EXPECT_EQ(copy->format, 1);
  EXPECT_EQ(TvrImageDelete(src), TVR_OK);
  EXPECT_EQ(copy->image[0], 1u);
  EXPECT_EQ(itvrImageMgrCount(itvrGetContext()), 1);
  // Listed images go with the library (LeakSanitizer checks).
}

TEST_F(ImageTest, AuxiliaryBuffersArePerKey) {
  TvrImage* image = make(1, 1);
  // Starting from a non-null pointer shows that an unknown key stores null rather than leaving the
  // output alone.
  void* buffer = image;
  ASSERT_EQ(itvrImageGetAuxData(image, 7, &buffer), TVR_OK);
  EXPECT_EQ(buffer, nullptr);
  void* a = getmem(16);
  void* b = getmem(16);
  // Handing over a buffer gives it to the image, which frees it when the key is set again or new
  // data arrives. It must therefore come from getmem, and a must not be used after its replacement
  // below.
  ASSERT_EQ(itvrImageSetAuxData(image, 7, a), TVR_OK);
  ASSERT_EQ(itvrImageSetAuxData(image, 3, b), TVR_OK);
  ASSERT_EQ(itvrImageGetAuxData(image, 7, &buffer), TVR_OK);
  EXPECT_EQ(buffer, a);
  ASSERT_EQ(itvrImageSetAuxData(image, 7, getmem(8)), TVR_OK);  // frees a
  // Setting new data clears the list and its buffers.
  ASSERT_EQ(TvrImageSetData(image, TVR_PIXEL_ARGB, 2, 2, nullptr), TVR_OK);
  EXPECT_EQ(image->aux, nullptr);
}

// The picture layer's routines stand in a table; a test table records calls.
int g_calls;
// Accepts radii 2 to 9, so the test can see both answers pass through the public call: 3 gives
// TVR_OK and 1 gives TVR_FAILED.
TvrStatus halve(TvrImage* image, int32_t radius) {
  ++g_calls;
  return radius >= 2 && radius <= 9 ? TVR_OK : TVR_FAILED;
}
TvrStatus to_argb(TvrImage* image, int32_t packing) {
  ++g_calls;
  for (int32_t i = 0; i < image->size; ++i) {
    int32_t r, g, b, a;
    itvrImageUnpack(image->pixelFormat, image->image[i], &r, &g, &b, &a);
    itvrImagePack(packing, r, g, b, a, &image->image[i]);
  }
  // The packing is changed after the loop because unpacking reads it for each word; changed
  // earlier, the words would be taken apart in the wrong byte order.
  image->pixelFormat = packing;
  return TVR_OK;
}

TEST_F(ImageTest, PictureLayerCallsAnswer1024UntilInstalled) {
  itvrImageSetOps(nullptr);  // start-up installed the picture layer's routines
  TvrImage* image = make(2, 2, TVR_PIXEL_RGBA);
  // Lambdas without captures convert to plain function pointers, which lets calls with different
  // arguments share one table.
  struct Case {
    const char* name;
    TvrStatus (*call)(TvrImage*);
  } const kCalls[] = {
      {"blur", [](TvrImage* i) { return TvrImageBlur(i, 3); }},
      {"median", [](TvrImage* i) { return TvrImageMedianFilter(i, 3); }},
      {"sharpen", [](TvrImage* i) { return TvrImageSharpen(i, 0.5); }},
      {"convolve", [](TvrImage* i) { return TvrImageConvolve(i); }},
      {"grey", [](TvrImage* i) { return TvrImageToGrey(i); }},
      {"mirror", [](TvrImage* i) { return TvrImageMirror(i, 1); }},
      {"rotate", [](TvrImage* i) { return TvrImageRotate90(i, 1); }},
      {"effect", [](TvrImage* i) { return TvrImageApplyEffect(i, 1, 1.0); }},
      {"brightness", [](TvrImage* i) { return TvrImageAdjustBrightness(i, 10); }},
      {"saturation", [](TvrImage* i) { return TvrImageAdjustSaturation(i, 1.5); }},
      {"tile", [](TvrImage* i) { return TvrImageTile(i, 2, 2); }},
      {"convert", [](TvrImage* i) { return TvrImageConvert(i, 0); }},
      {"resize", [](TvrImage* i) { return TvrImageResize(i, 4, 4); }},
      {"read", [](TvrImage* i) { return TvrImageRead(i, u"picture.bmp"); }},
      {"for each pixel",
       [](TvrImage* i) {
         return TvrImageForEachPixel(
             i, [](uint8_t*, uint8_t*, uint8_t*, uint8_t*, void*, void*) { return 1; }, nullptr,
             nullptr);
       }},
  };
  for (const Case& c : kCalls) {
    SCOPED_TRACE(c.name);
    int32_t changes = image->hdr.change_count;
    EXPECT_EQ(c.call(image), TVR_NOT_SUPPORTED);
    EXPECT_LE(image->hdr.change_count, changes + 1);
    EXPECT_EQ(image->width, 2);
  }
  // Value initialisation leaves the other routines null, so the median filter is still
  // unsupported. The two counted calls are the blurs, including the one that failed.
  TvrImageOps ops{};
  ops.box_filter = halve;
  ops.convert_format = to_argb;
  itvrImageSetOps(&ops);
  g_calls = 0;
  EXPECT_EQ(TvrImageBlur(image, 3), TVR_OK);
  EXPECT_EQ(TvrImageBlur(image, 1), TVR_FAILED);
  EXPECT_EQ(TvrImageMedianFilter(image, 3), TVR_NOT_SUPPORTED);
  EXPECT_EQ(g_calls, 2);
  // Each pixel is seen as alpha, red, green, blue after the conversion.
  ASSERT_EQ(TvrImageSetPixel(image, 1, 1, 10, 20, 30, 40), TVR_OK);
  // The image is RGBA, so to_argb runs first. The pixel set above has red 10 and gets alpha 1, red
  // 2, green 3, blue 4, which packs to 0x01020304; the others have red 0 and stay zero.
  ASSERT_EQ(TvrImageForEachPixel(
                image,
                [](uint8_t* a, uint8_t* r, uint8_t* g, uint8_t* b, void*, void*) {
                  if (*r != 10) return 1;  // untouched
                  *a = 1;
                  *r = 2;
                  *g = 3;
                  *b = 4;
                  return 0;
                },
                nullptr, nullptr),
            TVR_OK);
  EXPECT_EQ(image->pixelFormat, TVR_PIXEL_ARGB);
  EXPECT_EQ(image->image[3], 0x01020304u);
  EXPECT_EQ(image->image[0], 0u);
}

// A picture loader that knows one file.
TvrStatus load(const char* file_name, TvrImage* image, double factor) {
  // A match on both arguments also proves that the UTF-16 name arrived as a narrow string and that
  // the factor passed on is 1.0.
  if (std::string(file_name) != "shot.bmp" || factor != 1.0) return TVR_FAILED;
  const uint32_t px[2] = {0x11, 0x22};
  return TvrImageSetData(image, TVR_PIXEL_RGBA, 2, 1, px);
}

TEST_F(ImageTest, ReadingCopiesWhatTheLoaderMadeOrLeavesTheImage) {
  TvrImageOps ops{};
  ops.load_file = load;
  itvrImageSetOps(&ops);
  TvrImage* image = make(1, 1);
  EXPECT_EQ(TvrImageRead(image, u"other.bmp"), TVR_FAILED);
  EXPECT_EQ(image->width, 1);
  EXPECT_EQ(TvrImageRead(image, nullptr), TVR_FAILED);
  ASSERT_EQ(TvrImageRead(image, u"shot.bmp"), TVR_OK);
  EXPECT_EQ(image->width, 2);
  EXPECT_EQ(image->pixelFormat, TVR_PIXEL_RGBA);
  EXPECT_EQ(image->image[1], 0x22u);
  EXPECT_EQ(itvrImageMgrCount(itvrGetContext()), 1);  // the loader's image is gone
}

TEST_F(ImageTest, TheListVisitsImagesInOrderUntilOneAnswers) {
  TvrImage* a = make(1, 1);
  TvrImage* b = make(1, 1);
  make(1, 1);
  std::vector<TvrImage*> seen;
  // A nonzero answer from the callback ends the walk and becomes its result. The second image
  // answers 5, so the third is not visited.
  int rc = itvrImageMgrForEach(
      itvrGetContext(),
      [](TvrImage* image, void* arg, void* stop) {
        auto* v = static_cast<std::vector<TvrImage*>*>(arg);
        v->push_back(image);
        return image == stop ? 5 : 0;
      },
      &seen, b);
  EXPECT_EQ(rc, 5);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], a);
  EXPECT_EQ(seen[1], b);
  EXPECT_EQ(a->hdr.ref_count, 1);
}

}  // namespace
