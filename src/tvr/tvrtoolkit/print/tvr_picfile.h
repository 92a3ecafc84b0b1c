// Picture files (the shade-save format) and the picture layer's image
// operations.
//
// A picture file is text: a first line beginning with "!" (optional on
// reading), seven integers (byte-order tag 29, graphics type, selector,
// window rectangle x0 y0 x1 y1), the colour map (count, entries, then the
// pixel word count) and the pixels as run-length pairs, in text or, after
// "BINARY", as raw 32-bit words in host order. Damaged files answer 1001
// with the image's data cleared; counts are checked against the rectangle
// and against what the file holds before anything is allocated.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrImage;
struct clrTree;

enum { TVR_PICTURE_LINE_SIZE = 260, TVR_BYTE_ORDER_TAG = 29 };
extern const char kTvrShadeSaveLine[];  // "!Shade Save VykImage 1.0"

// ---- Picture files (narrow paths) ----
TvrStatus itvrPictureWrite(const char* path, TvrImage* image, int32_t selector,
                           const char* first_line, int binary);
TvrStatus itvrPictureWriteText(const char* path, TvrImage* image, int32_t selector,
                               const char* first_line);
TvrStatus itvrPictureWriteBinary(const char* path, TvrImage* image, int32_t selector,
                                 const char* first_line);
// selector -1 accepts any; first_line (TVR_PICTURE_LINE_SIZE bytes, may be
// null) receives the first line or "". The image ends in colour mode 5.
// Both data forms are read whatever the flag says.
TvrStatus itvrPictureRead(const char* path, TvrImage* image, int32_t selector, char* first_line,
                          int binary);
// The same over bytes in memory (the file reader's parser).
TvrStatus itvrPictureParse(const uint8_t* data, int64_t size, TvrImage* image, int32_t selector,
                           char* first_line);

// By the name's extension: "img" and "shd" picture files (converted to mode
// 0), "bif" through the host's "itvrui_image_load_bif". 1001 otherwise.
TvrStatus itvrImageLoadFile(const char* path, TvrImage* image, char* first_line);
// kind 13, 148, 580: picture file; 14, 596: "itvrui_image_save_bif".
TvrStatus itvrImageSaveFile(const char* path, TvrImage* image, int32_t kind);

// ---- Image operations (in place; 0 or 1001 for a refused argument) ----
// Colour modes: 0 true colour, 1 colour-mapped, 4 colour-pack, 5 run-length.
TvrStatus itvrImageSetColorMode(TvrImage* image, int32_t mode);
TvrStatus TvrImageSetColorType(TvrImage* image, int32_t type);
TvrStatus itvrImageConvertFormat(TvrImage* image, int32_t format);
TvrStatus itvrColorMapConvertFormat(TvrImage* image, int32_t format);
TvrStatus itvrImageShiftFormat(TvrImage* image, int flag);
TvrStatus itvrImageAdjustBrightness(TvrImage* image, int32_t amount);
TvrStatus itvrImageAdjustSaturation(TvrImage* image, int32_t percent);
TvrStatus itvrImageMapPixels(TvrImage* image);
TvrStatus itvrImageBoxFilter(TvrImage* image, int32_t radius);       // radius 2-9
TvrStatus itvrImageMajorityFilter(TvrImage* image, int32_t radius);  // radius 2-9
TvrStatus itvrImageMirror(TvrImage* image, int flag);
TvrStatus itvrImageRotate90(TvrImage* image, int flag);
TvrStatus itvrImageTile(TvrImage* image, int32_t across, int32_t down);
// Area-weighted resampling; both sides 9-4095 and a changed size, else 1001.
TvrStatus itvrImageScale(TvrImage* image, int32_t width, int32_t height);
// kernel: 9 weights, rows from the top; post (may be null) may change the
// four sums (alpha, red, green, blue) before they are clamped.
typedef void (*TvrConvolvePost)(int32_t* a, int32_t* r, int32_t* g, int32_t* b);
TvrStatus itvrImageConvolve(TvrImage* image, const int32_t* kernel, TvrConvolvePost post);
TvrStatus itvrImageConvolve3x3(TvrImage* image);           // embossed grey
TvrStatus itvrImageSharpen(TvrImage* image, double amount);  // 0 < amount < 1
// kind 1 left, 2 right, 3 up, 4 down; strength above 0.
TvrStatus itvrImageApplyEffect(TvrImage* image, int32_t kind, int32_t strength);
// rect x0, y0, x1, y1, end exclusive; colours 0..1.
TvrStatus TvrImageFillColor(TvrImage* image, const int32_t* rect, double red, double green,
                            double blue);
// colors: four (r, g, b) triples.
TvrStatus TvrImageFillGradient(TvrImage* image, const double* colors, const int32_t* rect);
// Counts differing words; when some differ, *difference (may be null) gets
// a new image: a copy of b marking agreement and difference. 1009 for images
// of another mode or size.
TvrStatus TvrImageDifference(TvrImage* a, TvrImage* b, TvrImage** difference, int32_t* count,
                             uint32_t same, uint32_t different, int32_t fuzz);

// A colour tree of depth 8 for map_size colours built from colours (packed
// RGB); *map (a new xar of map_size words) gets each kept colour, with the
// flag bit, at its cell, indices (count ints, may be null) each colour's
// cell. The tree is the caller's (clrTreeFree). Without map: 1009, nothing
// kept.
TvrStatus compress_rgb_colors(clrTree** tree, const uint32_t* colors, int32_t count,
                              int32_t map_size, uint32_t** map, int32_t* indices);
TvrStatus itvrImageMapColorsToTree(clrTree* tree, const uint32_t* colors, int32_t count,
                                   int32_t* indices);

// Installs the routines above in the image module (itvrImageSetOps).
void itvrPictureInstallOps();
