// Enhanced metafiles: the records of a drawing, as a recording context
// makes them and a player or converter walks them.
//
// A recording context (w32_create_enh_metafile) is a memory context that
// also records what is drawn into it: moves, lines, rectangles, polygons,
// fills, 16-bit text, stretched device-independent bits and the pens,
// brushes, drawing mode and text colour they use. Closing it gives the
// metafile, whose bytes are records in the enhanced-metafile layout (type,
// size, fields; little-endian, sizes multiples of 4), a header first and an
// end record last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/win32_gdi.h"

using HENHMETAFILE = uintptr_t;

enum : uint32_t {
  EMR_HEADER = 1,
  EMR_EOF = 14,
  EMR_SETROP2 = 20,
  EMR_SETTEXTCOLOR = 24,
  EMR_MOVETOEX = 27,
  EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39,
  EMR_DELETEOBJECT = 40,
  EMR_RECTANGLE = 43,
  EMR_LINETO = 54,
  EMR_BITBLT = 76,
  EMR_STRETCHDIBITS = 81,
  EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTW = 84,
  EMR_POLYGON16 = 86,
};
// Object indexes with this bit name stock objects (the rest of the index).
constexpr uint32_t W32_EMF_STOCK = 0x80000000u;

// Builds record bytes; the recording context and tests use it.
class W32EmfWriter {
 public:
  void header(const RECT& frame);
  void moveTo(int32_t x, int32_t y) { point(EMR_MOVETOEX, x, y); }
  void lineTo(int32_t x, int32_t y) { point(EMR_LINETO, x, y); }
  void createPen(uint32_t index, uint32_t style, int32_t width, COLORREF color);
  void createBrush(uint32_t index, uint32_t style, COLORREF color);
  // A logical font: height, italic, character set and face name.
  void createFont(uint32_t index, int32_t height, bool italic, uint8_t charset, const std::u16string& face);
  void selectObject(uint32_t index) { word(EMR_SELECTOBJECT, index); }
  void deleteObject(uint32_t index) { word(EMR_DELETEOBJECT, index); }
  void setRop2(uint32_t mode) { word(EMR_SETROP2, mode); }
  void setTextColor(COLORREF color) { word(EMR_SETTEXTCOLOR, color); }
  void rectangle(const RECT& r);
  void polygon16(const POINT* points, uint32_t count);
  void bitBlt(int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t rop);
  void textOut(int32_t x, int32_t y, const char16_t* text, uint32_t count);
  // header: a 40-byte info header (and its colour table); bits: the rows.
  void stretchDIBits(int32_t xd, int32_t yd, int32_t cxd, int32_t cyd, int32_t xs, int32_t ys, int32_t cxs,
                     int32_t cys, const std::string& info, const std::string& bits, uint32_t rop);
  void eof();
  // A record as given (tests of damaged input).
  void raw(uint32_t type, const std::string& fields);
  const std::string& bytes() const { return m_bytes; }

 private:
  void point(uint32_t type, int32_t x, int32_t y);
  void word(uint32_t type, uint32_t value);
  void begin(uint32_t type);
  void end();
  void u32(uint32_t v);
  void u16(uint16_t v);
  std::string m_bytes;
  size_t m_start = 0;
};

// One record of a metafile: its type and all its bytes (header included).
struct W32EmfRecord {
  uint32_t type;
  const uint8_t* data;
  uint32_t size;
};
// The record at *at, advancing *at; false at the end or for a record
// whose size is below 8, not a multiple of 4 or past the bytes.
bool w32_emf_next(const uint8_t* bytes, size_t size, size_t* at, W32EmfRecord* record);
inline uint32_t w32_emf_u32(const W32EmfRecord& r, uint32_t offset) {
  const uint8_t* p = r.data + offset;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t w32_emf_i32(const W32EmfRecord& r, uint32_t offset) {
  return static_cast<int32_t>(w32_emf_u32(r, offset));
}

// Plays records onto a context: the objects they create are made here
// and deleted with the player.
class W32EmfPlayer {
 public:
  explicit W32EmfPlayer(HDC hdc) : m_hdc(hdc) {}
  ~W32EmfPlayer();
  W32EmfPlayer(const W32EmfPlayer&) = delete;
  W32EmfPlayer& operator=(const W32EmfPlayer&) = delete;
  // False for a record too short for its fields (nothing is drawn then).
  bool play(const W32EmfRecord& record);

 private:
  HDC m_hdc;
  std::map<uint32_t, HGDIOBJ> m_objects;
};

// A recording context over a compatible memory context of reference (0:
// the screen); frame is the drawing's rectangle in logical units.
HDC w32_create_enh_metafile(HDC reference, const RECT* frame);
// Ends the recording and deletes the context; 0 for a context that is not
// recording.
HENHMETAFILE w32_close_enh_metafile(HDC hdc);
// The metafile's bytes; false for an unknown handle.
bool w32_get_enh_metafile_bits(HENHMETAFILE metafile, std::string* out);
BOOL w32_delete_enh_metafile(HENHMETAFILE metafile);

// A rectangle outlined with the pen and filled with the brush.
BOOL w32_rectangle(HDC hdc, int left, int top, int right, int bottom);
