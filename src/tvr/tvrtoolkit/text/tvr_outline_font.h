// Outline fonts over FreeType.
//
// One internal scaler stands where the font kit would: it selects a font's
// memory file at a point size (type 1: outlines as move and line points,
// conics and cubics flattened, 400 units per inch), in design units (type 2:
// conics turned into exact cubics) or through four transform words (type 3:
// monochrome bitmaps with origins in 1/16 pixel), and answers 69 for a
// character the font lacks and 607 for one with nothing to draw. The
// mapping of the two symbol sets and of the transform words onto FreeType is
// made in one place (tvr_outline_font.cpp, select_face).
//
// The scaler's remembered selection is guarded by the font lock.
#pragma once

#include <cstdint>
#include <vector>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/text/tvr_font.h"

struct TvrLibraryContext;
struct TvrTextCollect;
struct TvrTextPolyline;
struct TvrPad;

enum : int32_t {
  TVR_SCALER_NO_GLYPH = 69,
  TVR_SCALER_NOTHING_TO_DRAW = 607,
  TVR_SYMSET_UNICODE = 22867,
  TVR_SYMSET_ALT = 65532,
};

// One contour point of an outline.
struct TvrScalerPoint {
  int32_t x, y;  // in 1/divisor units
  uint8_t type;  // 0 move, 1 line, 3 cubic (three points, the last its end)
};
struct TvrScalerContour {
  int32_t first;  // index of its first point
  int32_t count;
  int16_t hole;   // direction word
};
// An outline result: owned vectors kept by the scaler.
struct TvrScalerOutline {
  int32_t x_divisor, y_divisor;
  int32_t advance;  // design units (type 2) or 1/divisor units
  int32_t contour_count;
  const TvrScalerContour* contours;
  const TvrScalerPoint* points;
};

TvrStatus itvrUfstInitialize();
TvrStatus itvrUfstTerminate();
TvrStatus itvrUfstInitializeStep(TvrLibraryContext* context);
TvrStatus itvrUfstTerminateStep(TvrLibraryContext* context);

// Selection (font data d of size bytes).
TvrStatus _itvrTtfLoad(const uint8_t* data, int32_t size, double point_size,
                       const int32_t* words, int32_t type, int16_t* symset_flag);
TvrStatus _itvrSetupFont(TvrFont* font, double height, double point_size, int32_t type,
                         int32_t* words);
// The character as an outline of the current selection; blank: only the
// advance. 0 or 1001.
TvrStatus _itvrTtfGenerateCharOutline(uint16_t code, TvrFont* font, int32_t type,
                                      double point_size, TvrScalerOutline* out, int16_t* blank);
TvrStatus itvrTtfGetBMCapHeight(TvrFont* font, int32_t* out);
// Loads the outline font of memory file 0: selects it, sets the capital
// height and the outline word. 0 or 1001.
TvrStatus itvrTtfLoadFont(TvrFont* font);

TvrStatus itvrTtfGetCachedChar(uint16_t code, TvrFont* font, int32_t size_key,
                               TvrOutlineChar** out);
// With a pad on a window, a record whose bits have no device bitmap yet
// gets one (tvri_create_monochrome_bitmap).
TvrStatus itvrTtfGetCacheBitmap(TvrPad* pad, uint16_t code, TvrFont* font, int32_t* words,
                                double height, TvrGlyphBitmap** out);

// Monochrome device bitmaps of glyph bits, made by the display driver that
// installs a maker (GDI); on any other graphics type, or without a maker,
// none (*out 0). 0.
struct tvri_window;
typedef int (*TvrMonochromeBitmapFn)(tvri_window* w, uintptr_t* out, const uint8_t* bits,
                                     int32_t bytes, int32_t width, int32_t rows);
void itvrSetMonochromeBitmapMaker(TvrMonochromeBitmapFn fn);
int tvri_create_monochrome_bitmap(tvri_window* w, uintptr_t* out, const uint8_t* bits,
                                  int32_t bytes, int32_t width, int32_t rows);
// Filled character: triangles appended to collect (one array per triangle)
// or, with a pad, drawn. position advanced.
TvrStatus itvrTtfProcessChar(TvrPad* pad, TvrFont* font, uint16_t code, int32_t codeset,
                             double height, double D, double* position,
                             TvrTextCollect* collect, int32_t char_slot);
TvrStatus itvrTtfCollectCharVertices(int32_t type, TvrFont* font, uint16_t code,
                                     int32_t char_index, int32_t codeset, double height,
                                     double* position, std::vector<TvrTextPolyline>* records);
TvrStatus itvrTtfGetCharInfo(TvrFont* font, uint16_t code, int32_t codeset, int16_t last,
                             double height, double D, int32_t size_key, double* advance,
                             int32_t* descent, int32_t* top, int32_t* cap_height);
TvrStatus itvrTtfGetCharMinmax(TvrFont* font, uint16_t code, int32_t codeset, double height,
                               double D, int32_t size_key, double* position, double* box);
// The label (family name) of a file or of font data; label buffer of 80.
TvrStatus itvrTtfGetLabel(const wchar16* file, const uint8_t* data, int32_t size,
                          wchar16* label);
TvrStatus TvrFontGetTtfLabel(const wchar16* file, wchar16* label);

// The size key of a quality: 45, 70, 90 or another value (slot 3).
int itvrTtfCacheSlot(int32_t size_key);
// Forgets the scaler's face of font data about to be freed.
void itvrTtfForgetData(const uint8_t* data);
void itvrFontOutlineCachesFree(TvrFont* font);
void itvrFontGlyphCacheFree(TvrFont* font);
