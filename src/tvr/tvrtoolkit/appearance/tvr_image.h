// Images: in-memory rasters of 32-bit pixels.
//
// An image (type 20) holds width x height words, row-major from row 0, as
// colours packed by pixelFormat or, when format is non-zero, as indices into
// its palette (rgbs). Every image is listed in the library context's image
// list; the list is locked, because images are made on the background
// worker too (texture loads of sub-models).
//
// Resampling, packing conversion, file loading and the filters belong to
// the picture layer, which installs them with itvrImageSetOps at start-up;
// a call whose routine is not installed answers 1024 and changes nothing.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_object.h"

struct TvrImageAux {
  int32_t key;
  void* buffer;  // getmem block, owned
};

enum TvrPixelFormat : int32_t {
  TVR_PIXEL_ARGB = 0,  // alpha, red, green, blue from bit 31 down
  TVR_PIXEL_0RGB = 1,  // 0, red, green, blue
  TVR_PIXEL_ABGR = 2,  // alpha, blue, green, red
  TVR_PIXEL_RGBA = 3,  // red, green, blue, alpha
};

struct TvrImage {
  TvrObjectHeader hdr;
  int32_t width, height;
  int32_t outline[4];     // valid rectangle x0, y0, x1, y1, inclusive
  uint32_t* rgbs;         // expandable array: palette, or null
  int32_t num_rgbs;
  int32_t format;         // 0 colours, else palette indices
  int32_t pixelFormat;
  int32_t size;           // width x height
  uint32_t* image;        // getmem block of size words, or null
  int32_t channels;
  TvrImageAux* aux;       // expandable array, or null; not saved
};

// Largest pixel count of one image: width x height stays a 32-bit count
// and the pixel block's bytes an int.
constexpr int64_t kTvrImageMaxPixels = INT32_MAX / 4;

// ---- Life and data ----
TvrStatus TvrImageCreate(TvrImage** out);  // out optional
TvrStatus TvrImageDelete(TvrImage* image);
// 1009 for a negative size or a product above kTvrImageMaxPixels (image
// unchanged). pixels (size words) may be null: zero pixels.
TvrStatus TvrImageSetData(TvrImage* image, int32_t pixel_format, int32_t width, int32_t height,
                          const uint32_t* pixels);
// Outputs optional; the array is the image's own.
TvrStatus TvrImageGetData(TvrImage* image, int32_t* pixel_format, int32_t* width,
                          int32_t* height, uint32_t** pixels);
TvrStatus TvrImageGetSize(TvrImage* image, int32_t* width, int32_t* height);
TvrStatus TvrImageGetPixelFormat(TvrImage* image, int32_t* out);
TvrStatus TvrImageSetChannels(TvrImage* image, int32_t value);
TvrStatus TvrImageGetStride(TvrImage* image, int32_t* out);  // reads channels
// An empty image gets a new zero array of the size; a filled one is
// resampled by the picture layer (1024 while none). 1009 for a negative or
// too large size.
TvrStatus TvrImageResize(TvrImage* image, int32_t width, int32_t height);
TvrStatus TvrImageConvert(TvrImage* image, int32_t pixel_format);  // picture layer
// *target null: a new image is made. Copies size, palette and pixels.
TvrStatus TvrImageCopy(TvrImage* source, TvrImage** target);
TvrStatus TvrImageRead(TvrImage* image, const wchar16* file_name);  // picture layer
// 1001 outside the image. Packings outside 0-3 write / read nothing.
TvrStatus TvrImageSetPixel(TvrImage* image, int32_t column, int32_t row, int32_t red,
                           int32_t green, int32_t blue, int32_t alpha);
TvrStatus TvrImageGetPixel(TvrImage* image, int32_t column, int32_t row, int32_t* red,
                           int32_t* green, int32_t* blue, int32_t* alpha);
// rect (x0, y0, x1, y1) or null for the outline; 1001 unless inside the
// outline. Palette images are left unchanged.
TvrStatus TvrImageFillRect(TvrImage* image, const int32_t* rect, int32_t alpha, int32_t red,
                           int32_t green, int32_t blue);
// The target becomes the source's rectangle (inside the source, else 1001).
// A palette source gives a palette of the colours used, in order of first
// use; an index outside the source palette: 1009, target unchanged.
TvrStatus TvrImageCopyRect(TvrImage* source, TvrImage* target, const int32_t* rect);
// The source rectangle (null: all of it; inside the source, else 1001)
// copied word by word to (x, y) of the target, clipped to the target.
TvrStatus TvrImagePasteRect(TvrImage* target, TvrImage* source, int32_t x, int32_t y,
                            const int32_t* rect);
// The function sees each pixel's alpha, red, green and blue bytes (packing
// 0; another packing is converted first by the picture layer); answering 0
// writes them back.
typedef int (*TvrPixelFn)(uint8_t* alpha, uint8_t* red, uint8_t* green, uint8_t* blue,
                          void* argument, void* user_data);
TvrStatus TvrImageForEachPixel(TvrImage* image, TvrPixelFn fn, void* argument, void* user_data);

// ---- Operations of the picture layer ----
TvrStatus TvrImageBlur(TvrImage* image, int32_t radius);
TvrStatus TvrImageMedianFilter(TvrImage* image, int32_t radius);
TvrStatus TvrImageSharpen(TvrImage* image, double factor);
TvrStatus TvrImageConvolve(TvrImage* image);
TvrStatus TvrImageToGrey(TvrImage* image);
TvrStatus TvrImageMirror(TvrImage* image, int32_t direction);
TvrStatus TvrImageRotate90(TvrImage* image, int32_t direction);
TvrStatus TvrImageApplyEffect(TvrImage* image, int32_t kind, double strength);
TvrStatus TvrImageAdjustBrightness(TvrImage* image, int32_t amount);
TvrStatus TvrImageAdjustSaturation(TvrImage* image, double factor);
TvrStatus TvrImageTile(TvrImage* image, int32_t columns, int32_t rows);

// The picture layer's routines; a null slot means "not available" (1024).
// Each works on the image in place and answers 0 or its own status.
struct TvrImageOps {
  TvrStatus (*scale)(TvrImage* image, int32_t width, int32_t height);
  TvrStatus (*convert_format)(TvrImage* image, int32_t pixel_format);
  // Loads a picture file (narrow name) into image, with the image factor.
  TvrStatus (*load_file)(const char* file_name, TvrImage* image, double factor);
  TvrStatus (*box_filter)(TvrImage* image, int32_t radius);
  TvrStatus (*median_filter)(TvrImage* image, int32_t radius);
  TvrStatus (*sharpen)(TvrImage* image, double factor);
  TvrStatus (*convolve3x3)(TvrImage* image);
  TvrStatus (*map_pixels)(TvrImage* image);
  TvrStatus (*mirror)(TvrImage* image, int32_t direction);
  TvrStatus (*rotate90)(TvrImage* image, int32_t direction);
  TvrStatus (*apply_effect)(TvrImage* image, int32_t kind, double strength);
  TvrStatus (*adjust_brightness)(TvrImage* image, int32_t amount);
  TvrStatus (*adjust_saturation)(TvrImage* image, double factor);
  TvrStatus (*tile)(TvrImage* image, int32_t columns, int32_t rows);
};
// Copies the table (null: empties it).
void itvrImageSetOps(const TvrImageOps* ops);
// The window layer's release of textures made from an image, called when
// an image's data is cleared; null: nothing to release.
typedef void (*TvrImageTextureReleaseFn)(TvrImage* image);
void itvrImageSetTextureReleaseHook(TvrImageTextureReleaseFn fn);

// ---- Inner ----
TvrStatus itvrImageCreate(TvrImage** out);
TvrStatus itvrImageDelete(TvrImage* image);
void itvrImageClearData(TvrImage* image);
// Per-key buffers of the display drivers; the pair is made on first use.
TvrStatus itvrImageGetAuxData(TvrImage* image, int32_t key, void** out);
TvrStatus itvrImageSetAuxData(TvrImage* image, int32_t key, void* buffer);
// Calls fn for each listed image until one answers non-zero; that answer or 0.
typedef int (*TvrImageVisitFn)(TvrImage* image, void* argument, void* user_data);
int itvrImageMgrForEach(TvrLibraryContext* context, TvrImageVisitFn fn, void* argument,
                        void* user_data);
int32_t itvrImageMgrCount(TvrLibraryContext* context);
// Lists an image that was made elsewhere (read from a file); 1001 when it
// cannot be added.
TvrStatus itvrImageMgrAdd(TvrImage* image);
TvrStatus itvrImageMgrInit(TvrLibraryContext* context);
TvrStatus itvrImageMgrTerminate(TvrLibraryContext* context);
// Packs / unpacks one colour word; 0 for a packing outside 0-3.
int itvrImagePack(int32_t pixel_format, int32_t red, int32_t green, int32_t blue, int32_t alpha,
                  uint32_t* out);
int itvrImageUnpack(int32_t pixel_format, uint32_t word, int32_t* red, int32_t* green,
                    int32_t* blue, int32_t* alpha);
