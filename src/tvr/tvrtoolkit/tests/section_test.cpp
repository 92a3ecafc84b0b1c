// Cross-sections of strip surfaces: a plane that misses, a closed box cut
// through its middle, a ring filled between its loops, a surface touching
// the plane along an edge, an open chain closed by a line of the
// complementary colour, and the window-to-viewport matrix.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "tvr/tvrtoolkit/tests/prim_test_util.h"
#include "tvr/tvrtoolkit/tvr_section.h"

namespace {

using Quad = std::array<std::array<double, 3>, 4>;  // corners in order around

// Axis-aligned box faces from lo to hi.
std::vector<Quad> box(double lo, double hi) {
  // Neighbouring faces repeat the same corner coordinates, so the segments of a cut can join end
  // to end into a closed loop. The corners of each face run so that its right-hand normal points
  // into the box.
  const double a = lo, b = hi;
  return {
      Quad{{{a, a, a}, {b, a, a}, {b, b, a}, {a, b, a}}},
      Quad{{{a, a, b}, {a, b, b}, {b, b, b}, {b, a, b}}},
      Quad{{{a, a, a}, {a, a, b}, {b, a, b}, {b, a, a}}},
      Quad{{{a, b, a}, {b, b, a}, {b, b, b}, {a, b, b}}},
      Quad{{{a, a, a}, {a, b, a}, {a, b, b}, {a, a, b}}},
      Quad{{{b, a, a}, {b, a, b}, {b, b, b}, {b, b, a}}},
  };
}

// Three axes followed by the translation.
const double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
// A plane is a, b, c, d with a x + b y + c z + d = 0, so {0, 0, 1, -5} is z = 5.
const double kPlaneZ0[4] = {0, 0, 1, 0};

// The surfaces to cut are recorded in source_ and the sections in segment_, so the strips being
// cut do not mix with the fills and lines the tests measure.
class SectionTest : public PrimTest {
 protected:
  void SetUp() override {
    PrimTest::SetUp();
    ASSERT_EQ(TvrGPUCreateSegment(gpu_, 2, &source_), TVR_OK);
  }
  // Records each surface as one tri-strip set in the source segment; the
  // records, one per surface.
  std::vector<TvrTriStripSet*> strips(const std::vector<std::vector<Quad>>& surfaces) {
    TvrPrimdataGroup* g = open(source_);
    for (const auto& quads : surfaces) {
      std::vector<std::vector<double>> verts;
      for (const Quad& q : quads) {
        // The corners run around the quad but a strip zigzags: 0, 1, 3, 2 gives the triangles
        // 0-1-3 and 1-3-2, which cover it. In the order 0, 1, 2, 3 the two triangles would overlap
        // and leave part of the quad bare.
        const int order[4] = {0, 1, 3, 2};
        std::vector<double> v;
        for (int k : order) v.insert(v.end(), q[k].begin(), q[k].end());
        verts.push_back(v);
      }
      // The items point into verts, which must stay alive and unchanged until the create call
      // returns.
      std::vector<double*> items;
      for (auto& v : verts) items.push_back(v.data());
      std::vector<int32_t> counts(quads.size(), 4);
      TvrPrimAttrArray aa{};
      aa.flags = TVR_ATT_POSITIONS;
      aa.positions = items.data();
      EXPECT_EQ(TvrRDCreateTriStripSetWithAtt(g, 0, -1, static_cast<int32_t>(quads.size()),
                                              counts.data(), &aa),
                TVR_OK);
    }
    close(g);
    // A record starts with its type as an int32, which is read before the cast; other kinds are
    // passed over.
    std::vector<TvrTriStripSet*> out;
    for (void* r : records(source_))
      if (*static_cast<int32_t*>(r) == TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT)
        out.push_back(static_cast<TvrTriStripSet*>(r));
    return out;
  }
  TvrTriStripSet* strips(const std::vector<Quad>& quads) { return strips(std::vector<std::vector<Quad>>{quads})[0]; }
  TvrStatus cut(const std::vector<TvrSectionObject>& objects, const double* plane, int32_t mode,
                int32_t* open_chains) {
    // No extra planes are given. The last colour, 0xff0000, is the one the section lines are drawn
    // in.
    return TvrSegmentCreateSection(segment_, kKey, static_cast<int32_t>(objects.size()),
                                   objects.data(), kIdentity, 2.0, plane, 0, nullptr, mode,
                                   0x0000ff, 0, 0xff0000, open_chains);
  }
  // The object points at the strip record in the source segment, so that record must stay in place
  // until the cut is done.
  TvrSectionObject object(TvrTriStripSet* s) {
    TvrSectionObject o{s, {}};
    std::copy(kIdentity, kIdentity + 12, o.matrix);
    return o;
  }
  // Sum of the areas of the recorded fill triangles (projected on xy).
  double filled_area() {
    double area = 0;
    for (void* r : records()) {
      if (*static_cast<int32_t*>(r) != TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT) continue;
      auto* t = static_cast<TvrTriStripSet*>(r);
      // The positions lie inside the record, at a byte offset counted from its start.
      const auto* p = reinterpret_cast<const float*>(reinterpret_cast<char*>(t) +
                                                     tvrTriStripOffsets(t)[0]);
      // The set sizes are running totals, so the last one is the vertex count of the whole set.
      // Steps of three are right only while each strip of the fill is a single triangle.
      for (uint32_t v = 0; v < t->p_accum_set_size[t->n_strips - 1]; v += 3) {
        const float* a = p + 3 * v;
        // Half the cross product of two edges: (0,0), (2,0), (0,2) gives (2 * 2 - 0 * 0) / 2 = 2.
        // The absolute value keeps triangles of opposite winding from cancelling.
        area += std::fabs((a[3] - a[0]) * (a[7] - a[1]) - (a[6] - a[0]) * (a[4] - a[1])) / 2;
      }
    }
    return area;
  }
  int count_kind(int32_t kind) {
    int n = 0;
    for (int32_t k : kinds()) n += k == kind ? 1 : 0;
    return n;
  }
  int line_count() {
    int n = 0;
    for (void* r : records()) {
      const int32_t k = *static_cast<int32_t*>(r);
      if (k == TVR_T_PRIM_LINE) n += 1;
      // A multi-line counts as its number of segments, so the result does not depend on how the
      // lines are grouped into records.
      if (k == TVR_T_PRIM_MULTI_LINE) n += static_cast<int>(static_cast<TvrPrimMultiLine*>(r)->count);
    }
    return n;
  }
  TvrSegment* source_ = nullptr;
};

TEST_F(SectionTest, CutsRecordFillsAndLinesByMode) {
  struct Case {
    const char* name;
    std::vector<std::vector<Quad>> surfaces;
    double plane[4];
    int32_t mode;
    double area;     // filled
    int lines;       // -1: some
    int32_t open;
  };
  // An upright wall in y = 0; the plane z = 0 crosses it in one segment from x = -1 to 1, which
  // cannot close.
  const Quad kWall{{{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}};
  // The box's section is a 2 x 2 square, area 4; the ring is 4 x 4 less 2 x 2, area 12. Mode 0
  // fills and mode 2 draws lines only; mode 3 fills the closed box but gives lines for the open
  // wall.
  const Case kCases[] = {
      {"a plane missing everything", {box(-1, 1)}, {0, 0, 1, -5}, 3, 0, 0, 0},
      {"a box cut through its middle, automatic", {box(-1, 1)}, {0, 0, 1, 0}, 3, 4, 0, 0},
      {"the same box, lines only", {box(-1, 1)}, {0, 0, 1, 0}, 2, 0, -1, 0},
      {"a ring between two boxes", {box(-2, 2), box(-1, 1)}, {0, 0, 1, 0}, 0, 12, 0, 0},
      {"an open wall, automatic", {{kWall}}, {0, 0, 1, 0}, 3, 0, -1, 1},
  };
  // The cases share one segment and key, so the expected values hold only if each cut replaces the
  // output of the one before.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<TvrSectionObject> objects;
    for (TvrTriStripSet* s : strips(c.surfaces)) objects.push_back(object(s));
    // Starts at -1, which no case expects, so an output left unwritten is noticed.
    int32_t open_chains = -1;
    ASSERT_EQ(cut(objects, c.plane, c.mode, &open_chains), TVR_OK);
    EXPECT_EQ(open_chains, c.open);
    EXPECT_NEAR(filled_area(), c.area, 1e-3);
    if (c.lines >= 0)
      EXPECT_EQ(line_count(), c.lines);
    else
      EXPECT_GT(line_count(), 0);
    // A plane that misses must leave no record at all, not even a colour.
    if (c.area == 0 && c.lines == 0) EXPECT_TRUE(kinds().empty());
  }
}

TEST_F(SectionTest, OpenChainIsClosedInTheComplementaryColour) {
  const Quad wall{{{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}};
  int32_t open_chains = 0;
  ASSERT_EQ(cut({object(strips({wall}))}, kPlaneZ0, 2, &open_chains), TVR_OK);
  EXPECT_EQ(open_chains, 1);
  std::vector<uint32_t> colours;
  // The mask drops the top byte, so only red, green and blue are compared.
  for (void* r : records())
    if (*static_cast<int32_t*>(r) == TVR_T_PRIM_ECOLOR)
      colours.push_back(static_cast<TvrPrimWord*>(r)->value & 0xffffff);
  // The complement inverts all 24 bits: 0xff0000 becomes 0x00ffff. The order counts too, as the
  // cut's own colour comes before that of the closing line.
  EXPECT_EQ(colours, (std::vector<uint32_t>{0xff0000, 0x00ffff}));
  // The wall's cut and its closing line, both along x at y = 0.
  EXPECT_GE(line_count(), 2);
}

TEST_F(SectionTest, TouchingEdgeGivesNoSegment) {
  // Two triangles meeting along x on the plane, both above it.
  const Quad bent{{{-1, 0, 0}, {1, 0, 0}, {1, 1, 1}, {-1, 1, 1}}};
  const Quad other{{{-1, -1, 1}, {1, -1, 1}, {1, 0, 0}, {-1, 0, 0}}};
  TvrTriStripSet* s = strips({bent, other});
  double frame[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  TvrSectionSegments segs;
  ASSERT_EQ(itvrSectionCutStrips(s, kIdentity, frame, 1e-7, 0, &segs), TVR_OK);
  // Each quad reports the shared edge once, giving two coincident segments. Chain building then
  // counts both as in_plane, empties the list and makes no chain of them.
  EXPECT_EQ(segs.size(), 2u);
  int32_t closed = -1, open_chains = -1, in_plane = -1;
  ASSERT_EQ(itvrSectionBuildChains(&segs, 1e-7, 1e-5, 0.1, &closed, &open_chains, &in_plane),
            TVR_OK);
  EXPECT_EQ(in_plane, 2);
  EXPECT_TRUE(segs.empty());
  EXPECT_EQ(closed + open_chains, 0);
}

TEST_F(SectionTest, RefusesBadArguments) {
  int32_t open_chains = 0;
  EXPECT_EQ(TvrSegmentCreateSection(nullptr, kKey, 0, nullptr, kIdentity, 1, kPlaneZ0, 0,
                                    nullptr, 0, 0, 0, 0, &open_chains),
            TVR_FAILED);
  // A GPU passed as a segment has to be refused by its object type, before it is used as a
  // segment.
  EXPECT_EQ(TvrSegmentCreateSection(reinterpret_cast<TvrSegment*>(gpu_), kKey, 0, nullptr,
                                    kIdentity, 1, kPlaneZ0, 0, nullptr, 0, 0, 0, 0, nullptr),
            TVR_WRONG_TYPE);
  // The missing plane is noticed only after the change has begun, so the change count rises by one
  // although the call is refused.
  const int32_t before = tvrHeader(segment_)->change_count;
  EXPECT_EQ(TvrSegmentCreateSection(segment_, kKey, 0, nullptr, kIdentity, 1, nullptr, 0,
                                    nullptr, 0, 0, 0, 0, nullptr),
            TVR_NULL_OUTPUT);
  EXPECT_EQ(tvrHeader(segment_)->change_count, before + 1);
  // One extra plane is announced but its array is null.
  EXPECT_EQ(TvrSegmentCreateSection(segment_, kKey, 0, nullptr, kIdentity, 1, kPlaneZ0, 1,
                                    nullptr, 0, 0, 0, 0, nullptr),
            TVR_NULL_OUTPUT);
}

TEST_F(SectionTest, ExtraPlanesClipFillsAndLines) {
  // The box's section is the square -1..1; x >= 0 keeps half of it, and a
  // seventh plane (keeping nothing) takes no part.
  const double extra[7][4] = {{1, 0, 0, 0}, {0, 1, 0, 5}, {0, 1, 0, 5}, {0, 1, 0, 5},
                              {0, 1, 0, 5}, {0, 1, 0, 5}, {0, 0, 1, -100}};
  const std::vector<TvrSectionObject> objects = {object(strips(box(-1, 1)))};
  for (int32_t mode : {0, 2}) {
    SCOPED_TRACE(mode);
    // The planes are passed flat, four doubles each. {0, 1, 0, 5} keeps y >= -5 and so the whole
    // box; the seventh keeps z >= 100, so if it took part the area would be 0.
    ASSERT_EQ(TvrSegmentCreateSection(segment_, kKey, 1, objects.data(), kIdentity, 2.0,
                                      kPlaneZ0, 7, &extra[0][0], mode, 0x0000ff, 0, 0xff0000,
                                      nullptr),
              TVR_OK);
    if (mode == 0) {
      // The kept half is 1 wide and 2 high.
      EXPECT_NEAR(filled_area(), 2.0, 1e-3);
      continue;
    }
    // Clipping must not draw the new edge along x = 0, which would add 2 and make the length 6.
    double length = 0;
    // Both ends must lie on the kept side, with a little room for float rounding. Summing lengths
    // makes the check independent of how many pieces the outline comes in.
    auto add = [&](const float* a, const float* b) {
      EXPECT_GE(a[0], -1e-6f);
      EXPECT_GE(b[0], -1e-6f);
      length += std::hypot(b[0] - a[0], b[1] - a[1]);
    };
    for (void* r : records()) {
      const int32_t kind = *static_cast<int32_t*>(r);
      if (kind == TVR_T_PRIM_LINE) {
        auto* l = static_cast<TvrPrimLine*>(r);
        add(l->p1, l->p2);
      } else if (kind == TVR_T_PRIM_MULTI_LINE) {
        auto* m = static_cast<TvrPrimMultiLine*>(r);
        // A segment takes six floats: its start at 6k and its end at 6k + 3.
        for (uint32_t k = 0; k < m->count; ++k) add(m->pts + 6 * k, m->pts + 6 * k + 3);
      }
    }
    // Three sides of the kept half: 1 + 2 + 1.
    EXPECT_NEAR(length, 4.0, 1e-3);
  }
}

TEST(SectionMatrix, WindowToViewport) {
  double m[16];
  // The expected matrix keeps x and turns y into 99 - y, so y = 0 lands on 99 and y = 99 on 0. The
  // translation stands in the last row, at m[12] to m[14].
  tvri_set_matrix2(m, 0, 0, 100, 100, 0, 99, 99, 0);
  const double want[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 99, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(m[i], want[i]) << i;
  // A zero span gives the identity.
  tvri_set_matrix2(m, 5, 0, 5, 100, 0, 0, 99, 99);
  // Indices 0, 5, 10 and 15 are the diagonal.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0 : 0.0) << i;
}

}  // namespace
