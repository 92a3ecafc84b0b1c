// Outline fonts against FreeType called directly, text layout and extents,
// and text drawn on an activity that records what it is given.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/lang.h"
#include "coretools/wstr.h"
#include "fontwrite.h"
#include "ossvc/config_services.h"
#include "ossvc/slots.h"
#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/text/tvr_font.h"
#include "tvr/tvrtoolkit/text/tvr_outline_font.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/text/tvr_text.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"

namespace {

const char kDejaVuDir[] = "/usr/share/fonts/truetype/dejavu";
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string N(const wchar16* w) {
  std::string s;
  for (; w && *w; ++w) s.push_back(static_cast<char>(*w));
  return s;
}

// FreeType on its own, for the expected values.
struct Peer {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  explicit Peer(const char* path) {
    FT_Init_FreeType(&lib);
    FT_New_Face(lib, path, 0, &face);
  }
  ~Peer() {
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
  FT_UInt glyph(unsigned c) { return FT_Get_Char_Index(face, c); }
  long advance(unsigned c) {
    FT_Fixed a = 0;
    FT_Get_Advance(face, glyph(c), FT_LOAD_NO_SCALE, &a);
    return a;
  }
};

// An activity that records the polylines, triangles and bitmaps it gets.
struct Recorder {
  std::vector<std::vector<float>> polylines;
  std::vector<std::array<double, 9>> triangles;
  std::vector<TvrGlyphBitmap> bitmaps;
  std::vector<double> bitmap_positions;
};
Recorder* g_rec = nullptr;

TvrStatus rec_polylines(TvrPad*, const float* pts, const int32_t* counts, int32_t n) {
  for (int i = 0; i < n; ++i) {
    g_rec->polylines.emplace_back(pts, pts + 3 * counts[i]);
    pts += 3 * counts[i];
  }
  return TVR_OK;
}
TvrStatus rec_triangle(TvrPad*, int16_t, int16_t, uint32_t, const TvrPipeVertex* a,
                       const TvrPipeVertex* b, const TvrPipeVertex* c) {
  std::array<double, 9> t{};
  for (int k = 0; k < 3; ++k) t[k] = a->position[k], t[3 + k] = b->position[k], t[6 + k] = c->position[k];
  g_rec->triangles.push_back(t);
  return TVR_OK;
}
TvrStatus rec_bitmaps(TvrPad*, int32_t n, const double* pos, const TvrGlyphBitmap* g) {
  for (int i = 0; i < n; ++i) g_rec->bitmaps.push_back(g[i]);
  g_rec->bitmap_positions.insert(g_rec->bitmap_positions.end(), pos, pos + 3 * n);
  return TVR_OK;
}

class TextTest : public LibraryTest {
 protected:
  void SetUp() override {
    ossvc_config_install();
    vyk_search_component_set(u"CURRENT_DIR", u"", SLOT_KIND_CURRENT, nullptr);
    std::u16string dir = W(kDejaVuDir);
    vyk_search_component_set(u"VYK_FONT_DIR", dir.c_str(), SLOT_KIND_DIR, nullptr);
    LibraryTest::SetUp();
    // An activity over a window whose one space frame is the identity, in
    // a draw state: what stroking hands the display reaches the recorder.
    window_ = std::make_unique<TvrWindow>();
    record_ = std::make_unique<TvrSpaceRecord>();
    pad_ = new TvrPad{};
    window_->current_frame = &window_->frames[0];
    window_->current = pad_;
    window_->frames[0].record = record_.get();
    tvrM4x3Identity(&window_->frames[0].modelling);
    window_->frames[0].inverse = window_->frames[0].modelling;
    window_->frames[0].inverse_valid = 1;
    window_->frames[0].slots.kind[TVR_PROP_RENDER_STYLE].value = 1;  // as a reset frame starts
    window_->frames[0].classes_visible = 1;
    window_->frames[0].clip_state_in_use = TVR_CLIP_STATE_WITHIN;  // a segment within every plane
    pad_->window = window_.get();
    pad_->context = itvrGetContext();
    ASSERT_EQ(itvrGenericInitActivityFunctions(pad_), TVR_OK);
    pad_->current_block = &pad_->blocks[TVR_PAD_DRAW_BLOCK];
    itvrRenderStateInitDevice(pad_->current_block);
    pad_->current_block->stale_bits = 0;
    pad_->current_block->pass_kind = 1;
    pad_->ops.draw_polylines = rec_polylines;
    pad_->ops.draw_triangle = rec_triangle;
    pad_->ops.draw_bitmaps = rec_bitmaps;
    g_rec = &rec_;
  }
  void TearDown() override {
    delete pad_;
    window_.reset();
    g_rec = nullptr;
    LibraryTest::TearDown();
    vyk_search_component_set(u"VYK_FONT_DIR", u"", SLOT_KIND_DIR, nullptr);
  }
  void put(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(fontwrite::write_file((cwd_.dir() / name).string(), bytes));
  }
  TvrFont* create(const std::string& source, const std::string& logical, TvrStatus want = TVR_OK) {
    TvrFont* f = nullptr;
    EXPECT_EQ(TvrFontCreate(W(source).c_str(), W(logical).c_str(), &f), want) << source;
    return f;
  }
  TvrFont* stroke_font() {
    put("sample.fnt", fontwrite::write_stroke_font(fontwrite::sample_stroke_font()));
    put("sample.ndx", fontwrite::write_index({"sample.fnt"}));
    return create("sample.ndx", "sample");
  }
  std::unique_ptr<TvrWindow> window_;
  std::unique_ptr<TvrSpaceRecord> record_;
  TvrPad* pad_ = nullptr;
  Recorder rec_;
};

TEST_F(TextTest, DejaVuAgainstFreeType) {
  Peer peer(kDejaVu);
  ASSERT_NE(peer.face, nullptr);
  TvrFont* f = create("DejaVuSans.ttf", "dejavu");
  ASSERT_NE(f, nullptr);
  wchar16 label[80];
  ASSERT_EQ(TvrFontGetLabel(f, label), TVR_OK);
  EXPECT_EQ(N(label), peer.face->family_name);
  EXPECT_EQ(N(f->codesets[0].p_codeset_name), "dejavu");
  EXPECT_EQ(f->outline_word, 1);
  wchar16 file[260];
  EXPECT_EQ(TvrFontGetIndexFile(f, file), TVR_NOT_FOUND);
  EXPECT_EQ(N(file), "");
  EXPECT_EQ(TvrFontGetOutlineFile(f, file), TVR_OK);
  EXPECT_EQ(N(file), "DejaVuSans.ttf");
  // An outline font is no default font, though the call counts as a change.
  const int32_t changes = f->hdr.change_count;
  EXPECT_EQ(TvrFontSetDefault(f), TVR_WRONG_TYPE);
  EXPECT_EQ(f->hdr.change_count, changes + 1);

  // Capital height: the top of 'A' at the cache size (90 points, 400 dpi).
  FT_Set_Char_Size(peer.face, 0, 90 * 64, 400, 400);
  FT_Load_Glyph(peer.face, peer.glyph('A'), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
  long top = 0;
  for (int i = 0; i < peer.face->glyph->outline.n_points; ++i)
    top = std::max(top, peer.face->glyph->outline.points[i].y / 64);
  TvrOutlineChar* a = nullptr;
  ASSERT_EQ(itvrTtfGetCachedChar('A', f, 90, &a), TVR_OK);
  EXPECT_EQ(a->cap_height, top);
  EXPECT_GT(a->triangle_count, 0);
  // The same size key again triangulates once: the same record.
  TvrOutlineChar* again = nullptr;
  ASSERT_EQ(itvrTtfGetCachedChar('A', f, 90, &again), TVR_OK);
  EXPECT_EQ(again, a);

  // Advances: the end point of a text at height h moves by h x advance / cap.
  struct Case {
    const char16_t* text;
    unsigned chars[3];
  } const kCases[] = {{u"A", {'A'}}, {u"AV", {'A', 'V'}}, {u"x y", {'x', ' ', 'y'}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(N(c.text));
    double end[3], start[3] = {1, 2, 3};
    ASSERT_EQ(itvrTextLayout(nullptr, c.text, f, start, 2.0, 0, 0, 1, 0, end, nullptr, nullptr,
                             nullptr),
              TVR_OK);
    double want = 1;
    for (unsigned ch : c.chars)
      if (ch)
        want += 2.0 * std::round(peer.advance(ch) * 90.0 * 400 / (peer.face->units_per_EM * 72.0)) / top;
    EXPECT_NEAR(end[0], want, 1e-9);
    EXPECT_NEAR(end[1], 2, 1e-12);
  }

  // Bitmap capital height: rows of 'A' at the reference words, an em of
  // 300 pixels.
  FT_Set_Char_Size(peer.face, 300 * 64, 300 * 64, 72, 72);
  FT_Load_Glyph(peer.face, peer.glyph('A'), FT_LOAD_TARGET_MONO | FT_LOAD_NO_HINTING);
  FT_Render_Glyph(peer.face->glyph, FT_RENDER_MODE_MONO);
  EXPECT_EQ(f->cap_height, static_cast<int32_t>(peer.face->glyph->bitmap.rows));

  // Glyph bitmap rows equal FreeType's own rendering at the same matrix.
  _itvrTexttableUpdate(f, 1.0, 0.3, 0, 1, 0);
  int32_t words[4];
  TvrGlyphBitmap* b = nullptr;
  ASSERT_EQ(itvrTtfGetCacheBitmap(nullptr, 'g', f, words, 12.0, &b), TVR_OK);
  ASSERT_NE(b, nullptr);
  double v = 12.0 * 300 / f->cap_height;
  EXPECT_EQ(words[0], std::lround(4 * v * std::cos(0.3)));
  EXPECT_EQ(words[1], std::lround(-4 * v * std::sin(0.3)));
  FT_Matrix m{static_cast<FT_Fixed>(int64_t{words[0]} * 65536 / 1200), static_cast<FT_Fixed>(int64_t{words[2]} * 65536 / 1200),
              static_cast<FT_Fixed>(-int64_t{words[1]} * 65536 / 1200), static_cast<FT_Fixed>(-int64_t{words[3]} * 65536 / 1200)};
  FT_Set_Transform(peer.face, &m, nullptr);
  FT_Load_Glyph(peer.face, peer.glyph('g'), FT_LOAD_TARGET_MONO | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
  FT_Render_Glyph(peer.face->glyph, FT_RENDER_MODE_MONO);
  const FT_Bitmap& bm = peer.face->glyph->bitmap;
  ASSERT_EQ(b->rows, static_cast<int32_t>(bm.rows));
  ASSERT_EQ(b->width, bm.pitch * 8);
  // The record's rows run from the bottom, its offsets name the bottom-left
  // pixel.
  EXPECT_EQ(b->x_offset, peer.face->glyph->bitmap_left);
  EXPECT_EQ(b->y_offset, peer.face->glyph->bitmap_top - static_cast<int32_t>(bm.rows));
  for (unsigned row = 0; row < bm.rows; ++row)
    EXPECT_EQ(memcmp(b->bits + (bm.rows - 1 - row) * bm.pitch, bm.buffer + row * bm.pitch, bm.pitch), 0)
        << row;
  // A second request with the same words is the cached record; codes above
  // 255 share one scratch record.
  TvrGlyphBitmap* b2 = nullptr;
  ASSERT_EQ(itvrTtfGetCacheBitmap(nullptr, 'g', f, words, 12.0, &b2), TVR_OK);
  EXPECT_EQ(b2, b);
  TvrGlyphBitmap *s1 = nullptr, *s2 = nullptr;
  ASSERT_EQ(itvrTtfGetCacheBitmap(nullptr, 0x3A9, f, words, 12.0, &s1), TVR_OK);
  ASSERT_EQ(itvrTtfGetCacheBitmap(nullptr, 0x416, f, words, 12.0, &s2), TVR_OK);
  EXPECT_EQ(s1, s2);
  EXPECT_GT(f->glyph_bytes, 0);
  EXPECT_EQ(itvrFontCacheFree(itvrGetContext()), TVR_OK);
  EXPECT_EQ(f->glyph_bytes, 0);
  EXPECT_EQ(f->table_count, 0);
}

TEST_F(TextTest, ThousandUnitFontOfOurOwn) {
  put("own.ttf", fontwrite::write_truetype(fontwrite::sample_truetype()));
  TvrFont* f = create("own.ttf", "own");
  ASSERT_NE(f, nullptr);
  // No 'A': the capital height of a type-2 selection falls back to the top
  // (800), so at height 800 points land in design units. 'C' is one conic:
  // its exact cubic controls.
  TvrTextRequest r{u"C", f, {0, 0, 0}, 800, 0, 0, 1, 0};
  int32_t count = 0;
  TvrTextPolyline* recs = nullptr;
  ASSERT_EQ(TvrFontTextToPolylines(&r, 2, &count, &recs), TVR_OK);
  bool found = false;
  for (int i = 0; i < count; ++i) {
    if (recs[i].kind != 3) continue;
    ASSERT_GE(recs[i].count, 4);
    const double* p = recs[i].points;
    EXPECT_NEAR(p[0], 100, 1e-3);
    EXPECT_NEAR(p[3], 100 + 200.0 * 2 / 3, 1e-3);
    EXPECT_NEAR(p[4], 700.0 * 2 / 3, 1e-3);
    EXPECT_NEAR(p[6], 500 - 200.0 * 2 / 3, 1e-3);
    EXPECT_NEAR(p[9], 500, 1e-3);
    EXPECT_NEAR(p[10], 0, 1e-3);
    found = true;
  }
  EXPECT_TRUE(found);
  TvrTextPolylineSetFree(&recs, count);
  // A 3-point contour adds no triangle: 'T' is its bar only.
  r.text = u"T";
  ASSERT_EQ(TvrFontTextToPolylines(&r, 3, &count, &recs), TVR_OK);
  EXPECT_EQ(count, 2);
  for (int i = 0; i < count; ++i) EXPECT_EQ(recs[i].kind, 2);
  TvrTextPolylineSetFree(&recs, count);
  // No 'A', no space, no 'a': the character cannot be made.
  r.text = u"A";
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_EQ(TvrFontTextToPolylines(&r, 1, &count, &recs), TVR_FAILED);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();

  // Damaged TrueType files never make a font.
  fontwrite::TrueTypeFont cut = fontwrite::sample_truetype();
  for (size_t at : {size_t{10}, size_t{100}, size_t{300}}) {
    SCOPED_TRACE(at);
    cut.truncate_at = at;
    put("cut.ttf", fontwrite::write_truetype(cut));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    TvrFont* bad = nullptr;
    EXPECT_NE(TvrFontCreate(u"cut.ttf", u"cut", &bad), TVR_OK);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(bad, nullptr);
  }
}

TEST_F(TextTest, LayoutAndExtents) {
  TvrFont* f = stroke_font();
  ASSERT_NE(f, nullptr);
  double base[6] = {0, 0, 0, 2, 0, 0}, u[6];
  ASSERT_EQ(TvrTextGetUnderline(base, u), TVR_OK);
  EXPECT_NEAR(u[1], -0.008, 1e-15);
  EXPECT_NEAR(u[4], -0.008, 1e-15);
  EXPECT_EQ(u[0], 0);
  double flat[6] = {1, 1, 0, 1, 1, 0};
  EXPECT_EQ(TvrTextGetUnderline(flat, u), TVR_FAILED);
  double c[12];
  EXPECT_EQ(TvrFontGetTextExtent(nullptr, f, 1, 0, 0, 1, 0, c), TVR_INVALID);
  // Without drawable characters every corner lies on the start point.
  ASSERT_EQ(TvrFontGetTextExtent(u"\x01\x02", f, 1, 0, 0, 1, 0, c), TVR_OK);
  for (double v : c) EXPECT_EQ(v, 0);
  // A slanted box is a rectangle.
  ASSERT_EQ(TvrFontGetTextExtent(u"ALO", f, 1, 0.2, 0.3, 1, 0, c), TVR_OK);
  auto edge = [&](int a, int b, double* e) { e[0] = c[3 * b] - c[3 * a], e[1] = c[3 * b + 1] - c[3 * a + 1]; };
  double bottom[2], left[2], right[2];
  edge(0, 1, bottom), edge(0, 3, left), edge(1, 2, right);
  EXPECT_NEAR(bottom[0] * left[0] + bottom[1] * left[1], 0, 1e-12);
  EXPECT_NEAR(bottom[0] * right[0] + bottom[1] * right[1], 0, 1e-12);
  // Mirrored: the layout runs back from S to E; its base line end becomes
  // 2 S - E, and the text drawn mirrored starts at S + (S - E).
  double S[3] = {3, 1, 0}, plain_base[6], mirror_base[6], end[3];
  itvrTextLayout(nullptr, u"AL", f, S, 1, 0, 0, 1, 0, end, nullptr, plain_base, nullptr);
  itvrTextLayout(nullptr, u"AL", f, S, 1, 0, 0, 1, 1, end, nullptr, mirror_base, nullptr);
  EXPECT_LT(end[0], S[0]);
  EXPECT_NEAR(mirror_base[3], plain_base[3], 1e-12);
  TvrTextRequest mr{u"L", f, {S[0], S[1], S[2]}, 1, 0, 0, 1, 1};
  int32_t n = 0;
  TvrTextPolyline* recs = nullptr;
  ASSERT_EQ(TvrFontTextToPolylines(&mr, 1, &n, &recs), TVR_OK);
  double one_end[3];
  itvrTextLayout(nullptr, u"L", f, S, 1, 0, 0, 1, 1, one_end, nullptr, nullptr, nullptr);
  // E is the run's end without the last gap (0.2); 'L' starts at column
  // 0, so its first point lies at x = S + (S - E).
  ASSERT_GE(n, 1);
  EXPECT_NEAR(recs[0].points[0], S[0] + (S[0] - (one_end[0] + 0.2)), 1e-12);
  TvrTextPolylineSetFree(&recs, n);
  // Picking box of an underlined text reaches 0.008 below the base line;
  // a placement moves it.
  double box[6];
  itvrVykFonttxtGettextminmaxLow(u"L", f, 1, 0, 0, 1, 0, 1, S, box);
  EXPECT_NEAR(box[1], 1 - 0.008, 1e-12);
  TvrTextAttrs attrs{f, 1, 0, 70, 0, 0, 1, 0, 1, 0, 1.0, 0};
  TvrM4x3 shift{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 20, 0}}, 1.0, 1};
  double moved[6];
  ASSERT_EQ(itvrTextComputePickBox(&attrs, &shift, u"L", S, moved), TVR_OK);
  EXPECT_NEAR(moved[0], box[0] + 10, 1e-12);
  EXPECT_NEAR(moved[1], box[1] + 20, 1e-12);
}

TEST_F(TextTest, DrawnOnAnActivity) {
  TvrFont* f = stroke_font();
  ASSERT_NE(f, nullptr);
  TvrTextAttrs a{f, 10, 0, 70, 0, 0, 1, 0, 0, 0, 1.0, 0};
  // Strokes: 'A' two polylines; 'O' (polygons off) one.
  double pos[3] = {0, 0, 0};
  ASSERT_EQ(itvrStrokeTextWith(pad_, 1.0, &a, u"AO", pos, nullptr, nullptr), TVR_OK);
  EXPECT_EQ(rec_.polylines.size(), 3u);
  EXPECT_TRUE(rec_.triangles.empty());
  EXPECT_GT(pos[0], 0);
  // Exactly one output: refused.
  TvrTextCollect one{};
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_EQ(itvrStrokeTextWith(pad_, 1.0, &a, u"A", pos, &one, nullptr), TVR_INVALID);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  // Greeking: a text at or below the greeking height is its box.
  rec_ = {};
  TvrFontSetGreekHeight(20);
  ASSERT_EQ(itvrStrokeTextWith(pad_, 1.0, &a, u"AO", pos, nullptr, nullptr), TVR_OK);
  ASSERT_EQ(rec_.polylines.size(), 1u);
  EXPECT_EQ(rec_.polylines[0].size(), 15u);
  TvrFontSetGreekHeight(0);

  // Filled polygons of a stroke font, and collecting.
  fontwrite::StrokeFont filled = fontwrite::sample_stroke_font();
  filled.polygons = 1;
  put("filled.fnt", fontwrite::write_stroke_font(filled));
  put("filled.ndx", fontwrite::write_index({"filled.fnt"}));
  TvrFont* p = create("filled.ndx", "filled");
  ASSERT_NE(p, nullptr);
  a.font = p;
  rec_ = {};
  ASSERT_EQ(itvrStrokeTextWith(pad_, 1.0, &a, u"O", pos, nullptr, nullptr), TVR_OK);
  EXPECT_EQ(rec_.triangles.size(), 2u);
  EXPECT_EQ(rec_.polylines.size(), 1u);  // the polygon's outline
  TvrTextCollect lines{}, polys{};
  double at[3] = {0, 0, 0};
  ASSERT_EQ(itvrStrokeTextWith(nullptr, 0, &a, u"AO", at, &lines, &polys), TVR_OK);
  ASSERT_EQ(lines.count, 2);
  EXPECT_EQ(lines.chars[0].count, 2);
  EXPECT_EQ(polys.chars[1].count, 1);
  EXPECT_EQ(polys.chars[1].arrays[0].count, 5);
  itvrTextPolylinesFree(&lines);
  itvrTextPolylinesFree(&polys);

  // DejaVu Sans: small text from bitmaps, larger text from triangles, and
  // never bitmaps under a rotating frame.
  TvrFont* d = create("DejaVuSans.ttf", "dejavu");
  ASSERT_NE(d, nullptr);
  a.font = d;
  a.height = 8;
  rec_ = {};
  ASSERT_EQ(itvrStrokeTextWith(pad_, 1.0, &a, u"Ag", pos, nullptr, nullptr), TVR_OK);
  EXPECT_EQ(rec_.bitmaps.size(), 2u);
  EXPECT_TRUE(rec_.triangles.empty());
  a.height = 8.01;
  rec_ = {};
  ASSERT_EQ(itvrStrokeTextWith(pad_, 1.0, &a, u"Ag", pos, nullptr, nullptr), TVR_OK);
  EXPECT_TRUE(rec_.bitmaps.empty());
  EXPECT_GT(rec_.triangles.size(), 10u);
  a.height = 4;
  a.frame_rotated = 1;
  rec_ = {};
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  ASSERT_EQ(itvrStrokeTextWith(pad_, 1.0, &a, u"A", pos, nullptr, nullptr), TVR_OK);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(rec_.bitmaps.empty());
  EXPECT_FALSE(rec_.triangles.empty());
  // Underlined: one more polyline of two points.
  a.frame_rotated = 0;
  a.height = 20;
  a.underlined = 1;
  rec_ = {};
  ASSERT_EQ(itvrStrokeTextWith(pad_, 1.0, &a, u"A", pos, nullptr, nullptr), TVR_OK);
  ASSERT_EQ(rec_.polylines.size(), 1u);
  EXPECT_EQ(rec_.polylines[0].size(), 6u);
}

// Labels hold at most 79 characters; outline files above the size limit
// are refused before anything is read.
TEST_F(TextTest, OutlineLabelsAndFileSizesAreBounded) {
  fontwrite::TrueTypeFont t = fontwrite::sample_truetype();
  t.family = std::string(100, 'F');
  put("long.ttf", fontwrite::write_truetype(t));
  wchar16 label[TVR_FONT_NAME_SIZE];
  ASSERT_EQ(TvrFontGetTtfLabel(u"long.ttf", label), TVR_OK);
  EXPECT_EQ(std::u16string(label), std::u16string(79, u'F'));
  TvrFont* f = create("long.ttf", "long");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(N(f->label), std::string(79, 'F'));

  const std::string big = (cwd_.dir() / "big.ttf").string();
  put("big.ttf", fontwrite::write_truetype(fontwrite::sample_truetype()));
  std::filesystem::resize_file(big, TVR_OUTLINE_FILE_MAX + 1);  // sparse
  testing::internal::CaptureStderr();
  EXPECT_EQ(TvrFontGetTtfLabel(u"big.ttf", label), TVR_FAILED);
  TvrFont* b = nullptr;
  EXPECT_NE(TvrFontCreate(u"big.ttf", u"big", &b), TVR_OK);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(b, nullptr);
}

// What probe gives for text in mode 12 equals what it gives for the
// reordered text in the default mode, and differs from the text taken as
// it stands.
template <class Probe>
void expect_display_order(const wchar16* text, Probe probe) {
  const int previous = lang_set_mode(LANG_HEBREW);
  wchar16* visual = nullptr;
  ASSERT_EQ(wstr_visual_order(text, &visual), 1);
  const auto ordered = probe(text);
  lang_set_mode(previous);
  const auto expected = probe(visual);
  rlsmem(visual);
  EXPECT_EQ(ordered, expected);
  EXPECT_NE(ordered, probe(text)) << "the order matters for this text";
}

// In the text layer's mode 12 a text is taken in display order: its
// polylines are those of the reordered text in the default mode.
TEST_F(TextTest, ModeTwelveTakesTheDisplayOrder) {
  TvrFont* f = stroke_font();
  ASSERT_NE(f, nullptr);
  const wchar16 text[] = {0x05D0, u'.', u'-', 0x05D1, 0};
  auto shapes = [&](const wchar16* t) {
    TvrTextRequest r{t, f, {0, 0, 0}, 10, 0, 0, 1, 0};
    int32_t count = 0;
    TvrTextPolyline* recs = nullptr;
    EXPECT_EQ(TvrFontTextToPolylines(&r, 1, &count, &recs), TVR_OK);
    std::vector<std::vector<double>> out;
    for (int32_t i = 0; i < count; ++i)
      out.emplace_back(recs[i].points, recs[i].points + 3 * recs[i].count);
    TvrTextPolylineSetFree(&recs, count);
    return out;
  };
  expect_display_order(text, shapes);
}

// Extents and pick boxes measure the text as it is drawn: in mode 12 in
// display order.
TEST_F(TextTest, ModeTwelveMeasuresTheDisplayOrder) {
  TvrFont* f = stroke_font();
  ASSERT_NE(f, nullptr);
  const wchar16 text[] = {0x05D0, u'.', u'-', 0x05D1, 0};
  const double at[3] = {2, 3, 0};
  auto measure = [&](const wchar16* t) {
    std::vector<double> out(18);
    itvrVykFonttxtGettextminmaxLow(t, f, 10, 0, 0, 1, 0, 0, at, out.data());
    EXPECT_EQ(TvrFontGetTextExtent(t, f, 10, 0, 0, 1, 0, out.data() + 6), TVR_OK);
    return out;
  };
  expect_display_order(text, measure);
}

TEST_F(TextTest, OutlineFontsSwitchedOff) {
  put("own.ttf", fontwrite::write_truetype(fontwrite::sample_truetype()));
  put("sample.fnt", fontwrite::write_stroke_font(fontwrite::sample_stroke_font()));
  put("sample.ndx", fontwrite::write_index({"sample.fnt"}));
  put("mixed.ndx", fontwrite::write_index({"own.ttf"}));
  ASSERT_EQ(TvrLibraryTerminate(), TVR_OK);
  tvrSetSessionFlag(TVR_FLAG_OUTLINE_FONTS, 0);
  struct Restore {
    ~Restore() {
      TvrLibraryTerminate();
      tvrSetSessionFlag(TVR_FLAG_OUTLINE_FONTS, 1);
      itvrLibraryStart("zomtest", 0);
    }
  } restore;
  ASSERT_EQ(itvrLibraryStart("zomtest", 0), TVR_OK);
  create("own.ttf", "own", TVR_NO_OUTLINE_FONTS);
  create("mixed.ndx", "mixed", TVR_FAILED);  // the index is unusable without outline fonts
  wchar16 label[80];
  EXPECT_EQ(TvrFontGetTtfLabel(u"own.ttf", label), TVR_FAILED);
  int32_t count = 0;
  TvrFontFileEntry* list = nullptr;
  ASSERT_EQ(TvrFontListAvailable(&count, &list), TVR_OK);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(N(list[i].file_name));
  EXPECT_EQ(names, std::vector<std::string>{"sample.ndx"});
  TvrFontFileListFree(&list, count);
}

// The worker loads and drops fonts while the host measures and strokes
// text with another font.
TEST_F(TextTest, ThreadWorkerLoadsWhileHostDraws) {
  TvrFont* f = stroke_font();
  ASSERT_NE(f, nullptr);
  put("own.ttf", fontwrite::write_truetype(fontwrite::sample_truetype()));
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    for (int i = 0; i < 30; ++i) {
      TvrFont* g = nullptr;
      if (TvrFontCreate(u"own.ttf", u"own", &g) == TVR_OK) TvrFontDelete(g);
      TvrFont* h = nullptr;
      if (TvrFontCreate(u"sample.ndx", u"second", &h) == TVR_OK) TvrFontDelete(h);
    }
    stop = true;
  });
  TvrFont* d = create("DejaVuSans.ttf", "dejavu");
  while (!stop) {
    double c[12];
    TvrFontGetTextExtent(u"AL", f, 1, 0, 0, 1, 0, c);
    if (d) TvrFontGetTextExtent(u"Ag", d, 1, 0, 0, 1, 0, c);
    itvrFontCacheFree(itvrGetContext());
  }
  worker.join();
}

}  // namespace
