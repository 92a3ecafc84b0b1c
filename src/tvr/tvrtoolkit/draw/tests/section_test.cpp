// Cross-sections of strip surfaces: a plane that misses, a closed box cut
// through its middle, a ring filled between its loops, a surface touching
// the plane along an edge, an open chain closed by a line of the
// complementary colour, and the window-to-viewport matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tvr/tvrtoolkit/scene/tests/prim_test_util.h"
#include "tvr/tvrtoolkit/draw/tvr_section.h"

namespace {

using Quad = std::array<std::array<double, 3>, 4>;  // corners in order around

// Axis-aligned box faces from lo to hi.
std::vector<Quad> box(double lo, double hi) {
  // The corners of a face run in such an order that by the right-hand rule its normal points into
  // the box; the z = lo face, for example, goes counterclockwise seen from +z. Keep the six
  // consistent when changing one.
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

// Nine numbers of a 3x3 identity, then a zero translation. With it as object matrix and view,
// section coordinates equal the model's x and y, which the expected areas and lengths rely on.
const double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
// Coefficients a, b, c, d of ax + by + cz + d = 0, here the plane z = 0. In the same form {0, 0,
// 1, -5} is z = 5.
const double kPlaneZ0[4] = {0, 0, 1, 0};

// The surfaces are recorded in source_, a section is cut into segment_, and the helpers then
// measure what was recorded there.
class SectionTest : public PrimTest {
 protected:
  void SetUp() override {
    // This goes first because the next line needs gpu_ ready.
    PrimTest::SetUp();
    // A second segment keeps the input surfaces out of the output. Both can hold strip sets with
    // attributes, and filled_area would add the input to the fill if they shared a segment.
    ASSERT_EQ(TvrGPUCreateSegment(gpu_, 2, &source_), TVR_OK);
  }
  // Records each surface as one tri-strip set in the source segment; the
  // records, one per surface.
  std::vector<TvrTriStripSet*> strips(const std::vector<std::vector<Quad>>& surfaces) {
    TvrPrimdataGroup* g = open(source_);
    for (const auto& quads : surfaces) {
      std::vector<std::vector<double>> verts;
      for (const Quad& q : quads) {
        // A strip zigzags, so the corners in order around become 0, 1, 3, 2, giving triangles
        // 0-1-3 and 1-3-2 that share a diagonal. Left as 0, 1, 2, 3 the two triangles would
        // overlap and leave part of the quad uncovered.
        const int order[4] = {0, 1, 3, 2};
        std::vector<double> v;
        for (int k : order) v.insert(v.end(), q[k].begin(), q[k].end());
        verts.push_back(v);
      }
      // One pointer per strip into the buffers of verts, gathered once verts has stopped growing;
      // verts has to stay alive through the create call below.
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
    // The pointers handed back lead to the records inside source_ itself. Each record starts with
    // its kind as an int32, which is why the kind is read before the cast to a strip set.
    std::vector<TvrTriStripSet*> out;
    for (void* r : records(source_))
      if (*static_cast<int32_t*>(r) == TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT)
        out.push_back(static_cast<TvrTriStripSet*>(r));
    return out;
  }
  // Naming the outer vector type picks the overload for a list of surfaces; the one surface gives
  // one record, the first.
  TvrTriStripSet* strips(const std::vector<Quad>& quads) { return strips(std::vector<std::vector<Quad>>{quads})[0]; }
  TvrStatus cut(const std::vector<TvrSectionObject>& objects, const double* plane, int32_t mode,
                int32_t* open_chains) {
    // No extra planes are passed. The line colour is 0xff0000, which the test of the complementary
    // colour counts on.
    return TvrSegmentCreateSection(segment_, kKey, static_cast<int32_t>(objects.size()),
                                   objects.data(), kIdentity, 2.0, plane, 0, nullptr, mode,
                                   0x0000ff, 0, 0xff0000, open_chains);
  }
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
      // The vertices lie within the record, at a byte offset from its start, as packed x, y, z
      // floats.
      const auto* p = reinterpret_cast<const float*>(reinterpret_cast<char*>(t) +
                                                     tvrTriStripOffsets(t)[0]);
      // The accumulated sizes are running totals, so the last one is the vertex count of the whole
      // set. Stepping by three reads the fill as separate triangles; longer strips would be
      // measured wrongly.
      for (uint32_t v = 0; v < t->p_accum_set_size[t->n_strips - 1]; v += 3) {
        const float* a = p + 3 * v;
        // Half the absolute cross product of two sides, z left out. For (-1,-1), (1,-1), (1,1) it
        // is (2 * 2 - 2 * 0) / 2 = 2. The absolute value keeps triangles of opposite winding from
        // cancelling, and overlapping ones count twice.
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
      // A multi-line record holds count separate segments, so it adds that many rather than one.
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
    // As the cases show, 0 fills without lines, 2 draws lines without a fill, and 3 fills closed
    // loops but draws lines when a chain stays open.
    int32_t mode;
    double area;     // filled
    int lines;       // -1: some
    int32_t open;
  };
  // An upright wall in y = 0. The plane z = 0 cuts it from (-1, 0) to (1, 0), two ends that never
  // meet, so the chain stays open.
  const Quad kWall{{{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}};
  // The box from -1 to 1 gives a square of 2 * 2 = 4. The ring is the outer square less the inner
  // one, 4 * 4 - 2 * 2 = 12; filling both loops whole would give 20.
  const Case kCases[] = {
      {"a plane missing everything", {box(-1, 1)}, {0, 0, 1, -5}, 3, 0, 0, 0},
      {"a box cut through its middle, automatic", {box(-1, 1)}, {0, 0, 1, 0}, 3, 4, 0, 0},
      {"the same box, lines only", {box(-1, 1)}, {0, 0, 1, 0}, 2, 0, -1, 0},
      {"a ring between two boxes", {box(-2, 2), box(-1, 1)}, {0, 0, 1, 0}, 0, 12, 0, 0},
      {"an open wall, automatic", {{kWall}}, {0, 0, 1, 0}, 3, 0, -1, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<TvrSectionObject> objects;
    for (TvrTriStripSet* s : strips(c.surfaces)) objects.push_back(object(s));
    // Starting at -1, a count that is never written cannot pass for the expected 0 or 1.
    int32_t open_chains = -1;
    ASSERT_EQ(cut(objects, c.plane, c.mode, &open_chains), TVR_OK);
    EXPECT_EQ(open_chains, c.open);
    EXPECT_NEAR(filled_area(), c.area, 1e-3);
    // Each side face is two triangles, both crossed by the plane, so one side of the outline may
    // come in more than one piece; -1 therefore asks only for some line.
    if (c.lines >= 0)
      EXPECT_EQ(line_count(), c.lines);
    else
      EXPECT_GT(line_count(), 0);
    // With nothing to show, the segment must hold no record at all, not even a colour change.
    if (c.area == 0 && c.lines == 0) {
      EXPECT_TRUE(kinds().empty());
    }
  }
}

TEST_F(SectionTest, OpenChainIsClosedInTheComplementaryColour) {
  const Quad wall{{{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}};
  int32_t open_chains = 0;
  // An open chain is no failure: the status is still OK and the count reports it.
  ASSERT_EQ(cut({object(strips({wall}))}, kPlaneZ0, 2, &open_chains), TVR_OK);
  EXPECT_EQ(open_chains, 1);
  std::vector<uint32_t> colours;
  for (void* r : records())
    if (*static_cast<int32_t*>(r) == TVR_T_PRIM_ECOLOR)
      colours.push_back(static_cast<TvrPrimWord*>(r)->value & 0xffffff);
  // The order matters: the cut comes first in the line colour, then the closing line in 0xffffff -
  // 0xff0000 = 0x00ffff. The mask above drops the top byte, which is not part of the RGB value.
  EXPECT_EQ(colours, (std::vector<uint32_t>{0xff0000, 0x00ffff}));
  // The wall's cut and its closing line, both along x at y = 0.
  EXPECT_GE(line_count(), 2);
}

TEST_F(SectionTest, TouchingEdgeGivesNoSegment) {
  // Two triangles meeting along x on the plane, both above it.
  const Quad bent{{{-1, 0, 0}, {1, 0, 0}, {1, 1, 1}, {-1, 1, 1}}};
  // Its edge on the plane is corners 2 and 3, while that of bent is corners 0 and 1; both run
  // along x at y = 0 in opposite directions.
  const Quad other{{{-1, -1, 1}, {1, -1, 1}, {1, 0, 0}, {-1, 0, 0}}};
  TvrTriStripSet* s = strips({bent, other});
  double frame[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  TvrSectionSegments segs;
  ASSERT_EQ(itvrSectionCutStrips(s, kIdentity, frame, 1e-7, 0, &segs), TVR_OK);
  // Each quad has one triangle with an edge on the plane and one that meets it in a single corner.
  // Only the edges give segments, hence two and not four.
  EXPECT_EQ(segs.size(), 2u);
  int32_t closed = -1, open_chains = -1, in_plane = -1;
  ASSERT_EQ(itvrSectionBuildChains(&segs, 1e-7, 1e-5, 0.1, &closed, &open_chains, &in_plane),
            TVR_OK);
  // This counts the in-plane edges that came in. They coincide and belong to surfaces on the same
  // side of the plane, so the pair cancels and no segment is left to chain.
  EXPECT_EQ(in_plane, 2);
  EXPECT_TRUE(segs.empty());
  EXPECT_EQ(closed + open_chains, 0);
}

TEST_F(SectionTest, RefusesBadArguments) {
  int32_t open_chains = 0;
  EXPECT_EQ(TvrSegmentCreateSection(nullptr, kKey, 0, nullptr, kIdentity, 1, kPlaneZ0, 0,
                                    nullptr, 0, 0, 0, 0, &open_chains),
            TVR_FAILED);
  // A live object of another kind is passed, so there is a valid header from which the wrong type
  // can be told.
  EXPECT_EQ(TvrSegmentCreateSection(reinterpret_cast<TvrSegment*>(gpu_), kKey, 0, nullptr,
                                    kIdentity, 1, kPlaneZ0, 0, nullptr, 0, 0, 0, 0, nullptr),
            TVR_WRONG_TYPE);
  // A null plane is refused, yet the segment's change count still goes up by exactly one.
  const int32_t before = tvrHeader(segment_)->change_count;
  EXPECT_EQ(TvrSegmentCreateSection(segment_, kKey, 0, nullptr, kIdentity, 1, nullptr, 0,
                                    nullptr, 0, 0, 0, 0, nullptr),
            TVR_NULL_OUTPUT);
  EXPECT_EQ(tvrHeader(segment_)->change_count, before + 1);
  // One extra plane is announced with no array to read it from; with a count of 0, as in cut, a
  // null array is fine.
  EXPECT_EQ(TvrSegmentCreateSection(segment_, kKey, 0, nullptr, kIdentity, 1, kPlaneZ0, 1,
                                    nullptr, 0, 0, 0, 0, nullptr),
            TVR_NULL_OUTPUT);
}

TEST_F(SectionTest, ExtraPlanesClipFillsAndLines) {
  // The box's section is the square -1..1; x >= 0 keeps half of it, and a
  // seventh plane (keeping nothing) takes no part.
  const double extra[7][4] = {{1, 0, 0, 0}, {0, 1, 0, 5}, {0, 1, 0, 5}, {0, 1, 0, 5},
                              {0, 1, 0, 5}, {0, 1, 0, 5}, {0, 0, 1, -100}};
  // A plane keeps the side where ax + by + cz + d >= 0. The middle five ask for y >= -5, which the
  // whole square meets; the seventh asks for z >= 100 and would leave nothing if it were applied.
  const std::vector<TvrSectionObject> objects = {object(strips(box(-1, 1)))};
  for (int32_t mode : {0, 2}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(TvrSegmentCreateSection(segment_, kKey, 1, objects.data(), kIdentity, 2.0,
                                      kPlaneZ0, 7, &extra[0][0], mode, 0x0000ff, 0, 0xff0000,
                                      nullptr),
              TVR_OK);
    if (mode == 0) {
      EXPECT_NEAR(filled_area(), 2.0, 1e-3);
      continue;
    }
    // The border made by clipping at x = 0 is not drawn as a line; if it were, the sum would be 6
    // instead of 4.
    double length = 0;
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
        // Six floats a segment: the start point, then the end point.
        for (uint32_t k = 0; k < m->count; ++k) add(m->pts + 6 * k, m->pts + 6 * k + 3);
      }
    }
    // Three sides of the kept half: 1 + 2 + 1.
    EXPECT_NEAR(length, 4.0, 1e-3);
  }
}

// Chain joining as first written, a search over every free segment at
// each step: the lowest index wins a tie in distance, its ends tried as
// given before turned, then the chains dropped or simplified one by one.
// The grid join must leave every segment the same.
namespace by_search {
double d2(const double* a, const double* b) {
  return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]);
}
// Finds the free segment with an end closer to p than the joining distance, turns it to fit, and
// returns its index, or -1 if there is none. The vector into runs from p back along the segment
// already in the chain.
int32_t nearest(TvrSectionSegments& s, const double* p, const double* into, double join2,
                bool at_head) {
  int32_t best = -1, best_any = -1;
  double best_d = join2, best_any_d = join2;
  bool best_turn = false, any_turn = false;
  for (size_t k = 0; k < s.size(); ++k) {
    if (s[k].flags & (TVR_SECT_MEMBER | TVR_SECT_DROPPED)) continue;
    for (int turn = 0; turn < 2; ++turn) {
      // At the head a candidate as given meets p with its end, at the tail with its start; a
      // turned one does the opposite. The next line compares addresses, not coordinates, so it
      // also works for a segment of zero length.
      const double* meet = (at_head != (turn == 1)) ? s[k].end : s[k].start;
      const double* other = meet == s[k].end ? s[k].start : s[k].end;
      const double d = d2(meet, p);
      // The comparison is strict, so an end exactly at the joining distance does not join.
      if (d >= join2) continue;
      const double b[2] = {other[0] - meet[0], other[1] - meet[1]};
      const double ab = into[0] * b[0] + into[1] * b[1];
      const double aa = into[0] * into[0] + into[1] * into[1];
      const double bb = b[0] * b[0] + b[1] * b[1];
      if (d < best_any_d) {
        best_any_d = d;
        best_any = static_cast<int32_t>(k);
        any_turn = turn == 1;
      }
      // Passes over a candidate that folds back along the chain: with ab >= 0 and a squared cosine
      // of 0.9 or more, the angle to into is below about 18 degrees. A candidate of zero length
      // has ab = bb = 0 and so counts as folding back too.
      if ((ab < 0 || ab * ab < 0.9 * aa * bb) && d < best_d) {
        best_d = d;
        best = static_cast<int32_t>(k);
        best_turn = turn == 1;
      }
    }
  }
  // A segment folding back is taken only when no other is in reach. In the case of a segment and
  // its reverse, segment 1 joins the start of segment 0 this way, and segment 2, turned, then
  // joins in front of it.
  if (best < 0) {
    best = best_any;
    best_turn = any_turn;
  }
  // Only the winner is turned, and only once the search is over, so the other segments keep their
  // direction.
  if (best >= 0 && best_turn) {
    std::swap(s[best].start, s[best].end);
  }
  return best;
}
// Merging in-plane edges and joining.
void chains(TvrSectionSegments& s, double tol, double join) {
  const uint32_t kIn = TVR_SECT_INPLANE_FRONT | TVR_SECT_INPLANE_BACK;
  auto near = [tol](const double* a, const double* b) {
    return std::fabs(a[0] - b[0]) <= tol && std::fabs(a[1] - b[1]) <= tol;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    if (!(s[i].flags & kIn) || (s[i].flags & TVR_SECT_DROPPED)) continue;
    for (size_t j = i + 1; j < s.size(); ++j) {
      if (!(s[j].flags & kIn) || (s[j].flags & TVR_SECT_DROPPED)) continue;
      if (!((near(s[i].start, s[j].start) && near(s[i].end, s[j].end)) ||
            (near(s[i].start, s[j].end) && near(s[i].end, s[j].start))))
        continue;
      // Equal flags mean a surface touching the plane from one side, and both edges go; different
      // flags mean a crossing, and edge i stays as the single cut. The break then limits each edge
      // i to one partner.
      if ((s[i].flags & kIn) == (s[j].flags & kIn)) s[i].flags |= TVR_SECT_DROPPED;
      s[j].flags |= TVR_SECT_DROPPED;
      break;
    }
  }
  // Dropped edges are removed before any link is made, because next holds indices into the
  // compacted list. Resetting the flags makes in-plane edges join like ordinary cuts.
  TvrSectionSegments kept;
  for (const auto& x : s) {
    if (x.flags & TVR_SECT_DROPPED) continue;
    TvrSectionSegment k = x;
    k.flags = TVR_SECT_CUT;
    k.next = k.list_next = k.first_child = -1;
    k.area = 0;
    kept.push_back(k);
  }
  s.swap(kept);
  const double join2 = join * join;
  for (size_t first = 0; first < s.size(); ++first) {
    if (s[first].flags & TVR_SECT_MEMBER) continue;
    auto head = static_cast<int32_t>(first), tail = head;
    // Marked as a member before the search, or the segment could be joined to itself. Each join
    // marks one more, so both loops below must end.
    s[head].flags |= TVR_SECT_MEMBER | TVR_SECT_HEAD;
    for (;;) {
      const double into[2] = {s[head].end[0] - s[head].start[0], s[head].end[1] - s[head].start[1]};
      const int32_t c = nearest(s, s[head].start, into, join2, true);
      if (c < 0) break;
      // The head flag moves along with the front, so a chain has exactly one. The front is grown
      // until nothing fits before the tail is tried, and swapping the two loops could change which
      // segments end up together.
      s[head].flags &= ~TVR_SECT_HEAD;
      s[c].flags |= TVR_SECT_MEMBER | TVR_SECT_HEAD;
      s[c].next = head;
      head = c;
    }
    for (;;) {
      const double into[2] = {s[tail].start[0] - s[tail].end[0], s[tail].start[1] - s[tail].end[1]};
      const int32_t c = nearest(s, s[tail].end, into, join2, false);
      if (c < 0) break;
      s[c].flags |= TVR_SECT_MEMBER;
      s[tail].next = c;
      tail = c;
    }
    int n = 0;
    for (int32_t i = head; i >= 0; i = s[i].next) ++n;
    // It takes at least three segments to close. The last end is set to the first start exactly,
    // so a gap smaller than the joining distance vanishes.
    if (n > 2 && d2(s[head].start, s[tail].end) < join2) {
      s[head].flags |= TVR_SECT_CLOSED;
      s[tail].end[0] = s[head].start[0];
      s[tail].end[1] = s[head].start[1];
    }
  }
}
// Then, over the chain heads in index order once every chain is built: a
// chain whose extent is below min_extent is dropped; any other is
// simplified (a piece ending within join of the end kept before it leaves,
// a last one lending that end its point; a head shorter than join hands its
// start and role to the next). A head handed on to a later segment is met
// again there.
void simplify(TvrSectionSegments& s, double join, double min_extent) {
  const double join2 = join * join;
  for (size_t i = 0; i < s.size(); ++i) {
    if (!(s[i].flags & TVR_SECT_HEAD)) continue;
    // The members are listed up front because the loop below rewrites next.
    std::vector<int32_t> m;
    for (auto k = static_cast<int32_t>(i); k >= 0; k = s[k].next) m.push_back(k);
    if (itvrSectionChainExtent(s, static_cast<int32_t>(i)) < min_extent) {
      // Overwriting the flags also removes the head mark, so the chain is counted neither as
      // closed nor as open. The next links stay as they were, and the test compares them as well.
      for (int32_t k : m) s[k].flags = TVR_SECT_DROPPED;
      continue;
    }
    if (m.size() < 2) continue;
    std::vector<int32_t> kept = {m[0]};
    for (size_t k = 1; k < m.size(); ++k) {
      const int32_t p = kept.back(), q = m[k];
      // In the square with short pieces, segment 3 ends 0.1 from the end of segment 2, under the
      // 0.3 of the join, and leaves. Segments 6 and 0 leave likewise, and 0, being the last, gives
      // its end (0.1, 0) to segment 5, so the loop still meets its start.
      if (d2(s[q].end, s[p].end) >= join2) {
        kept.push_back(q);
        continue;
      }
      if (k + 1 == m.size()) std::copy(s[q].end, s[q].end + 2, s[p].end);
      s[p].next = k + 1 < m.size() ? m[k + 1] : -1;
      s[q].flags = TVR_SECT_DROPPED;
      s[q].next = -1;
    }
    const int32_t h = kept[0];
    if (kept.size() > 1 && d2(s[h].start, s[h].end) < join2) {
      std::copy(s[h].start, s[h].start + 2, s[kept[1]].start);
      // The closed mark goes along with the head, since it is read only there.
      s[kept[1]].flags |= TVR_SECT_HEAD | (s[h].flags & TVR_SECT_CLOSED);
      s[h].flags = TVR_SECT_DROPPED;
      s[h].next = -1;
      kept.erase(kept.begin());
    }
    // Fewer than three pieces left enclose nothing, so the chain counts as open from here on.
    if ((s[kept[0]].flags & TVR_SECT_CLOSED) && kept.size() < 3) s[kept[0]].flags &= ~TVR_SECT_CLOSED;
  }
}
}  // namespace by_search

TEST(SectionChains, JoinMatchesTheSearchOverAllSegments) {
  struct Case {
    const char* name;
    std::vector<std::array<double, 5>> segs;  // x0 y0 x1 y1, flags
    double min_extent = 0;
  };
  // The flags are kept as doubles so that a segment fits in one row of numbers; they are cast back
  // when the segments are built.
  const double C = TVR_SECT_CUT, F = TVR_SECT_INPLANE_FRONT, B = TVR_SECT_INPLANE_BACK;
  std::vector<Case> cases = {
      {"a square, every other side reversed",
       {{0, 0, 1, 0, C}, {0, 1, 1, 1, C}, {1, 1, 1, 0, C}, {0, 0, 0, 1, C}}},
      {"two squares touching at a corner",
       {{0, 0, 1, 0, C}, {1, 0, 1, 1, C}, {1, 1, 2, 1, C}, {2, 1, 2, 2, C},
        {2, 2, 1, 2, C}, {1, 2, 1, 1, C}, {1, 1, 0, 1, C}, {0, 1, 0, 0, C}}},
      {"three segments from one point",
       {{0, 0, 1, 0, C}, {0, 0, 0, 1, C}, {0, 0, -1, 0, C}, {1, 0, 1, 1, C}}},
      {"two loops and an open chain",
       {{5, 5, 6, 5, C}, {0, 0, 1, 0, C}, {6, 6, 5, 6, C}, {1, 0, 1, 1, C},
        {6, 5, 6, 6, C}, {0, 1, 0, 0, C}, {1, 1, 0, 1, C}, {5, 6, 5, 5, C},
        {9, 0, 9, 1, C}, {9, 2, 9, 1, C}}},
      {"in-plane edges: a crossing pair, a touching pair, a lone one",
       {{0, 0, 1, 0, F}, {1, 0, 0, 0, B}, {1, 0, 1, 1, C}, {1, 1, 0, 1, F},
        {0, 1, 1, 1, F}, {1, 1, 0, 0, B}}},
      {"a segment and its reverse", {{0, 0, 1, 0, C}, {1, 0, 0, 0, C}, {1, 0, 2, 0, C}}},
      {"ends that meet across cell borders of the joining grid (9.6 wide)",
       {{9, 1, 9.55, 1, C}, {9.65, 1.05, 10.5, 1, C}, {10.5, 1, 9.58, 9.65, C},
        {9.62, 9.55, 9, 1, C}, {-0.1, 5, -1, 5, C}, {0.1, 5.1, -0.1, 5, C}}},
      {"a square with short pieces: a short head, a piece within reach, a short last one",
       {{0, 0, 0.1, 0, C}, {0.1, 0, 1, 0, C}, {1, 0, 1, 1, C}, {1, 1, 1, 1.1, C},
        {1, 1.1, 0, 1.1, C}, {0, 1.1, 0, 0.1, C}, {0, 0.1, 0, 0, C}}},
      {"a head handed on to a later segment, which is met again there",
       {{5, 5, 5, 5.1, C}, {0, 0, 0.1, 0, C}, {2, 0, 2, 2, C}, {0.1, 0, 2, 0, C},
        {2, 2, 0, 2, C}, {0, 2, 0, 0, C}}},
      {"a chain below the extent once simplified, dropped where its head is met again",
       {{0, 0, 0.2, 0, C}, {1.2, 0, 1.35, 0, C}, {0.45, 0, 1.2, 0, C}, {1.35, 0, 0.6, 0.05, C}},
       1.3},
      {"a small loop and a short open chain dropped, a large loop kept",
       {{0, 0, 0.5, 0, C}, {0.5, 0, 0.5, 0.5, C}, {0.5, 0.5, 0, 0, C}, {3, 3, 3.4, 3, C},
        {5, 5, 9, 5, C}, {9, 5, 9, 9, C}, {9, 9, 5, 5, C}},
       1.0},
      {"in-plane edges matching within the tolerance, across cell borders",
       {{0, 0, 1, 0, F}, {0, 1, 1, 1, F}, {1, 5e-7, -5e-7, 5e-7, B}, {1, 1, 1, 0, C},
        {1e-6, 1 - 1e-6, 1, 1 + 1e-6, F}, {0, 1, 0, 0, C}}},
  };
  // Random walks on a coarse lattice: many ends coincide, and nearby ends
  // (a fifth of a step off) compete within the joining distance.
  std::mt19937 rng(99);
  // The fixed seed and plain remainders give the same cases on each run, so the number in the
  // trace is enough to find a failing one again.
  for (int run = 0; run < 40; ++run) {
    Case c{"a random lattice walk", {}};
    const int n = 20 + static_cast<int>(rng() % 60);
    for (int k = 0; k < n; ++k) {
      double x = rng() % 12, y = rng() % 12;
      // An offset of 0.2 lies within the joining distance of 0.3, but far outside the tolerance of
      // 1e-6 for matching in-plane edges.
      if (rng() % 4 == 0) x += 0.2;
      const int dir = static_cast<int>(rng() % 8);
      const double dx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
      const double kinds[4] = {C, C, F, B};
      c.segs.push_back({x, y, x + dx[dir], y + dy[dir], kinds[rng() % 4]});
    }
    cases.push_back(c);
  }
  // The same with short steps (a tenth or a fifth, or none) among the
  // others, so that chains are simplified and small ones dropped.
  for (int run = 0; run < 60; ++run) {
    // The smallest extent cycles through 0, 0.5, 1 and 1.5.
    Case c{"a random lattice walk with short steps", {}, 0.5 * (run % 4)};
    const int n = 10 + static_cast<int>(rng() % 50);
    for (int k = 0; k < n; ++k) {
      const double x = rng() % 6, y = rng() % 6;
      const double step[4] = {1, 1, 0.1, 0.2};
      // About one segment in seven has no length, which exercises the folding-back rule with a
      // zero vector.
      const double d = rng() % 7 == 0 ? 0 : step[rng() % 4];
      const int dir = static_cast<int>(rng() % 8);
      const double dx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
      const double kinds[4] = {C, C, C, F};
      c.segs.push_back({x, y, x + d * dx[dir], y + d * dy[dir], kinds[rng() % 4]});
    }
    cases.push_back(c);
  }
  for (size_t ci = 0; ci < cases.size(); ++ci) {
    const Case& c = cases[ci];
    SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(ci));
    TvrSectionSegments segs;
    for (const auto& v : c.segs) {
      TvrSectionSegment s{};
      s.start[0] = v[0];
      s.start[1] = v[1];
      s.end[0] = v[2];
      s.end[1] = v[3];
      s.flags = static_cast<uint32_t>(v[4]);
      s.next = s.list_next = s.first_child = -1;
      segs.push_back(s);
    }
    // Both joins work in place, so the copy is made before either runs.
    TvrSectionSegments want = segs;
    by_search::chains(want, 1e-6, 0.3);
    by_search::simplify(want, 0.3, c.min_extent);
    int32_t closed = -1, open_chains = -1;
    ASSERT_EQ(itvrSectionBuildChains(&segs, 1e-6, 0.3, c.min_extent, &closed, &open_chains, nullptr),
              TVR_OK);
    // Only cancelled in-plane edges shrink the list; segments dropped while simplifying keep their
    // place with a flag, so indices can be compared one to one.
    ASSERT_EQ(segs.size(), want.size());
    int32_t want_closed = 0, want_open = 0;
    for (size_t i = 0; i < segs.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(segs[i].flags, want[i].flags);
      EXPECT_EQ(segs[i].next, want[i].next);
      // Compared exactly, without a tolerance: joining only swaps or copies end points and never
      // computes new ones.
      EXPECT_EQ(segs[i].start[0], want[i].start[0]);
      EXPECT_EQ(segs[i].start[1], want[i].start[1]);
      EXPECT_EQ(segs[i].end[0], want[i].end[0]);
      EXPECT_EQ(segs[i].end[1], want[i].end[1]);
      if (want[i].flags & TVR_SECT_HEAD) ++((want[i].flags & TVR_SECT_CLOSED) ? want_closed : want_open);
    }
    EXPECT_EQ(closed, want_closed);
    EXPECT_EQ(open_chains, want_open);
  }
}

// Large enough that the working arrays take their large-array path.
TEST(SectionChains, LargeShuffledCircleClosesIntoOneChain) {
  const int n = 100000;
  const double kPi = 3.14159265358979323846;
  TvrSectionSegments segs;
  for (int i = 0; i < n; ++i) {
    TvrSectionSegment s{};
    // Neighbours lie about 6.3e-5 apart, far beyond the joining distance of 1e-7, so only ends
    // that truly meet can join. The last end, at a full turn, differs from the first start by
    // rounding alone.
    const double a = 2 * kPi * i / n, b = 2 * kPi * (i + 1) / n;
    s.start[0] = std::cos(a);
    s.start[1] = std::sin(a);
    s.end[0] = std::cos(b);
    s.end[1] = std::sin(b);
    s.flags = (i % 2) ? TVR_SECT_CUT : TVR_SECT_INPLANE_FRONT;
    s.next = s.list_next = s.first_child = -1;
    // Every third segment is reversed, so the join has to turn segments as well as order them.
    if (i % 3 == 0) std::swap(s.start, s.end);
    segs.push_back(s);
  }
  std::shuffle(segs.begin(), segs.end(), std::mt19937(5));
  int32_t closed = -1, open_chains = -1;
  ASSERT_EQ(itvrSectionBuildChains(&segs, 1e-9, 1e-7, 0.1, &closed, &open_chains, nullptr), TVR_OK);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(open_chains, 0);
  ASSERT_EQ(segs.size(), static_cast<size_t>(n));
  int32_t head = -1;
  for (size_t i = 0; i < segs.size(); ++i)
    if (segs[i].flags & TVR_SECT_HEAD) head = static_cast<int32_t>(i);
  ASSERT_GE(head, 0);
  int count = 0;
  // A closed chain is marked by a flag, its last next being -1, so the walk ends by itself. The
  // bound on count stops it if the links should ever run in a circle, and the count check then
  // fails.
  for (int32_t i = head; i >= 0 && count <= n; i = segs[i].next, ++count) {
    // The last segment has no next, so its end is checked against the start of the head.
    const int32_t next = segs[i].next >= 0 ? segs[i].next : head;
    EXPECT_LT(std::hypot(segs[next].start[0] - segs[i].end[0], segs[next].start[1] - segs[i].end[1]), 1e-7);
  }
  EXPECT_EQ(count, n);
}

TEST(SectionMatrix, WindowToViewport) {
  double m[16];
  // Pixels 0 to 99 count as 100, so a window of 100 gives a scale of exactly 1. The y axis is
  // flipped: window y = 0 goes to 99 and y = 99 to 0. The translation sits in elements 12 to 14.
  tvri_set_matrix2(m, 0, 0, 100, 100, 0, 99, 99, 0);
  const double want[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 99, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(m[i], want[i]) << i;
  // A zero span gives the identity.
  tvri_set_matrix2(m, 5, 0, 5, 100, 0, 0, 99, 99);
  // In a 4x4 matrix stored flat the diagonal falls on 0, 5, 10 and 15, the multiples of 5.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0 : 0.0) << i;
}

}  // namespace
