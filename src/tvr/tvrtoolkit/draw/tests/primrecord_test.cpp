// Recording primitives into a segment's block: attribute records only when
// due, batched lines, polylines and points, ids, the setters and getters,
// and copies that own their caches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/scene/tests/prim_test_util.h"
#include "tvr/tvrtoolkit/scene/tvr_linestyle.h"
#include "tvr/tvrtoolkit/scene/tvr_primattr.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"

namespace {

using Kinds = std::vector<int32_t>;

const double kOrigin[3] = {0, 0, 0};
const double kUnitX[3] = {1, 0, 0};
const wchar16 kText[] = u"ab";

// Opening and closing with nothing recorded still leaves a block behind: its handle reports 8
// bytes, and the header there counts zero primitives.
TEST_F(PrimTest, FreshGroupIsItsHeaderOnly) {
  close(open());
  void* data = block();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(itvrMemMgrHandleOf(data)->size, 8);
  EXPECT_EQ(tvrPrimdataCount(static_cast<TvrPrimdataHeader*>(data)), 0u);
}

// Each case reopens the same segment and expects its own kinds alone, so open() has to start the
// block afresh and not append to what the previous case left.
TEST_F(PrimTest, AttributesAreWrittenWhenDue) {
  struct Case {
    const char* name;
    void (*record)(TvrPrimdataGroup* g);
    // Expected kinds in the order they lie in the block, which often differs from the order of the
    // calls.
    Kinds kinds;
  };
  const Case kCases[] = {
      {"a colour alone is still written",
       [](TvrPrimdataGroup* g) { TvrRDSetColor(g, 1.0, 0.5, 0.0); },
       {TVR_T_PRIM_ECOLOR}},
      {"a text height after the last text is not",
       [](TvrPrimdataGroup* g) {
         // The text goes into the block when it is created, while a height is held back until a
         // later text needs it. No text follows here, so the height leaves no record, unlike the
         // lone colour in the case above.
         TvrRDCreateText(g, kText, kOrigin);
         TvrRDSetTextHeight(g, 2.0);
       },
       {TVR_T_PRIM_TEXT}},
      {"the same colour twice, then a line",
       [](TvrPrimdataGroup* g) {
         // Setting the colour that is already in force changes nothing, so the line is preceded by
         // one colour record and not two.
         TvrRDSetColor(g, 0, 1, 0);
         TvrRDSetColor(g, 0, 1, 0);
         TvrRDCreateLine(g, kOrigin, kUnitX);
       },
       {TVR_T_PRIM_ECOLOR, TVR_T_PRIM_LINE}},
      {"line widths within 1e-9 make one record",
       [](TvrPrimdataGroup* g) {
         // The two widths differ by 1e-12, below the tolerance, so the second setter does not end
         // the batch. Both lines then share one multi-line record; a differing width would have
         // given two single lines with a width record between them.
         TvrRDSetLineWidth(g, 0.5, 70);
         TvrRDCreateLine(g, kOrigin, kUnitX);
         TvrRDSetLineWidth(g, 0.5 + 1e-12, 70);
         TvrRDCreateLine(g, kOrigin, kUnitX);
       },
       {TVR_T_PRIM_LINEWIDTH, TVR_T_PRIM_MULTI_LINE}},
      {"a change flushes the batch before the new attribute",
       [](TvrPrimdataGroup* g) {
         // The pending line has to reach the block before the colour record, or it would be drawn
         // in the colour that was set after it.
         TvrRDCreateLine(g, kOrigin, kUnitX);
         TvrRDSetColor(g, 1, 0, 0);
         TvrRDCreateLine(g, kOrigin, kUnitX);
       },
       {TVR_T_PRIM_LINE, TVR_T_PRIM_ECOLOR, TVR_T_PRIM_LINE}},
      {"text attributes come before the text, in their order",
       [](TvrPrimdataGroup* g) {
         // The colour is set first but stored second: text attributes follow a fixed order of
         // their own, whatever the order of the setters.
         TvrRDSetTextColor(g, 5);
         TvrRDSetTextHeight(g, 3.0);
         TvrRDCreateText(g, kText, kOrigin);
       },
       {TVR_T_PRIM_TEXT_HEIGHT, TVR_T_PRIM_TEXT_COLOR, TVR_T_PRIM_TEXT}},
      {"batches: polylines, then lines, then points",
       [](TvrPrimdataGroup* g) {
         // The calls come as points, line, polyline, and the records as polyline, line, points,
         // because each kind waits in a buffer of its own until the group closes. A lone line is
         // stored as a plain line, while a lone polyline or point set still takes the multi form.
         const double pts[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
         TvrRDCreateMultiPoint(g, 3, pts);
         TvrRDCreateLine(g, kOrigin, kUnitX);
         TvrRDCreatePolyline(g, 3, pts);
       },
       {TVR_T_PRIM_MULTI_POLYLINE, TVR_T_PRIM_LINE, TVR_T_PRIM_MULTI_POINT}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrPrimdataGroup* g = open();
    c.record(g);
    close(g);
    EXPECT_EQ(kinds(), c.kinds);
  }
  TvrPrimdataGroup* g = open();
  // 1.0 gives ff, 0.5 * 255 = 127.5 rounds up to 80 hex, and 0.0 gives 00. The top byte is 7f,
  // which makes 7fff8000.
  TvrRDSetColor(g, 1.0, 0.5, 0.0);
  close(g);
  EXPECT_EQ(static_cast<TvrPrimWord*>(records()[0])->value, 0x7fff8000u);
}

// The line buffer takes 100 lines, so 150 of them become a record of 100 and one of 50. The arc
// bypasses that buffer and lands in the block first, although 75 lines were recorded before it.
TEST_F(PrimTest, LinesBatchInHundredsBehindRecordsAppendedAtOnce) {
  TvrPrimdataGroup* g = open();
  TvrRDSetColor(g, 1, 1, 1);
  for (int i = 0; i < 150; ++i) {
    const double a[3] = {static_cast<double>(i), 0, 0};
    const double b[3] = {static_cast<double>(i), 1, 0};
    ASSERT_EQ(TvrRDCreateLine(g, a, b), TVR_OK);
    if (i == 74) {
      ASSERT_EQ(TvrRDCreateArc(g, nullptr, 1.0, 0.0, 1.0), TVR_OK);
    }
  }
  close(g);
  EXPECT_EQ(kinds(), (Kinds{TVR_T_PRIM_ECOLOR, TVR_T_PRIM_ARC, TVR_T_PRIM_MULTI_LINE,
                            TVR_T_PRIM_MULTI_LINE}));
  auto r = records();
  auto* first = static_cast<TvrPrimMultiLine*>(r[2]);
  auto* second = static_cast<TvrPrimMultiLine*>(r[3]);
  EXPECT_EQ(first->count, 100u);
  EXPECT_EQ(second->count, 50u);
  // The second record starts with line number 100, whose x is 100, so no line was lost or repeated
  // where the buffer filled up.
  EXPECT_EQ(second->pts[0], 100.0f);
  // The coordinates lie straight behind the fixed part of the record, so pts points into the
  // record's own block and has to be corrected whenever that block moves.
  EXPECT_EQ(second->pts, reinterpret_cast<float*>(second + 1));
}

// A polyline that outgrows the buffer of 200 vertices is cut into pieces, and each later piece
// starts by repeating the last vertex of the one before, so that no segment goes missing at the
// cut.
TEST_F(PrimTest, PolylinesDropSplitAndContinue) {
  // Every vertex has its own x, so comparing the joints below cannot succeed by accident on a
  // neighbouring vertex.
  std::vector<double> pts(3 * 450);
  for (int i = 0; i < 450; ++i) {
    pts[3 * i] = i;
    pts[3 * i + 1] = i % 7;
  }
  struct Case {
    const char* name;
    std::vector<int32_t> counts;  // one TvrRDCreateMultiPolyline call
    Kinds kinds;
    std::vector<std::vector<uint32_t>> spans;  // of each multi-polyline record
  };
  const Case kCases[] = {
      {"one vertex is dropped", {1}, {}, {}},
      {"two vertices make a line", {2}, {TVR_T_PRIM_LINE}, {}},
      {"450 vertices are pieces sharing their joints",
       {450},
       {TVR_T_PRIM_MULTI_POLYLINE, TVR_T_PRIM_MULTI_POLYLINE, TVR_T_PRIM_MULTI_POLYLINE},
       {{200}, {200}, {52}}},
      {"a full buffer continues the polyline",
       {150, 100},
       {TVR_T_PRIM_MULTI_POLYLINE, TVR_T_PRIM_MULTI_POLYLINE},
       {{150, 50}, {51}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrPrimdataGroup* g = open();
    ASSERT_EQ(TvrRDCreateMultiPolyline(g, static_cast<int32_t>(c.counts.size()), c.counts.data(),
                                       pts.data()),
              TVR_OK);
    close(g);
    EXPECT_EQ(kinds(), c.kinds);
    size_t k = 0;
    // Last vertex of the previous multi-polyline record, or null before the first one. In both
    // cases with several records the cut falls inside a polyline, so the next record has to begin
    // with this vertex.
    const float* last = nullptr;
    for (void* rec : records()) {
      if (*static_cast<int32_t*>(rec) != TVR_T_PRIM_MULTI_POLYLINE) continue;
      auto* r = static_cast<TvrPrimMultiPolyline*>(rec);
      // Stops before c.spans is indexed past its end if more records turn up than expected; the
      // check after the loop catches too few.
      ASSERT_LT(k, c.spans.size());
      EXPECT_EQ(std::vector<uint32_t>(r->span, r->span + r->n_spans), c.spans[k]);
      if (last) {
        // 12 bytes are the three floats of one vertex. They must match bit for bit, since both are
        // the same input converted in the same way.
        EXPECT_EQ(memcmp(last, r->pts, 12), 0) << "the joint is repeated";
      }
      uint32_t total = 0;
      for (uint32_t s = 0; s < r->n_spans; ++s) total += r->span[s];
      last = r->pts + 3 * (total - 1);
      ++k;
    }
    EXPECT_EQ(k, c.spans.size());
  }
}

// An id equal to the one in force is reported as a failure and writes nothing. The two accepted
// ids each leave a record even though no primitive follows them.
TEST_F(PrimTest, TheSameIdTwiceIsRefused) {
  TvrPrimdataGroup* g = open();
  EXPECT_EQ(TvrRDSetPrimId(g, 7), TVR_OK);
  EXPECT_EQ(TvrRDSetPrimId(g, 7), TVR_FAILED);
  EXPECT_EQ(TvrRDSetPrimId(g, 8), TVR_OK);
  close(g);
  EXPECT_EQ(kinds(), (Kinds{TVR_T_PRIM_ID, TVR_T_PRIM_ID}));
}

TEST_F(PrimTest, SettersAndGetters) {
  TvrSurfprop* sp = nullptr;
  // A real object of another type, so the wrong-type cases below test the type check and not the
  // handling of a null or stray pointer.
  ASSERT_EQ(TvrSurfpropCreate(&sp), TVR_OK);
  TvrLinestyle* dash = nullptr;
  ASSERT_EQ(TvrLinestyleFind(kTvrDashLinestyleName, &dash), TVR_OK);
  struct Case {
    const char* name;
    // Lambdas without captures turn into plain function pointers, so the objects a case may need
    // are passed in: the group, the surface property, the line style and the segment.
    TvrStatus (*call)(void* target, void* sp, void* style, void* other);
    TvrStatus rc;
  };
  const Case kCases[] = {
      {"line width in space 60", [](void* t, void*, void*, void*) { return TvrRDSetLineWidth(t, 2, 60); },
       TVR_OK},
      {"line width in space 40", [](void* t, void*, void*, void*) { return TvrRDSetLineWidth(t, 2, 40); },
       TVR_INVALID},
      {"no switch, any space", [](void* t, void*, void*, void*) {
         // With no switch on, the space is not looked at, so even 12345 passes. The next case
         // turns one switch on, and then space 40 is refused.
         return TvrRDSetMSSpec(t, 0, 0, 0, 12345, nullptr); }, TVR_OK},
      {"rotate in space 40", [](void* t, void*, void*, void*) {
         return TvrRDSetMSSpec(t, 0, 1, 0, 40, nullptr); }, TVR_FAILED},
      {"negative point size", [](void* t, void*, void*, void*) { return TvrRDSetPointSize(t, -1, 70); },
       TVR_INVALID},
      {"point size NaN", [](void* t, void*, void*, void*) { return TvrRDSetPointSize(t, NAN, 70); },
       TVR_INVALID},
      {"surface property side 2", [](void* t, void* s, void*, void*) { return TvrRDSetSurfprop(t, s, 2); },
       TVR_INVALID},
      {"surface property side 1", [](void* t, void* s, void*, void*) { return TvrRDSetSurfprop(t, s, 1); },
       TVR_OK},
      {"no line style", [](void* t, void*, void*, void*) { return TvrRDSetLinestyle(t, nullptr, 70); },
       TVR_FAILED},
      {"a surface property as line style", [](void* t, void* s, void*, void*) {
         return TvrRDSetLinestyle(t, s, 70); }, TVR_WRONG_TYPE},
      {"line style in space 50", [](void* t, void*, void* l, void*) { return TvrRDSetLinestyle(t, l, 50); },
       TVR_OK},
      {"a surface property as font", [](void* t, void* s, void*, void*) { return TvrRDSetTextFont(t, s); },
       TVR_WRONG_TYPE},
      {"negative thickness", [](void* t, void*, void*, void*) {
         return TvrRDSetTextThickness(t, -0.1, 70); }, TVR_INVALID},
      {"a text buffer of 2n + 1", [](void* t, void*, void*, void*) {
         // The buffer size counts bytes including the terminator: three characters of two bytes
         // and a two-byte zero make 8, so 7 is one short.
         return itvrRDCreateText(t, u"abc", 7, kOrigin); }, TVR_INVALID},
      {"a text buffer of 2n + 2", [](void* t, void*, void*, void*) {
         return itvrRDCreateText(t, u"abc", 8, kOrigin); }, TVR_OK},
      {"draw mode of a group", [](void* t, void*, void*, void*) { return TvrRDSetDrawMode(t, 2); },
       TVR_NOT_SUPPORTED},
      {"a segment as target", [](void*, void*, void*, void* seg) {
         // The segment is a valid object but not one that can be recorded into, so the setter has
         // to look at the target's type before it uses it as a group.
         return TvrRDSetColor(seg, 1, 1, 1); }, TVR_WRONG_TYPE},
      {"a segment as text target", [](void*, void*, void*, void* seg) {
         return TvrRDSetTextHeight(seg, 1); }, TVR_WRONG_TYPE},
      {"null text target", [](void*, void*, void*, void*) { return TvrRDSetTextHeight(nullptr, 1); },
       TVR_WRONG_TYPE},
  };
  TvrPrimdataGroup* g = open();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(g, sp, dash, segment_), c.rc);
  }
  close(g);

  // Colour bytes: rounding, and clamping outside 0..1 (NaN as 0).
  const struct {
    // 0.999 * 255 is 254.7 and rounds to ff, the same byte as 1.0. In the last row 2.0 and 257.0
    // both clamp to ff and 1/255 gives exactly 01, hence ff01ff.
    double r, g, b;
    uint32_t word;
  } kColors[] = {{1.0, 0.5, 0.0, 0x7fff8000u}, {0.999, 0, 0, 0x7fff0000u},
                 {1.5, -0.2, NAN, 0x7fff0000u}, {2.0, 1.0 / 255, 257.0, 0x7fff01ffu}};
  for (const auto& c : kColors) {
    g = open();
    ASSERT_EQ(TvrRDSetColor(g, c.r, c.g, c.b), TVR_OK);
    close(g);
    EXPECT_EQ(static_cast<TvrPrimWord*>(records()[0])->value, c.word) << c.r;
  }

  // A group's getters read the current values before anything is written.
  g = open();
  // Starts as 0, which is also the default width, so the space changing from 0 to 70 is what shows
  // that the getter wrote its outputs.
  double width = 0;
  int32_t space = 0;
  EXPECT_EQ(TvrRDGetLineWidth(g, &width, &space), TVR_OK);
  EXPECT_EQ(width, 0.0);
  EXPECT_EQ(space, 70);
  // Read back before anything is drawn, so the getter has to answer from the group's pending state
  // and not from a record in the block.
  ASSERT_EQ(TvrRDSetLineWidth(g, 0.25, 70), TVR_OK);
  EXPECT_EQ(TvrRDGetLineWidth(g, &width, &space), TVR_OK);
  EXPECT_EQ(width, 0.25);
  EXPECT_EQ(space, 70);
  double height = 0;
  EXPECT_EQ(TvrRDGetTextHeight(g, &height), TVR_OK);
  EXPECT_EQ(height, 1.0);
  void* style = nullptr;
  EXPECT_EQ(TvrRDGetLinestyle(g, &style, &space), TVR_OK);
  TvrLinestyle* solid = nullptr;
  ASSERT_EQ(TvrLinestyleFind(kTvrSolidLinestyleName, &solid), TVR_OK);
  EXPECT_EQ(style, solid);
  EXPECT_EQ(TvrRDGetLineWidth(g, nullptr, &space), TVR_NULL_OUTPUT);
  EXPECT_EQ(TvrRDGetTextHeight(segment_, &height), TVR_WRONG_TYPE);
  close(g);
  // The getters and the refused call record nothing. The width is written at close although no
  // line follows it, so it behaves like a colour and not like a text height.
  EXPECT_EQ(kinds(), Kinds{TVR_T_PRIM_LINEWIDTH});
  TvrSurfpropDelete(sp);
}

// Positions and optional colours of several polylines go into one record, which is then unpacked
// again to compare it with the input. Refused calls must leave the block without records.
TEST_F(PrimTest, AttributedPolylines) {
  double a[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
  double b[6] = {5, 5, 5, 6, 6, 6};
  uint32_t ca[3] = {1, 2, 3};
  uint32_t cb[2] = {4, 5};
  double* pos[2] = {a, b};
  uint32_t* col[2] = {ca, cb};
  const int32_t counts[2] = {3, 2};
  struct Case {
    const char* name;
    uint32_t flags;
    // Vertex count of the first polyline; the second one has 2 throughout. 199 + 2 = 201 is thus
    // just past the limit of 200 for the whole call.
    int32_t count0;
    bool colors;
    TvrStatus rc;
  };
  const Case kCases[] = {
      {"positions and colours", 0x21, 3, true, TVR_OK},
      {"positions", 0x1, 3, false, TVR_OK},
      {"normals are not taken", 0x2, 3, false, TVR_FAILED},
      {"colours missing", 0x21, 3, false, TVR_FAILED},
      {"more than 200 points", 0x1, 199, false, TVR_FAILED},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrPrimAttrArray d{};
    // A value the call has to clear: the check below expects 0 after refused calls as well as
    // after accepted ones.
    d.directives = 0x1234;
    d.flags = c.flags;
    d.positions = pos;
    if (c.colors) d.front_colors = col;
    const int32_t n[2] = {c.count0, 2};
    std::vector<double> big;
    if (c.count0 > 3) {
      // The array a has three vertices only, so the 199-vertex case gets storage of its own and a
      // reader of the positions stays within bounds.
      big.assign(3 * static_cast<size_t>(c.count0), 0.0);
      pos[0] = big.data();
    }
    TvrPrimdataGroup* g = open();
    EXPECT_EQ(TvrRDCreateMultiPolylineWithAtt(g, 2, n, &d), c.rc);
    EXPECT_EQ(d.directives, 0u);
    close(g);
    // The vector behind pos[0] ends with this iteration, so the pointer goes back to a before the
    // next case can use it.
    pos[0] = a;
    if (c.rc != TVR_OK) {
      EXPECT_EQ(kinds(), Kinds{});
      continue;
    }
    ASSERT_EQ(kinds(), Kinds{TVR_T_PRIM_MULTI_POLYLINE_WITH_ATT});
    auto* r = static_cast<TvrPrimMultiPolylineWithAtt*>(records()[0]);
    EXPECT_EQ(r->counts[1], 2u);
    int32_t items = 0;
    int32_t* got_counts = nullptr;
    TvrPrimAttrArray* got = nullptr;
    ASSERT_EQ(itvrPrimAttrArrayFromMultiPolyline(r, &items, &got_counts, &got, nullptr, nullptr),
              TVR_OK);
    EXPECT_EQ(items, 2);
    EXPECT_EQ(got_counts[0], counts[0]);
    // Entry 3 of the second polyline is the x of its second vertex, 6. It comes out right only if
    // the unpacking steps over the three vertices of the first polyline.
    EXPECT_EQ(got->positions[1][3], 6.0);
    if (c.colors) {
      EXPECT_EQ(got->front_colors[0][2], 3u);
    }
    // The caller owns what was unpacked. The per-polyline arrays are released first, as they are
    // reached through got; then got itself and the counts go separately.
    itvrPrimAttrArrayFree(got, items);
    rlsmem(got);
    rlsmem(got_counts);
  }
}

// Stored records can be fed to the handler of their type, which records them into another group.
// The result should match in kind, size and payload, so a record has to hold all that its creation
// call was given.
TEST_F(PrimTest, StoredRecordsRecordAgainAsThemselves) {
  TvrPrimdataGroup* g = open();
  const double rotate[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 6, 7};
  ASSERT_EQ(TvrRDCreateArc(g, rotate, 2.0, 0.0, 1.0), TVR_OK);
  ASSERT_EQ(TvrRDCreateText(g, u"again", kOrigin), TVR_OK);
  // Four vertices of six doubles each: a corner of the unit square followed by 0, 0, 1.
  const double strip[4 * 6] = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1,
                               0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1};
  const double uv[8] = {0, 0, 0, 1, 1, 0, 1, 1};
  const double* strips[1] = {strip};
  const double* uvs[1] = {uv};
  const int32_t edges[5] = {-1, -2, -3, 7, -1};
  const int32_t* edge_arrays[1] = {edges};
  const int32_t four = 4;
  ASSERT_EQ(TvrRDStripTriangles(g, 1, 1, &four, strips, edge_arrays, uvs, nullptr), TVR_OK);
  double pos[6] = {0, 0, 0, 1, 2, 3};
  double* P[1] = {pos};
  TvrPrimAttrArray d{};
  d.flags = 1;
  d.positions = P;
  const int32_t two = 2;
  ASSERT_EQ(TvrRDCreateMultiPolylineWithAtt(g, 1, &two, &d), TVR_OK);
  close(g);
  auto first = records();
  ASSERT_EQ(first.size(), 4u);
  auto* set = static_cast<TvrTriStripSet*>(first[2]);
  EXPECT_EQ(set->oa_bit_mask, 0x2u | 0x8 | 0x10 | 0x100);
  EXPECT_EQ(set->tristripset_attribs, 3u);
  // The offsets are in bytes from the start of the set, and the fourth one leads to the edge
  // kinds. The inputs -1, -3 and 7 at places 0, 2 and 3 come out as the three different values
  // below.
  const auto* kinds_of_edges = reinterpret_cast<const int32_t*>(
      reinterpret_cast<char*>(set) + tvrTriStripOffsets(set)[3]);
  EXPECT_EQ(kinds_of_edges[0], 0x3000000);
  EXPECT_EQ(kinds_of_edges[2], 0x2000000);
  EXPECT_EQ(kinds_of_edges[3], 0x1000000);

  TvrSegment* other = nullptr;
  ASSERT_EQ(TvrGPUCreateSegment(gpu_, 9, &other), TVR_OK);
  // The copies go to a second segment, so the pointers in first stay usable both as input and for
  // the comparison afterwards.
  g = open(other);
  for (void* rec : first) {
    // Each record begins with its type number, which is enough to find the row holding the handler
    // for it.
    TvrTypeInfo* row = tvrTypeRow(*static_cast<int32_t*>(rec));
    ASSERT_EQ(row->record_handler(rec, g), TVR_OK);
  }
  close(g);
  auto second = records(other);
  ASSERT_EQ(second.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(i);
    auto* a = static_cast<TvrPrimRecordHead*>(first[i]);
    auto* b = static_cast<TvrPrimRecordHead*>(second[i]);
    ASSERT_EQ(a->obj_type, b->obj_type);
    ASSERT_EQ(a->size, b->size);
  }
  auto* text = static_cast<TvrPrimText*>(second[1]);
  EXPECT_EQ(std::u16string(text->text_string), u"again");
  auto* arc = static_cast<TvrPrimArc*>(second[0]);
  EXPECT_EQ(arc->plane_orientation[3], -1.0);
  auto* set2 = static_cast<TvrTriStripSet*>(second[2]);
  EXPECT_EQ(memcmp(tvrTriStripOffsets(set2), tvrTriStripOffsets(set), 4 * set->num_offsets), 0);
  // The comparison starts where the payload does. The part ahead of it holds pointers such as
  // strip_measures, which differ between two sets with equal contents, so the measure is compared
  // by value below.
  const size_t data_at = tvrTriStripOffsets(set)[0];
  EXPECT_EQ(memcmp(reinterpret_cast<char*>(set) + data_at, reinterpret_cast<char*>(set2) + data_at,
                   static_cast<size_t>(set->size) - data_at),
            0);
  EXPECT_EQ(set2->strip_measures[0], set->strip_measures[0]);
}

TEST_F(PrimTest, BlocksMovedWhileRecordedKeepTheirInnerPointers) {
  // Two groups of one GPU grow side by side, so each growth moves a block.
  TvrSegment* other = nullptr;
  ASSERT_EQ(TvrGPUCreateSegment(gpu_, 9, &other), TVR_OK);
  // Both groups stay open together and are filled in turn; recording them one after the other
  // would not force the moves this test needs.
  TvrPrimdataGroup* a = open();
  TvrPrimdataGroup* b = open(other);
  std::vector<void*> seen;
  for (int i = 0; i < 40; ++i) {
    for (TvrPrimdataGroup* g : {a, b}) {
      const double pts[12] = {0, 0, static_cast<double>(i), 1, 1, 1, 2, 2, 2, 3, 3, 3};
      ASSERT_EQ(TvrRDCreateMultiPoint(g, 4, pts), TVR_OK);
      ASSERT_EQ(TvrRDCreateText(g, u"moved", pts), TVR_OK);
    }
    // Notes where the block of the first group lies after each round. More than one address has to
    // show up, or the pointer checks below would prove nothing about moving.
    seen.push_back(itvrMemMgrData(a->block));
  }
  close(a);
  close(b);
  EXPECT_GT(std::set<void*>(seen.begin(), seen.end()).size(), 1u) << "the block moved";
  for (TvrSegment* s : {segment_, other}) {
    int points = 0;
    for (void* rec : records(s)) {
      if (*static_cast<int32_t*>(rec) == TVR_T_PRIM_TEXT) {
        auto* t = static_cast<TvrPrimText*>(rec);
        // A pointer left over from an earlier place of the block would fail here before the text
        // behind it is read.
        ASSERT_EQ(t->text_string, reinterpret_cast<wchar16*>(t + 1));
        EXPECT_EQ(std::u16string(t->text_string), u"moved");
      } else {
        auto* p = static_cast<TvrPrimMultiPoint*>(rec);
        ASSERT_EQ(p->pts, reinterpret_cast<float*>(p + 1));
        // pts[2] is the z of the first point, which was set to the round number. The count thus
        // checks that the point sets come in call order and that no two calls were merged.
        EXPECT_EQ(p->pts[2], static_cast<float>(points++));
      }
    }
    EXPECT_EQ(points, 40);
  }
}

// A display cache on a stored arc, as drawing would leave it.
void give_cache(TvrPrimArc* arc) {
  arc->cache.n = 4;
  // 5 * 12 bytes are 15 floats, which is n + 1 points of three. The last one, points[14] = 14, is
  // read from the copy once the original is gone.
  arc->cache.points = static_cast<float*>(getmem(5 * 12));
  for (int i = 0; i < 15; ++i) arc->cache.points[i] = static_cast<float>(i);
}

// A record may point into its own block or to separately allocated arrays. A copy has to redirect
// the first kind to itself and duplicate the second, or two blocks would share one array.
TEST_F(PrimTest, CopiedBlocksOwnTheirCachesAndMeasures) {
  TvrPrimdataGroup* g = open();
  const double rotate[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 6, 7};
  ASSERT_EQ(TvrRDCreateArc(g, rotate, 2.0, 0.0, 1.0), TVR_OK);
  const double strip[4 * 6] = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1,
                               0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1};
  const double* strips[1] = {strip};
  const int32_t four = 4;
  ASSERT_EQ(TvrRDStripTriangles(g, 0, 1, &four, strips, nullptr, nullptr, nullptr), TVR_OK);
  close(g);
  auto r = records();
  ASSERT_EQ(kinds(), (Kinds{TVR_T_PRIM_ARC, TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT}));
  auto* arc = static_cast<TvrPrimArc*>(r[0]);
  ASSERT_NE(arc->plane_orientation, nullptr);
  EXPECT_EQ(arc->plane_orientation, reinterpret_cast<double*>(arc + 1));
  EXPECT_EQ(arc->plane_orientation[1], 1.0);
  give_cache(arc);
  auto* set = static_cast<TvrTriStripSet*>(r[1]);
  // A unit square of two triangles: doubled area 1, scaled by (10/3)^2.
  EXPECT_NEAR(set->strip_measures[0], 100.0 / 9, 1e-5);
  auto* header = static_cast<TvrPrimdataHeader*>(block());
  EXPECT_EQ(header->bits & 7u, 7u);

  TvrSegment* copy = nullptr;
  ASSERT_EQ(TvrSegmentCopy(segment_, &copy, 2, 0, gpu_), TVR_OK);
  auto rc = records(copy);
  ASSERT_EQ(rc.size(), 2u);
  auto* arc2 = static_cast<TvrPrimArc*>(rc[0]);
  auto* set2 = static_cast<TvrTriStripSet*>(rc[1]);
  EXPECT_NE(arc2->cache.points, arc->cache.points);
  EXPECT_NE(set2->strip_measures, set->strip_measures);
  // The orientation lies inside the block, so the copy must point behind its own arc and not into
  // the original.
  EXPECT_EQ(arc2->plane_orientation, reinterpret_cast<double*>(arc2 + 1));
  EXPECT_EQ(set2->p_accum_set_size[0], 4u);
  // Freeing the original leaves the copy's arrays alive.
  EXPECT_EQ(TvrSegmentDeletePrimdata(segment_, kKey), TVR_OK);
  EXPECT_EQ(arc2->cache.points[14], 14.0f);
  EXPECT_NEAR(set2->strip_measures[0], 100.0 / 9, 1e-5);
}

TEST_F(PrimTest, GrowingOneRecordMovesTheOnesBehindIt) {
  TvrPrimdataGroup* g = open();
  const double pts[6] = {0, 0, 0, 1, 1, 1};
  ASSERT_EQ(TvrRDCreateArc(g, nullptr, 1.0, 0.0, 1.0), TVR_OK);
  ASSERT_EQ(TvrRDCreateMultiPoint(g, 2, pts), TVR_OK);
  ASSERT_EQ(TvrRDCreateText(g, u"xy", kOrigin), TVR_OK);
  close(g);
  // The segment's entry for the block is passed along with the record, since making room may
  // replace the block that the entry refers to.
  TvrLodEntry* entry = itvrSegmentFindPrimdataEntry(segment_, block());
  ASSERT_NE(entry, nullptr);
  // Records appended at once come before the pending points.
  ASSERT_EQ(kinds(), (Kinds{TVR_T_PRIM_ARC, TVR_T_PRIM_TEXT, TVR_T_PRIM_MULTI_POINT}));
  void* rec = records()[0];
  const int32_t old = static_cast<TvrPrimArc*>(rec)->size;
  // rec goes in by address because the record may move with its block, and it is compared with the
  // walk afterwards. The request for 12 more bytes yields 16, so that the next record stays
  // aligned to 8.
  ASSERT_EQ(itvrPrimdataInsertSpace(gpu_->mpool, entry, &rec, old + 12), TVR_OK);
  EXPECT_EQ(static_cast<TvrPrimArc*>(rec)->size, old + 16);
  // Making room shifts the text and the points, whose inner pointers still show their former
  // places. They may be followed only after this call has set them again.
  itvrPrimdataRelocateBlock(block(), 1);
  auto r = records();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], rec);
  auto* text = static_cast<TvrPrimText*>(r[1]);
  EXPECT_EQ(text->text_string, reinterpret_cast<wchar16*>(text + 1));
  EXPECT_EQ(text->text_string[1], u'y');
  auto* points = static_cast<TvrPrimMultiPoint*>(r[2]);
  EXPECT_EQ(points->pts, reinterpret_cast<float*>(points + 1));
  EXPECT_EQ(points->pts[3], 1.0f);
  // A size below what the record already has is refused; the call only makes room.
  EXPECT_EQ(itvrPrimdataInsertSpace(gpu_->mpool, entry, &rec, 8), TVR_INVALID);
}

}  // namespace
