// Writers of stroke font files, index files and small TrueType files.
#include "fontwrite.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace fontwrite {

namespace {

// Puts the low byte first, the order of the stroke font file: 0x1234 becomes 34 12. The TrueType
// tables need be16 and be32 instead.
void le16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>(v >> 8));
}
void le32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void be16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v >> 8));
  s.push_back(static_cast<char>(v & 0xff));
}
void be32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

// Builds the character records before the header, because the header holds the offset table's
// position, which depends on their size. The 19 header bytes are two codes (4), eleven single
// bytes and that position (4). The optional version block in front is not counted in the offsets.
std::string write_stroke_font(const StrokeFont& f) {
  std::string out;
  if (f.version_line) {
    const std::string line = "! FONT FILE VERSION NO 1.0";
    out += line;
    out.push_back('\0');
    le32(out, 29);  // byte-order tag
    le32(out, 0);
  }
  // Character records, then the offset table (offsets count from the first
  // code field, whose 19 header bytes come first).
  std::string data;
  // One entry per code, so last must not be below first; 32 to 127 gives 96 entries. A code
  // without a record keeps 0, which no record can have, as offsets start at 19.
  std::vector<uint32_t> offsets(f.last - f.first + 1, 0);
  for (const auto& g : f.glyphs) {
    if (g.code < f.first || g.code > f.last) continue;
    // In the sample, 'A' takes 15 bytes (3 in front, 5 points of 2 bytes, 2 extents), so 'A' lies
    // at 19 and 'L' at 34. If a code comes twice, the later record's offset wins.
    offsets[g.code - f.first] = static_cast<uint32_t>(19 + data.size());
    data.push_back(0);
    data.push_back(0);
    data.push_back(static_cast<char>(g.width));
    for (size_t s = 0; s < g.strokes.size(); ++s) {
      const auto& st = g.strokes[s];
      for (size_t i = 0; i < st.size(); ++i) {
        // The row has six bits, 0 to 63, and shares its byte with two end marks: 0x80 for the
        // stroke, 0x40 for the character. The sample 'A' ends its strokes with 0x84 and 0xC9. The
        // marks sit on points, so the last stroke needs at least one.
        uint8_t row = st[i].second & 0x3f;
        if (i + 1 == st.size()) row |= 0x80;
        if (i + 1 == st.size() && s + 1 == g.strokes.size()) row |= 0x40;
        data.push_back(static_cast<char>(st[i].first));
        data.push_back(static_cast<char>(row));
      }
    }
    data.push_back(static_cast<char>(g.right));
    data.push_back(static_cast<char>(g.top));
  }
  le16(out, f.first);
  le16(out, f.last);
  for (uint8_t b : {f.cell_width, f.cell_height, f.gap, f.codeset, f.base_line, f.nominal_height,
                    f.fixed_width, f.ascender, f.polygons, f.ics, f.xextent})
    out.push_back(static_cast<char>(b));
  // The sample's five records take 57 bytes, so its offset table starts at 76.
  le32(out, static_cast<uint32_t>(19 + data.size()));
  out += data;
  for (uint32_t o : offsets) le32(out, o);
  return out;
}

std::string write_index(const std::vector<std::string>& files) {
  std::string out;
  for (const auto& f : files) out += f + "\n";
  return out;
}

StrokeFont sample_stroke_font() {
  StrokeFont f;
  f.glyphs = {
      {'A', 8, {{{0, 4}, {4, 14}, {8, 4}}, {{2, 9}, {6, 9}}}, 8, 14},
      {'L', 7, {{{0, 14}, {0, 4}, {6, 4}}}, 6, 14},
      {'O', 8, {{{0, 4}, {8, 4}, {8, 14}, {0, 14}, {0, 4}}}, 8, 14},
      {'-', 6, {{{1, 9}, {5, 9}}}, 5, 9},
      {'.', 3, {{{1, 4}}}, 1, 4},
  };
  return f;
}

// ---- TrueType ----

namespace {

struct Table {
  std::string tag;
  std::string data;
};

// Adds the data up as big-endian 32-bit words, wrapping on overflow. A short last word is filled
// with zeros, so padding does not change the sum: 00 01 00 00 12 34 gives 0x00010000 + 0x12340000
// = 0x12350000.
uint32_t checksum(const std::string& d) {
  uint32_t sum = 0;
  for (size_t i = 0; i < d.size(); i += 4) {
    uint32_t v = 0;
    for (size_t j = 0; j < 4; ++j)
      v = v << 8 | (i + j < d.size() ? static_cast<uint8_t>(d[i + j]) : 0);
    sum += v;
  }
  return sum;
}

// A glyph without contours gives no bytes and leaves bbox as the caller set it. Other glyphs are
// padded to a multiple of four, which keeps the next glyph's offset aligned.
std::string glyph_data(const TtGlyph& g, int16_t* bbox, int* points) {
  std::string out;
  *points = 0;
  if (g.contours.empty()) return out;
  int16_t x0 = INT16_MAX, y0 = INT16_MAX, x1 = INT16_MIN, y1 = INT16_MIN;
  for (const auto& c : g.contours)
    for (const auto& p : c) {
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
  bbox[0] = x0, bbox[1] = y0, bbox[2] = x1, bbox[3] = y1;
  be16(out, static_cast<uint16_t>(g.contours.size()));
  for (int16_t v : {x0, y0, x1, y1}) be16(out, static_cast<uint16_t>(v));
  // Starts at -1 because the format stores the index of a contour's last point: contours of 4 and
  // 4 points give 3 and 7, and the point count is 8.
  int end = -1;
  for (const auto& c : g.contours) {
    end += static_cast<int>(c.size());
    be16(out, static_cast<uint16_t>(end));
  }
  *points = end + 1;
  be16(out, 0);  // no instructions
  // One flag byte per point. The bits for short coordinates stay clear, so the coordinates below
  // must be full 16-bit differences.
  for (const auto& c : g.contours)
    for (const auto& p : c) out.push_back(static_cast<char>(p.on ? 1 : 0));
  // Differences run on from one contour to the next. In the sample 'B' the x values 50, 50, 550,
  // 550, 150 become 50, 0, 500, 0, -400.
  int16_t last = 0;
  for (const auto& c : g.contours)
    for (const auto& p : c) {
      be16(out, static_cast<uint16_t>(p.x - last));
      last = p.x;
    }
  last = 0;
  for (const auto& c : g.contours)
    for (const auto& p : c) {
      be16(out, static_cast<uint16_t>(p.y - last));
      last = p.y;
    }
  while (out.size() % 4) out.push_back(0);
  return out;
}

std::string name_table(const std::string& family) {
  std::vector<std::pair<uint16_t, std::string>> names = {{1, family}, {2, "Regular"}, {4, family}};
  std::string strings, out;
  be16(out, 0);
  be16(out, static_cast<uint16_t>(names.size()));
  // The text starts after the 6-byte header and three 12-byte records, at 42. Text offsets count
  // from there: "Zom Test" lies at 0, "Regular" at 16 and the second "Zom Test" at 30.
  be16(out, static_cast<uint16_t>(6 + 12 * names.size()));
  for (const auto& [id, text] : names) {
    std::string utf16;
    for (char c : text) be16(utf16, static_cast<uint8_t>(c));
    be16(out, 3);
    be16(out, 1);
    be16(out, 0x409);
    be16(out, id);
    be16(out, static_cast<uint16_t>(utf16.size()));
    be16(out, static_cast<uint16_t>(strings.size()));
    strings += utf16;
  }
  return out + strings;
}

std::string cmap_table(const std::vector<std::pair<uint16_t, uint16_t>>& map) {
  // Format 4, one segment per character and the closing 0xFFFF segment.
  std::vector<std::pair<uint16_t, uint16_t>> segs = map;
  // The map must come sorted by code, since readers search the end codes in order and the 0xFFFF
  // segment has to be last.
  segs.push_back({0xFFFF, 0});
  const uint16_t n = static_cast<uint16_t>(segs.size());
  std::string sub;
  be16(sub, 4);
  be16(sub, static_cast<uint16_t>(16 + 8 * n));
  be16(sub, 0);
  be16(sub, static_cast<uint16_t>(2 * n));
  uint16_t range = 2;
  uint16_t selector = 0;
  while (range * 2 <= 2 * n) range *= 2, ++selector;
  be16(sub, range);
  be16(sub, selector);
  be16(sub, static_cast<uint16_t>(2 * n - range));
  for (const auto& s : segs) be16(sub, s.first);  // end codes
  be16(sub, 0);
  for (const auto& s : segs) be16(sub, s.first);  // start codes
  // The glyph is code plus delta, modulo 65536. 'B' (66) as glyph 1 stores -65, and the closing
  // segment's 1 turns 0xFFFF into glyph 0.
  for (const auto& s : segs) be16(sub, static_cast<uint16_t>(s.first == 0xFFFF ? 1 : s.second - s.first));
  for (size_t i = 0; i < segs.size(); ++i) be16(sub, 0);
  std::string out;
  be16(out, 0);
  be16(out, 1);
  be16(out, 3);
  be16(out, 1);
  be32(out, 12);
  return out + sub;
}

}  // namespace

std::string write_truetype(const TrueTypeFont& f) {
  std::vector<TtGlyph> glyphs;
  // Glyph 0 is empty and half an em wide. Its code 0 keeps it out of the character map, and the
  // caller's glyphs start at index 1.
  glyphs.push_back({0, static_cast<uint16_t>(f.units_per_em / 2), {}});
  glyphs.insert(glyphs.end(), f.glyphs.begin(), f.glyphs.end());
  std::string glyf, loca, hmtx;
  int16_t all[4] = {0, 0, 0, 0};
  int max_points = 0, max_contours = 0;
  uint16_t max_advance = 0;
  std::vector<std::pair<uint16_t, uint16_t>> map;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    // The offset is taken before the glyph is added, and one more follows the loop, so a glyph's
    // length is the difference of two neighbours. Equal neighbours mean an empty glyph.
    be32(loca, static_cast<uint32_t>(glyf.size()));
    int16_t bbox[4] = {0, 0, 0, 0};
    int points = 0;
    glyf += glyph_data(glyphs[i], bbox, &points);
    for (int k = 0; k < 2; ++k) all[k] = std::min(all[k], bbox[k]);
    for (int k = 2; k < 4; ++k) all[k] = std::max(all[k], bbox[k]);
    max_points = std::max(max_points, points);
    max_contours = std::max(max_contours, static_cast<int>(glyphs[i].contours.size()));
    max_advance = std::max(max_advance, glyphs[i].advance);
    be16(hmtx, glyphs[i].advance);
    be16(hmtx, static_cast<uint16_t>(bbox[0]));
    if (glyphs[i].code) map.push_back({glyphs[i].code, static_cast<uint16_t>(i)});
  }
  be32(loca, static_cast<uint32_t>(glyf.size()));
  std::sort(map.begin(), map.end());
  const uint16_t n = static_cast<uint16_t>(glyphs.size());

  std::string head;
  be32(head, 0x00010000);
  be32(head, 0x00010000);
  be32(head, 0);  // checksum adjustment
  be32(head, 0x5F0F3CF5);
  be16(head, 0x000B);
  be16(head, f.units_per_em);
  for (int i = 0; i < 4; ++i) be32(head, 0);  // created, modified
  for (int16_t v : all) be16(head, static_cast<uint16_t>(v));
  be16(head, 0);
  be16(head, 8);
  be16(head, 2);
  // Has to agree with loca, which holds 32-bit byte offsets; the short form would store halved
  // 16-bit ones.
  be16(head, 1);  // long offsets
  be16(head, 0);

  std::string hhea;
  be32(hhea, 0x00010000);
  be16(hhea, static_cast<uint16_t>(f.ascender));
  be16(hhea, static_cast<uint16_t>(f.descender));
  be16(hhea, 0);
  be16(hhea, max_advance);
  be16(hhea, static_cast<uint16_t>(all[0]));
  be16(hhea, 0);
  be16(hhea, static_cast<uint16_t>(all[2]));
  be16(hhea, 1);
  be16(hhea, 0);
  be16(hhea, 0);
  for (int i = 0; i < 4; ++i) be16(hhea, 0);
  be16(hhea, 0);
  be16(hhea, n);

  std::string maxp;
  be32(maxp, 0x00010000);
  be16(maxp, n);
  be16(maxp, static_cast<uint16_t>(max_points));
  be16(maxp, static_cast<uint16_t>(max_contours));
  be16(maxp, 0);
  be16(maxp, 0);
  be16(maxp, 2);
  for (int i = 0; i < 7; ++i) be16(maxp, 0);
  be16(maxp, 0);

  std::string post;
  be32(post, 0x00030000);
  for (int i = 0; i < 7; ++i) be32(post, 0);

  // Listed in ascending order of tag, as the table directory requires; a new table must go in at
  // its place.
  std::vector<Table> tables = {{"cmap", cmap_table(map)}, {"glyf", glyf}, {"head", head},
                               {"hhea", hhea},            {"hmtx", hmtx}, {"loca", loca},
                               {"maxp", maxp},            {"name", name_table(f.family)},
                               {"post", post}};
  std::string out;
  const uint16_t count = static_cast<uint16_t>(tables.size());
  be32(out, 0x00010000);
  be16(out, count);
  // The largest power of two within the count: nine tables give 8 and selector 3, so the three
  // search fields are 128, 3 and 16.
  uint16_t range = 1, selector = 0;
  while (range * 2 <= count) range *= 2, ++selector;
  be16(out, static_cast<uint16_t>(range * 16));
  be16(out, selector);
  be16(out, static_cast<uint16_t>(count * 16 - range * 16));
  uint32_t offset = 12 + 16 * count;
  std::string body;
  for (auto& t : tables) {
    out += t.tag;
    be32(out, checksum(t.data));
    be32(out, offset + static_cast<uint32_t>(body.size()));
    be32(out, static_cast<uint32_t>(t.data.size()));
    body += t.data;
    while (body.size() % 4) body.push_back(0);
  }
  out += body;
  // Cuts the finished file, so the directory still states the full lengths and offsets. Zero, or a
  // size not below the file's, leaves it whole.
  if (f.truncate_at && f.truncate_at < out.size()) out.resize(f.truncate_at);
  return out;
}

TrueTypeFont sample_truetype() {
  TrueTypeFont f;
  f.glyphs = {
      {'B', 600, {{{50, 0}, {50, 700}, {550, 700}, {550, 0}}, {{150, 100}, {450, 100}, {450, 600}, {150, 600}}}},
      {'C', 600, {{{100, 0}, {300, 700, false}, {500, 0}}, {{100, 0}, {500, 0}, {500, -50}, {100, -50}}}},
      {'T', 500, {{{0, 650}, {500, 650}, {250, 700}}, {{200, 0}, {200, 600}, {300, 600}, {300, 0}}}},
  };
  return f;
}

// The file is closed even after a short write. The close counts too, because buffered bytes may
// fail to reach the disk until then.
bool write_file(const std::string& path, const std::string& bytes) {
  FILE* fp = fopen(path.c_str(), "wb");
  if (!fp) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
  return fclose(fp) == 0 && ok;
}

}  // namespace fontwrite
