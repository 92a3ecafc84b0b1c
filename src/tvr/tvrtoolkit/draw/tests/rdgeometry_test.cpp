// RD geometry calls: arc angles and spans, polyline pieces, rectangles, the
// validation of tri-strip sets, and polygon surfaces against the GLU
// tessellator.
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/scene/tvr_primattr.h"
#include "tvr/tvrtoolkit/scene/tests/prim_test_util.h"

namespace {

using Kinds = std::vector<int32_t>;
constexpr double kPi = 3.141592653589793;

// Each case records into a freshly opened group and reads the arcs back after the close. The
// checks expect at most one record per case, so they rely on open() replacing what the previous
// group left in the segment; otherwise the counts would add up from case to case.
TEST_F(PrimTest, ArcSpansAndAngles) {
  // The diagonal sits at indices 0, 4 and 8, so nine packed matrix values come first and three
  // more follow. Here the axes have length 2, which is refused; kNearlyOne is off by 1e-5 and
  // stays within the tolerance of 0.0001.
  const double kScaled[12] = {2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0};
  const double kNearlyOne[12] = {1.00001, 0, 0, 0, 1.00001, 0, 0, 0, 1.00001, 0, 0, 0};
  struct Case {
    const char* name;
    const double* placement;
    double radius, start, end;
    TvrStatus rc;
    float angle1, angle2;
  };
  // A full turn is about 6.283, so a span of 7 is too long. A negative start is moved up by one
  // turn and the span is kept: -pi/2 to 3 pi/2 becomes 3 pi/2 to 7 pi/2, about 4.712 to 10.996.
  // The start of 1e300 needs fmod, because taking 2 pi away from it repeatedly would leave the
  // double unchanged and never finish.
  const Case kCases[] = {
      {"a span just below 0 is 0", nullptr, 1, 0, -0.0005, TVR_OK, 0, 0},
      {"a span of 7 is refused", nullptr, 1, 0, 7, TVR_INVALID, 0, 0},
      {"-pi/2 starts at 3 pi/2", nullptr, 1, -kPi / 2, 3 * kPi / 2, TVR_OK,
       static_cast<float>(3 * kPi / 2), static_cast<float>(3 * kPi / 2 + 2 * kPi)},
      {"a start of 1e300 returns at once", nullptr, 1, 1e300, 1e300, TVR_OK,
       static_cast<float>(std::fmod(1e300, 2 * kPi)), static_cast<float>(std::fmod(1e300, 2 * kPi))},
      {"a NaN start", nullptr, 1, NAN, 1, TVR_INVALID, 0, 0},
      {"an infinite end", nullptr, 1, 0, INFINITY, TVR_INVALID, 0, 0},
      {"a NaN radius", nullptr, NAN, 0, 1, TVR_INVALID, 0, 0},
      {"a radius below 1e-8", nullptr, 1e-9, 0, 1, TVR_INVALID, 0, 0},
      {"a scaled placement", kScaled, 1, 0, 1, TVR_INVALID, 0, 0},
      {"a scale within 0.0001", kNearlyOne, 1, 0, 1, TVR_OK, 0, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrPrimdataGroup* g = open();
    EXPECT_EQ(TvrRDCreateArc(g, c.placement, c.radius, c.start, c.end), c.rc);
    close(g);
    auto r = records();
    // A refused call must leave nothing behind in the group, not even a partly filled arc. This is
    // an ASSERT because the code below indexes r[0].
    ASSERT_EQ(r.size(), c.rc == TVR_OK ? 1u : 0u);
    if (r.empty()) continue;
    auto* arc = static_cast<TvrPrimArc*>(r[0]);
    EXPECT_FLOAT_EQ(arc->angle1, c.angle1);
    EXPECT_FLOAT_EQ(arc->angle2, c.angle2);
    // This also holds for kNearlyOne: a placement is passed there, yet the arc carries no
    // orientation of its own.
    EXPECT_EQ(arc->plane_orientation, nullptr);
  }
  TvrPrimdataGroup* g = open();
  // The first radius may not be smaller than the second: 1 and 2 are refused, while 2 and 1 are
  // recorded.
  EXPECT_EQ(TvrRDCreateEllipticArc(g, nullptr, 1.0, 2.0, 0, 1), TVR_INVALID);
  EXPECT_EQ(TvrRDCreateEllipticArc(g, nullptr, 2.0, 1.0, 0, 1), TVR_OK);
  // A segment handle in place of a primdata group is told apart by its type. The kinds checked
  // below show that neither this call nor the refused ellipse added a record.
  EXPECT_EQ(TvrRDCreateArc(segment_, nullptr, 1, 0, 1), TVR_WRONG_TYPE);
  close(g);
  EXPECT_EQ(kinds(), Kinds{TVR_T_PRIM_ELLIPTIC_ARC});
}

TEST_F(PrimTest, PolylinePiecesAndMultiPolylines) {
  std::vector<double> pts(3 * 400);
  // The x of each point is its own index, with y and z zero, so a coordinate read back from a
  // record tells which point it came from.
  for (int i = 0; i < 400; ++i) pts[3 * i] = i;
  struct Case {
    const char* name;
    std::vector<int32_t> counts;  // one polyline call for a single count
    Kinds kinds;
  };
  // Neighbouring pieces repeat their joining point, so two pieces of 200 cover 200 + 200 - 1 = 399
  // points. For several polylines the limit of 200 applies to the sum of the counts: 100 + 100
  // still fits in one record, 100 + 101 does not.
  const Case kCases[] = {
      {"399 points are two pieces of 200", {399},
       {TVR_T_PRIM_MULTI_POLYLINE, TVR_T_PRIM_MULTI_POLYLINE}},
      {"a total of 200 is one record", {100, 100}, {TVR_T_PRIM_MULTI_POLYLINE}},
      {"a total of 201 goes polyline by polyline", {100, 101},
       {TVR_T_PRIM_MULTI_POLYLINE, TVR_T_PRIM_LINE}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrPrimdataGroup* g = open();
    // A case has either one count or exactly two, as the multi-polyline call below passes a
    // literal 2. The counts of a case may add up to at most the 400 points held in pts.
    if (c.counts.size() == 1)
      ASSERT_EQ(TvrRDCreatePolyline(g, c.counts[0], pts.data()), TVR_OK);
    else
      ASSERT_EQ(TvrRDCreateMultiPolyline(g, 2, c.counts.data(), pts.data()), TVR_OK);
    close(g);
    EXPECT_EQ(kinds(), c.kinds);
  }
  // The pieces of 399 share the point 199.
  TvrPrimdataGroup* g = open();
  ASSERT_EQ(TvrRDCreatePolyline(g, 399, pts.data()), TVR_OK);
  close(g);
  auto r = records();
  auto* a = static_cast<TvrPrimMultiPolyline*>(r[0]);
  auto* b = static_cast<TvrPrimMultiPolyline*>(r[1]);
  EXPECT_EQ(a->span[0], 200u);
  EXPECT_EQ(b->span[0], 200u);
  // Points take three floats, so index 3 * 199 is the x of the first piece's last point. The
  // second piece must begin with that same point, or the drawn line would have a gap between 199
  // and 200.
  EXPECT_EQ(a->pts[3 * 199], 199.0f);
  EXPECT_EQ(b->pts[0], 199.0f);

  g = open();
  const double bad[6] = {0, 0, 0, NAN, 0, 0};
  // The NaN is the x of the second point. This call and the empty point set are both refused
  // without a record, so the two kinds expected below come from the 250 points alone, which are
  // split over two records.
  EXPECT_EQ(TvrRDCreatePolyline(g, 2, bad), TVR_INVALID);
  EXPECT_EQ(TvrRDCreateMultiPoint(g, 0, pts.data()), TVR_INVALID);
  EXPECT_EQ(TvrRDCreateMultiPoint(g, 250, pts.data()), TVR_OK);
  close(g);
  EXPECT_EQ(kinds(), (Kinds{TVR_T_PRIM_MULTI_POINT, TVR_T_PRIM_MULTI_POINT}));
}

TEST_F(PrimTest, Rectangles) {
  const double a[3] = {0, 0, 1};
  struct Case {
    const char* name;
    double bz;
    TvrStatus rc;
  };
  // The two corners must lie in one z plane, with a tolerance somewhere between 1e-9 and 1e-7.
  // Keep the accepted case last: the checks after the loop read the records it leaves in the
  // segment, and a refused case leaves none.
  const Case kCases[] = {{"corners 1e-7 apart in z", 1 + 1e-7, TVR_INVALID},
                         {"corners 1e-9 apart in z", 1 + 1e-9, TVR_OK}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const double b[3] = {2, 3, c.bz};
    TvrPrimdataGroup* g = open();
    EXPECT_EQ(TvrRDCreateRectangle(g, nullptr, a, b), c.rc);
    EXPECT_EQ(TvrRDCreateRectangleSurface(g, nullptr, a, b), c.rc);
    close(g);
    // The tri-strip set is listed ahead of the polyline, and the casts after the loop depend on
    // this order: r[0] is taken as the set and r[1] as the polyline.
    EXPECT_EQ(kinds(), c.rc == TVR_OK ? (Kinds{TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT,
                                               TVR_T_PRIM_MULTI_POLYLINE})
                                      : Kinds{});
  }
  auto r = records();
  auto* poly = static_cast<TvrPrimMultiPolyline*>(r[1]);
  EXPECT_EQ(poly->span[0], 5u);
  // The outline has four corners plus the first one repeated. The pointer offset of 12 counts
  // floats, which is the start of the fifth point, while the length of 12 counts bytes, which is
  // one point of three floats.
  EXPECT_EQ(memcmp(poly->pts, poly->pts + 12, 12), 0) << "closed";
  auto* set = static_cast<TvrTriStripSet*>(r[0]);
  EXPECT_EQ(set->coloring_directives, 0x10000u);
  EXPECT_EQ(set->oa_bit_mask, 1u);
}

TEST_F(PrimTest, TriStripSetValidation) {
  // The arrays are sized for one strip of four vertices: three values each for positions, six for
  // position and normal interleaved, two for coordinates and one colour. A longer strip in the
  // table needs longer arrays, here and in the float copies below.
  double pos[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  double inter[24] = {};
  double uv[8] = {};
  uint32_t colors[4] = {};
  // The double form takes one pointer per strip, hence these arrays of one pointer. The
  // single-precision form takes the flat array itself.
  double* P[1] = {pos};
  double* I[1] = {inter};
  double* UV[1] = {uv};
  uint32_t* C[1] = {colors};
  struct Case {
    const char* name;
    int16_t solid;
    uint32_t real_faces;
    int32_t solid_id;
    uint32_t dir, flags;
    bool positions, interleaved, front_uv, back_uv, front_colors;
    int32_t count;
    TvrStatus rc;
  };
  // The number in a case name is the rule it breaks. Broken rules answer TVR_FAILED, a bad vertex
  // count TVR_INVALID. Flags and pointers are set separately so that they can disagree: 0xA asks
  // for interleaved vertices and front coordinates but passes no front_uv. 0x2A is 0x2 + 0x8 +
  // 0x20, so coordinates and colours are both asked for on the front, which may have one of them.
  const Case kCases[] = {
      {"plain positions", 0, 3, -1, 0x10000, 0x1, true, false, false, false, false, 4, TVR_OK},
      {"1: solid with two faces", 1, 2, 5, 0, 0x1, true, false, false, false, false, 4, TVR_FAILED},
      {"1: an id without solid", 0, 3, 5, 0, 0x1, true, false, false, false, false, 4, TVR_FAILED},
      {"2: flags 3", 0, 3, -1, 0, 0x3, true, true, false, false, false, 4, TVR_FAILED},
      {"2: flag 4", 0, 3, -1, 0, 0x4, false, true, false, false, false, 4, TVR_FAILED},
      {"3: coordinates without normals", 0, 3, -1, 0, 0x9, true, false, true, false, false, 4,
       TVR_FAILED},
      {"3: lit faces without normals", 0, 3, -1, 0x4, 0x1, true, false, false, false, false, 4,
       TVR_FAILED},
      {"4: no positions", 0, 3, -1, 0, 0x1, false, false, false, false, false, 4, TVR_FAILED},
      {"5: two front items", 0, 3, -1, 0, 0x2A, false, true, true, false, true, 4, TVR_FAILED},
      {"5: front colours and background front", 0, 3, -1, 0x10, 0x21, true, false, false, false,
       true, 4, TVR_FAILED},
      {"6: front coordinates missing", 0, 3, -1, 0, 0xA, false, true, false, false, false, 4,
       TVR_FAILED},
      {"7: back lit and background back", 0, 3, -1, 0x28, 0x2, false, true, false, false, false,
       4, TVR_FAILED},
      {"8: back coordinates missing", 0, 3, -1, 0, 0x1A, false, true, true, false, false, 4,
       TVR_FAILED},
      {"9: front coordinates without their twin", 0, 3, -1, 0x10000, 0xA, false, true, true,
       false, false, 4, TVR_FAILED},
      {"9: front face pair without its twin", 0, 3, -1, 0x10001, 0x1, true, false, false, false,
       false, 4, TVR_FAILED},
      {"a strip of one vertex", 0, 3, -1, 0, 0x1, true, false, false, false, false, 1, TVR_INVALID},
  };
  float posf[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  float interf[24] = {};
  float uvf[8] = {};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both forms name the same fields.
    auto fill = [&c](auto* a, auto pos, auto inter, auto uv, auto colors) {
      a->directives = c.dir;
      a->flags = c.flags;
      // Pointers the case does not name stay null from the value-initialised struct, which is how
      // a flag can ask for an array that is absent.
      if (c.positions) a->positions = pos;
      if (c.interleaved) a->interleaved = inter;
      if (c.front_uv) a->front_uv = uv;
      if (c.back_uv) a->back_uv = uv;
      if (c.front_colors) a->front_colors = colors;
    };
    TvrPrimAttrArray d{};
    fill(&d, P, I, UV, C);
    // The initialiser is positional and its order differs from Case: the solid id comes before the
    // number of real faces. The last value is swapped_corners.
    TvrStripOptions o{c.solid, c.solid_id, c.real_faces, 1, 10, 0};
    TvrPrimdataGroup* g = open();
    EXPECT_EQ(itvrRDCreateTriStripSetWithAtt(g, &o, 1, &c.count, &d), c.rc);
    close(g);
    EXPECT_EQ(records().size(), c.rc == TVR_OK ? 1u : 0u);
    // The single-precision form answers the same.
    TvrStripAttributes f{};
    fill(&f, posf, interf, uvf, colors);
    g = open();
    EXPECT_EQ(itvrRDCreateTriStripSetFromAttributes(g, &o, 1, &c.count, &f), c.rc);
    close(g);
    EXPECT_EQ(records().size(), c.rc == TVR_OK ? 1u : 0u);
  }
  // Non-finite positions, in either form.
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    const int32_t four = 4;
    TvrStripOptions o{0, -1, 3, 1, 10, 0};
    TvrPrimAttrArray d{};
    d.directives = 0x10000;
    d.flags = 0x1;
    d.positions = P;
    // Index 7 is the y of the third vertex. The double form sees the change through P, which
    // points at pos, so the pointer table needs no update.
    pos[7] = bad;
    TvrPrimdataGroup* g = open();
    EXPECT_EQ(itvrRDCreateTriStripSetWithAtt(g, &o, 1, &four, &d), TVR_INVALID);
    TvrStripAttributes f{};
    f.directives = 0x10000;
    f.flags = 0x1;
    f.positions = posf;
    posf[7] = static_cast<float>(bad);
    EXPECT_EQ(itvrRDCreateTriStripSetFromAttributes(g, &o, 1, &four, &f), TVR_INVALID);
    close(g);
    EXPECT_TRUE(records().empty());
    // Index 7 held 1 in both arrays before the loop, so this puts back the finite triangle strip.
    pos[7] = posf[7] = 1;
  }
  // Single-precision positions: any coordinate of any vertex, first and last
  // included, packed or interleaved, in strips or in separate triangles
  // given the other way round; normals are not positions.
  struct Place {
    const char* name;
    uint32_t flags;
    bool swapped;
    int at;  // float index in the array
    TvrStatus rc;
  };
  // There are six vertices. Packed ones take three floats, so the last z is at 17. Interleaved
  // ones take six with the normal in the last three: 8 is 1 * 6 + 2, the second vertex's z; 27 is
  // 4 * 6 + 3, the fifth vertex's normal; 32 is 5 * 6 + 2, the last z, and 33 already belongs to
  // that vertex's normal.
  const Place kPlaces[] = {
      {"packed, first x", 0x1, false, 0, TVR_INVALID},
      {"packed, third y", 0x1, false, 7, TVR_INVALID},
      {"packed, last z", 0x1, false, 17, TVR_INVALID},
      {"interleaved, second z", 0x2, false, 8, TVR_INVALID},
      {"interleaved, last x", 0x2, false, 30, TVR_INVALID},
      {"interleaved, a normal", 0x2, false, 27, TVR_OK},
      {"swapped triangles, second corner", 0x2, true, 6, TVR_INVALID},
      {"swapped triangles, last corner", 0x2, true, 32, TVR_INVALID},
      {"swapped triangles, a normal", 0x2, true, 33, TVR_OK},
      {"swapped packed triangles, first x", 0x1, true, 0, TVR_INVALID},
      {"swapped packed triangles, last z", 0x1, true, 17, TVR_INVALID},
  };
  for (const Place& c : kPlaces) {
    for (float bad : {std::nanf(""), HUGE_VALF, -HUGE_VALF}) {
      SCOPED_TRACE(c.name);
      // Six interleaved vertices fill the 36 floats; packed cases use the first 18. The filler
      // below runs from -3 to 3, so the planted value is the one entry that is not finite.
      std::vector<float> a(36);
      for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<float>(i % 7) - 3;
      a[static_cast<size_t>(c.at)] = bad;
      TvrStripAttributes f{};
      // The directives have to suit the layout. 0xC contains 0x4, which the table above shows
      // refused when there are no normals, so it goes with the interleaved array; packed positions
      // take 0x10000.
      f.directives = c.flags == 0x1 ? 0x10000 : 0xC;
      f.flags = c.flags;
      (c.flags == 0x1 ? f.positions : f.interleaved) = a.data();
      TvrStripOptions o{0, -1, 3, 1, 10, static_cast<int16_t>(c.swapped ? 1 : 0)};
      // Swapped corners are accepted for three-vertex strips alone, so those cases describe the
      // six vertices as two triangles. The interleaved cases do the same, and packed unswapped
      // ones form a single strip of six, for which the second entry of strips is not counted.
      const bool one_strip = c.flags == 0x1 && !c.swapped;
      const int32_t strips[2] = {one_strip ? 6 : 3, 3};
      TvrPrimdataGroup* g = open();
      EXPECT_EQ(itvrRDCreateTriStripSetFromAttributes(g, &o, one_strip ? 1 : 2, strips, &f), c.rc);
      close(g);
      EXPECT_EQ(records().size(), c.rc == TVR_OK ? 1u : 0u);
    }
  }
  TvrPrimdataGroup* g = open();
  const int32_t four = 4;
  // Missing attributes are answered with TVR_WRONG_TYPE, and the answer stays the same when the
  // counts are null as well.
  EXPECT_EQ(TvrRDCreateTriStripSetWithAtt(g, 0, -1, 1, &four, nullptr), TVR_WRONG_TYPE);
  EXPECT_EQ(TvrRDCreateTriStripSetWithAtt(g, 0, -1, 1, nullptr, nullptr), TVR_WRONG_TYPE);
  close(g);
}

// The double form narrows its arrays into the single-precision one: given
// the same values, both write the same record.
TEST_F(PrimTest, TriStripSetFormsRecordTheSameData) {
  const std::vector<int32_t> counts = {4, 3};
  // A strip of n vertices has 2n - 3 edges, so the strips of four and three vertices have 5 and 3.
  // The edge-kind array must hold one entry for each.
  const int32_t n = 7, edges = 5 + 3;
  std::vector<float> pos, inter, front, back;
  std::vector<uint32_t> colors;
  std::vector<int32_t> kinds;
  for (int k = 0; k < n; ++k) {
    // Thirds and tenths have no exact binary form, so these values use the full float precision.
    // Widening a float to double is exact and narrowing it again returns the same float, which is
    // why the two records can be compared byte for byte.
    const float f = 0.1f * static_cast<float>(k) + 1.0f / 3.0f;
    pos.insert(pos.end(), {f, 2 * f, -f});
    inter.insert(inter.end(), {f, -f, 3 * f, 0, 0.6f, 0.8f});
    front.insert(front.end(), {f, 1 - f});
    back.insert(back.end(), {1 - f, f});
    colors.push_back(0x10203 * static_cast<uint32_t>(k + 1));
  }
  for (int k = 0; k < edges; ++k) kinds.push_back(k % 2 ? 0x1000000 : 0x3000000);
  struct Case {
    const char* what;
    uint32_t dir, flags;
  };
  const Case kCases[] = {
      {"positions", 0x10000, 0x1},
      {"normals, both sides' coordinates, edge kinds", 0xC, 0x2 | 0x8 | 0x10 | 0x100},
      {"front colours, back as front", 0x1000C, 0x2 | 0x20 | 0x40},
      {"surface colours", 0xC, 0x2 | 0x200 | 0x400},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Both forms name the same fields.
    auto fill = [&c](auto* a, auto pos, auto inter, auto front, auto back, auto colors, auto kinds) {
      // Unlike in the validation test, the pointers are set whatever the flags say, so an array
      // that is present but not flagged must be treated alike by both forms.
      a->directives = c.dir;
      a->flags = c.flags;
      a->positions = pos;
      a->interleaved = inter;
      a->front_uv = front;
      a->back_uv = back;
      a->front_colors = a->back_colors = colors;
      a->edge_types = kinds;
      a->front_surface_color = 0x336699;
      a->back_surface_color = 0x996633;
    };
    TvrStripAttributes f{};
    fill(&f, pos.data(), inter.data(), front.data(), back.data(), colors.data(), kinds.data());
    // The same values per strip, widened.
    std::vector<std::vector<double>> wide;
    auto per_strip = [&](const std::vector<float>& a, int comps) {
      std::vector<double*> out;
      int64_t at = 0;
      for (int32_t len : counts) {
        // The inner vectors own the widened values, and out keeps pointers into them. Growing wide
        // moves the inner vectors, which leaves their buffers in place, so pointers handed out by
        // earlier calls stay valid. With counts 4 and 3 and three components, the strips take
        // elements 0 to 11 and 12 to 20.
        wide.emplace_back(a.begin() + at * comps, a.begin() + (at + len) * comps);
        out.push_back(wide.back().data());
        at += len;
      }
      return out;
    };
    auto P = per_strip(pos, 3), I = per_strip(inter, 6), F = per_strip(front, 2),
         B = per_strip(back, 2);
    // Colours and edge kinds have the same type in both forms, so the strips point straight into
    // the flat arrays. The second strip starts at vertex 4 and, as the first has 2 * 4 - 3 edges,
    // at edge 5.
    std::vector<uint32_t*> C = {colors.data(), colors.data() + 4};
    std::vector<int32_t*> K = {kinds.data(), kinds.data() + 5};
    TvrPrimAttrArray d{};
    fill(&d, P.data(), I.data(), F.data(), B.data(), C.data(), K.data());

    TvrSegment* other = nullptr;
    // The second form records into a segment of its own, as reopening the first would replace the
    // record to compare with. It is deleted at the end of each round, and the next round creates
    // it again under the same id.
    ASSERT_EQ(TvrGPUCreateSegment(gpu_, 2, &other), TVR_OK);
    TvrStripOptions o{1, 7, 3, 1, 10, 0};
    TvrPrimdataGroup* g = open();
    ASSERT_EQ(itvrRDCreateTriStripSetWithAtt(g, &o, 2, counts.data(), &d), TVR_OK);
    close(g);
    g = open(other);
    ASSERT_EQ(itvrRDCreateTriStripSetFromAttributes(g, &o, 2, counts.data(), &f), TVR_OK);
    close(g);
    auto a = records(), b = records(other);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    auto* x = static_cast<TvrTriStripSet*>(a[0]);
    auto* y = static_cast<TvrTriStripSet*>(b[0]);
    ASSERT_EQ(x->size, y->size);
    // The header is compared field by field because it also holds pointers, such as
    // strip_measures, whose values differ between two records. The byte comparison starts behind
    // it, at x + 1, and the equal sizes asserted above keep it within both records.
    EXPECT_EQ(x->num_offsets, y->num_offsets);
    EXPECT_EQ(x->n_strips, y->n_strips);
    EXPECT_EQ(x->tristripset_attribs, y->tristripset_attribs);
    EXPECT_EQ(x->size_factor, y->size_factor);
    EXPECT_EQ(x->real_faces, y->real_faces);
    EXPECT_EQ(x->solid_id, y->solid_id);
    EXPECT_EQ(x->calc_uv_revision, y->calc_uv_revision);
    EXPECT_EQ(x->coloring_directives, y->coloring_directives);
    EXPECT_EQ(x->oa_bit_mask, y->oa_bit_mask);
    // Offsets, counts and arrays, byte for byte.
    const size_t tail = static_cast<size_t>(x->size) - sizeof(TvrTriStripSet);
    EXPECT_EQ(memcmp(x + 1, y + 1, tail), 0);
    ASSERT_TRUE(x->strip_measures && y->strip_measures);
    EXPECT_EQ(memcmp(x->strip_measures, y->strip_measures, 2 * sizeof(double)), 0);
    EXPECT_EQ(TvrSegmentDelete(other), TVR_OK);
  }
}

// Separate triangles given with their second and third vertex the other way
// round record as the same triangles given in order: byte for byte, every
// per-vertex array, the measures and the unused bytes behind the arrays.
// Only sets of three-vertex strips may be given so.
TEST_F(PrimTest, SwappedCornersRecordAsTheTrianglesInOrder) {
  const int32_t counts[3] = {3, 3, 3};
  std::vector<float> inter, uv;
  std::vector<uint32_t> colors;
  for (int k = 0; k < 9; ++k) {
    const float f = static_cast<float>(k);
    // The points lie on a parabola, so no three of them are in one line and each triangle has an
    // area to measure.
    inter.insert(inter.end(), {f, f * f, 1 - f, 0, 0, 1});
    uv.insert(uv.end(), {f / 9, 1 - f / 9});
    colors.push_back(0x10101u * static_cast<uint32_t>(k + 1));
  }
  // Exchanges vertices 3t + 1 and 3t + 2 of each triangle in a copy. With six components the first
  // triangle swaps elements 6 to 11 with 12 to 17. Each per-vertex array must go through this, or
  // corners and their attributes would no longer match.
  auto swapped = [](const auto& a, int comps) {
    auto out = a;
    for (int t = 0; t < 3; ++t)
      for (int k = 0; k < comps; ++k) std::swap(out[(3 * t + 1) * comps + k], out[(3 * t + 2) * comps + k]);
    return out;
  };
  struct Case {
    const char* what;
    uint32_t dir, flags;
  };
  const Case kCases[] = {
      {"normals and coordinates", 0xC, 0x2 | 0x8 | 0x10},
      {"normals and colours, back as front", 0x1000C, 0x2 | 0x20 | 0x40},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The struct returned holds bare pointers into the vectors, which must outlive the create
    // calls. Taking them by non-const reference keeps a temporary from being passed.
    auto attributes = [&](std::vector<float>& i, std::vector<float>& t, std::vector<uint32_t>& k) {
      TvrStripAttributes a{};
      a.directives = c.dir;
      a.flags = c.flags;
      a.interleaved = i.data();
      a.front_uv = a.back_uv = t.data();
      a.front_colors = a.back_colors = k.data();
      return a;
    };
    std::vector<float> i2 = swapped(inter, 6), t2 = swapped(uv, 2);
    std::vector<uint32_t> k2 = swapped(colors, 1);
    TvrStripAttributes given = attributes(i2, t2, k2), in_order = attributes(inter, uv, colors);
    TvrStripOptions o{0, -1, 3, 0, 10, 0};
    // Each case gets two ids of its own from its place in the table: 20 and 21 for the first, 22
    // and 23 for the second.
    const int32_t id = static_cast<int32_t>(20 + 2 * (&c - kCases));
    TvrSegment *plain = nullptr, *other = nullptr;
    ASSERT_EQ(TvrGPUCreateSegment(gpu_, id, &plain), TVR_OK);
    ASSERT_EQ(TvrGPUCreateSegment(gpu_, id + 1, &other), TVR_OK);
    TvrPrimdataGroup* g = open(plain);
    ASSERT_EQ(itvrRDCreateTriStripSetFromAttributes(g, &o, 3, counts, &in_order), TVR_OK);
    close(g);
    o.swapped_corners = 1;
    g = open(other);
    ASSERT_EQ(itvrRDCreateTriStripSetFromAttributes(g, &o, 3, counts, &given), TVR_OK);
    // A single strip of four among the triangles is enough to refuse the set. The refusal happens
    // in a group that already holds a record, and the later size check shows that this record
    // stays and no other joins it.
    const int32_t mixed[2] = {3, 4};
    EXPECT_EQ(itvrRDCreateTriStripSetFromAttributes(g, &o, 2, mixed, &given), TVR_INVALID);
    close(g);
    auto a = records(plain), b = records(other);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    auto* x = static_cast<TvrTriStripSet*>(a[0]);
    auto* y = static_cast<TvrTriStripSet*>(b[0]);
    ASSERT_EQ(x->size, y->size);
    EXPECT_EQ(memcmp(x + 1, y + 1, static_cast<size_t>(x->size) - sizeof(TvrTriStripSet)), 0);
    EXPECT_EQ(memcmp(x->strip_measures, y->strip_measures, 3 * sizeof(double)), 0);
    EXPECT_EQ(TvrSegmentDelete(plain), TVR_OK);
    EXPECT_EQ(TvrSegmentDelete(other), TVR_OK);
  }
}

// The measures of separate triangles given the other way round are those of
// the same triangles given in order as strips, to the bit: packed and
// interleaved, copied into the record and kept in place (exchanged where
// they stand), over sizes from the smallest to past the float range (a
// measure that underflows, one that overflows, products that overflow into
// no number) and triangles without area. Enough triangles to be measured
// and boxed in parts (an odd count: the parts differ in length), and the box
// of each record is the one point-by-point growth gives, to the sign of a
// zero.
TEST_F(PrimTest, SwappedTriangleMeasuresAreThoseOfTheStripLoop) {
  constexpr int32_t kTriangles = 90001;
  std::mt19937 rng(8123);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  // Edge lengths run from about 2^-45 to 2^70. At the small end a product of two is near 2^-90 and
  // its square near 2^-180, below the smallest float; at the large end a product reaches 2^140,
  // past the float limit near 2^128, and the difference of two such infinities is NaN.
  std::uniform_int_distribution<int> scale(-45, 70), kind(0, 9);
  for (const int comps : {3, 6}) {
    SCOPED_TRACE(comps);
    TvrSegment* segment = nullptr;
    ASSERT_EQ(TvrGPUCreateSegment(gpu_, 40 + comps, &segment), TVR_OK);
    std::vector<float> in_order;
    for (int32_t t = 0; t < kTriangles; ++t) {
      const float s = std::ldexp(1.0f, scale(rng));
      const int k = kind(rng);
      float corner[3][3];
      for (auto& c : corner)
        for (float& x : c) x = s * unit(rng);
      if (k == 1) std::memcpy(corner[2], corner[1], sizeof corner[1]);  // no area
      if (k == 2)
        for (int i = 0; i < 3; ++i) corner[2][i] = 2 * corner[1][i] - corner[0][i];  // in a line
      // x never below zero, and zeros of either sign: the box's low x is
      // the first zero met.
      for (auto& c : corner) c[0] = std::fabs(c[0]);
      // This has to follow the fabs loop, which would turn a -0.0 into +0.0. The sign changes
      // every seven triangles, so the low x depends on which zero is met first.
      if (k == 3) corner[t % 3][0] = (t / 7) % 2 ? 0.0f : -0.0f;
      for (auto& c : corner) {
        in_order.insert(in_order.end(), c, c + 3);
        if (comps == 6) in_order.insert(in_order.end(), {0, 0, 1});
      }
    }
    std::vector<float> given = in_order;
    for (int32_t t = 0; t < kTriangles; ++t)
      for (int k = 0; k < comps; ++k)
        std::swap(given[(3 * t + 1) * comps + k], given[(3 * t + 2) * comps + k]);
    const std::vector<int32_t> counts(kTriangles, 3);
    TvrPrimdataGroup* g = open(segment);
    auto record = [&](float* vertices, float** owner, int16_t swapped) {
      TvrStripAttributes a{};
      a.directives = comps == 3 ? 0x10000 : 0xC;
      a.flags = comps == 3 ? 0x1 : 0x2;
      (comps == 3 ? a.positions : a.interleaved) = vertices;
      // With a null owner the vertices are copied. With an owner the record takes the block over
      // and sets the owner's pointer to null, so the caller must not use or free the block through
      // it afterwards.
      a.vertex_owner = owner;
      TvrStripOptions o{0, -1, 3, 0, 10, swapped};
      EXPECT_EQ(itvrRDCreateTriStripSetFromAttributes(g, &o, kTriangles, counts.data(), &a), TVR_OK);
    };
    record(in_order.data(), nullptr, 0);
    record(given.data(), nullptr, 1);
    // The kept block comes from getmem rather than from a vector because the record takes
    // ownership of it. Nothing here frees it once holder has become null.
    auto* block = static_cast<float*>(getmem(static_cast<int>(given.size() * sizeof(float))));
    std::memcpy(block, given.data(), given.size() * sizeof(float));
    float* holder = block;
    record(block, &holder, 1);
    EXPECT_EQ(holder, nullptr);  // kept
    close(g);
    const std::vector<void*> sets = records(segment);
    ASSERT_EQ(sets.size(), 3u);
    const double* want = static_cast<TvrTriStripSet*>(sets[0])->strip_measures;
    for (size_t r = 1; r < 3; ++r) {
      SCOPED_TRACE(r);
      const double* got = static_cast<TvrTriStripSet*>(sets[r])->strip_measures;
      ASSERT_TRUE(want && got);
      int32_t differ = 0;
      // The comparison is on bytes because some measures may be NaN, which is unequal to itself
      // under ==. Counting the differences gives one failure message instead of one per triangle.
      for (int32_t t = 0; t < kTriangles; ++t) differ += std::memcmp(&want[t], &got[t], sizeof(double)) != 0;
      EXPECT_EQ(differ, 0);
    }
    // The kept array holds the triangles in order now.
    const auto* kept = static_cast<TvrTriStripSet*>(sets[2]);
    ASSERT_NE(kept->vertex_block, nullptr);
    EXPECT_EQ(std::memcmp(kept->vertex_block, in_order.data(), in_order.size() * sizeof(float)), 0);
    double want_box[6];
    for (int i = 0; i < 3; ++i) want_box[i] = 999999999.9999999, want_box[i + 3] = -999999999.9999999;
    for (size_t v = 0; v < in_order.size(); v += comps)
      for (int i = 0; i < 3; ++i) {
        // The comparison is strict and -0.0 does not compare below 0.0, so the first zero met
        // keeps its sign in the box. The memcmp below sees that sign, so boxes grown in parts must
        // be merged as if the vertices had been visited in order.
        if (in_order[v + i] < want_box[i]) want_box[i] = in_order[v + i];
        if (in_order[v + i] > want_box[i + 3]) want_box[i + 3] = in_order[v + i];
      }
    for (void* r : sets) {
      double box[6];
      itvrPrimTriStripSetBox(static_cast<TvrTriStripSet*>(r), box);
      EXPECT_EQ(std::memcmp(box, want_box, sizeof box), 0);
    }
    EXPECT_EQ(TvrSegmentDelete(segment), TVR_OK);
  }
}

// A large set of strips of many lengths (counted, summed and written in
// parts at once): its running sums are the counts summed one by one, and its
// record has the size its counts give, edges included; a negative count,
// a strip of one vertex (the RD call) or (for separate triangles given the
// other way round) a count other than 3 in any part refuses the set.
TEST_F(PrimTest, LargeSetsCountTheirStripsAsOneWalk) {
  constexpr int32_t kStrips = 70001;
  std::mt19937 rng(77);
  std::uniform_int_distribution<int> length(2, 7);
  std::vector<int32_t> counts(kStrips);
  int64_t vertices = 0;
  // Draws each length, stores it in the array and adds it to the total in one go. The arrays below
  // are sized from that total.
  for (int32_t& c : counts) vertices += c = length(rng);
  std::vector<float> positions(static_cast<size_t>(3 * vertices), 1.0f);
  // Summing 2n - 3 edges over the strips gives twice the vertices less three per strip. Strips of
  // 2 and 7 vertices have 1 + 11 = 12 edges, and 2 * 9 - 3 * 2 is 12 too.
  std::vector<int32_t> edge_types(static_cast<size_t>(2 * vertices - 3 * int64_t{kStrips}), 0x1000000);
  TvrStripAttributes a{};
  a.directives = 0x10000;
  a.flags = 0x1 | 0x100;
  a.positions = positions.data();
  a.edge_types = edge_types.data();
  TvrSegment* segment = nullptr;
  ASSERT_EQ(TvrGPUCreateSegment(gpu_, 60, &segment), TVR_OK);
  TvrPrimdataGroup* g = open(segment);
  TvrStripOptions o{0, -1, 3, 0, 10, 0};
  ASSERT_EQ(itvrRDCreateTriStripSetFromAttributes(g, &o, kStrips, counts.data(), &a), TVR_OK);
  struct Refused {
    const char* what;
    int32_t at, count;
    int16_t swapped;
  };
  // The bad counts sit at strips 69999, 5, 35000 and 23333 of 70001, so that different parts of a
  // divided walk have to report the refusal.
  const Refused kRefused[] = {
      {"negative in the last part", kStrips - 2, -3, 0},
      {"negative in the first part", 5, -1, 0},
      {"four corners among separate triangles", kStrips / 2, 4, 1},
      {"one vertex in a middle part", kStrips / 3, 1, 0},
  };
  std::vector<int32_t> threes(kStrips, 3);
  std::vector<float> triangles(static_cast<size_t>(9 * kStrips), 1.0f);
  for (const Refused& r : kRefused) {
    SCOPED_TRACE(r.what);
    // A swapped case starts from counts that are all 3. With the mixed lengths the set would be
    // refused for other strips, and the planted count would prove nothing.
    std::vector<int32_t> bad = r.swapped ? threes : counts;
    bad[static_cast<size_t>(r.at)] = r.count;
    TvrStripAttributes t = a;
    t.flags = 0x1;
    t.positions = r.swapped ? triangles.data() : positions.data();
    TvrStripOptions ro = o;
    ro.swapped_corners = r.swapped;
    EXPECT_EQ(itvrRDCreateTriStripSetFromAttributes(g, &ro, kStrips, bad.data(), &t), TVR_INVALID);
    // The recording call below is tried with the negative count and the count of 4. The one-vertex
    // strip is left out, as the rule against it belongs to the RD call.
    if (r.count != 1) {
      EXPECT_EQ(itvrPrimdataRecTriStripSetWithAtt(g, &ro, kStrips, bad.data(), &t, nullptr), TVR_INVALID);
    }
  }
  close(g);
  const std::vector<void*> sets = records(segment);
  ASSERT_EQ(sets.size(), 1u);
  const auto* r = static_cast<TvrTriStripSet*>(sets[0]);
  ASSERT_EQ(r->n_strips, kStrips);
  uint32_t sum = 0;
  int32_t differ = 0;
  // Entry i is the number of vertices up to and including strip i: counts of 4 and 3 would give 4
  // and 7. The sum advances inside the comparison, so the strips have to be visited in order.
  for (int32_t i = 0; i < kStrips; ++i) differ += r->p_accum_set_size[i] != (sum += static_cast<uint32_t>(counts[i]));
  EXPECT_EQ(differ, 0);
  int32_t table = 0, data = 0, entries = 0;
  ASSERT_EQ(itvrStripAttributesSize(&a, static_cast<int32_t>(vertices), kStrips, counts.data(), &table, &data, &entries),
            TVR_OK);
  const int64_t bytes = int64_t{sizeof(TvrTriStripSet)} + table + 4 + 4 * int64_t{kStrips} + data;
  // The size is rounded up to a multiple of 8, so 81 bytes would become 88. The table, data and
  // entry figures come from itvrStripAttributesSize, so this checks that the record was laid out
  // by the same figures.
  EXPECT_EQ(r->size, (bytes + 7) / 8 * 8);
  EXPECT_EQ(r->num_offsets, entries);
  EXPECT_EQ(std::memcmp(tvrTriStripArray(r, 1), edge_types.data(), edge_types.size() * sizeof(int32_t)), 0);
  EXPECT_EQ(TvrSegmentDelete(segment), TVR_OK);
}

// Edge types the holder makes as the record is written (in parts for a
// large set, whose parts split triangles) record as the same types given in
// an array: byte for byte.
TEST_F(PrimTest, EdgeTypesFilledAsRecordedMatchACopy) {
  // Yields one of three types. The term e / 5 breaks the plain cycle: edges 0 to 5 give 1, 2, 3,
  // 1, 2, 1 times 0x1000000, where a cycle of three would end in 3. A part that begins at the
  // wrong edge is therefore likely to show.
  auto type_of = [](int64_t e) { return static_cast<int32_t>(0x1000000 * (1 + (e * 7 + e / 5) % 3)); };
  struct Fill {
    // Fills the edges from first up to, but not including, last. Here out is the slot of edge
    // first, not the start of the whole array, so writing begins at *out whichever part is asked
    // for. It keeps no state between calls, so parts can be filled in any order.
    static void types(const void* from, int32_t* out, int64_t first, int64_t last) {
      const auto* each = static_cast<const std::vector<int32_t>*>(from);
      for (int64_t e = first; e < last; ++e) *out++ = (*each)[static_cast<size_t>(e)];
    }
  };
  for (const int32_t triangles : {5, 100003}) {
    SCOPED_TRACE(triangles);
    const std::vector<int32_t> counts(static_cast<size_t>(triangles), 3);
    std::vector<float> positions(static_cast<size_t>(9 * int64_t{triangles}));
    for (size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<float>(i % 97);
    std::vector<int32_t> types(static_cast<size_t>(3 * int64_t{triangles}));
    for (size_t e = 0; e < types.size(); ++e) types[e] = type_of(static_cast<int64_t>(e));
    TvrStripAttributes a{};
    a.directives = 0x10000;
    a.flags = 0x1 | 0x100;
    a.positions = positions.data();
    a.edge_types = types.data();
    TvrStripAttributes filled = a;
    // The flag 0x100 stays set while the array is null, so the types can come from the callback
    // alone. It reads them from the vector given as edge_types_from, which has to live until the
    // create call has finished.
    filled.edge_types = nullptr;
    filled.edge_types_fill = Fill::types;
    filled.edge_types_from = &types;
    TvrSegment* segment = nullptr;
    ASSERT_EQ(TvrGPUCreateSegment(gpu_, 70, &segment), TVR_OK);
    TvrPrimdataGroup* g = open(segment);
    TvrStripOptions o{0, -1, 3, 0, 10, 0};
    ASSERT_EQ(itvrRDCreateTriStripSetFromAttributes(g, &o, triangles, counts.data(), &a), TVR_OK);
    ASSERT_EQ(itvrRDCreateTriStripSetFromAttributes(g, &o, triangles, counts.data(), &filled), TVR_OK);
    close(g);
    const std::vector<void*> sets = records(segment);
    ASSERT_EQ(sets.size(), 2u);
    auto* x = static_cast<TvrTriStripSet*>(sets[0]);
    auto* y = static_cast<TvrTriStripSet*>(sets[1]);
    ASSERT_EQ(x->size, y->size);
    EXPECT_EQ(memcmp(x + 1, y + 1, static_cast<size_t>(x->size) - sizeof(TvrTriStripSet)), 0);
    EXPECT_EQ(TvrSegmentDelete(segment), TVR_OK);
  }
}

// ---- Polygon areas against the GLU tessellator ----

struct GluSink {
  // These point at the caller's coordinates and are not copies. At most two are held between
  // callbacks, since the third completes a triangle and empties the list.
  std::vector<const double*> verts;
  double area = 0;
};
void glu_begin(GLenum, void* user) { static_cast<GluSink*>(user)->verts.clear(); }
// The callback does nothing, but registering it makes GLU send separate triangles instead of fans
// and strips. Without it glu_vertex could not take the vertices in threes.
void glu_edge(GLboolean) {}  // plain triangles only
void glu_vertex(void* data, void* user) {
  auto* s = static_cast<GluSink*>(user);
  s->verts.push_back(static_cast<const double*>(data));
  if (s->verts.size() == 3) {
    const double *a = s->verts[0], *b = s->verts[1], *c = s->verts[2];
    // Half the absolute cross product in the xy plane; corners (0,0), (2,0) and (0,3) give 6 / 2 =
    // 3. Dropping z is right here because the polygons lie in a plane of constant z, and the
    // absolute value makes the winding irrelevant.
    s->area += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2;
    s->verts.clear();
  }
}
// Sums the area of the triangles GLU makes of one contour. No combine callback is registered, so
// the contour must not cross itself: GLU would need one to create the vertex at a crossing.
double glu_area(const std::vector<double>& pts) {
  GLUtesselator* tess = gluNewTess();
  GluSink sink;
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(glu_begin));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(glu_vertex));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<_GLUfuncptr>(glu_edge));
  gluTessNormal(tess, 0, 0, 1);
  gluTessBeginPolygon(tess, &sink);
  gluTessBeginContour(tess);
  // Each point is passed both as the location and as the data that glu_vertex gets back. GLU keeps
  // the data pointers until the polygon ends, so pts must not be changed or reallocated before
  // then.
  for (size_t i = 0; i < pts.size() / 3; ++i)
    gluTessVertex(tess, const_cast<double*>(&pts[3 * i]), const_cast<double*>(&pts[3 * i]));
  gluTessEndContour(tess);
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  return sink.area;
}

// The area of every triangle of the block's tri-strip records.
double recorded_area(const std::vector<void*>& recs, double* z) {
  double area = 0;
  for (void* rec : recs) {
    auto* s = static_cast<TvrTriStripSet*>(rec);
    if (s->obj_type != TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT) continue;
    // The first offset counts bytes from the start of the record, hence the char cast before
    // adding it. It leads to the packed float positions.
    const auto* p =
        reinterpret_cast<const float*>(reinterpret_cast<char*>(s) + tvrTriStripOffsets(s)[0]);
    // The step of nine floats is right for strips of exactly three vertices. The check on the
    // running counts, 3, 6, 9 and so on, confirms that for each strip.
    for (int32_t i = 0; i < s->n_strips; ++i, p += 9) {
      EXPECT_EQ(s->p_accum_set_size[i], 3u * (i + 1));
      area += std::fabs((p[3] - p[0]) * (p[7] - p[1]) - (p[6] - p[0]) * (p[4] - p[1])) / 2;
      *z = p[2];
    }
  }
  return area;
}

TEST_F(PrimTest, PolygonAreasMatchTheGluTessellator) {
  std::mt19937 rng(3600);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    // A star-shaped simple polygon, either winding, optionally closed by a
    // repeated first point.
    const int n = 3 + static_cast<int>(rng() % 40);
    // One angle per sector of the turn: the centre lies inside.
    std::vector<double> angles(n);
    // The factor 0.9 leaves at least a tenth of a sector between neighbouring angles, so they rise
    // strictly and no two points share a direction from the centre.
    for (int i = 0; i < n; ++i) angles[i] = (i + 0.9 * unit(rng)) * 2 * kPi / n;
    if (round % 2) std::reverse(angles.begin(), angles.end());
    std::vector<double> pts;
    for (double a : angles) {
      double r = 1 + 4 * unit(rng);
      pts.insert(pts.end(), {r * std::cos(a), r * std::sin(a), 2.5});
    }
    // The reference area is taken before the first point may be repeated, as GLU closes a contour
    // by itself. The expected area is thus the same with and without the closing point.
    const double expected = glu_area(pts);
    if (round % 3 == 0) pts.insert(pts.end(), {pts[0], pts[1], pts[2]});
    TvrPrimdataGroup* g = open();
    ASSERT_EQ(TvrRDCreatePolygon(g, nullptr, static_cast<int32_t>(pts.size() / 3), pts.data()),
              TVR_OK);
    close(g);
    double z = 0;
    // The record holds floats while GLU worked in doubles, so the tolerance grows with the area.
    // The added 1 keeps it from vanishing for small polygons.
    EXPECT_NEAR(recorded_area(records(), &z), expected, 1e-4 * (1 + expected));
    EXPECT_FLOAT_EQ(z, 2.5f);
  }
  TvrPrimdataGroup* g = open();
  const double line[9] = {0, 0, 0, 1, 1, 0, 2, 2, 0};
  // The third point equals the first, so once it is taken as the closing point two corners remain,
  // too few for a surface. The call before it passes a count of 2 and so never reaches the third
  // point of line.
  const double two[9] = {0, 0, 0, 1, 1, 0, 0, 0, 0};
  EXPECT_EQ(TvrRDCreatePolygon(g, nullptr, 2, line), TVR_INVALID);
  EXPECT_EQ(TvrRDCreatePolygon(g, nullptr, 3, two), TVR_INVALID) << "closed by its third point";
  close(g);
}

}  // namespace
