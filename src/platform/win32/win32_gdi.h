// GDI of the win32 layer: device contexts, bitmaps and DIBs, pens, brushes,
// raster operations, lines, polygons, rectangles and text, drawing into
// memory surfaces.
//
// Pixel rules, once for every call:
// - Pixels are 32-bit words 0x00RRGGBB; the top byte carries no colour
//   (readers mask it off). COLORREF values are 0x00BBGGRR, as in GDI.
// - Pixel (x, y) covers [x, x+1) x [y, y+1), y growing downwards.
// - A line from p to q sets the pixels of the Bresenham walk from p towards
//   q and leaves out q itself, so joined segments set every joint once.
//   Pens wider than 1 set the width x width square centred on every pixel
//   of the walk. Polygons and wide pens write each pixel of a call once;
//   1-pixel polylines write segment after segment, so an XOR polyline that
//   crosses itself leaves the crossing pixel as it was.
// - A polygon fills the pixels whose centre lies inside it by the even-odd
//   rule, then draws its closed outline with the pen.
// - Pen and brush drawing obey the ROP2 (R2_COPYPEN or R2_XORPEN); FillRect,
//   BitBlt and text do not.
//
// Device contexts: every window has one device context of its own, kept for
// the window's life (as with CS_OWNDC), so state set on it stays; w32_get_dc
// answers it and w32_release_dc does nothing. Memory contexts draw into the
// bitmap selected into them. Screen contexts ("DISPLAY", w32_get_dc(0))
// answer device caps and draw nothing.
#pragma once

#include <cstdint>

#include "platform/win32/win32.h"

using HDC = uintptr_t;
using HGDIOBJ = uintptr_t;
using HBITMAP = uintptr_t;
using HPEN = uintptr_t;
using HFONT = uintptr_t;
using HPALETTE = uintptr_t;
using COLORREF = uint32_t;

constexpr COLORREF W32_RGB(unsigned r, unsigned g, unsigned b) {
  return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

struct SIZE {
  int32_t cx;
  int32_t cy;
};

struct LOGBRUSH {
  UINT lbStyle;  // BS_SOLID or BS_NULL
  COLORREF lbColor;
  uintptr_t lbHatch;
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
};

struct TEXTMETRICA {
  int32_t tmHeight;
  int32_t tmAscent;
  int32_t tmDescent;
  int32_t tmInternalLeading;
  int32_t tmExternalLeading;
  int32_t tmAveCharWidth;
  int32_t tmMaxCharWidth;
};

struct BITMAP {
  int32_t bmType;
  int32_t bmWidth;
  int32_t bmHeight;
  int32_t bmWidthBytes;
  uint16_t bmPlanes;
  uint16_t bmBitsPixel;
  void* bmBits;  // always null: bitmap bits are not exposed
};

// A device-independent bitmap header. Only BI_RGB pixels of 24 or 32 bits
// are accepted: rows of 3 bytes a pixel (blue, green, red) or of 4 (blue,
// green, red, an unused byte), each row padded to a multiple of 4 bytes; a
// positive height lists the bottom row first.
struct BITMAPINFOHEADER {
  uint32_t biSize;  // 40
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
struct RGBQUAD {
  uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
constexpr uint32_t BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;

struct PALETTEENTRY {
  uint8_t peRed, peGreen, peBlue, peFlags;
};
struct LOGPALETTE {
  uint16_t palVersion;
  uint16_t palNumEntries;
  PALETTEENTRY palPalEntry[1];
};
constexpr uint8_t PC_RESERVED = 0x01;

// ---- Device contexts -------------------------------------------------------
HDC w32_get_dc(HWND hwnd);  // hwnd 0: a screen context
int w32_release_dc(HWND hwnd, HDC hdc);  // 1 for the window's own context
HWND w32_window_from_dc(HDC hdc);
// Driver "DISPLAY": a screen context. Any other driver (or none) with the
// device naming a printer of the spooler: a printer context (win32_print.h).
// Otherwise 0 with ERROR_NOT_SUPPORTED or ERROR_INVALID_PARAMETER.
HDC w32_create_dc(const char* driver, const char* device, const char* output, const void* init);
// A memory context holding the stock 1 x 1 monochrome bitmap.
HDC w32_create_compatible_dc(HDC hdc);
BOOL w32_delete_dc(HDC hdc);  // memory, printer and screen contexts only
HDC w32_begin_paint(HWND hwnd, PAINTSTRUCT* ps);  // validates; WM_ERASEBKGND first when asked
BOOL w32_end_paint(HWND hwnd, const PAINTSTRUCT* ps);

// Device caps of every context: the screen of w32_screen() as a true-colour
// display without palette (SIZEPALETTE 0, NUMCOLORS -1, COLORRES = bits,
// NUMRESERVED 20), 96 pixels an inch.
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int NUMRESERVED = 106;
constexpr int COLORRES = 108;
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_PALETTE = 0x0100;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;
int w32_get_device_caps(HDC hdc, int index);  // 0 for unknown indices

// A memory context that stands for a printer page (its selected bitmap is
// the printable area, width x height pixels at dpi dots an inch, inset by
// the offsets from the paper's edges) answers these in its device caps:
// HORZRES/VERTRES the bitmap size, LOGPIXELSX/Y dpi, PHYSICALWIDTH/HEIGHT
// the paper (size + 2 x offset), PHYSICALOFFSETX/Y the offsets.
struct W32PageCaps {
  int width;
  int height;
  int dpi;
  int offset_x;
  int offset_y;
};
// Memory contexts only; dpi 1 to 10000, sizes 1 upward, offsets 0 upward.
BOOL w32_set_page_caps(HDC hdc, const W32PageCaps* caps);

// ---- Objects -------------------------------------------------------------
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int DEFAULT_PALETTE = 15;
constexpr int SYSTEM_FIXED_FONT = 16;
// Every stock font is the one fixed-metric font of the layer. Stock objects
// are never deleted (w32_delete_object answers 1 and keeps them).
HGDIOBJ w32_get_stock_object(int index);

constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_USERSTYLE = 7;
constexpr int PS_STYLE_MASK = 0x0000000F;
constexpr int PS_COSMETIC = 0x00000000;
constexpr int PS_GEOMETRIC = 0x00010000;

HBRUSH w32_create_solid_brush(COLORREF color);
// Width 0 draws 1 pixel wide. Dashed styles draw 1 pixel wide.
HPEN w32_create_pen(int style, int width, COLORREF color);
// PS_USERSTYLE takes count (1 to 16) dash lengths in pixels, on and off by
// turns, repeating along the primitive; other styles need count 0. A
// BS_NULL brush gives a pen that draws nothing.
HPEN w32_ext_create_pen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD count,
                        const DWORD* dashes);
// Answers the object of the same kind selected before, 0 on failure (a
// bitmap only goes into a memory context, and into one at a time).
HGDIOBJ w32_select_object(HDC hdc, HGDIOBJ object);
// Fails (0) for an object selected into a context.
BOOL w32_delete_object(HGDIOBJ object);

// ---- Bitmaps -------------------------------------------------------------
// 1 bit a pixel (monochrome) or 32 (colour); others fail. bits, when given,
// hold rows of the given depth padded to 16 bits, the top row first; for
// monochrome a set bit is white (1), a clear one black (0).
HBITMAP w32_create_bitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
// A colour bitmap, or monochrome when hdc is a memory context holding a
// monochrome bitmap. Black.
HBITMAP w32_create_compatible_bitmap(HDC hdc, int width, int height);
int w32_get_object(HGDIOBJ object, int size, void* out);  // bitmaps only: BITMAP
// Writes rows [start, start + lines) of a DIB (rows counted from the bottom
// for a positive height) into a colour bitmap, width clipped to the
// bitmap's. Answers the rows written, 0 for a header it does not take.
int w32_set_dibits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
                   const BITMAPINFO* info, UINT usage);

// Sets the pixels of the source rectangle (xs, ys, width, height) of a DIB
// straight into the context, 1:1, its top-left corner at the logical point
// (xd, yd); the extents are pixels. ys counts from the bottom row for a
// positive height (the DIB's origin is its lower-left corner), from the top
// row otherwise. bits hold only the DIB's scan lines [start, start + lines)
// in DIB order, so a large DIB can go in bands. The rectangle is clipped to
// the DIB, the band and the context's pixels; a monochrome context takes
// white as 1 and other colours as 0. Answers the band's scan lines that lie
// in the DIB, 0 on failure.
int w32_set_dibits_to_device(HDC hdc, int xd, int yd, int width, int height, int xs, int ys, UINT start,
                             UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);

// Copies the source rectangle of a DIB (ys counted from the bottom row for
// a positive height, as in GDI) stretched onto the destination
// rectangle by nearest pixels. SRCCOPY only; sizes must be positive.
// Answers the source rows copied, 0 on failure.
int w32_stretch_dibits(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs,
                       const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);

// ---- Raster operations -----------------------------------------------------
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
// Every ternary raster operation is taken: bits 16-23 are the truth table
// of pattern (the selected brush), source and destination. A monochrome
// source becomes the destination context's text colour for 0 bits and its
// background colour for 1 bits; a colour source written into a monochrome
// bitmap becomes 1 where it equals the source context's background colour.
BOOL w32_bit_blt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop);

constexpr int R2_COPYPEN = 13;
constexpr int R2_XORPEN = 7;
// R2_COPYPEN and R2_XORPEN only (others: 0). Answers the previous mode.
int w32_set_rop2(HDC hdc, int mode);
int w32_get_rop2(HDC hdc);

// ---- Drawing ---------------------------------------------------------------
BOOL w32_move_to_ex(HDC hdc, int x, int y, POINT* old);
BOOL w32_line_to(HDC hdc, int x, int y);  // from the current position; moves it
BOOL w32_polyline(HDC hdc, const POINT* points, int count);  // count >= 2
BOOL w32_polygon(HDC hdc, const POINT* points, int count);   // count >= 2
// A line from the current position to the arc's start, then the arc of the
// circle at (x, y) with the radius from start degrees through sweep degrees,
// counterclockwise on the page for positive sweeps; the current position
// ends on the arc's end.
BOOL w32_angle_arc(HDC hdc, int x, int y, DWORD radius, float start, float sweep);
// A brush handle or a system colour index + 1 (COLOR_WINDOW + 1 ...).
int w32_fill_rect(HDC hdc, const RECT* rect, HBRUSH brush);

constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_BTNFACE = 15;
DWORD w32_get_sys_color(int index);  // 0 for unknown indices

// ---- Text ------------------------------------------------------------------
// One font: every character cell is 8 x 13 pixels, ascent 10, descent 3;
// printable ASCII has glyphs, other characters a box.
constexpr int TA_LEFT = 0;
constexpr int TA_TOP = 0;
constexpr int TA_UPDATECP = 1;
constexpr int TA_RIGHT = 2;
constexpr int TA_CENTER = 6;
constexpr int TA_BOTTOM = 8;
constexpr int TA_BASELINE = 24;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr int MM_TEXT = 1;
// Logical units of 0.01 mm, y growing upwards, at the context's LOGPIXELS.
constexpr int MM_HIMETRIC = 3;

COLORREF w32_set_text_color(HDC hdc, COLORREF color);  // answers the previous one
COLORREF w32_get_text_color(HDC hdc);
COLORREF w32_set_bk_color(HDC hdc, COLORREF color);
COLORREF w32_get_bk_color(HDC hdc);
int w32_set_bk_mode(HDC hdc, int mode);  // TRANSPARENT or OPAQUE
int w32_get_bk_mode(HDC hdc);
UINT w32_set_text_align(HDC hdc, UINT align);
UINT w32_get_text_align(HDC hdc);
// MM_TEXT or MM_HIMETRIC (others: 0); answers the previous mode. Under
// MM_HIMETRIC the points of lines, polygons, arcs and DIB stretches are
// logical (device = viewport origin + logical x dpi / 2540, y negated), and
// pen widths are logical too (at least 1 pixel); text stays in pixels.
int w32_set_map_mode(HDC hdc, int mode);
int w32_get_map_mode(HDC hdc);
BOOL w32_set_viewport_org_ex(HDC hdc, int x, int y, POINT* old);  // device pixels
// Draws the text in the text colour (with OPAQUE the cells first in the
// background colour), placed by the text alignment; TA_UPDATECP starts at
// and advances the current position.
BOOL w32_text_out(HDC hdc, int x, int y, const char* text, int count);
BOOL w32_text_out_w(HDC hdc, int x, int y, const char16_t* text, int count);
BOOL w32_get_text_extent_point32(HDC hdc, const char* text, int count, SIZE* out);
BOOL w32_get_text_metrics(HDC hdc, TEXTMETRICA* out);

// ---- Palettes and batching ---------------------------------------------------
// The display is true colour: palettes are kept as handles and change
// nothing. Selecting answers the previous palette (DEFAULT_PALETTE at first),
// realising answers 0 entries.
HPALETTE w32_create_palette(const LOGPALETTE* palette);
HPALETTE w32_select_palette(HDC hdc, HPALETTE palette, BOOL force_background);
UINT w32_realize_palette(HDC hdc);
// Drawing happens at once: flushing has nothing to do.
BOOL w32_gdi_flush();
DWORD w32_gdi_set_batch_limit(DWORD limit);  // answers the previous limit (20 at first)
