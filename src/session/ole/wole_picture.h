// The vector picture of an OLE object's drawing, and its making from an
// enhanced metafile. Coordinates are normalised to the object's
// rectangle: x 0 at the left to 1 at the right, y 0 at the bottom to 1 at
// the top. Colours are 0x20RRGGBB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/win32_gdi.h"

struct WolePoint {
  double x, y;
};
struct WoleLine {
  uint32_t color;
  double weight;
  WolePoint from, to;
};
struct WoleText {
  uint32_t color;
  double charWidth, charHeight;
  WolePoint position;
  int32_t text;  // indexes into the string list
  int32_t face;
};
struct WolePolygon {
  std::vector<WolePoint> points;
  uint32_t fill, outline;
};
struct WoleRaster {
  WolePoint position;  // the lower-left corner
  double xScale, yScale;  // one sample's size
  int32_t width, height;  // samples
  std::vector<uint8_t> rgb;  // rows top first, 3 bytes a sample
};

enum WolePictureKind { kWoleLine = 1, kWoleText = 2, kWolePolygon = 3, kWoleRaster = 4 };

struct WolePicture {
  std::vector<WoleLine> lines;
  std::vector<WoleText> texts;
  std::vector<WolePolygon> polygons;
  std::vector<WoleRaster> rasters;
  std::vector<std::pair<int, int>> order;  // (kind, index) in drawing order
  std::vector<std::u16string> strings;
  int filled = 0;  // 0: must be rebuilt

  void clear();
};

// A colour reference (0x00BBGGRR) as a picture colour.
inline uint32_t wole_picture_color(COLORREF c) {
  return 0x20000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// Samples above this many RGB bytes are thinned.
constexpr int64_t kWoleRasterBudget = 2048000;
// The thinning factor of a raster (1: kept whole).
int64_t wole_raster_factor(int64_t width, int64_t height);

// Fills the picture from the records of a metafile drawn over frame (the
// object's rectangle in the metafile's units); each record is also played
// onto hdc when it is not 0. Damaged records end the conversion: false,
// with what came before them kept.
bool wole_picture_from_metafile(const uint8_t* records, size_t size, const RECT& frame, HDC hdc,
                                WolePicture* picture);
