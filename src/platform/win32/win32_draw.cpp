// Lines, polylines, polygons, rectangles, text and the drawing state of a
// device context.
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/win32/win32_gdi_int.h"
#include "platform/win32/win32_emf_int.h"

using namespace w32int;

namespace {

// ---- The font -------------------------------------------------------------------
// 5 x 7 glyphs of printable ASCII, one byte a row (bit 4 the leftmost
// column), drawn at column 1 of an 8 x 13 cell with their bottom row on the
// baseline (row 9); g, j, p, q and y sit two rows lower.
constexpr int kCellW = 8, kCellH = 13, kAscent = 10;
// Indexed by c - 0x20, so the entries must stay in ASCII order: 'A' (0x41) is entry 33. A new
// character range needs the bounds check in glyph_ink changed with the table.
constexpr uint8_t kGlyphs[95][7] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // space
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04},  // !
    {0x0A, 0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00},  // "
    {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A},  // #
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04},  // $
    {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03},  // %
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D},  // &
    {0x04, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00},  // '
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02},  // (
    {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08},  // )
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00},  // *
    {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00},  // +
    {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08},  // ,
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},  // -
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C},  // .
    {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00},  // /
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00},  // :
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08},  // ;
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02},  // <
    {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00},  // =
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08},  // >
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},  // ?
    {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E},  // @
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},  // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},  // C
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C},  // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},  // E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},  // F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},  // G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},  // J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},  // K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},  // L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},  // M
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},  // N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},  // P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},  // Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},  // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},  // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},  // V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},  // W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},  // X
    {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04},  // Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},  // Z
    {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E},  // [
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00},  // backslash
    {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E},  // ]
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00},  // ^
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F},  // _
    {0x08, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00},  // `
    {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F},  // a
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E},  // b
    {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E},  // c
    {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F},  // d
    {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E},  // e
    {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08},  // f
    {0x0F, 0x11, 0x11, 0x0F, 0x01, 0x11, 0x0E},  // g
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11},  // h
    {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E},  // i
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C},  // j
    {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12},  // k
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // l
    {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11},  // m
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11},  // n
    {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E},  // o
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},  // p
    {0x0F, 0x11, 0x11, 0x0F, 0x01, 0x01, 0x01},  // q
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10},  // r
    {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E},  // s
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06},  // t
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D},  // u
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04},  // v
    {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A},  // w
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11},  // x
    {0x11, 0x11, 0x11, 0x0F, 0x01, 0x11, 0x0E},  // y
    {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F},  // z
    {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02},  // {
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // |
    {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08},  // }
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00},  // ~
};

// Only letters are listed; a comma or semicolon keeps its tail inside the ordinary seven rows.
bool descends(char16_t c) { return c == 'g' || c == 'j' || c == 'p' || c == 'q' || c == 'y'; }

// Whether cell pixel (cx, cy) of character c is ink.
bool glyph_ink(char16_t c, int cx, int cy) {
  // This test also guards the table index below: codes outside 0x20 to 0x7E never reach kGlyphs.
  // The box covers the same columns and rows as an ordinary glyph.
  if (c < 0x20 || c > 0x7E) {  // a box for characters without a glyph
    bool edge = cx == 1 || cx == 5 || cy == 3 || cy == 9;
    return edge && cx >= 1 && cx <= 5 && cy >= 3 && cy <= 9;
  }
  // The first glyph row in the cell is 10 - 7 = 3, or 10 - 5 = 5 for a descender, so ink ends at
  // row 9 or 11 and stays inside the 13 rows.
  int top = descends(c) ? kAscent - 5 : kAscent - 7;
  int row = cy - top, col = cx - 1;
  if (row < 0 || row >= 7 || col < 0 || col >= 5) return false;
  // Column 0 reads bit 4 and column 4 reads bit 0.
  return (kGlyphs[c - 0x20][row] >> (4 - col)) & 1;
}

// ---- Pixel writing --------------------------------------------------------------

// Writes pixels of one primitive into a canvas with a ROP2 and records the
// area it changed.
struct Painter {
  Canvas cv;
  int rop2 = R2_COPYPEN;
  // Half-open: right and bottom lie one past the last pixel. The four values mean something only
  // once any is true.
  int left = 0, top = 0, right = 0, bottom = 0;  // changed area
  bool any = false;

  // Every pixel is clipped here, so callers may pass coordinates outside the canvas; those pixels
  // do not count as changed either.
  void put(int x, int y, uint32_t color) {
    if (x < 0 || y < 0 || x >= cv.width || y >= cv.height) return;
    uint32_t& p = cv.px[static_cast<size_t>(y) * cv.width + x];
    uint32_t mask = cv.mono ? 1 : 0xFFFFFF;
    // XOR keeps only the bits a pixel uses, one for a mono canvas and 24 otherwise. A plain copy
    // stores the colour as given, so it must already be in canvas form (canvas_color).
    p = rop2 == R2_XORPEN ? ((p ^ color) & mask) : color;
    // The first pixel replaces the zeros; merging with them would stretch the area to the origin.
    if (!any) {
      left = x, top = y, right = x + 1, bottom = y + 1;
      any = true;
    } else {
      left = std::min(left, x), top = std::min(top, y);
      right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
    }
  }
};

// A mask over a primitive's bounding box, so that wide pens and filled
// outlines set each pixel once. Values: 0 untouched, else a colour slot.
struct Mask {
  int x0 = 0, y0 = 0, w = 0, h = 0;
  std::vector<uint8_t> v;
  // Takes a half-open box. An empty or inverted one, as clip gives for a shape off the surface,
  // becomes 0 x 0, and then set and apply do nothing.
  Mask(int left, int top, int right, int bottom) : x0(left), y0(top), w(right - left), h(bottom - top) {
    if (w > 0 && h > 0) v.assign(static_cast<size_t>(w) * h, 0);
    else w = h = 0;
  }
  // A later slot replaces an earlier one, so whatever is drawn last wins, and overlapping pen
  // stamps still count as one pixel.
  void set(int x, int y, uint8_t slot) {
    x -= x0, y -= y0;
    if (x >= 0 && y >= 0 && x < w && y < h) v[static_cast<size_t>(y) * w + x] = slot;
  }
  // Paints each marked pixel exactly once, which matters for R2_XORPEN, where a second write would
  // undo the first. colors needs an entry for every slot that was set.
  void apply(Painter& p, const uint32_t* colors) const {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (uint8_t slot = v[static_cast<size_t>(y) * w + x]) p.put(x + x0, y + y0, colors[slot]);
  }
};

// The pen of a context, resolved for one call. Dashes advance one step a
// pixel along the whole call.
struct PenState {
  bool null = false;
  int width = 1;
  uint32_t color = 0;
  uint32_t gap_color = 0;
  bool fill_gaps = false;  // OPAQUE background mode fills dash gaps
  // Run lengths in pixels, alternating drawn and gap, beginning with a drawn run. Empty means a
  // solid line.
  std::vector<int> dashes;
  int total = 0;
  int64_t step = 0;

  // Answers whether the next pixel is drawn and moves the pattern on by one. With dashes {3, 2},
  // total is 5: steps 0 to 2 are drawn, 3 and 4 are gap, and step 5 is drawn again.
  bool on_next() {
    if (dashes.empty()) return true;
    int64_t at = step++ % total;
    for (size_t i = 0; i < dashes.size(); ++i) {
      if (at < dashes[i]) return i % 2 == 0;
      at -= dashes[i];
    }
    return true;
  }
};

// Call with the state lock held. The context's pen handle must name an existing Pen object, since
// the result of the lookup is used without a test.
PenState pen_of(State& s, const Dc& dc, const Canvas& cv) {
  PenState ps;
  const Pen& pen = std::get<Pen>(find_object(s, dc.pen)->v);
  ps.null = pen.style == PS_NULL;
  // Outside MM_TEXT the width is in logical units: 100 units at 96 dpi are 3.78 pixels, rounded to
  // 4.
  ps.width = dc.map_mode == MM_TEXT ? pen.width : to_device_length(dc, pen.width);
  ps.color = canvas_color(cv, pen.color);
  ps.gap_color = canvas_color(cv, dc.bk_color);
  ps.fill_gaps = dc.bk_mode == OPAQUE;
  ps.dashes = pen.dashes;
  for (int d : ps.dashes) ps.total += d;
  // A total of 0 would make on_next divide by zero, so such a pattern is treated as solid.
  if (ps.total == 0) ps.dashes.clear();
  return ps;
}

// Calls visit(x, y) for every pixel of the walk from (x0, y0) towards
// (x1, y1), the end point left out.
template <class F>
void walk(int x0, int y0, int x1, int y1, F&& visit) {
  // Bresenham's line with dy held negative; 64-bit values keep the differences from overflowing.
  // From (0, 0) to (4, 2) it visits (0, 0), (1, 1), (2, 1) and (3, 2).
  int64_t dx = std::llabs(static_cast<int64_t>(x1) - x0), dy = -std::llabs(static_cast<int64_t>(y1) - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int64_t err = dx + dy;
  int64_t x = x0, y = y0;
  // Leaving out the end point lets joined segments share a corner without plotting it twice. A
  // segment of zero length visits nothing.
  while (x != x1 || y != y1) {
    visit(static_cast<int>(x), static_cast<int>(y));
    // Both tests below use this one value, taken before err changes, so a single round can step in
    // x and y together and move diagonally.
    int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// Keeps absurd coordinates from turning into endless walks: far beyond any
// surface, a segment is cut to a box around it.
constexpr int kCoordLimit = 1 << 20;
// With both ends clamped, one walk takes at most 2^21 steps.
int clampc(int v) { return std::clamp(v, -kCoordLimit, kCoordLimit); }

// Strokes the segments of points (closed: back to the first) into a mask
// slot, or straight into the painter for 1-pixel pens.
void stroke(PenState& pen, const POINT* pts, int n, bool closed, Painter& p, Mask* mask, uint8_t slot) {
  if (pen.null) return;
  // An even width leans right and down: width 3 covers x - 1 to x + 1, width 4 covers x - 1 to x +
  // 2.
  const int half = (pen.width - 1) / 2;
  auto plot = [&](int x, int y) {
    // Must run for every pixel of the walk, including those that end up unpainted, or the dashes
    // would lose their place.
    bool on = pen.on_next();
    if (!on && !pen.fill_gaps) return;
    uint32_t c = on ? pen.color : pen.gap_color;
    if (pen.width <= 1 && !mask) {
      p.put(x, y, c);
      return;
    }
    for (int yy = y - half; yy < y - half + pen.width; ++yy)
      for (int xx = x - half; xx < x - half + pen.width; ++xx) mask->set(xx, yy, on ? slot : slot + 1);
  };
  // A closed outline has n segments, the last wrapping to point 0 through the modulo; an open one
  // has n - 1 and never wraps.
  int segs = closed ? n : n - 1;
  for (int i = 0; i < segs; ++i) {
    const POINT& a = pts[i];
    const POINT& b = pts[(i + 1) % n];
    walk(clampc(a.x), clampc(a.y), clampc(b.x), clampc(b.y), plot);
  }
}

// The half-open box around the points, widened by grow on each side. Points (2, 3) and (10, 5)
// with grow 1 give left 1, top 2, right 12, bottom 7. Clamping comes before the + 1, so that
// cannot overflow.
RECT bbox(const POINT* pts, int n, int grow) {
  RECT r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int i = 0; i < n; ++i) {
    r.left = std::min(r.left, clampc(pts[i].x));
    r.top = std::min(r.top, clampc(pts[i].y));
    r.right = std::max(r.right, clampc(pts[i].x) + 1);
    r.bottom = std::max(r.bottom, clampc(pts[i].y) + 1);
  }
  return RECT{r.left - grow, r.top - grow, r.right + grow, r.bottom + grow};
}

// For a rectangle wholly off the canvas the result can have right below left; users of it must
// treat that as empty.
RECT clip(RECT r, const Canvas& cv) {
  return RECT{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, cv.width), std::min(r.bottom, cv.height)};
}

// Draws a polyline or polygon; fill with the brush for polygons.
BOOL draw_path(HDC hdc, const POINT* pts, int n, bool polygon) {
  if (!pts || n < 2) return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  // Declared before the lock, so it is built before the lock is taken and destroyed after the lock
  // is gone.
  HookScope hooks(hdc, true);
  State& s = state();
  Lock l(s.lock);
  Dc* dc = find_dc(s, hdc);
  if (!dc) return w32_set_last_error(ERROR_INVALID_HANDLE), 0;
  Painter p;
  // A context with no canvas to draw on counts as success, with nothing painted.
  if (!canvas_of(s, *dc, &p.cv)) return 1;
  // Lives outside the if because pts may point into it for the rest of the call.
  std::vector<POINT> mapped;
  if (dc->map_mode != MM_TEXT) {
    mapped.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) mapped[i] = to_device(*dc, pts[i]);
    pts = mapped.data();
  }
  p.rop2 = dc->rop2;
  PenState pen = pen_of(s, *dc, p.cv);
  // A thin open line needs no mask memory, but with R2_XORPEN a pixel where it crosses itself is
  // written twice.
  if (!polygon && pen.width <= 1) {
    stroke(pen, pts, n, false, p, nullptr, 0);
  } else {
    // Growing by the whole pen width leaves room for the stamps, and clipping to the canvas bounds
    // the mask's size however large the shape is.
    RECT box = clip(bbox(pts, n, pen.width), p.cv);
    Mask mask(box.left, box.top, box.right, box.bottom);
    // Indexed by mask slot: 0 is never read, 1 is the fill, 2 the pen, 3 the pen's dash gaps.
    uint32_t colors[4] = {0, 0, pen.color, pen.gap_color};
    if (polygon) {
      const Brush& br = std::get<Brush>(find_object(s, dc->brush)->v);
      colors[1] = canvas_color(p.cv, br.color);
      // Even-odd fill of the pixel centres, row by row.
      if (!br.null)
        for (int y = box.top; y < box.bottom; ++y) {
          double yc = y + 0.5;
          std::vector<double> xs;
          for (int i = 0; i < n; ++i) {
            const POINT& a = pts[i];
            const POINT& b = pts[(i + 1) % n];
            // An edge counts when exactly one of its ends lies above the row's centre. Horizontal
            // edges therefore never count, and the division by by - ay below cannot be by zero.
            if ((a.y <= yc) == (b.y <= yc)) continue;
            double ax = a.x, ay = a.y, bx = b.x, by = b.y;
            xs.push_back(ax + (yc - ay) * (bx - ax) / (by - ay));
          }
          std::sort(xs.begin(), xs.end());
          // Crossings as pixel columns, kept inside the box before converting.
          auto column = [&](double v) {
            // A pixel belongs to the span when its centre does: crossings at 2.3 and 5.5 give
            // columns 2 and 5, filling 2, 3 and 4. A centre exactly on a crossing goes to the span
            // that starts there, so neighbouring shapes do not both fill it.
            return static_cast<int>(std::clamp(std::ceil(v - 0.5), double(box.left), double(box.right)));
          };
          // The outline is closed, so crossings come in pairs, and the inside lies between the
          // first and second, the third and fourth, and so on.
          for (size_t k = 0; k + 1 < xs.size(); k += 2) {
            int from = column(xs[k]);
            int to = column(xs[k + 1]);
            for (int x = from; x < to; ++x) mask.set(x, y, 1);
          }
        }
    }
    // Runs after the fill so the outline replaces fill pixels in the mask, and each pixel gets one
    // colour.
    stroke(pen, pts, n, polygon, p, &mask, 2);
    mask.apply(p, colors);
  }
  // The lock is released before the hooks hear of the changed area.
  l.unlock();
  if (p.any) hooks.touched(p.left, p.top, p.right, p.bottom);
  return 1;
}

template <class Ch>
BOOL text_out(HDC hdc, int x, int y, const Ch* text, int count) {
  // Null text is accepted when count is 0.
  if (count < 0 || (!text && count > 0)) return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  HookScope hooks(hdc, true);
  State& s = state();
  Lock l(s.lock);
  Dc* dc = find_dc(s, hdc);
  if (!dc) return w32_set_last_error(ERROR_INVALID_HANDLE), 0;
  // 64-bit, because a large count times 8 does not fit in an int.
  const int64_t width = int64_t{count} * kCellW;
  // In this mode the x and y arguments are ignored in favour of the context's current position.
  if (dc->align & TA_UPDATECP) {
    x = dc->pos.x;
    y = dc->pos.y;
  }
  int64_t left = x, top = y;
  // TA_CENTER includes the bit of TA_RIGHT, so it serves as the mask and the whole field is
  // compared. Three characters are 24 pixels wide: at x = 100 they start at 88 centred, 76
  // right-aligned and 100 otherwise.
  switch (dc->align & TA_CENTER) {
    case TA_CENTER: left = x - width / 2; break;
    case TA_RIGHT: left = x - width; break;
    default: break;
  }
  // TA_BASELINE likewise includes the bit of TA_BOTTOM. For y = 50 the cell's top is 40 with
  // baseline alignment, 37 with bottom and 50 otherwise.
  switch (dc->align & TA_BASELINE) {
    case TA_BASELINE: top = y - kAscent; break;
    case TA_BOTTOM: top = y - kCellH; break;
    default: break;
  }
  // Done before the canvas is looked up, so the position moves even when nothing can be painted.
  // Right-aligned text moves it left.
  if (dc->align & TA_UPDATECP) {
    int64_t moved = dc->pos.x + ((dc->align & TA_CENTER) == TA_RIGHT ? -width : width);
    dc->pos.x = static_cast<int32_t>(std::clamp<int64_t>(moved, INT32_MIN, INT32_MAX));
  }
  Painter p;
  if (!canvas_of(s, *dc, &p.cv)) return 1;
  p.rop2 = R2_COPYPEN;  // text does not follow the ROP2
  const uint32_t ink = canvas_color(p.cv, dc->text_color), paper = canvas_color(p.cv, dc->bk_color);
  const bool opaque = dc->bk_mode == OPAQUE;
  // A line wholly above or below the canvas skips the loop.
  if (top >= p.cv.height || top + kCellH <= 0) count = 0;
  for (int i = 0; i < count; ++i) {
    int64_t cx0 = left + int64_t{i} * kCellW;
    // Cells run left to right, so the first one past the right edge ends the loop, while cells
    // left of the canvas are only skipped. What remains fits in an int for the casts below.
    if (cx0 >= p.cv.width) break;
    if (cx0 + kCellW <= 0) continue;
    for (int cy = 0; cy < kCellH; ++cy)
      for (int cx = 0; cx < kCellW; ++cx) {
        int px = static_cast<int>(cx0 + cx), py = static_cast<int>(top + cy);
        if (glyph_ink(static_cast<char16_t>(text[i]), cx, cy))
          p.put(px, py, ink);
        else if (opaque)
          p.put(px, py, paper);
      }
  }
  l.unlock();
  if (p.any) hooks.touched(p.left, p.top, p.right, p.bottom);
  return 1;
}

// Reads or writes one field of a context under the lock; fallback for a bad
// handle.
template <class T, class F>
T with_dc(HDC hdc, T fallback, F&& f) {
  // f runs with the lock held and gets a context that is valid only until it returns, so callers
  // copy out what they need and draw afterwards.
  State& s = state();
  Lock l(s.lock);
  Dc* dc = find_dc(s, hdc);
  if (!dc) return w32_set_last_error(ERROR_INVALID_HANDLE), fallback;
  return f(*dc);
}

}  // namespace

namespace w32int {

// Contexts without a page count as 96 dpi.
int dpi_of(const Dc& dc) { return dc.has_page ? dc.page.dpi : 96; }

// MM_HIMETRIC units are 0.01 mm, 2540 to the inch, with y growing upwards, hence the minus. At 96
// dpi with the viewport at (10, 200), the point (2540, 1270) lands on (106, 152).
POINT to_device(const Dc& dc, POINT p) {
  if (dc.map_mode == MM_TEXT) return p;
  const double k = dpi_of(dc) / 2540.0;
  auto at = [](double v) { return static_cast<int32_t>(std::clamp(std::lround(v), -(1L << 30), 1L << 30)); };
  return POINT{at(dc.viewport.x + p.x * k), at(dc.viewport.y - p.y * k)};
}

// Never below 1 pixel, so thin pens stay visible: 10 units at 96 dpi are 0.38 pixels and give 1.
// The upper limit is 4096.
int to_device_length(const Dc& dc, int length) {
  if (dc.map_mode == MM_TEXT) return length;
  return static_cast<int>(std::clamp<long>(std::lround(length * (dpi_of(dc) / 2540.0)), 1, 1 << 12));
}

}  // namespace w32int

// ---- Lines and shapes -------------------------------------------------------------

BOOL w32_move_to_ex(HDC hdc, int x, int y, POINT* old) {
  emf_move_to(hdc, x, y);
  return with_dc<BOOL>(hdc, 0, [&](Dc& dc) {
    // The old position must be copied out before the next line overwrites it.
    if (old) *old = dc.pos;
    dc.pos = POINT{x, y};
    return 1;
  });
}

// Moves the current position first and draws afterwards under a second locking. The end pixel is
// left out, so a chain of calls plots each joint once; the dash pattern starts anew with every
// call.
BOOL w32_line_to(HDC hdc, int x, int y) {
  emf_line_to(hdc, x, y);
  POINT from;
  if (!with_dc<BOOL>(hdc, 0, [&](Dc& dc) {
        from = dc.pos;
        dc.pos = POINT{x, y};
        return 1;
      }))
    return 0;
  POINT pts[2] = {from, POINT{x, y}};
  return draw_path(hdc, pts, 2, false);
}

// Neither reads nor moves the current position, and fails for fewer than 2 points.
BOOL w32_polyline(HDC hdc, const POINT* points, int count) { return draw_path(hdc, points, count, false); }

// Draws a line from the current position to the start of the arc, then the arc as chords. Angles
// are in degrees, counterclockwise for a positive sweep.
BOOL w32_angle_arc(HDC hdc, int x, int y, DWORD radius, float start, float sweep) {
  if (!std::isfinite(start) || !std::isfinite(sweep) || radius > (1u << 30))
    return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  POINT from;
  double up = 1, pixels = radius;  // pixels: the radius on the device
  if (!with_dc<BOOL>(hdc, 0, [&](Dc& dc) {
        from = dc.pos;
        if (dc.map_mode == MM_TEXT) {
          up = -1;  // y grows downwards: counterclockwise on the page is -y
        } else {
          // Only the number of chords depends on this; the points themselves stay in logical units
          // and draw_path maps them.
          pixels = radius * (dpi_of(dc) / 2540.0);
        }
        return 1;
      }))
    return 0;
  // Chords of about 2 pixels: at most a few thousand points for any circle.
  const double turns = std::min(std::fabs(sweep) / 360.0, 16.0);
  // A full circle of radius 100 gives 315 chords for a circumference of about 628 pixels. The cap
  // on turns limits only this count; da still spreads the whole sweep over the steps.
  const int steps = std::clamp(static_cast<int>(std::ceil(turns * 3.14159265358979 * pixels)), 8, 8192);
  std::vector<POINT> pts;
  pts.reserve(static_cast<size_t>(steps) + 2);
  // This point plus steps + 1 arc points make up the steps + 2 reserved.
  pts.push_back(from);
  const double a0 = start * 3.14159265358979323846 / 180, da = sweep * 3.14159265358979323846 / 180 / steps;
  for (int i = 0; i <= steps; ++i) {
    double a = a0 + da * i;
    pts.push_back(POINT{static_cast<int32_t>(std::lround(x + radius * std::cos(a))),
                        static_cast<int32_t>(std::lround(y + up * radius * std::sin(a)))});
  }
  // The current position ends on the last arc point, in logical units, where a following
  // w32_line_to goes on.
  with_dc<BOOL>(hdc, 0, [&](Dc& dc) {
    dc.pos = pts.back();
    return 1;
  });
  return draw_path(hdc, pts.data(), static_cast<int>(pts.size()), false);
}
// Closes the outline itself, so the first point need not be repeated, and leaves the current
// position alone.
BOOL w32_polygon(HDC hdc, const POINT* points, int count) {
  emf_polygon(hdc, points, count);
  return draw_path(hdc, points, count, true);
}

int w32_fill_rect(HDC hdc, const RECT* rect, HBRUSH brush) {
  if (!rect) return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  emf_fill_rect(hdc, rect, brush);
  HookScope hooks(hdc, true);
  State& s = state();
  Lock l(s.lock);
  Dc* dc = find_dc(s, hdc);
  if (!dc) return w32_set_last_error(ERROR_INVALID_HANDLE), 0;
  COLORREF color;
  // Small values are not handles: 6 selects system colour 5. Such values must be caught before the
  // object lookup.
  if (brush > 0 && brush <= 31) {  // a system colour index + 1
    color = sys_color(static_cast<int>(brush) - 1);
  } else {
    GdiObject* o = find_object(s, brush);
    if (!o || o->kind != Kind::Brush) return w32_set_last_error(ERROR_INVALID_HANDLE), 0;
    const Brush& b = std::get<Brush>(o->v);
    // A null brush succeeds without painting.
    if (b.null) return 1;
    color = b.color;
  }
  Canvas cv;
  if (!canvas_of(s, *dc, &cv)) return 1;
  RECT r = clip(*rect, cv);
  // Covers empty and inverted rectangles as well as those off the canvas, so the fill length below
  // is always positive.
  if (r.left >= r.right || r.top >= r.bottom) return 1;
  const uint32_t px = canvas_color(cv, color);
  // Writes straight into the canvas, so the context's ROP2 has no effect here; right and bottom
  // are left out.
  for (int y = r.top; y < r.bottom; ++y)
    std::fill_n(cv.px + static_cast<size_t>(y) * cv.width + r.left, r.right - r.left, px);
  l.unlock();
  hooks.touched(r.left, r.top, r.right, r.bottom);
  return 1;
}

// ---- Text ---------------------------------------------------------------------------

BOOL w32_text_out(HDC hdc, int x, int y, const char* text, int count) {
  // Read as unsigned, bytes from 0x80 up keep their values 128 to 255 and are drawn as the box for
  // characters without a glyph.
  return text_out(hdc, x, y, reinterpret_cast<const unsigned char*>(text), count);
}

BOOL w32_text_out_w(HDC hdc, int x, int y, const char16_t* text, int count) {
  emf_text_out_w(hdc, x, y, text, count);
  return text_out(hdc, x, y, text, count);
}

// The text itself is not looked at, because every cell is equally wide: 5 characters measure 40 x
// 13.
BOOL w32_get_text_extent_point32(HDC hdc, const char*, int count, SIZE* out) {
  if (!out || count < 0) return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  return with_dc<BOOL>(hdc, 0, [&](Dc&) {
    *out = SIZE{static_cast<int32_t>(std::min<int64_t>(int64_t{count} * kCellW, INT32_MAX)), kCellH};
    return 1;
  });
}

// The values come from the built-in font alone: height 13, ascent 10, descent 3, and 8 for both
// average and maximum width. The handle still has to be valid.
BOOL w32_get_text_metrics(HDC hdc, TEXTMETRICA* out) {
  if (!out) return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  return with_dc<BOOL>(hdc, 0, [&](Dc&) {
    *out = TEXTMETRICA{kCellH, kAscent, kCellH - kAscent, 0, 0, kCellW, kCellW};
    return 1;
  });
}

// ---- Context state ----------------------------------------------------------------

int w32_set_rop2(HDC hdc, int mode) {
  // Other modes are refused because Painter tells only these two apart. The result is the previous
  // mode, with 0 for failure.
  if (mode != R2_COPYPEN && mode != R2_XORPEN) return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  emf_rop2(hdc, mode);
  return with_dc<int>(hdc, 0, [&](Dc& dc) { return std::exchange(dc.rop2, mode); });
}
int w32_get_rop2(HDC hdc) {
  return with_dc<int>(hdc, 0, [](Dc& dc) { return dc.rop2; });
}

COLORREF w32_set_text_color(HDC hdc, COLORREF color) {
  emf_text_color(hdc, color);
  // The top byte is dropped, so a stored colour can never equal CLR_INVALID, the failure result.
  return with_dc<COLORREF>(hdc, CLR_INVALID, [&](Dc& dc) { return std::exchange(dc.text_color, color & 0xFFFFFF); });
}
COLORREF w32_get_text_color(HDC hdc) {
  return with_dc<COLORREF>(hdc, CLR_INVALID, [](Dc& dc) { return dc.text_color; });
}
// This colour fills the paper behind text and the gaps of dashed pens, both only in OPAQUE mode.
COLORREF w32_set_bk_color(HDC hdc, COLORREF color) {
  return with_dc<COLORREF>(hdc, CLR_INVALID, [&](Dc& dc) { return std::exchange(dc.bk_color, color & 0xFFFFFF); });
}
COLORREF w32_get_bk_color(HDC hdc) {
  return with_dc<COLORREF>(hdc, CLR_INVALID, [](Dc& dc) { return dc.bk_color; });
}
int w32_set_bk_mode(HDC hdc, int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return w32_set_last_error(ERROR_INVALID_PARAMETER), 0;
  return with_dc<int>(hdc, 0, [&](Dc& dc) { return std::exchange(dc.bk_mode, mode); });
}
int w32_get_bk_mode(HDC hdc) {
  return with_dc<int>(hdc, 0, [](Dc& dc) { return dc.bk_mode; });
}
// Stored without a check; text_out picks out the bits it knows. Failure is 0xFFFFFFFF because 0 is
// a valid alignment.
UINT w32_set_text_align(HDC hdc, UINT align) {
  return with_dc<UINT>(hdc, 0xFFFFFFFF, [&](Dc& dc) { return std::exchange(dc.align, align); });
}
UINT w32_get_text_align(HDC hdc) {
  return with_dc<UINT>(hdc, 0xFFFFFFFF, [](Dc& dc) { return dc.align; });
}
// Takes effect on later drawing only: the stored current position is not converted, so its numbers
// are read in the new units.
int w32_set_map_mode(HDC hdc, int mode) {
  if (mode != MM_TEXT && mode != MM_HIMETRIC) return w32_set_last_error(ERROR_NOT_SUPPORTED), 0;
  return with_dc<int>(hdc, 0, [&](Dc& dc) { return std::exchange(dc.map_mode, mode); });
}
int w32_get_map_mode(HDC hdc) {
  return with_dc<int>(hdc, 0, [](Dc& dc) { return dc.map_mode; });
}
// The origin is in device pixels; to_device adds it after scaling. For a bad handle old is left
// unwritten.
BOOL w32_set_viewport_org_ex(HDC hdc, int x, int y, POINT* old) {
  return with_dc<BOOL>(hdc, 0, [&](Dc& dc) {
    if (old) *old = dc.viewport;
    dc.viewport = POINT{x, y};
    return 1;
  });
}
