// Writers of font files for tests and fuzz seeds: stroke font files
// (".fnt"), index files (".ndx") and small TrueType files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fontwrite {

// One stroke character: strokes of grid points (column, row).
struct StrokeGlyph {
  uint16_t code;
  uint8_t width;  // advance in columns; 0 = the cell width
  std::vector<std::vector<std::pair<uint8_t, uint8_t>>> strokes;
  uint8_t right, top;  // extents
};

struct StrokeFont {
  bool version_line = true;
  uint16_t first = 32, last = 127;
  uint8_t cell_width = 10, cell_height = 16, gap = 2, codeset = 0, base_line = 4,
          nominal_height = 10, fixed_width = 0, ascender = 2, polygons = 0, ics = 1,
          xextent = 10;
  std::vector<StrokeGlyph> glyphs;  // codes inside first..last
};

// The file's bytes (little-endian).
std::string write_stroke_font(const StrokeFont& font);
// Lines of file names, each ended by a newline.
std::string write_index(const std::vector<std::string>& files);

// A small stroke font of our own: 'A', 'B' (closed strokes), 'L', 'O' (a
// closed square), '-' and a single-point '.', codes 32-127 with space empty.
StrokeFont sample_stroke_font();

// TrueType: glyphs of contours of points; off-curve points are conic
// controls.
struct TtPoint {
  int16_t x, y;
  bool on = true;
};
struct TtGlyph {
  uint16_t code;  // 0: only in the glyph list (no character maps to it)
  uint16_t advance;
  std::vector<std::vector<TtPoint>> contours;
};
struct TrueTypeFont {
  std::string family = "Zom Test";
  uint16_t units_per_em = 1000;
  int16_t ascender = 800, descender = -200;
  std::vector<TtGlyph> glyphs;   // glyph 0 (.notdef) is added in front
  size_t truncate_at = 0;        // non-zero: the file is cut after so many bytes
};
std::string write_truetype(const TrueTypeFont& font);

// A 1000-unit font without 'A' and without a space: 'B' (a square with a
// square hole), 'C' (a conic curve), 'T' (a 3-point contour and a bar).
TrueTypeFont sample_truetype();

bool write_file(const std::string& path, const std::string& bytes);

}  // namespace fontwrite
