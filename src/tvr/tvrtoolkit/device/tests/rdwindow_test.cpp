// Retained-data calls aimed at a window: drawn at once on its current
// activity (a memory window's null device whose entries record what they
// get), text through the window's text attributes, the draw mode, and glyph
// bitmaps on the software device read back from its buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fontwrite.h"
#include "ossvc/config_services.h"
#include "ossvc/slots.h"
#include "tvr/tvrtoolkit/device/tests/soft_test_util.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/text/tvr_font.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/draw/tvr_pipe.h"
#include "tvr/tvrtoolkit/draw/tvr_playback.h"
#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/activity/tvr_space.h"
#include "tvr/tvrtoolkit/text/tvr_text.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

constexpr double kPi = 3.141592653589793;
// The outline text test loads DejaVuSans.ttf by its bare name, so this directory must be the one
// VYK_FONT_DIR gives.
const char kDejaVuDir[] = "/usr/share/fonts/truetype/dejavu";

// Widens each char to one unit without decoding, which is right for the ASCII names used here.
std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// What the window's device got: the operation, the points, and the colour
// the render state held when it was called.
struct Call {
  std::string op;
  // Flat x, y, z triples, so the number of points is size() / 3.
  std::vector<float> points;
  uint32_t color = 0;
  // Depends on the operation: strips of a polygon, rect[2] of an image, glyphs of a bitmap call.
  // It is -1 when the strip set or rectangle was null, and 0 for lines.
  int32_t number = 0;
};
// The device entries are plain functions without a user pointer, so what they record has to be
// global. Tests clear it between steps to look at one call at a time.
std::vector<Call> g_calls;

uint32_t color_of(TvrPad* pad) {
  // The current block counts when there is one, otherwise the pad's draw block; colours set while
  // drawing would be missed by reading only one of them.
  const TvrRenderState* rs = pad->current_block ? pad->current_block : &pad->blocks[TVR_PAD_DRAW_BLOCK];
  return rs->device_color;
}
void record(TvrPad* pad, const char* op, const float* pts, int64_t n, int32_t number = 0) {
  // Points and colour are copied at once, since the caller's buffers and the render state may
  // change after the call. A null pts is fine with n = 0, as the range is then empty.
  Call c{op, std::vector<float>(pts, pts + 3 * n), color_of(pad), number};
  g_calls.push_back(c);
}
TvrStatus rec_line(TvrPad* pad, const float* a, const float* b) {
  const float p[6] = {a[0], a[1], a[2], b[0], b[1], b[2]};
  record(pad, "line", p, 2);
  return TVR_OK;
}
// The device gets a polyline in three parts: a first point, count middle points and a last point.
// They are joined here, so a count of 4 is recorded as 6 points. stride is counted in points: with
// a stride of 2 the middle points start at floats 0, 6, 12 and so on.
TvrStatus rec_polyline(TvrPad* pad, const TvrPipePolyline* l) {
  std::vector<float> p(l->first, l->first + 3);
  for (int32_t k = 0; k < l->count; ++k)
    p.insert(p.end(), l->middle + 3 * k * l->stride, l->middle + 3 * k * l->stride + 3);
  p.insert(p.end(), l->last, l->last + 3);
  record(pad, "polyline", p.data(), static_cast<int64_t>(p.size() / 3));
  return TVR_OK;
}
TvrStatus rec_segments(TvrPad* pad, const float* pts, int32_t n) {
  // n counts segments, and each has two end points.
  record(pad, "segments", pts, 2 * int64_t{n});
  return TVR_OK;
}
// Makes one entry for each polyline, not for each device call, so the tests count strokes however
// they were grouped. The points of all polylines follow one another, and pts moves on by the
// length of each.
TvrStatus rec_polylines(TvrPad* pad, const float* pts, const int32_t* counts, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    record(pad, "polylines", pts, counts[i]);
    pts += 3 * counts[i];
  }
  return TVR_OK;
}
TvrStatus rec_polygon(TvrPad* pad, const TvrTriStripSet* set, const TvrStripAttributes*, uint32_t) {
  // Only the number of strips is kept, not their points; the surface tests check how a shape was
  // divided, not where it lies.
  record(pad, "strips", nullptr, 0, set ? set->n_strips : -1);
  return TVR_OK;
}
TvrStatus rec_image(TvrPad* pad, void*, const double* at, const int32_t* rect) {
  const float p[3] = {static_cast<float>(at[0]), static_cast<float>(at[1]), static_cast<float>(at[2])};
  // A null rectangle is recorded as -1, which tells it from a part of the image.
  record(pad, "image", p, 1, rect ? rect[2] : -1);
  return TVR_OK;
}
TvrStatus rec_bitmaps(TvrPad* pad, int32_t n, const double* at, const TvrGlyphBitmap*) {
  // The anchors come as doubles and are narrowed to float to fit Call.
  std::vector<float> p(at, at + 3 * n);
  record(pad, "bitmaps", p.data(), n, n);
  return TVR_OK;
}
std::vector<int32_t> g_draw_modes;
int32_t rec_draw_mode(tvri_window*, int32_t mode) {
  g_draw_modes.push_back(mode);
  return 0;
}

// The operations in order, so a test can compare the whole sequence in one line and see both
// missing and extra calls.
std::vector<std::string> ops() {
  std::vector<std::string> out;
  for (const Call& c : g_calls) out.push_back(c.op);
  return out;
}

// Sets the two search components the font lookup needs: CURRENT_DIR, where the tests write their
// own fonts, and VYK_FONT_DIR for dir. The tear-downs empty VYK_FONT_DIR again so that it does not
// reach later tests.
void use_font_dirs(const std::string& dir) {
  ossvc_config_install();
  vyk_search_component_set(u"CURRENT_DIR", u"", SLOT_KIND_CURRENT, nullptr);
  std::u16string d = W(dir);
  vyk_search_component_set(u"VYK_FONT_DIR", d.c_str(), SLOT_KIND_DIR, nullptr);
}

class RdWindow : public LibraryTest {
 protected:
  void SetUp() override {
    use_font_dirs(kDejaVuDir);
    LibraryTest::SetUp();
    // Made after the library has started. If this fails, SetUp stops before w_ is used below.
    ASSERT_EQ(TvrMemWindowCreate(&w_, 2.0, 1.5, 0), TVR_OK);
    // A device that clips the view volume itself: the geometry arrives as
    // the calls gave it.
    w_->current->clip_plane_mask = TVR_PIPE_MASK_ALL;
    // The memory window's own entries are replaced by the recording ones, so the tests see what
    // the layers above the device pass down. Entries not listed here keep their values.
    TvrPadOps& o = w_->current->ops;
    o.draw_line = rec_line;
    o.draw_polyline = rec_polyline;
    o.draw_segments = rec_segments;
    o.draw_polylines = rec_polylines;
    o.draw_polygon = rec_polygon;
    o.draw_image = rec_image;
    o.draw_bitmaps = rec_bitmaps;
    g_calls.clear();
    g_draw_modes.clear();
  }
  void TearDown() override {
    // The window goes while the library is still up, since deleting it is a library call.
    EXPECT_EQ(TvrWindowDelete(w_), TVR_OK);
    g_calls.clear();
    LibraryTest::TearDown();
    vyk_search_component_set(u"VYK_FONT_DIR", u"", SLOT_KIND_DIR, nullptr);
  }
  // Writes a small stroke font and its index into the test's directory and creates the font
  // through the index. A nonzero polygons makes the filled kind. The checks are EXPECT because
  // ASSERT cannot be used in a function that returns a value, so callers test the result for null.
  TvrFont* stroke_font(const std::string& name, int16_t polygons = 0) {
    fontwrite::StrokeFont f = fontwrite::sample_stroke_font();
    f.polygons = polygons;
    EXPECT_TRUE(fontwrite::write_file((cwd_.dir() / (name + ".fnt")).string(),
                                      fontwrite::write_stroke_font(f)));
    EXPECT_TRUE(fontwrite::write_file((cwd_.dir() / (name + ".ndx")).string(),
                                      fontwrite::write_index({name + ".fnt"})));
    TvrFont* font = nullptr;
    EXPECT_EQ(TvrFontCreate(W(name + ".ndx").c_str(), W(name).c_str(), &font), TVR_OK);
    return font;
  }
  // Looks up the current frame on each call, so after a space has been entered it gives the new
  // frame's attributes, not those of the frame below.
  TvrFrameAttributes& attributes() { return w_->current_frame->attributes; }
  TvrWindow* w_ = nullptr;
};

const double kOrigin[3] = {0, 0, 0};
const double kUnitX[3] = {1, 0, 0};

// Runs each kind of geometry call on a window and checks that it reaches the device at once. The
// record is cleared between steps, so each check covers its own calls only.
TEST_F(RdWindow, GeometryIsDrawnAtOnceAndLeavesNothingBehind) {
  ASSERT_EQ(TvrRDSetColor(w_, 1.0, 0.5, 0.0), TVR_OK);
  // Each component is scaled to a byte under a top byte of 0x7f: 1.0 gives ff, 0.5 gives 80 and
  // 0.0 gives 00. The attribute is a signed word, hence the cast.
  EXPECT_EQ(attributes().color, static_cast<int32_t>(0x7fff8000u));
  ASSERT_EQ(TvrRDCreateLine(w_, kOrigin, kUnitX), TVR_OK);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].op, "line");
  EXPECT_EQ(g_calls[0].points, (std::vector<float>{0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(g_calls[0].color, 0x7fff8000u) << "the colour reached the device first";

  // An arc fills its tessellation cache while drawn; the call frees it
  // again (the sanitizer sees a leak otherwise). A half turn of 30 cached
  // steps, merged as far as the window's curve tolerance allows.
  g_calls.clear();
  ASSERT_EQ(TvrRDCreateArc(w_, nullptr, 1.0, 0.0, kPi), TVR_OK);
  ASSERT_EQ(ops(), std::vector<std::string>{"polyline"});
  const std::vector<float>& arc = g_calls[0].points;
  // Three floats a point: at least 3 points, so the arc is not a straight line, and at most 31,
  // the ends of 30 steps.
  ASSERT_GE(arc.size(), 3u * 3);
  EXPECT_LE(arc.size(), 3u * 31);
  // The arc runs from angle 0 to pi on a unit circle, so its first x is 1 and its last is -1. The
  // last point's x is three floats from the end.
  EXPECT_NEAR(arc[0], 1.0f, 1e-6);
  EXPECT_NEAR(arc[arc.size() - 3], -1.0f, 1e-6);
  ASSERT_EQ(TvrRDCreateEllipticArc(w_, nullptr, 2.0, 1.0, 0.0, kPi), TVR_OK);

  // Chunked calls: 150 lines in two pieces; a polyline of 450 points in
  // three pieces that share their joints.
  g_calls.clear();
  std::vector<double> pairs;
  for (int i = 0; i < 150; ++i) pairs.insert(pairs.end(), {0.0, i * 0.01, 0.0, 1.0, i * 0.01, 0.0});
  ASSERT_EQ(TvrRDCreateMultiline(w_, 150, pairs.data()), TVR_OK);
  ASSERT_EQ(ops(), (std::vector<std::string>{"segments", "segments"}));
  // Only the total is checked, 150 lines of 6 floats, so the test does not depend on where the
  // call divides the list.
  EXPECT_EQ(g_calls[0].points.size() + g_calls[1].points.size(), 6u * 150);
  g_calls.clear();
  std::vector<double> long_line;
  for (int i = 0; i < 450; ++i) long_line.insert(long_line.end(), {i * 0.001, 0.0, 0.0});
  ASSERT_EQ(TvrRDCreatePolyline(w_, 450, long_line.data()), TVR_OK);
  size_t points = 0;
  for (const Call& c : g_calls) points += c.points.size() / 3;
  // Three pieces have two joints, and each joint is sent twice: 450 + 2 = 452 points.
  EXPECT_EQ(points, 450u + 2) << "each piece starts where the last ended";

  // Surfaces: a free-standing strip set, drawn and freed.
  g_calls.clear();
  const double a[3] = {0, 0, 0}, b[3] = {0.5, 0.5, 0};
  ASSERT_EQ(TvrRDCreateRectangleSurface(w_, nullptr, a, b), TVR_OK);
  const double square[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  ASSERT_EQ(TvrRDCreatePolygon(w_, nullptr, 4, square), TVR_OK);
  ASSERT_EQ(ops(), (std::vector<std::string>{"strips", "strips"}));
  // The rectangle comes as one strip, while the square given as a general polygon comes as two
  // triangles, each a strip of its own.
  EXPECT_EQ(g_calls[0].number, 1);
  EXPECT_EQ(g_calls[1].number, 2) << "two triangles";

  // An image goes to the device's image operation as given.
  g_calls.clear();
  TvrImage* image = nullptr;
  ASSERT_EQ(TvrImageCreate(&image), TVR_OK);
  ASSERT_EQ(TvrImageSetData(image, TVR_PIXEL_ARGB, 4, 4, nullptr), TVR_OK);
  const int32_t rect[4] = {0, 0, 1, 1};
  const double at[3] = {0.25, 0.5, 0};
  ASSERT_EQ(TvrRDCreateImageRef(w_, image, rect, at), TVR_OK);
  // Without a rectangle and a position the call is still valid, and the missing rectangle reaches
  // the device as null, recorded as -1.
  ASSERT_EQ(TvrRDCreateImageRef(w_, image, nullptr, nullptr), TVR_OK);
  ASSERT_EQ(ops(), (std::vector<std::string>{"image", "image"}));
  EXPECT_EQ(g_calls[0].points, (std::vector<float>{0.25f, 0.5f, 0}));
  EXPECT_EQ(g_calls[0].number, 1);
  EXPECT_EQ(g_calls[1].number, -1);
  TvrImageDelete(image);

  // Refused before anything is drawn; attributed polylines are recorded
  // only.
  g_calls.clear();
  EXPECT_EQ(TvrRDSetLineWidth(w_, 2.0, 60), TVR_INVALID);
  // A single coordinate that is not a number is enough to refuse the line.
  const double far[3] = {1, 0, NAN};
  EXPECT_EQ(TvrRDCreateLine(w_, kOrigin, far), TVR_INVALID);
  // An end angle of 7.0 lies beyond a full turn from 0, which is about 6.283.
  EXPECT_EQ(TvrRDCreateArc(w_, nullptr, 1.0, 0.0, 7.0), TVR_INVALID);
  EXPECT_EQ(TvrRDCreateMultiPolylineWithAtt(w_, 0, nullptr, nullptr), TVR_WRONG_TYPE);
  // Refusals must come before the device is called; a check after drawing would leave entries
  // here.
  EXPECT_TRUE(g_calls.empty());
}

// A window takes the window space only, and no attributed polylines.
TEST_F(RdWindow, WindowsTakeOnlyTheWindowSpace) {
  EXPECT_EQ(TvrRDSetLineWidth(w_, 2.0, 60), TVR_INVALID);
  EXPECT_EQ(TvrRDSetLineWidth(w_, 2.0, 70), TVR_OK);
  EXPECT_EQ(TvrRDCreateLine(w_, kOrigin, kUnitX), TVR_OK);
  EXPECT_EQ(TvrRDCreateMultiPolylineWithAtt(w_, 0, nullptr, nullptr), TVR_WRONG_TYPE);
}

// Sets every text and line attribute and reads it back through the getters. Each value differs
// from the others of its kind, so a getter that read a neighbouring field would be noticed.
TEST_F(RdWindow, AttributesAndGettersUseTheWindowsFrame) {
  TvrFont* f = stroke_font("sample");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(TvrRDSetLineWidth(w_, 0.5, 70), TVR_OK);
  ASSERT_EQ(TvrRDSetPointSize(w_, 0.25, 70), TVR_OK);
  ASSERT_EQ(TvrRDSetTextFont(w_, f), TVR_OK);
  ASSERT_EQ(TvrRDSetTextHeight(w_, 3.0), TVR_OK);
  ASSERT_EQ(TvrRDSetTextThickness(w_, 0.1, 70), TVR_OK);
  ASSERT_EQ(TvrRDSetTextRotAngle(w_, 0.5), TVR_OK);
  ASSERT_EQ(TvrRDSetTextSlantAngle(w_, 0.2), TVR_OK);
  ASSERT_EQ(TvrRDSetTextWidthFactor(w_, 1.5), TVR_OK);
  ASSERT_EQ(TvrRDSetTextMirrored(w_, 1), TVR_OK);
  ASSERT_EQ(TvrRDSetTextUnderlined(w_, 1), TVR_OK);
  ASSERT_EQ(TvrRDSetTextColor(w_, 0x7f00ff00u), TVR_OK);
  ASSERT_EQ(TvrRDSetPrimId(w_, 7), TVR_OK) << "no effect on a window";

  double v = 0;
  int32_t space = 0;
  ASSERT_EQ(TvrRDGetLineWidth(w_, &v, &space), TVR_OK);
  EXPECT_EQ(v, 0.5);
  EXPECT_EQ(space, 70);
  ASSERT_EQ(TvrRDGetPointSize(w_, &v, &space), TVR_OK);
  EXPECT_EQ(v, 0.25);
  void* font = nullptr;
  ASSERT_EQ(TvrRDGetTextFont(w_, &font), TVR_OK);
  EXPECT_EQ(font, f);
  ASSERT_EQ(TvrRDGetTextThickness(w_, &v, &space), TVR_OK);
  EXPECT_EQ(v, 0.1);
  struct Getter {
    const char* name;
    TvrStatus (*fn)(void*, double*);
    double want;
  };
  // These four share one signature, so a table covers them; the getters that also return a space
  // are called one by one above.
  const Getter kGetters[] = {
      {"height", TvrRDGetTextHeight, 3.0},
      {"rotation", TvrRDGetTextRotAngle, 0.5},
      {"slant", TvrRDGetTextSlantAngle, 0.2},
      {"width factor", TvrRDGetTextWidthFactor, 1.5},
  };
  for (const Getter& g : kGetters) {
    SCOPED_TRACE(g.name);
    ASSERT_EQ(g.fn(w_, &v), TVR_OK);
    EXPECT_EQ(v, g.want);
  }
  int16_t on = 0;
  ASSERT_EQ(TvrRDGetTextMirrored(w_, &on), TVR_OK);
  EXPECT_EQ(on, 1);
  ASSERT_EQ(TvrRDGetTextUnderlined(w_, &on), TVR_OK);
  EXPECT_EQ(on, 1);
  uint32_t color = 0;
  ASSERT_EQ(TvrRDGetTextColor(w_, &color), TVR_OK);
  EXPECT_EQ(color, 0x7f00ff00u);
  EXPECT_EQ(TvrRDGetTextHeight(w_, nullptr), TVR_NULL_OUTPUT);
  // Setting and reading attributes must not draw anything.
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(RdWindow, TextIsStrokedInTheTextColourAndTheFrameIsPutBack) {
  TvrFont* f = stroke_font("sample");
  TvrFont* filled = stroke_font("filled", 1);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(filled, nullptr);
  // The general colour is red and the text colour blue, so text drawn in the wrong one shows up.
  ASSERT_EQ(TvrRDSetColor(w_, 1, 0, 0), TVR_OK);
  ASSERT_EQ(TvrRDSetLineWidth(w_, 0.02, 70), TVR_OK);
  ASSERT_EQ(TvrRDSetTextFont(w_, f), TVR_OK);
  ASSERT_EQ(TvrRDSetTextHeight(w_, 0.5), TVR_OK);
  ASSERT_EQ(TvrRDSetTextColor(w_, 0x7f0000ffu), TVR_OK);
  // A copy, taken after all settings and before drawing, to show that the temporary text colour
  // and line settings do not stay in the frame.
  const TvrFrameAttributes before = attributes();

  // 'A' two strokes, 'O' one: the polylines of the stroke font.
  ASSERT_EQ(TvrRDCreateText(w_, u"AO", kOrigin), TVR_OK);
  ASSERT_EQ(ops(), (std::vector<std::string>{"polylines", "polylines", "polylines"}));
  for (const Call& c : g_calls) EXPECT_EQ(c.color, 0x7f0000ffu);
  // What the window drew is what the font gives as polylines at the origin.
  TvrTextRequest r{u"AO", f, {0, 0, 0}, 0.5, 0, 0, 1, 0};
  int32_t count = 0;
  TvrTextPolyline* lines = nullptr;
  ASSERT_EQ(TvrFontTextToPolylines(&r, 1, &count, &lines), TVR_OK);
  ASSERT_EQ(count, 3);
  for (int32_t i = 0; i < count; ++i) {
    // The sizes must agree before the points are compared; otherwise the loop could read past the
    // end of the recorded vector.
    ASSERT_EQ(g_calls[i].points.size(), 3u * lines[i].count);
    for (int32_t k = 0; k < 3 * lines[i].count; ++k)
      EXPECT_NEAR(g_calls[i].points[k], lines[i].points[k], 1e-5) << i << " " << k;
  }
  TvrTextPolylineSetFree(&lines, count);
  // Colour, line style and width as they were.
  EXPECT_EQ(attributes().color, before.color);
  EXPECT_EQ(attributes().line_width, before.line_width);
  EXPECT_EQ(attributes().line_style, before.line_style);

  // A filled stroke font: the polygon as a strip set of its triangles and
  // its outline; underlined: one more polyline of two points.
  g_calls.clear();
  ASSERT_EQ(TvrRDSetTextFont(w_, filled), TVR_OK);
  ASSERT_EQ(TvrRDSetTextUnderlined(w_, 1), TVR_OK);
  ASSERT_EQ(TvrRDCreateText(w_, u"O", kOrigin), TVR_OK);
  ASSERT_EQ(ops(), (std::vector<std::string>{"strips", "polylines", "polylines"}));
  EXPECT_EQ(g_calls[0].number, 2) << "two triangles";
  EXPECT_EQ(g_calls[2].points.size(), 6u);

  // No font and no default font: nothing drawn. The default font serves a
  // frame without one.
  g_calls.clear();
  // The font is taken out of the frame directly to reach the state of a frame without one. The
  // same call is then made twice, before and after a default font is set, so only the default can
  // make the difference.
  attributes().font = nullptr;
  ASSERT_EQ(TvrRDCreateText(w_, u"A", kOrigin), TVR_OK);
  EXPECT_TRUE(g_calls.empty());
  ASSERT_EQ(TvrFontSetDefault(f), TVR_OK);
  ASSERT_EQ(TvrRDCreateText(w_, u"A", kOrigin), TVR_OK);
  EXPECT_FALSE(g_calls.empty());
}

// Records text attributes and a text into a segment's primitive data, then plays the result on the
// window's pad. The recording itself does not draw; the device calls come from
// itvrDisplayPrimData.
TEST_F(RdWindow, RecordedTextPlaysBackWithItsFont) {
  TvrFont* f = stroke_font("sample");
  ASSERT_NE(f, nullptr);
  TvrModel* model = nullptr;
  TvrMdlscheme* scheme = nullptr;
  TvrGPU* gpu = nullptr;
  TvrSegment* segment = nullptr;
  ASSERT_EQ(TvrModelCreate(u"text_model", &model), TVR_OK);
  ASSERT_EQ(TvrModelFindMdlscheme(model, nullptr, &scheme), TVR_OK);
  ASSERT_EQ(TvrGCCreateGPU(scheme, 1, 0, 1, &gpu), TVR_OK);
  ASSERT_EQ(TvrGPUCreateSegment(gpu, 1, &segment), TVR_OK);
  TvrPrimdataGroup* g = nullptr;
  ASSERT_EQ(TvrSegmentGetPrimdata(segment, 16.0, &g), TVR_OK);
  ASSERT_EQ(TvrRDSetTextFont(g, f), TVR_OK);
  ASSERT_EQ(TvrRDSetTextHeight(g, 0.5), TVR_OK);
  ASSERT_EQ(TvrRDSetTextColor(g, 0x7f00ff00u), TVR_OK);
  const double at[3] = {0.25, 0, 0};
  ASSERT_EQ(TvrRDCreateText(g, u"A", at), TVR_OK);
  // The group is updated after the last recording call and before its data is fetched. The fetch
  // below uses the same key, 16.0, that the group was obtained with.
  ASSERT_EQ(TvrPrimdataGroupUpdate(g, 0), TVR_OK);
  void* block = nullptr;
  ASSERT_EQ(itvrSegmentGetPrimdataByKey(segment, 16.0, &block), TVR_OK);

  TvrPad* pad = w_->current;
  // Playback needs a window in its drawing state, so it is bracketed by the begin and end calls.
  ASSERT_EQ(itvrWindowBeginDrawState(w_), TVR_OK);
  ASSERT_EQ(itvrDisplayPrimData(pad, block), TVR_OK);
  ASSERT_EQ(ops(), (std::vector<std::string>{"polylines", "polylines"}));
  EXPECT_EQ(g_calls[0].color, 0x7f00ff00u);
  // The recorded settings were applied to the window's frame during playback; the test did not set
  // them on w_.
  EXPECT_EQ(attributes().font, f);
  EXPECT_EQ(attributes().text_height, 0.5);
  // The record keeps its start point: a second playback draws the same.
  const std::vector<float> first = g_calls[0].points;
  g_calls.clear();
  ASSERT_EQ(itvrDisplayPrimData(pad, block), TVR_OK);
  ASSERT_FALSE(g_calls.empty());
  EXPECT_EQ(g_calls[0].points, first);
  // Only the plain pass draws text.
  g_calls.clear();
  // Any other pass is marked by a nonzero word. It is set back to 0 before the draw state ends, so
  // the window is left in its plain pass.
  pad->current_block->pass_flags_word = 0x2;
  ASSERT_EQ(itvrDisplayPrimData(pad, block), TVR_OK);
  EXPECT_TRUE(g_calls.empty());
  pad->current_block->pass_flags_word = 0;
  ASSERT_EQ(itvrWindowEndDrawState(w_), TVR_OK);
  ASSERT_EQ(TvrModelDelete(model), TVR_OK);
}

// The text attributes a segment set do not reach the next segment: moving
// on to it puts the values of the frame below back.
TEST_F(RdWindow, TextAttributesEndWithTheirSegment) {
  TvrFont* f = stroke_font("sample");
  ASSERT_NE(f, nullptr);
  TvrPad* pad = w_->current;
  ASSERT_EQ(itvrWindowBeginDrawState(w_), TVR_OK);
  // Whatever entering the segment space without a segment prints is caught and dropped to keep the
  // test output readable. The status is kept and asserted only after both captures have ended,
  // since a failing ASSERT returns at once and would leave them open.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const TvrStatus entered = itvrRenderContextEnterSpace(pad, TVR_SPACE_SEGMENT, nullptr);
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(entered, TVR_OK);
  // Frames lie next to each other in memory, so the one below is one step back. Its attributes are
  // copied before anything is changed.
  const TvrFrameAttributes below = (w_->current_frame - 1)->attributes;
  itvrRenderStateSetFont(pad, f);
  itvrRenderStateSetTextHeight(pad, 5.0);
  itvrRenderStateSetTextThickness(pad, 0.2, 60);
  itvrRenderStateSetTextRotAngle(pad, 1.0);
  itvrRenderStateSetTextMirrored(pad, 1);
  // Shows that the setters did change the current frame; without it the comparisons below would
  // also pass if they had done nothing.
  EXPECT_EQ(attributes().font, f);
  ASSERT_EQ(itvrRenderContextUpdateSegmentSpace(pad, nullptr), TVR_OK);
  EXPECT_EQ(attributes().font, below.font);
  EXPECT_EQ(attributes().text_height, below.text_height);
  EXPECT_EQ(attributes().text_thickness, below.text_thickness);
  EXPECT_EQ(attributes().text_thickness_space, below.text_thickness_space);
  EXPECT_EQ(attributes().text_rotation, below.text_rotation);
  EXPECT_EQ(attributes().text_mirrored, below.text_mirrored);
  // Spaces are left in the reverse order of entry, before the draw state ends.
  ASSERT_EQ(itvrRenderContextExitSpace(pad, TVR_SPACE_SEGMENT), TVR_OK);
  ASSERT_EQ(itvrWindowEndDrawState(w_), TVR_OK);
}

TEST_F(RdWindow, DrawModeReachesTheDriverWindow) {
  ASSERT_NE(w_->driver_window, nullptr);
  // Only this entry of the driver window is replaced, so g_draw_modes gets exactly what the
  // library sends to the device.
  w_->driver_window->graph_fns.set_draw_mode = rec_draw_mode;
  const struct {
    // Mode 2 is the only one sent as 0; 0, 1 and 3 all arrive as 1.
    int32_t mode, device;
  } kModes[] = {{2, 0}, {1, 1}, {0, 1}, {3, 1}};
  for (const auto& c : kModes) {
    g_draw_modes.clear();
    EXPECT_EQ(TvrRDSetDrawMode(w_, c.mode), TVR_OK);
    // Comparing with a list of one also shows that the device is told once for each call.
    EXPECT_EQ(g_draw_modes, std::vector<int32_t>{c.device}) << c.mode;
  }
  g_draw_modes.clear();
  EXPECT_EQ(TvrRDSetDrawMode(nullptr, 2), TVR_NOT_SUPPORTED);
  EXPECT_TRUE(g_draw_modes.empty());
}

// ---- The software device ----

class SoftGlyphs : public SoftDevice {
 protected:
  void SetUp() override {
    use_font_dirs(kDejaVuDir);
    SoftDevice::SetUp();
    // A uniform background lets changed(0) find the drawn pixels as those that differ from it.
    fill(0, 0xFFFFFFFFu);
    rs().device_color = 0x7f00ff00u;
  }
  void TearDown() override {
    SoftDevice::TearDown();
    vyk_search_component_set(u"VYK_FONT_DIR", u"", SLOT_KIND_DIR, nullptr);
  }
};

// An 'L' of 3 columns and 4 rows, bottom row first: the foot, then the stem.
const uint8_t kL[4] = {0xE0, 0x80, 0x80, 0x80};

TvrGlyphBitmap glyph_l() {
  TvrGlyphBitmap g{};
  // A width of 8 takes one byte a row, so the four bytes of kL are the four rows.
  g.width = 8;
  g.rows = 4;
  // The field is not const, so the cast is needed; the bitmap is passed to be read only.
  g.bits = const_cast<uint8_t*>(kL);
  return g;
}

TEST_F(SoftGlyphs, BitsLandAtTheAnchorBottomRowFirst) {
  const TvrGlyphBitmap g[2] = {glyph_l(), glyph_l()};
  // Anchors are rounded down, not towards zero: 5.7 becomes 5 and -1.5 becomes -2. With -1 the
  // second glyph would show two columns of its foot instead of one.
  const double at[6] = {5.7, 3.2, 0, -1.5, 20.0, 0};
  ASSERT_EQ(pad()->ops.draw_bitmaps(pad(), 2, at, g), TVR_OK);
  // The first at (5, 3); the second at (-2, 20): its stem off the buffer,
  // its foot's last column at x = 0, its top row cut at the last row 23.
  const PixelSet want = {{5, 3}, {6, 3}, {7, 3}, {5, 4}, {5, 5}, {5, 6}, {0, 20}};
  EXPECT_EQ(changed(0), want);
  // The top byte of the device colour 0x7f00ff00 does not reach the buffer.
  EXPECT_EQ(color(5, 3), 0x0000FF00u);
  EXPECT_EQ(depth(5, 3), 0xFFFFFFFFu) << "no depth written";
}

TEST_F(SoftGlyphs, SmallOutlineTextArrivesAsUprightBitmaps) {
  TvrFont* f = nullptr;
  ASSERT_EQ(TvrFontCreate(u"DejaVuSans.ttf", u"dejavu", &f), TVR_OK);
  // Model units are pixels: D = 1.
  pad_->current_block = &rs();
  // Identity matrices in both directions make a text height of 8.0 eight pixels and the start
  // point the pixel (4, 6).
  tvrM4x4Identity(&rs().model_to_device);
  tvrM4x4Identity(&window_->matrices.from_device);
  TvrFrameAttributes& a = window_->frames[0].attributes;
  a.font = f;
  a.text_height = 8.0;
  a.text_width_factor = 1.0;
  // The text colour differs from the frame's general colour below, so the pixels show which one
  // was used.
  a.text_color = 0x7f0000ffu;
  a.color = 0x7fff0000u;
  double at[3] = {4, 6, 0};
  ASSERT_EQ(itvrStrokeText(window_.get(), u"L", at, nullptr, nullptr), TVR_OK);
  // The start point is also an output: the call moves it along by the text's width, ready for a
  // text that follows.
  EXPECT_GT(at[0], 4) << "the position advanced";
  const PixelSet px = changed(0);
  ASSERT_FALSE(px.empty());
  // Every changed pixel has the full text colour, so glyph edges are not blended with the
  // background.
  for (const auto& p : px) EXPECT_EQ(color(p.first, p.second), 0x000000FFu);
  // Upright: the stem is the leftmost column and the foot the lowest row,
  // on the base line; the foot is wider than the stem's top.
  std::map<int32_t, std::set<int32_t>> rows;
  for (const auto& p : px) rows[p.second].insert(p.first);
  // Map and sets are sorted, so the first key is the lowest row and the first element of a row its
  // leftmost column.
  const int32_t bottom = rows.begin()->first, top = rows.rbegin()->first;
  EXPECT_EQ(bottom, 6);
  EXPECT_GT(rows[bottom].size(), rows[top].size());
  EXPECT_EQ(*rows[bottom].begin(), *rows[top].begin());
  EXPECT_EQ(a.color, 0x7fff0000) << "the colour was put back";
}

}  // namespace
