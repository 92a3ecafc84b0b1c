/*
 * Turns drawing calls into enhanced-metafile records and turns such records back into drawing
 * calls. While a context records, the emf_ hooks find its Recorder and append to that recorder's
 * W32EmfWriter. Closing the context appends the end record and files the bytes under a new handle,
 * from which they can be copied out. For reading, w32_emf_next splits bytes into records and
 * W32EmfPlayer::play maps each one to GDI calls. One mutex guards the recorder table, the metafile
 * table and the handle counter, and an atomic count lets the hooks leave early when nothing
 * records.
 */
#include "platform/win32/win32_emf.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/win32/win32_emf_int.h"
#include "platform/win32/win32_gdi_int.h"

namespace w32int {
// Raised and lowered under emf_lock() together with the recorder table, but read without that
// lock, so drawing costs one atomic load when no context records.
std::atomic<int> g_emf_recorders{0};
}

using namespace w32int;

// ---- Writer ---------------------------------------------------------------------------

void W32EmfWriter::u32(uint32_t v) {
  // Lowest byte first whatever the host's byte order: 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void W32EmfWriter::u16(uint16_t v) {
  m_bytes.push_back(static_cast<char>(v & 0xFF));
  m_bytes.push_back(static_cast<char>(v >> 8));
}
// Opens a record and remembers where it starts, which end() needs to pad it and fill in its size.
// There is one m_start, so records cannot nest: each begin() needs its end() before the next.
void W32EmfWriter::begin(uint32_t type) {
  m_start = m_bytes.size();
  u32(type);
  u32(0);  // the size, set at the end
}
// Pads the record to a multiple of 4 and then writes its size over the placeholder, 4 bytes after
// its start. Text of 3 units gives 76 + 6 = 82 bytes, so two zeros are added and the stored size
// is 84. Padding has to come first because the size counts it.
void W32EmfWriter::end() {
  while ((m_bytes.size() - m_start) % 4) m_bytes.push_back('\0');
  const uint32_t size = static_cast<uint32_t>(m_bytes.size() - m_start);
  for (int i = 0; i < 4; ++i) m_bytes[m_start + 4 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
}
void W32EmfWriter::point(uint32_t type, int32_t x, int32_t y) {
  begin(type);
  u32(static_cast<uint32_t>(x));
  u32(static_cast<uint32_t>(y));
  end();
}
void W32EmfWriter::word(uint32_t type, uint32_t value) {
  begin(type);
  u32(value);
  end();
}
void W32EmfWriter::header(const RECT& frame) {
  begin(EMR_HEADER);
  for (int32_t v : {frame.left, frame.top, frame.right, frame.bottom}) u32(static_cast<uint32_t>(v));  // bounds
  for (int32_t v : {frame.left, frame.top, frame.right, frame.bottom}) u32(static_cast<uint32_t>(v));  // frame
  u32(0x464D4520);  // " EMF"
  u32(0x00010000);
  end();
}
void W32EmfWriter::createPen(uint32_t index, uint32_t style, int32_t width, COLORREF color) {
  begin(EMR_CREATEPEN);
  u32(index);
  u32(style);
  u32(static_cast<uint32_t>(width));
  u32(0);
  u32(color);
  end();
}
void W32EmfWriter::createBrush(uint32_t index, uint32_t style, COLORREF color) {
  begin(EMR_CREATEBRUSHINDIRECT);
  u32(index);
  u32(style);
  u32(color);
  u32(0);
  end();
}
void W32EmfWriter::createFont(uint32_t index, int32_t height, bool italic, uint8_t charset, const std::u16string& face) {
  begin(EMR_EXTCREATEFONTINDIRECTW);
  u32(index);
  u32(static_cast<uint32_t>(height));
  for (int i = 0; i < 4; ++i) u32(i == 3 ? 400 : 0);  // width, escapement, orientation, weight
  m_bytes.push_back(static_cast<char>(italic ? 1 : 0));
  m_bytes.push_back(0);  // underline
  m_bytes.push_back(0);  // strike-out
  m_bytes.push_back(static_cast<char>(charset));
  for (int i = 0; i < 4; ++i) m_bytes.push_back(0);
  // The face field has a fixed 32 units: a shorter name is filled up with zeros and a longer one
  // is cut.
  for (size_t i = 0; i < 32; ++i) u16(i < face.size() ? face[i] : 0);
  end();
}
void W32EmfWriter::rectangle(const RECT& r) {
  begin(EMR_RECTANGLE);
  for (int32_t v : {r.left, r.top, r.right, r.bottom}) u32(static_cast<uint32_t>(v));
  end();
}
void W32EmfWriter::polygon16(const POINT* points, uint32_t count) {
  begin(EMR_POLYGON16);
  for (int i = 0; i < 4; ++i) u32(0);  // bounds
  u32(count);
  for (uint32_t i = 0; i < count; ++i) {
    // Keeps only the low 16 bits, so coordinates must already fit; emf_polygon checks this before
    // calling.
    u16(static_cast<uint16_t>(points[i].x));
    u16(static_cast<uint16_t>(points[i].y));
  }
  end();
}
void W32EmfWriter::bitBlt(int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t rop) {
  begin(EMR_BITBLT);
  for (int i = 0; i < 4; ++i) u32(0);  // bounds
  for (int32_t v : {x, y, cx, cy}) u32(static_cast<uint32_t>(v));
  u32(rop);
  u32(0);  // source x, y
  u32(0);
  for (int i = 0; i < 6; ++i) u32(i == 0 || i == 3 ? 0x3F800000u : 0);  // the identity transform
  u32(0);  // background colour, usage, then no source bitmap
  u32(0);
  for (int i = 0; i < 4; ++i) u32(0);
  end();
}
void W32EmfWriter::textOut(int32_t x, int32_t y, const char16_t* text, uint32_t count) {
  begin(EMR_EXTTEXTOUTW);
  for (int i = 0; i < 4; ++i) u32(0);  // bounds
  u32(1);  // graphics mode
  u32(0);
  u32(0);
  u32(static_cast<uint32_t>(x));
  u32(static_cast<uint32_t>(y));
  u32(count);
  // Offset from the record's start: type and size 8, bounds 16, mode and scales 12, position 8,
  // count and this offset 8, options 4, rectangle 16, spacing offset 4, together 76. Adding a
  // field before the text means changing this number.
  u32(76);  // the text follows the fixed fields
  u32(0);   // options
  for (int i = 0; i < 4; ++i) u32(0);
  u32(0);  // no spacing
  for (uint32_t i = 0; i < count; ++i) u16(text[i]);
  end();
}
void W32EmfWriter::stretchDIBits(int32_t xd, int32_t yd, int32_t cxd, int32_t cyd, int32_t xs, int32_t ys,
                                 int32_t cxs, int32_t cys, const std::string& info, const std::string& bits,
                                 uint32_t rop) {
  begin(EMR_STRETCHDIBITS);
  for (int i = 0; i < 4; ++i) u32(0);  // bounds
  for (int32_t v : {xd, yd, xs, ys, cxs, cys}) u32(static_cast<uint32_t>(v));
  // Both offsets count from the record's start. The fixed fields take 80 bytes, and the bits begin
  // after the info rounded up to 4: a 40-byte info puts them at 120, a 41-byte one at 80 + 44 =
  // 124. The zero padding added after the info has to agree with this rounding.
  const uint32_t infoAt = 80;
  const uint32_t bitsAt = infoAt + static_cast<uint32_t>((info.size() + 3) / 4 * 4);
  u32(infoAt);
  u32(static_cast<uint32_t>(info.size()));
  u32(bitsAt);
  u32(static_cast<uint32_t>(bits.size()));
  u32(DIB_RGB_COLORS);
  u32(rop);
  u32(static_cast<uint32_t>(cxd));
  u32(static_cast<uint32_t>(cyd));
  m_bytes += info;
  while ((m_bytes.size() - m_start) % 4) m_bytes.push_back('\0');
  m_bytes += bits;
  end();
}
void W32EmfWriter::eof() {
  begin(EMR_EOF);
  u32(0);
  u32(0);
  // The end record repeats its own size as its last field: 8 bytes of type and size plus three
  // 4-byte fields make 20.
  u32(20);
  end();
}
// The fields are taken unchecked, but end() still pads them and sets a true size: 2 bytes of
// fields become a 12-byte record.
void W32EmfWriter::raw(uint32_t type, const std::string& fields) {
  begin(type);
  m_bytes += fields;
  end();
}

// The record points into the caller's bytes and copies nothing, so those bytes must outlive it. On
// failure neither *at nor *record changes, so a loop can compare *at with size to tell a full walk
// from a stop at a bad record.
bool w32_emf_next(const uint8_t* bytes, size_t size, size_t* at, W32EmfRecord* record) {
  if (!bytes || !at || !record || *at + 8 > size) return false;
  const uint8_t* p = bytes + *at;
  const uint32_t type = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  const uint32_t length = p[4] | (p[5] << 8) | (p[6] << 16) | (static_cast<uint32_t>(p[7]) << 24);
  // A length below 8 has to be refused, since a zero length would leave *at where it is and a walk
  // would never end. The subtraction cannot wrap because the first check left at least 8 bytes
  // after *at.
  if (length < 8 || length % 4 || length > size - *at) return false;
  *record = W32EmfRecord{type, p, length};
  *at += length;
  return true;
}

// ---- Player --------------------------------------------------------------------------------

W32EmfPlayer::~W32EmfPlayer() {
  // Covers the objects whose delete record was never played; EMR_DELETEOBJECT removes its entry,
  // so nothing is deleted twice here.
  for (auto& o : m_objects) w32_delete_object(o.second);
}

bool W32EmfPlayer::play(const W32EmfRecord& r) {
  // Sizes and offsets count from the record's start, so fields begin at 8. A move has two 4-byte
  // fields and needs 8 + 8 = 16 bytes. Each case must check this before it reads, because
  // w32_emf_u32 has no bounds check.
  auto need = [&](uint32_t bytes) { return r.size >= bytes; };
  switch (r.type) {
    case EMR_MOVETOEX:
      if (!need(16)) return false;
      w32_move_to_ex(m_hdc, w32_emf_i32(r, 8), w32_emf_i32(r, 12), nullptr);
      return true;
    case EMR_LINETO:
      if (!need(16)) return false;
      w32_line_to(m_hdc, w32_emf_i32(r, 8), w32_emf_i32(r, 12));
      return true;
    case EMR_CREATEPEN: {
      if (!need(28)) return false;
      HPEN pen = w32_create_pen(static_cast<int>(w32_emf_u32(r, 12) & PS_STYLE_MASK), w32_emf_i32(r, 16),
                                w32_emf_u32(r, 24) & 0xFFFFFF);
      // A record may reuse an index that is still taken. The earlier object is deleted first, as
      // overwriting the entry would lose its only handle here.
      auto old = m_objects.find(w32_emf_u32(r, 8));
      if (old != m_objects.end()) w32_delete_object(old->second);
      m_objects[w32_emf_u32(r, 8)] = pen;
      return true;
    }
    case EMR_CREATEBRUSHINDIRECT: {
      if (!need(24)) return false;
      // Any style other than BS_NULL is played as a solid brush of the record's colour.
      LOGBRUSH lb{w32_emf_u32(r, 12) == BS_NULL ? BS_NULL : BS_SOLID, w32_emf_u32(r, 16) & 0xFFFFFF, 0};
      HBRUSH brush = lb.lbStyle == BS_NULL ? w32_get_stock_object(NULL_BRUSH) : w32_create_solid_brush(lb.lbColor);
      auto old = m_objects.find(w32_emf_u32(r, 8));
      if (old != m_objects.end()) w32_delete_object(old->second);
      m_objects[w32_emf_u32(r, 8)] = brush;
      return true;
    }
    case EMR_SELECTOBJECT: {
      if (!need(12)) return false;
      const uint32_t index = w32_emf_u32(r, 8);
      // With the top bit set, the rest is a stock object number: 0x80000005 selects stock object
      // 5. An index that names nothing leaves the selection as it was and still counts as played.
      if (index & W32_EMF_STOCK) {
        if (HGDIOBJ stock = w32_get_stock_object(static_cast<int>(index & ~W32_EMF_STOCK))) w32_select_object(m_hdc, stock);
      } else {
        auto it = m_objects.find(index);
        if (it != m_objects.end()) w32_select_object(m_hdc, it->second);
      }
      return true;
    }
    case EMR_DELETEOBJECT: {
      if (!need(12)) return false;
      auto it = m_objects.find(w32_emf_u32(r, 8));
      if (it != m_objects.end()) {
        w32_delete_object(it->second);
        m_objects.erase(it);
      }
      return true;
    }
    case EMR_SETROP2:
      if (!need(12)) return false;
      w32_set_rop2(m_hdc, static_cast<int>(w32_emf_u32(r, 8)));
      return true;
    case EMR_SETTEXTCOLOR:
      if (!need(12)) return false;
      w32_set_text_color(m_hdc, w32_emf_u32(r, 8));
      return true;
    case EMR_RECTANGLE:
      if (!need(24)) return false;
      w32_rectangle(m_hdc, w32_emf_i32(r, 8), w32_emf_i32(r, 12), w32_emf_i32(r, 16), w32_emf_i32(r, 20));
      return true;
    case EMR_POLYGON16: {
      if (!need(28)) return false;
      const uint32_t count = w32_emf_u32(r, 24);
      // Dividing the room left, rather than multiplying count by 4, keeps a huge count from
      // wrapping past the check. A 36-byte record has room for (36 - 28) / 4 = 2 points.
      if (count > (r.size - 28) / 4) return false;
      std::vector<POINT> pts(count);
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = r.data + 28 + i * 4;
        // The cast to int16_t restores the sign: bytes FF FF give -1, not 65535.
        pts[i] = POINT{static_cast<int16_t>(p[0] | (p[1] << 8)), static_cast<int16_t>(p[2] | (p[3] << 8))};
      }
      if (count >= 2) w32_polygon(m_hdc, pts.data(), static_cast<int>(count));
      return true;
    }
    case EMR_BITBLT:
      if (!need(100)) return false;
      w32_bit_blt(m_hdc, w32_emf_i32(r, 24), w32_emf_i32(r, 28), w32_emf_i32(r, 32), w32_emf_i32(r, 36), 0, 0, 0,
                  w32_emf_u32(r, 40));
      return true;
    case EMR_EXTTEXTOUTW: {
      if (!need(76)) return false;
      const uint32_t count = w32_emf_u32(r, 44), at = w32_emf_u32(r, 48);
      // The text offset comes from the record, so it is checked against the size first; only then
      // can r.size - at be taken without wrapping. Halving the rest gives the number of 16-bit
      // units that fit.
      if (at > r.size || count > (r.size - at) / 2) return false;
      std::u16string text(count, u'\0');
      for (uint32_t i = 0; i < count; ++i) text[i] = static_cast<char16_t>(r.data[at + i * 2] | (r.data[at + i * 2 + 1] << 8));
      w32_text_out_w(m_hdc, w32_emf_i32(r, 36), w32_emf_i32(r, 40), text.data(), static_cast<int>(count));
      return true;
    }
    // Stretched bits and fonts end here too, so they are passed over without stopping the
    // playback.
    default:
      return true;  // the header, the end and records this layer does not draw
  }
}

// ---- Recording -------------------------------------------------------------------------------

namespace {

// The state of one recording context. indexes maps a GDI handle to the index its create record
// used, and next is the next free index, starting at 1 because index 0 stands for the metafile
// itself. brush is the index last selected as brush, which emf_fill_rect needs to restore the
// selection.
struct Recorder {
  W32EmfWriter writer;
  std::unordered_map<HGDIOBJ, uint32_t> indexes;
  uint32_t next = 1;
  uint32_t brush = W32_EMF_STOCK | WHITE_BRUSH;
};

// Guards recorders(), metafiles() and g_next_metafile. No GDI call is made while it is held, and
// the hooks release the layer's lock before taking it, so the two are not nested here.
std::mutex& emf_lock() {
  static std::mutex m;
  return m;
}
std::unordered_map<HDC, Recorder>& recorders() {
  static std::unordered_map<HDC, Recorder> r;
  return r;
}
std::unordered_map<HENHMETAFILE, std::string>& metafiles() {
  static std::unordered_map<HENHMETAFILE, std::string> m;
  return m;
}
uintptr_t g_next_metafile = 0x7E000000;
// Counted per thread, so a suppressed call on one thread does not stop another thread's drawing
// from being recorded.
thread_local int t_suppressed = 0;  // inside a call that records itself

// Runs f on the context's recorder, or does nothing if there is none. f runs under emf_lock(),
// which is not recursive, so it must only write records and never call a hook or another function
// that takes the lock.
template <class F>
void with_recorder(HDC hdc, F&& f) {
  if (!emf_any() || t_suppressed) return;
  std::lock_guard<std::mutex> g(emf_lock());
  auto it = recorders().find(hdc);
  if (it != recorders().end()) f(it->second);
}

}  // namespace

namespace w32int {

void emf_move_to(HDC hdc, int x, int y) {
  with_recorder(hdc, [&](Recorder& r) { r.writer.moveTo(x, y); });
}
void emf_line_to(HDC hdc, int x, int y) {
  with_recorder(hdc, [&](Recorder& r) { r.writer.lineTo(x, y); });
}
void emf_polygon(HDC hdc, const POINT* points, int count) {
  if (!points || count < 2) return;
  // One point out of range drops the whole polygon, because cutting to 16 bits would move it: an x
  // of 40000 would play back as -25536.
  for (int i = 0; i < count; ++i)
    if (points[i].x < INT16_MIN || points[i].x > INT16_MAX || points[i].y < INT16_MIN || points[i].y > INT16_MAX)
      return;  // only 16-bit polygons are recorded
  with_recorder(hdc, [&](Recorder& r) { r.writer.polygon16(points, static_cast<uint32_t>(count)); });
}
void emf_fill_rect(HDC hdc, const RECT* rect, HBRUSH brush) {
  if (!rect || !emf_any()) return;
  COLORREF color = 0;
  bool null = false;
  // Values 1 to 31 are not handles but a system colour number plus one, so 6 means sys_color(5).
  if (brush > 0 && brush <= 31) {
    color = sys_color(static_cast<int>(brush) - 1);
  } else {
    State& s = state();
    std::lock_guard<std::mutex> l(s.lock);
    GdiObject* o = find_object(s, brush);
    if (!o || o->kind != Kind::Brush) return;
    null = std::get<Brush>(o->v).null;
    color = std::get<Brush>(o->v).color;
  }
  if (null) return;
  with_recorder(hdc, [&](Recorder& r) {
    // The fill gets a brush of its own, since the given one may be a system colour without an
    // object or may never have been selected. If next is 3, the records create and select 3, fill,
    // reselect r.brush and delete 3. Without the reselect, later shapes would play back with no
    // valid brush.
    const uint32_t temp = r.next++;
    r.writer.createBrush(temp, BS_SOLID, color);
    r.writer.selectObject(temp);
    r.writer.bitBlt(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, PATCOPY);
    r.writer.selectObject(r.brush);
    r.writer.deleteObject(temp);
  });
}
void emf_select(HDC hdc, HGDIOBJ object) {
  if (!emf_any()) return;
  Kind kind;
  Pen pen;
  Brush brush;
  int stock = -1;
  {
    // The attributes are copied out under the layer's lock so that they can be used after it is
    // released. Objects other than pens and brushes are not recorded.
    State& s = state();
    std::lock_guard<std::mutex> l(s.lock);
    GdiObject* o = find_object(s, object);
    if (!o || (o->kind != Kind::Pen && o->kind != Kind::Brush)) return;
    kind = o->kind;
    if (kind == Kind::Pen) pen = std::get<Pen>(o->v);
    if (kind == Kind::Brush) brush = std::get<Brush>(o->v);
    for (int i = 0; i < 17; ++i)
      if (s.stock[i] == object) stock = i;
  }
  with_recorder(hdc, [&](Recorder& r) {
    uint32_t index;
    if (stock >= 0) {
      index = W32_EMF_STOCK | static_cast<uint32_t>(stock);
    } else {
      // The create record is written only at a handle's first selection in this recording; later
      // selections reuse its index. Stock objects need no create record.
      auto it = r.indexes.find(object);
      if (it == r.indexes.end()) {
        index = r.next++;
        r.indexes[object] = index;
        if (kind == Kind::Pen)
          r.writer.createPen(index, static_cast<uint32_t>(pen.style), pen.width, pen.color);
        else
          r.writer.createBrush(index, brush.null ? BS_NULL : BS_SOLID, brush.color);
      } else {
        index = it->second;
      }
    }
    if (kind == Kind::Brush) r.brush = index;
    r.writer.selectObject(index);
  });
}
void emf_rop2(HDC hdc, int mode) {
  with_recorder(hdc, [&](Recorder& r) { r.writer.setRop2(static_cast<uint32_t>(mode)); });
}
void emf_text_color(HDC hdc, COLORREF color) {
  with_recorder(hdc, [&](Recorder& r) { r.writer.setTextColor(color & 0xFFFFFF); });
}
void emf_text_out_w(HDC hdc, int x, int y, const char16_t* text, int count) {
  if (!text || count <= 0) return;
  with_recorder(hdc, [&](Recorder& r) { r.writer.textOut(x, y, text, static_cast<uint32_t>(count)); });
}
void emf_stretch_dibits(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void* bits,
                        const BITMAPINFO* info, DWORD rop) {
  if (!bits || !info || !emf_any()) return;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize != 40 || (h.biBitCount != 24 && h.biBitCount != 32) || h.biWidth <= 0 || h.biHeight == 0) return;
  // Rows are rounded up to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so
  // 12 bytes.
  const int64_t stride = (static_cast<int64_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
  // A negative height marks a top-down image. It is widened before the sign changes because the
  // lowest 32-bit value has no positive counterpart.
  const int64_t rows = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  if (stride * rows > (int64_t{1} << 30)) return;
  std::string head(40, '\0');
  std::memcpy(head.data(), &h, 40);  // the record's header is little-endian like ours
  // Copies every row of the image, not just the source rectangle, so bits must hold stride * rows
  // bytes.
  const std::string rowsBytes(static_cast<const char*>(bits), static_cast<size_t>(stride * rows));
  with_recorder(hdc, [&](Recorder& r) { r.writer.stretchDIBits(xd, yd, wd, hd, xs, ys, ws, hs, head, rowsBytes, rop); });
}

}  // namespace w32int

HDC w32_create_enh_metafile(HDC reference, const RECT* frame) {
  HDC hdc = w32_create_compatible_dc(reference);
  if (!hdc) return 0;
  std::lock_guard<std::mutex> g(emf_lock());
  // The header is written before the handle is returned, so it precedes any drawing record. A null
  // frame gives an all-zero rectangle.
  Recorder& r = recorders()[hdc];
  r.writer.header(frame ? *frame : RECT{0, 0, 0, 0});
  ++g_emf_recorders;
  return hdc;
}

HENHMETAFILE w32_close_enh_metafile(HDC hdc) {
  std::string bytes;
  {
    std::lock_guard<std::mutex> g(emf_lock());
    auto it = recorders().find(hdc);
    if (it == recorders().end()) return 0;
    it->second.writer.eof();
    bytes = it->second.writer.bytes();
    // The recorder goes before the context is deleted, so a later context given the same handle
    // value cannot find it. The lock is dropped around w32_delete_dc and taken again to store the
    // bytes.
    recorders().erase(it);
    --g_emf_recorders;
  }
  w32_delete_dc(hdc);
  std::lock_guard<std::mutex> g(emf_lock());
  // The counter only moves up, so a deleted metafile's handle is not given out again.
  const HENHMETAFILE h = ++g_next_metafile;
  metafiles()[h] = std::move(bytes);
  return h;
}

bool w32_get_enh_metafile_bits(HENHMETAFILE metafile, std::string* out) {
  std::lock_guard<std::mutex> g(emf_lock());
  auto it = metafiles().find(metafile);
  if (it == metafiles().end() || !out) return false;
  *out = it->second;
  return true;
}

BOOL w32_delete_enh_metafile(HENHMETAFILE metafile) {
  std::lock_guard<std::mutex> g(emf_lock());
  return metafiles().erase(metafile) ? 1 : 0;
}

// Records one rectangle, then draws it as a four-point polygon. Suppression around w32_polygon
// keeps its own hook from recording the same shape a second time, and the rectangle must be
// recorded before suppression starts.
BOOL w32_rectangle(HDC hdc, int left, int top, int right, int bottom) {
  with_recorder(hdc, [&](Recorder& r) { r.writer.rectangle(RECT{left, top, right, bottom}); });
  ++t_suppressed;
  const POINT pts[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  const BOOL ok = w32_polygon(hdc, pts, 4);
  --t_suppressed;
  return ok;
}
