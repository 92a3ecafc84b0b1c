/*
 * Turns the records of an enhanced metafile into lists of normalised lines, texts, polygons and
 * rasters. wole_picture_from_metafile walks the records in order, plays each onto the device
 * context if there is one, then hands it to a Converter. The Converter holds the drawing state
 * that records change, such as the selected pen, brush, font and position. A shape is translated
 * with the state in force at that moment, so records must be handled in sequence. It is appended
 * to the list of its kind, and its index to the picture's order list.
 */
#include "session/ole/wole_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "platform/win32/win32_emf.h"
#include "platform/win32/win32_fonts.h"

// The lists are emptied together because order and the text entries hold indexes into the others.
// A filled of 0 marks the picture for the rebuild that WSite::draw looks for.
void WolePicture::clear() {
  lines.clear();
  texts.clear();
  polygons.clear();
  rasters.clear();
  order.clear();
  strings.clear();
  filled = 0;
}

// The factor thins both directions, hence the square root of the excess. For 2000 by 1000 samples
// the 6,000,000 bytes are 2.93 times the budget, the root is 1.71, and adding 1 and rounding down
// gives 2, so 1000 by 500 samples remain. Empty sizes give 1, which keeps the result usable as a
// divisor.
int64_t wole_raster_factor(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return 1;
  const double bytes = 3.0 * static_cast<double>(width) * static_cast<double>(height);
  if (bytes <= static_cast<double>(kWoleRasterBudget)) return 1;
  return static_cast<int64_t>(std::floor(std::sqrt(bytes / static_cast<double>(kWoleRasterBudget)) + 1));
}

namespace {

constexpr int kCopyPen = 13;  // R2_COPYPEN

// One type serves pens, brushes and fonts, since a metafile numbers them in one table. The kind
// decides which fields count: width matters for pens, while height, italic, charset and face
// matter for fonts.
struct Object {
  enum Kind { kPen, kBrush, kFont } kind = kPen;
  uint32_t style = 0;
  int32_t width = 1;
  COLORREF color = 0;
  int32_t height = 0;
  bool italic = false;
  uint8_t charset = 0;
  std::u16string face;

  static Object make(Kind kind, uint32_t style, int32_t width, COLORREF color) {
    Object o;
    o.kind = kind;
    o.style = style;
    o.width = width;
    o.color = color;
    return o;
  }
};

// Expects the index with the stock bit already removed. Indexes 0 to 4 are the solid brushes from
// white to black, 5 the null brush, 6 to 8 the white, black and null pens. Index 15 is the default
// palette, not a font, so it counts as unknown; the returned object must then be ignored.
Object stock_object(uint32_t index, bool* known) {
  *known = true;
  static const COLORREF brushes[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
  Object o = Object::make(Object::kBrush, BS_SOLID, 1, 0);
  if (index <= 4) {
    o.color = brushes[index];
  } else if (index == 5) {
    o.style = BS_NULL;
  } else if (index == 6 || index == 7 || index == 8) {
    o.kind = Object::kPen;
    o.color = index == 6 ? 0xFFFFFF : 0;
    o.style = index == 8 ? PS_NULL : PS_SOLID;
  } else if (index >= 10 && index <= 16 && index != 15) {
    o.kind = Object::kFont;
    o.face = u"System";
  } else {
    *known = false;
  }
  return o;
}

Object system_font() {
  Object f = Object::make(Object::kFont, 0, 0, 0);
  f.face = u"System";
  return f;
}

// The initial values match a fresh device context: black pen, white brush, copy mode, black text,
// position 0, 0. The frame is held by reference and the picture is not owned, so both must outlive
// the converter.
struct Converter {
  Converter(const RECT& f, HDC dc, WolePicture* p)
      : frame(f), hdc(dc), picture(p), width(static_cast<double>(f.right) - f.left),
        height(static_cast<double>(f.bottom) - f.top) {}
  const RECT& frame;
  HDC hdc;
  WolePicture* picture;
  // Both are divisors in at(). The entry function rejects an empty or inverted frame, so they are
  // above 0, and subtracting as doubles keeps extreme edges from overflowing.
  double width, height;
  std::map<uint32_t, Object> objects;
  Object pen = Object::make(Object::kPen, PS_SOLID, 1, 0);
  Object brush = Object::make(Object::kBrush, BS_SOLID, 1, 0xFFFFFF);
  Object font = system_font();
  int rop2 = kCopyPen;
  COLORREF textColor = 0;
  int32_t curX = 0, curY = 0;

  // Flips y, because metafile rows grow downwards. In a frame from 100, 50 to 300, 150 the point
  // 150, 75 becomes x 0.25 and y 0.75. Points outside the frame are not clipped and fall below 0
  // or above 1.
  WolePoint at(double x, double y) const {
    return WolePoint{(x - frame.left) / width, (frame.bottom - y) / height};
  }
  // Equal strings are not merged; every call appends an entry, so indexes handed out earlier stay
  // valid.
  int string_index(const std::u16string& s) {
    picture->strings.push_back(s);
    return static_cast<int>(picture->strings.size()) - 1;
  }
  // Adds nothing unless the brush is solid and the mix mode is a plain copy, so a hollow shape
  // leaves no outline either.
  void add_polygon(std::vector<WolePoint> points, COLORREF outline, bool outlineIsFill) {
    if (brush.style != BS_SOLID || rop2 != kCopyPen) return;
    WolePolygon p;
    p.points = std::move(points);
    p.fill = wole_picture_color(brush.color);
    // A polygon has an outline colour in every case; giving it the fill colour is how a shape
    // without a visible pen is expressed.
    p.outline = outlineIsFill || pen.style == PS_NULL ? p.fill : wole_picture_color(outline);
    picture->polygons.push_back(std::move(p));
    picture->order.emplace_back(kWolePolygon, static_cast<int>(picture->polygons.size()) - 1);
  }
  // The weight is the stroke's length times its thickness, both normalised. In a frame of 200 by
  // 100, a line from 0, 0 to 100, 0 with a pen of width 2 has length 0.5 and thickness 0.01, so
  // weight 0.005. Thickness is measured along x whatever the line's direction, and widths below 1
  // count as 1.
  void line_to(int32_t x, int32_t y) {
    if (pen.style != PS_NULL) {
      const WolePoint a = at(curX, curY), b = at(x, y);
      const double length = std::hypot(b.x - a.x, b.y - a.y);
      const int32_t w = pen.width > 0 ? pen.width : 1;
      const WolePoint side = at(static_cast<double>(x) + w, y);
      const double across = std::hypot(side.x - b.x, side.y - b.y);
      picture->lines.push_back(WoleLine{wole_picture_color(pen.color), length * across, a, b});
      picture->order.emplace_back(kWoleLine, static_cast<int>(picture->lines.size()) - 1);
    }
    // The position moves even when a null pen draws nothing, since the next line starts here.
    curX = x;
    curY = y;
  }
  // An unknown index is not damage: the result is true and the current selection stays.
  bool select(uint32_t index) {
    Object o;
    if (index & W32_EMF_STOCK) {
      bool known = false;
      o = stock_object(index & ~W32_EMF_STOCK, &known);
      if (!known) return true;
    } else {
      auto it = objects.find(index);
      if (it == objects.end()) return true;  // an object we never saw: nothing changes
      // Selection copies the object, so deleting or redefining this table entry later does not
      // alter the selected pen, brush or font.
      o = it->second;
    }
    (o.kind == Object::kPen ? pen : o.kind == Object::kBrush ? brush : font) = o;
    return true;
  }
  // Takes y as the top of the character cell and stores the baseline, hence the added ascent. The
  // context's metrics fit the selected font because the record loop plays records onto it before
  // converting them.
  void text(int32_t x, int32_t y, const std::u16string& s) {
    TEXTMETRICA tm{};
    if (!hdc || !w32_get_text_metrics(hdc, &tm)) {
      // Without a context the font's own height gives the metrics; a height
      // from the records is capped so that the sums stay in range.
      const int64_t wanted = font.height ? std::llabs(static_cast<int64_t>(font.height)) : 16;
      // A font height of -20 gives h = 20, ascent 15, descent 5 and an average width of 10.
      const int32_t h = static_cast<int32_t>(std::min<int64_t>(wanted, 1 << 16));
      tm = TEXTMETRICA{h, h * 3 / 4, h - h * 3 / 4, 0, 0, h / 2, h};
    }
    WoleText t;
    t.color = wole_picture_color(textColor);
    t.charWidth = tm.tmAveCharWidth / width;
    t.charHeight = (tm.tmHeight - tm.tmDescent - tm.tmInternalLeading) / height;
    t.position = at(x, static_cast<double>(y) + tm.tmAscent);
    t.text = string_index(s);
    t.face = string_index(face_of(font));
    picture->texts.push_back(t);
    picture->order.emplace_back(kWoleText, static_cast<int>(picture->texts.size()) - 1);
  }
  // The first installed face of the font's character set and italic
  // state, else the font's own face name.
  static std::u16string face_of(const Object& f) {
    // The callback captures nothing, so its input and result travel through the context pointer.
    // Returning 1 goes on to the next face and 0 stops at the match.
    struct Want {
      const Object& font;
      std::u16string found;
    } want{f, {}};
    w32_enum_fonts(f.charset,
                   [](const W32FontFace& face, void* ctx) {
                     auto* w = static_cast<Want*>(ctx);
                     if (face.italic != w->font.italic) return 1;
                     w->found = face.face;
                     return 0;
                   },
                   &want);
    return want.found.empty() ? f.face : want.found;
  }
  bool raster(const W32EmfRecord& r);
  bool convert(const W32EmfRecord& r);
};

uint16_t u16_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32_at(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// A stretched DIB as RGB samples. Every offset and size is checked against
// the record; a DIB that does not fit it is damage.
bool Converter::raster(const W32EmfRecord& r) {
  if (r.size < 80) return false;
  const int32_t xd = w32_emf_i32(r, 24), yd = w32_emf_i32(r, 28);
  const int64_t xs = w32_emf_i32(r, 32), ys = w32_emf_i32(r, 36);
  const int64_t cxs = w32_emf_i32(r, 40), cys = w32_emf_i32(r, 44);
  // Widened to 64 bits so that offset plus size can't wrap: in 32 bits, 0xFFFFFFF0 + 0x20 would
  // come out as 16 and pass the check below.
  const uint64_t offBmi = w32_emf_u32(r, 48), cbBmi = w32_emf_u32(r, 52);
  const uint64_t offBits = w32_emf_u32(r, 56), cbBits = w32_emf_u32(r, 60);
  const int32_t cxd = w32_emf_i32(r, 72), cyd = w32_emf_i32(r, 76);
  if (cbBmi < 40 || offBmi + cbBmi > r.size || offBits + cbBits > r.size) return false;
  const uint8_t* bmi = r.data + offBmi;
  const uint32_t biSize = u32_at(bmi);
  const int64_t w = static_cast<int32_t>(u32_at(bmi + 4));
  const int64_t h = static_cast<int32_t>(u32_at(bmi + 8));
  const uint16_t bits = u16_at(bmi + 14);
  const uint32_t compression = u32_at(bmi + 16);
  const uint32_t clrUsed = u32_at(bmi + 32);
  // Compression 0 means plain uncompressed rows. A negative height is allowed and marks a top-down
  // DIB.
  if (biSize < 40 || biSize > cbBmi || w <= 0 || h == 0 || h == INT32_MIN || compression != 0) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  const int64_t rows = h < 0 ? -h : h;
  // A colour count of 0 stands for the full table, 16 entries at 4 bits a pixel. Deeper pixels
  // hold their colour directly and need no table here.
  const uint64_t colors = bits <= 8 ? (clrUsed ? clrUsed : (1u << bits)) : 0;
  if (bits <= 8 && colors > (1u << bits)) return false;
  if (biSize + colors * 4 > cbBmi) return false;
  // DIB rows are padded to 4 bytes: 10 pixels at 24 bits are 30 bytes and take 32.
  const int64_t stride = (w * bits + 31) / 32 * 4;
  // Dividing instead of multiplying stride by rows avoids an overflow; rows is at least 1 here.
  if (stride > static_cast<int64_t>(cbBits) / rows) return false;  // the rows must be in the record
  // The pixel loop does no bounds checks of its own. It relies on the source rectangle lying
  // wholly inside the bitmap.
  if (cxs <= 0 || cys <= 0 || xs < 0 || ys < 0 || xs + cxs > w || ys + cys > rows) return false;
  const uint8_t* table = bmi + biSize;
  const uint8_t* pixels = r.data + offBits;

  const int64_t s = wole_raster_factor(cxs, cys);
  WoleRaster out;
  // Rounds up, so a partial last step still gives a sample: 5 columns at factor 2 yield 3, taken
  // from columns 0, 2 and 4.
  out.width = static_cast<int32_t>((cxs - 1) / s + 1);
  out.height = static_cast<int32_t>((cys - 1) / s + 1);
  out.position = at(xd, static_cast<double>(yd) + cyd);
  // One kept sample covers s source samples. With 100 source columns drawn 300 wide, factor 2 and
  // a frame 600 wide, that is 3 * 2 / 600 = 0.01.
  out.xScale = static_cast<double>(cxd) / static_cast<double>(cxs) * static_cast<double>(s) / width;
  out.yScale = static_cast<double>(cyd) / static_cast<double>(cys) * static_cast<double>(s) / height;
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  for (int32_t oy = 0; oy < out.height; ++oy) {
    // Row oy of the samples counts from the top of the source rectangle;
    // source rows count from the bottom of the picture (from the top for a
    // top-down DIB).
    const int64_t fromTop = static_cast<int64_t>(oy) * s;
    const int64_t pictureRow = h > 0 ? ys + cys - 1 - fromTop : ys + fromTop;
    const uint8_t* row = pixels + pictureRow * stride;  // memory rows run the same way
    for (int32_t ox = 0; ox < out.width; ++ox) {
      const int64_t x = xs + static_cast<int64_t>(ox) * s;
      uint8_t red = 0, green = 0, blue = 0;
      switch (bits) {
        case 1:
        case 4:
        case 8: {
          const int64_t bit = x * bits;
          // The leftmost pixel sits in the high bits. At 4 bits, x = 2 starts at bit 8 and needs a
          // shift of 4, while x = 3 starts at bit 12 and needs 0.
          const unsigned shift = static_cast<unsigned>(8 - bits - bit % 8);
          const unsigned index = (row[bit / 8] >> shift) & ((1u << bits) - 1);
          // An index past a short colour table leaves the sample black instead of reading beyond
          // the table.
          if (index < colors) {
            blue = table[index * 4];
            green = table[index * 4 + 1];
            red = table[index * 4 + 2];
          }
          break;
        }
        case 16: {
          // Uncompressed 16-bit pixels hold 5 bits a channel, red highest. Scaling by 255 / 31
          // maps 31 to 255 and 16 to 131.
          const uint16_t v = u16_at(row + x * 2);
          red = static_cast<uint8_t>(((v >> 10) & 31) * 255 / 31);
          green = static_cast<uint8_t>(((v >> 5) & 31) * 255 / 31);
          blue = static_cast<uint8_t>((v & 31) * 255 / 31);
          break;
        }
        default: {
          // Serves 24 and 32 bits alike; the fourth byte of a 32-bit pixel is ignored.
          const uint8_t* p = row + x * (bits / 8);
          blue = p[0];
          green = p[1];
          red = p[2];
        }
      }
      uint8_t* o = &out.rgb[(static_cast<size_t>(oy) * out.width + ox) * 3];
      o[0] = red;
      o[1] = green;
      o[2] = blue;
    }
  }
  picture->rasters.push_back(std::move(out));
  picture->order.emplace_back(kWoleRaster, static_cast<int>(picture->rasters.size()) - 1);
  return true;
}

// False means a damaged record and ends the conversion; record types without a case are passed
// over with true. Offsets count from the record's start, and the size is checked before any field
// is read.
bool Converter::convert(const W32EmfRecord& r) {
  auto need = [&](uint32_t bytes) { return r.size >= bytes; };
  switch (r.type) {
    case EMR_MOVETOEX:
      if (!need(16)) return false;
      curX = w32_emf_i32(r, 8);
      curY = w32_emf_i32(r, 12);
      return true;
    case EMR_LINETO:
      if (!need(16)) return false;
      line_to(w32_emf_i32(r, 8), w32_emf_i32(r, 12));
      return true;
    case EMR_CREATEPEN:
      if (!need(28)) return false;
      objects[w32_emf_u32(r, 8)] = Object::make(Object::kPen, w32_emf_u32(r, 12) & PS_STYLE_MASK, w32_emf_i32(r, 16),
                                                w32_emf_u32(r, 24) & 0xFFFFFF);
      return true;
    case EMR_CREATEBRUSHINDIRECT:
      if (!need(24)) return false;
      objects[w32_emf_u32(r, 8)] = Object::make(Object::kBrush, w32_emf_u32(r, 12), 1, w32_emf_u32(r, 16) & 0xFFFFFF);
      return true;
    case EMR_EXTCREATEFONTINDIRECTW: {
      if (!need(104)) return false;
      Object f = Object::make(Object::kFont, 0, 0, 0);
      f.height = w32_emf_i32(r, 12);
      f.italic = r.data[32] != 0;
      f.charset = r.data[35];
      // The name is 32 UTF-16 units at offset 40, ending at the 104 bytes checked above. It need
      // not have a terminator.
      for (uint32_t i = 0; i < 32; ++i) {
        const char16_t c = static_cast<char16_t>(u16_at(r.data + 40 + i * 2));
        if (c == 0) break;
        f.face.push_back(c);
      }
      objects[w32_emf_u32(r, 8)] = f;
      return true;
    }
    case EMR_SELECTOBJECT:
      if (!need(12)) return false;
      return select(w32_emf_u32(r, 8));
    case EMR_DELETEOBJECT:
      if (!need(12)) return false;
      objects.erase(w32_emf_u32(r, 8));
      return true;
    case EMR_SETROP2:
      if (!need(12)) return false;
      rop2 = static_cast<int>(w32_emf_u32(r, 8));
      return true;
    case EMR_SETTEXTCOLOR:
      if (!need(12)) return false;
      textColor = w32_emf_u32(r, 8) & 0xFFFFFF;
      return true;
    case EMR_RECTANGLE: {
      if (!need(24)) return false;
      const double l = w32_emf_i32(r, 8), t = w32_emf_i32(r, 12), rr = w32_emf_i32(r, 16), b = w32_emf_i32(r, 20);
      add_polygon({at(l, t), at(rr, t), at(rr, b), at(l, b)}, pen.color, false);
      return true;
    }
    case EMR_BITBLT: {
      if (!need(100)) return false;
      const double x = w32_emf_i32(r, 24), y = w32_emf_i32(r, 28);
      const double cx = w32_emf_i32(r, 32), cy = w32_emf_i32(r, 36);
      // The area is painted with the current brush; a blit has no pen, so the outline takes the
      // fill colour.
      add_polygon({at(x, y), at(x + cx, y), at(x + cx, y + cy), at(x, y + cy)}, brush.color, true);
      return true;
    }
    case EMR_POLYGON16: {
      if (!need(28)) return false;
      const uint32_t count = w32_emf_u32(r, 24);
      // Dividing the space left keeps count * 4 from wrapping, and bounds the reserve below. A
      // record of 40 bytes can hold 3 points.
      if (count > (r.size - 28) / 4) return false;
      std::vector<WolePoint> pts;
      pts.reserve(count);
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = r.data + 28 + i * 4;
        // The cast restores the sign: 0xFFFF is -1, not 65535.
        pts.push_back(at(static_cast<int16_t>(u16_at(p)), static_cast<int16_t>(u16_at(p + 2))));
      }
      add_polygon(std::move(pts), pen.color, false);
      return true;
    }
    case EMR_EXTTEXTOUTW: {
      if (!need(76)) return false;
      const uint32_t count = w32_emf_u32(r, 44), offset = w32_emf_u32(r, 48);
      // The offset is tested first, because the unsigned subtraction would wrap if it lay past the
      // end.
      if (offset > r.size || count > (r.size - offset) / 2) return false;
      std::u16string s(count, u'\0');
      for (uint32_t i = 0; i < count; ++i) s[i] = static_cast<char16_t>(u16_at(r.data + offset + i * 2));
      text(w32_emf_i32(r, 36), w32_emf_i32(r, 40), s);
      return true;
    }
    case EMR_STRETCHDIBITS:
      return raster(r);
    default:
      return true;
  }
}

}  // namespace

// Appends to the picture without clearing it; a caller that wants a fresh one calls clear() first,
// as renderToPicture does.
bool wole_picture_from_metafile(const uint8_t* records, size_t size, const RECT& frame, HDC hdc,
                                WolePicture* picture) {
  if (!picture || !records) return false;
  if (frame.right <= frame.left || frame.bottom <= frame.top) return false;
  Converter c(frame, hdc, picture);
  W32EmfPlayer player(hdc);
  size_t at = 0;
  W32EmfRecord r;
  while (at < size) {
    if (!w32_emf_next(records, size, &at, &r)) return false;
    // Must come before convert, whose text metrics are read from this context.
    if (hdc) player.play(r);
    if (!c.convert(r)) return false;
    // Anything after the end record is ignored. Data that runs out exactly at a record boundary
    // without one also succeeds.
    if (r.type == EMR_EOF) break;
  }
  return true;
}
