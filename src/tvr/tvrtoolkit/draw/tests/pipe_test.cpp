// The line and triangle-strip pipelines against a recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/draw/tests/pipe_test_util.h"
#include "tvr/tvrtoolkit/draw/tvr_stripset.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"

namespace {

// Packs points into the pipeline's form: the two end points are copied, the middle ones are only
// pointed to. pts and colors must therefore outlive the result, pts needs at least two points, and
// colors, when given, one entry for each point.
TvrPipePolyline polyline_of(const std::vector<float>& pts, uint32_t mode = TVR_PIPE_COLOR_NONE,
                            const uint32_t* colors = nullptr) {
  const int32_t n = static_cast<int32_t>(pts.size() / 3);
  TvrPipePolyline p{};
  p.mode = mode;
  memcpy(p.first, pts.data(), sizeof p.first);
  memcpy(p.last, pts.data() + 3 * (n - 1), sizeof p.last);
  p.stride = 1;
  // Five points give a count of 3. Two points give 0, and middle then points at the last point,
  // which is not a middle one and must not be read as such.
  p.count = n - 2;
  p.middle = pts.data() + 3;
  if (colors) {
    p.first_color = colors[0];
    p.middle_colors = colors + 1;
    p.last_color = colors[n - 1];
  }
  return p;
}

// Twice the signed area of the triangle seen along z, positive when it runs counterclockwise in x
// and y. The callers use only the sign, to compare windings.
double signed_area(const RecordedCall& t) {
  const float* p = t.points.data();
  return (p[3] - p[0]) * (p[7] - p[1]) - (p[6] - p[0]) * (p[4] - p[1]);
}

using RecordingPipeLine = RecordingPipe;

// The front plane lies at z = 1 and points with a smaller z are behind it. In a perspective view
// the polyline is split there into runs that are drawn whole; in a parallel view it goes on to the
// clipper segment by segment.
TEST_F(RecordingPipeLine, FrontPlaneSplit) {
  struct Case {
    const char* name;
    int16_t perspective;
    std::vector<float> pts;
    std::vector<int> piece_points;  // points of each drawn piece
  };
  const Case kCases[] = {
      {"wholly behind", 1, {0, 0, 0, 1, 0, 0.5f, 2, 0, 0}, {}},
      {"crossing four times", 1, {0, 0, 2, 1, 0, 0, 2, 0, 2, 3, 0, 0, 4, 0, 2}, {2, 3, 2}},
      {"entering on the last segment", 1, {0, 0, 0, 1, 0, 0, 2, 0, 3}, {2}},
      // No split: the clipper cuts each segment and the segment operation draws it.
      {"parallel view: never split", 0, {0, 0, 2, 1, 0, 0, 2, 0, 2, 3, 0, 0, 4, 0, 2}, {2, 2, 2, 2}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    recorded().clear();
    record().perspective = c.perspective;
    TvrPipePolyline p = polyline_of(c.pts);
    // The two zeros ask for neither dashes nor width, and the mask holds the front plane alone.
    EXPECT_EQ(itvrPipeClipToFrontPlane(pad(), &p, 0, 0, TVR_PIPE_FRONT_PLANE_BIT), TVR_OK);
    ASSERT_EQ(recorded().size(), c.piece_points.size());
    for (size_t i = 0; i < recorded().size(); ++i) {
      const RecordedCall& r = recorded()[i];
      ASSERT_EQ(r.points.size(), 3u * c.piece_points[i]);
      EXPECT_EQ(r.op, c.perspective ? "polyline" : "line");
      // Every piece starts and ends on the plane or at an inside end point.
      for (float z : {r.points[2], r.points[r.points.size() - 1]}) EXPECT_GE(z, 1.0f - 1e-6f);
    }
  }
  // The split pieces of the four-crossing polyline end exactly on the plane.
  record().perspective = 1;
  recorded().clear();
  const std::vector<float> pts = {0, 0, 2, 1, 0, 0, 2, 0, 2, 3, 0, 0, 4, 0, 2};
  TvrPipePolyline p = polyline_of(pts);
  itvrPipeClipToFrontPlane(pad(), &p, 0, 0, TVR_PIPE_FRONT_PLANE_BIT);
  ASSERT_EQ(recorded().size(), 3u);
  // The first segment runs from z = 2 at x = 0 to z = 0 at x = 1, so it meets z = 1 at x = 0.5. By
  // the same halving the later crossings fall at 1.5, 2.5 and 3.5.
  EXPECT_FLOAT_EQ(recorded()[0].points[3], 0.5f);
  EXPECT_FLOAT_EQ(recorded()[0].points[5], 1.0f);
  EXPECT_FLOAT_EQ(recorded()[1].points[0], 1.5f);
  // Index 6 is the x of the third point: this piece enters at 1.5, keeps the corner at 2 and
  // leaves at 2.5.
  EXPECT_FLOAT_EQ(recorded()[1].points[6], 2.5f);
  EXPECT_FLOAT_EQ(recorded()[2].points[0], 3.5f);
}

TEST_F(RecordingPipeLine, SplitInterpolatesPointColours) {
  record().perspective = 1;
  // The segment runs along z from 0 to 2, so its first half is behind the plane and the piece
  // starts at the midpoint.
  const std::vector<float> pts = {0, 0, 0, 0, 0, 2};
  const uint32_t colors[] = {0x000000, 0xfefefe};
  TvrPipePolyline p = polyline_of(pts, TVR_PIPE_COLOR_POINT, colors);
  EXPECT_EQ(itvrPipeClipToFrontPlane(pad(), &p, 0, 0, TVR_PIPE_FRONT_PLANE_BIT), TVR_OK);
  ASSERT_EQ(recorded().size(), 1u);
  EXPECT_EQ(recorded()[0].colors[0], 0x7f7f7f7fu);  // half way: 127 per channel
  // The interpolated colour above carries 0x7f in its top byte. This end was not cut, so its
  // colour goes on as it was given, with a top byte of 0.
  EXPECT_EQ(recorded()[0].colors[1], 0xfefefeu);
}

TEST_F(RecordingPipeLine, DeclinedDashKeepsEveryPointUncoloured) {
  // The render state's line-style copy holds no dashes: the style declines.
  const std::vector<float> pts = {0, 0, 5, 1, 0, 5, 2, 1, 5, 3, 0, 5};
  const uint32_t colors[] = {1, 2, 3, 4};
  TvrPipePolyline p = polyline_of(pts, TVR_PIPE_COLOR_POINT, colors);
  // Dashes are asked for with point colours. When the style declines, the polyline is still drawn,
  // once and whole, but its colours are dropped.
  EXPECT_EQ(itvrPipeClipToFrontPlane(pad(), &p, 1, 0, 0), TVR_OK);
  ASSERT_EQ(recorded().size(), 1u);
  EXPECT_EQ(recorded()[0].mode, TVR_PIPE_COLOR_NONE);
  EXPECT_EQ(recorded()[0].points, pts);
}

TEST_F(RecordingPipeLine, WideSegmentIsOneStripABCD) {
  // A width of 2 puts the strip's edges 1 unit to either side of the line, which gives the y
  // values 1 and -1 below.
  frame().attributes.line_width_units = 2.0;
  struct Case {
    const char* name;
    float x1;
    size_t triangles;
  };
  const Case kCases[] = {{"one segment", 10.0f, 2}, {"shorter than 0.001 units", 0.0005f, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    recorded().clear();
    const std::vector<float> pts = {0, 0, 5, c.x1, 0, 5};
    const uint32_t colors[] = {0x0000ff, 0x00ff00};
    TvrPipePolyline p = polyline_of(pts, TVR_PIPE_COLOR_POINT, colors);
    EXPECT_EQ(itvrPipeClipToFrontPlane(pad(), &p, 0, 1, 0), TVR_OK);
    ASSERT_EQ(recorded().size(), c.triangles);
    // Nothing was recorded for the short segment, so there is no call to index.
    if (!c.triangles) continue;
    // A (0, 1), B (0, -1), C (10, 1), D (10, -1): triangles A B C and D C B.
    const std::vector<float> abc = {0, 1, 5, 0, -1, 5, 10, 1, 5};
    const std::vector<float> dcb = {10, -1, 5, 10, 1, 5, 0, -1, 5};
    EXPECT_EQ(recorded()[0].points, abc);
    EXPECT_EQ(recorded()[1].points, dcb);
    EXPECT_EQ(recorded()[0].colors[0], 0x7f0000ffu);  // A takes the start colour
    EXPECT_EQ(recorded()[1].colors[0], 0x7f00ff00u);  // D the end colour
    // The second triangle is sent as D C B and not B C D to keep one winding: A B C and D C B both
    // give +20 in signed_area, while B C D would give -20.
    EXPECT_EQ(signed_area(recorded()[0]) > 0, signed_area(recorded()[1]) > 0);
  }
}

// The path goes from (0, 0) to (2, 0) and on to (2, 2). With x limited to 1, the first segment is
// cut at its middle and the second lies wholly outside, so one call is left in each clipped mode.
// The mode decides which operation gets the piece and how it is coloured.
TEST_F(RecordingPipeLine, ClipAndOutput) {
  plane(0, -1, 0, 0, 1);  // x <= 1
  const std::vector<float> pts = {0, 0, 0, 2, 0, 0, 2, 2, 0};
  const uint32_t colors[] = {0x000000, 0xfefefe, 0x0000ff};
  struct Case {
    const char* name;
    uint32_t mode;
    uint32_t mask;
    std::vector<std::string> ops;
  };
  const Case kCases[] = {
      {"empty mask: the polyline unchanged", TVR_PIPE_COLOR_NONE, 0, {"polyline"}},
      {"mode 0: the segment operation", TVR_PIPE_COLOR_NONE, 1, {"line"}},
      {"per segment: whole-colour pieces", TVR_PIPE_COLOR_SEGMENT, 1, {"polyline"}},
      {"per point: interpolated ends", TVR_PIPE_COLOR_POINT, 1, {"polyline"}},
  };
  // The test's own half-space clipper, then the library's clippers.
  for (bool library : {false, true}) {
    SCOPED_TRACE(library ? "library clippers" : "test clipper");
    // Installed only in the second round, since it replaces the test's own clipper for the rest of
    // this test.
    if (library) itvrPipeInstallClippers();
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      recorded().clear();
      TvrPipePolyline p = polyline_of(pts, c.mode, colors);
      EXPECT_EQ(itvrPipeClipPolyline(pad(), &p, c.mask), TVR_OK);
      ASSERT_EQ(recorded().size(), c.ops.size());
      for (size_t i = 0; i < c.ops.size(); ++i) EXPECT_EQ(recorded()[i].op, c.ops[i]);
      // An empty mask means that no plane was applied, so there is no cut end to look at.
      if (!c.mask) continue;
      EXPECT_FLOAT_EQ(recorded()[0].points[3], 1.0f);  // cut at the plane
      if (c.mode == TVR_PIPE_COLOR_SEGMENT) {
        // A piece of one segment has a single colour, so it is handed on as a whole-colour
        // polyline.
        EXPECT_EQ(recorded()[0].mode, TVR_PIPE_COLOR_WHOLE);
      }
      if (c.mode == TVR_PIPE_COLOR_POINT) {
        // The cut lies half way between 0x000000 and 0xfefefe: 127 in each channel, with the 0x7f
        // top byte of a computed colour.
        EXPECT_EQ(recorded()[0].colors[1], 0x7f7f7f7fu);
      }
    }
  }
}

// Clippers are needed only when a plane is asked for. Mask 1 is refused with TVR_NOT_SUPPORTED,
// while mask 0 still draws the polyline.
TEST_F(RecordingPipeLine, WithoutClippersClippingIsNotAvailable) {
  itvrPipeSetClippers(nullptr);
  const std::vector<float> pts = {0, 0, 0, 2, 0, 0};
  TvrPipePolyline p = polyline_of(pts);
  EXPECT_EQ(itvrPipeClipPolyline(pad(), &p, 1), TVR_NOT_SUPPORTED);
  EXPECT_EQ(itvrPipeClipPolyline(pad(), &p, 0), TVR_OK);
  // The sphere test keeps every asked plane.
  uint32_t mask = 0;
  // Starts at 1 so that the 0 expected below must have been written by the call.
  int16_t culled = 1;
  const float centre[3] = {0, 0, 0};
  itvrPipeCullSphere(pad(), 1.0, centre, 0, 0, 0, 0x5, 0, &mask, &culled);
  EXPECT_EQ(culled, 0);
  EXPECT_EQ(mask, 0x5u);
}

// Each plane keeps the side where its equation is not negative. The sphere has radius 0.5: at x =
// 0.8 it is 0.2 inside plane 0 and crosses it, at x = 3 it is 2 outside and is culled, and at x =
// 0 it is a full unit inside, so the plane is dropped from the mask.
TEST_F(RecordingPipeLine, CullSphere) {
  plane(0, -1, 0, 0, 1);  // x <= 1
  plane(1, 1, 0, 0, 1);   // x >= -1
  const float centre[3] = {0, 0, 5};
  struct Case {
    const char* name;
    float x;
    int16_t perspective, front_split;
    uint32_t device_clips;
    int16_t culled;
    uint32_t mask;
  };
  const Case kCases[] = {
      {"inside both: no plane left", 0, 0, 0, 0, 0, 0},
      {"crossing plane 0", 0.8f, 0, 0, 0, 0, 0x1},
      {"outside plane 0", 3, 0, 0, 0, 1, 0},
      {"device clips plane 0 itself", 0.8f, 0, 0, 0x1, 0, 0},
      {"front plane kept for the split", 0, 1, 1, 0x100, 0, 0x100},
      {"front plane the device clips, no split", 0, 1, 0, 0x100, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    record().perspective = c.perspective;
    // A plane that the device clips leaves the mask even when the sphere crosses it. The front
    // plane is the exception: it stays if the split is asked for, because that is done before the
    // device sees the line.
    pad()->clip_plane_mask = c.device_clips;
    // The front plane z >= 1 crosses a sphere at z = 1.
    const float at[3] = {c.x, 0, c.perspective ? 1.0f : centre[2]};
    // Both results start from values that no case expects, so a result the call fails to write is
    // noticed.
    uint32_t mask = 0xdead;
    int16_t culled = -1;
    itvrPipeCullSphere(pad(), 0.5, at, 0, 0, c.front_split, 0x105, 0, &mask, &culled);
    EXPECT_EQ(culled, c.culled);
    // For a culled sphere there is nothing left to clip, and the mask is not looked at.
    if (!c.culled) {
      EXPECT_EQ(mask, c.mask);
    }
  }
}

TEST_F(RecordingPipeLine, PolylineAndSegmentSets) {
  const float pts[] = {1, 1, 1, 2, 0, 0, 3, 0, 0, 4, 1, 0};
  // The counts walk through pts in order: the first point alone, an empty polyline, then the
  // remaining three points. The empty one produces no call, so three polylines give two.
  const int32_t counts[] = {1, 0, 3};
  const TvrPolylineSet set{3, counts, 0, pts, nullptr};
  EXPECT_EQ(itvrPipeRenderPolylineSet(pad(), &set, 0, 0), TVR_OK);
  ASSERT_EQ(recorded().size(), 2u);
  const std::vector<float> point = {1, 1, 1, 1, 1, 1};
  EXPECT_EQ(recorded()[0].points, point);  // one point: a zero-length segment
  EXPECT_EQ(recorded()[1].points.size(), 9u);

  recorded().clear();
  const double rgb[3] = {1, 0, 0.5};
  // Five points make two pairs with one left over. pts holds only four points, so reading the
  // fifth would run past the array.
  EXPECT_EQ(itvrPipeRenderSegments(pad(), rgb, 5, pts, 1, nullptr, 0), TVR_OK);
  ASSERT_EQ(recorded().size(), 2u);  // the fifth point is never read
  EXPECT_EQ(recorded()[0].mode, TVR_PIPE_COLOR_WHOLE);
  // The doubles become bytes with red highest: 1 gives 0xff, 0 gives 0x00 and 0.5 gives 0x80,
  // below the 0x7f top byte.
  EXPECT_EQ(recorded()[0].colors[0], 0x7fff0080u);
  // The device operation is swapped for one that refuses with status 1009; the caller gets
  // TVR_FAILED for it.
  pad()->ops.draw_polyline = [](TvrPad*, const TvrPipePolyline*) -> TvrStatus { return 1009; };
  EXPECT_EQ(itvrPipeRenderSegments(pad(), rgb, 4, pts, 1, nullptr, 0), TVR_FAILED);
}

using RecordingPipeStrip = RecordingPipe;

TEST_F(RecordingPipeStrip, FaceSelectionKeepsTheWinding) {
  // A strip folded back over itself at x = 1: against the +z view direction
  // its first two triangles are back faces, the last two front faces.
  const float pos[] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0.5f, 0, -5, 0.5f, 1, -5};
  // The array holds running vertex totals, not the length of each strip. Six vertices in one strip
  // make four triangles.
  const uint32_t accum[] = {6};
  const TvrPipeStrips set{1, accum};
  TvrStripAttributes sa{};
  sa.flags = TVR_ATT_POSITIONS;
  sa.positions = const_cast<float*>(pos);
  struct Case {
    const char* name;
    // The selection is a pair of bits: 1 keeps front faces and 2 keeps back faces, so 3 keeps both
    // and 0 neither.
    int32_t selection;
    size_t triangles;
  };
  const Case kCases[] = {{"front and back", 3, 4}, {"back only", 2, 2}, {"front only", 1, 2},
                         {"none", 0, 0}};
  size_t front_count = 0, back_count = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    recorded().clear();
    rs().face_selection = c.selection;
    EXPECT_EQ(itvrPipeRenderTriStrips(pad(), &set, &sa, 0), TVR_OK);
    ASSERT_EQ(recorded().size(), c.triangles);
    for (const RecordedCall& t : recorded()) {
      if (c.selection != 3) {
        EXPECT_EQ(t.side, c.selection == 1 ? 1 : 0);
      }
      // Emitted triangles of one side are all wound alike.
      for (const RecordedCall& u : recorded())
        if (u.side == t.side) {
          // Taken in plain order, a strip's triangles alternate: the first two here give -1 and +1
          // in signed_area although they lie flat side by side. The pipeline has to swap two
          // vertices of every other triangle for this check to hold.
          EXPECT_EQ(signed_area(t) > 0, signed_area(u) > 0);
        }
    }
    // Only the run that keeps both sides is counted, as the others draw one side or nothing.
    if (c.selection == 3)
      for (const RecordedCall& t : recorded()) (t.side ? front_count : back_count)++;
  }
  EXPECT_EQ(front_count, 2u);
  EXPECT_EQ(back_count, 2u);
}

// The triangle (0, 0), (2, 0), (0, 2) cut at x = 1 leaves the four corners (0, 0), (1, 0), (1, 1)
// and (0, 2). They are drawn as two triangles that both start at the first corner.
TEST_F(RecordingPipeStrip, ClippedTriangleBecomesTwoSharingV0) {
  plane(0, -1, 0, 0, 1);  // x <= 1
  const float pos[] = {0, 0, 0, 2, 0, 0, 0, 2, 0};
  const uint32_t accum[] = {3};
  const TvrPipeStrips set{1, accum};
  TvrStripAttributes sa{};
  sa.flags = TVR_ATT_POSITIONS;
  sa.positions = const_cast<float*>(pos);
  for (bool library : {false, true}) {
    SCOPED_TRACE(library ? "library clippers" : "test clipper");
    if (library) itvrPipeInstallClippers();
    recorded().clear();
    EXPECT_EQ(itvrPipeRenderTriStrips(pad(), &set, &sa, 0x1), TVR_OK);
    ASSERT_EQ(recorded().size(), 2u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(recorded()[0].points[k], recorded()[1].points[k]);
    for (const RecordedCall& t : recorded())
      for (size_t i = 0; i < 9; i += 3) EXPECT_LE(t.points[i], 1.0f + 1e-6f);
  }
  // A strip of two vertices draws nothing.
  recorded().clear();
  const uint32_t two[] = {2};
  const TvrPipeStrips short_set{1, two};
  EXPECT_EQ(itvrPipeRenderTriStrips(pad(), &short_set, &sa, 0), TVR_OK);
  EXPECT_TRUE(recorded().empty());
}

// A device with a run entry gets the triangles a device without one gets,
// in the same order, each with its side, lit flag, mask and colours: across
// strips, across a strip longer than a run holds, with both sides, single
// and per-vertex colours, and triangles the clipper cuts, which go one at a
// time between runs.
TEST_F(RecordingPipeStrip, RunsHandOnTheTrianglesOneByOneWouldGet) {
  // The long strip reaches from x = 0 to about 29.9 and is cut on the way. The strip at 25 lies
  // wholly outside and the one at 18 wholly inside.
  plane(0, -1, 0, 0, 20.5);  // x <= 20.5
  // A strip of 300 vertices folding back on itself every 7 triangles (both
  // sides), one of 5, one of 2 (no triangle) and one of 3.
  std::vector<float> pos;
  std::vector<uint32_t> colours;
  std::vector<uint32_t> accum;
  // Appends a zigzag strip of n vertices, 0.1 apart in x, with y going between 0 and 1. The sign
  // of z flips every 7 vertices to turn the facing, and each vertex of a strip has its own colour,
  // so a triangle with swapped or shifted vertices would show.
  auto add = [&](int n, float x0) {
    for (int i = 0; i < n; ++i) {
      const float x = x0 + 0.1f * i, fold = ((i / 7) % 2) ? -1.0f : 1.0f;
      pos.insert(pos.end(), {x, static_cast<float>(i % 2), fold * 0.01f * i});
      colours.push_back(0x010203u * static_cast<uint32_t>(i + 1));
    }
    accum.push_back(static_cast<uint32_t>(pos.size() / 3));
  };
  // The four strips give 298, 3, 0 and 1 triangles.
  add(300, 0);
  add(5, 25);
  add(2, 30);
  add(3, 18);
  const TvrPipeStrips set{static_cast<int32_t>(accum.size()), accum.data()};
  struct Case {
    const char* name;
    uint32_t flags, directives, clip;
  };
  const Case kCases[] = {
      {"positions, front lit", TVR_ATT_POSITIONS, 0x4, 0},
      {"vertex colours and a back colour, back lit", TVR_ATT_POSITIONS | TVR_ATT_FRONT_COLORS | TVR_ATT_BACK_SURFACE_COLOR,
       0x8, 0},
      {"clipped at x = 20.5", TVR_ATT_POSITIONS | TVR_ATT_FRONT_SURFACE_COLOR, 0xC, 0x1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrStripAttributes sa{};
    sa.flags = c.flags;
    sa.directives = c.directives;
    sa.positions = pos.data();
    // The colours are set for every case, but the flags decide which of them are used, so the
    // first case draws without them.
    sa.front_colors = colours.data();
    sa.front_surface_color = 0x00ff00;
    sa.back_surface_color = 0x0000ff;
    recorded().clear();
    // Without a run entry the device gets each triangle in a call of its own; this pass is the
    // reference for the next one.
    pad()->ops.draw_triangles = nullptr;
    ASSERT_EQ(itvrPipeRenderTriStrips(pad(), &set, &sa, c.clip), TVR_OK);
    // This has to be a copy, because the recording is cleared before the second pass.
    const std::vector<RecordedCall> one_by_one = recorded();
    recorded().clear();
    pad()->ops.draw_triangles = recdev::triangles;
    ASSERT_EQ(itvrPipeRenderTriStrips(pad(), &set, &sa, c.clip), TVR_OK);
    std::vector<RecordedCall> in_runs;
    int runs = 0, alone = 0;
    for (const RecordedCall& r : recorded()) {
      if (r.op == "run") {
        ++runs;
        // A run is recorded together with its triangles, and its number tells how many there are.
        // Taking that off here and adding one for each triangle leaves the count of those sent
        // outside a run.
        alone -= r.number;
        continue;
      }
      in_runs.push_back(r);
      ++alone;
    }
    ASSERT_EQ(in_runs.size(), one_by_one.size());
    for (size_t i = 0; i < in_runs.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(in_runs[i].points, one_by_one[i].points);
      EXPECT_EQ(in_runs[i].colors, one_by_one[i].colors);
      EXPECT_EQ(in_runs[i].side, one_by_one[i].side);
      EXPECT_EQ(in_runs[i].mask, one_by_one[i].mask);
      EXPECT_EQ(in_runs[i].number, one_by_one[i].number);
    }
    // 303 triangles in runs of at most 128 vertices.
    EXPECT_GE(runs, 3);
    // Without clipping every triangle must travel in a run; with it, the cut ones have to go
    // alone.
    EXPECT_EQ(alone > 0, c.clip != 0);
  }
}

TEST_F(RecordingPipeStrip, BackgroundAndSingleColours) {
  const float pos[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const uint32_t accum[] = {3};
  const TvrPipeStrips set{1, accum};
  TvrStripAttributes sa{};
  sa.flags = TVR_ATT_POSITIONS | TVR_ATT_FRONT_SURFACE_COLOR;
  sa.positions = const_cast<float*>(pos);
  sa.front_surface_color = 0x00ff00;
  // The triangle's normal is +z, along this direction, and it is expected as side 1, the front.
  rs().view_direction[2] = 1.0;
  EXPECT_EQ(itvrPipeRenderTriStrips(pad(), &set, &sa, 0), TVR_OK);
  ASSERT_EQ(recorded().size(), 1u);
  EXPECT_EQ(recorded()[0].side, 1);
  EXPECT_EQ(recorded()[0].colors[0], 0x7f00ff00u);
  EXPECT_EQ(recorded()[0].mask, 0x200u);
}

TEST_F(RecordingPipeStrip, FanClosesBackToPointZero) {
  const float centre[3] = {0, 0, 0};
  const float outline[] = {1, 0, 0, 0, 1, 0, -1, 0, 0, 0, -1, 0};
  EXPECT_EQ(itvrPipeRenderFan(pad(), centre, outline, 4, 0xff0000, 0), TVR_OK);
  ASSERT_EQ(recorded().size(), 4u);
  // Each triangle is an outline point, the next one and then the centre. For the fourth, the next
  // point wraps round to the first, (1, 0, 0), which closes the fan without repeating that point
  // in the outline.
  const std::vector<float> last = {0, -1, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(recorded()[3].points, last);
  EXPECT_EQ(recorded()[3].colors[0], 0x7fff0000u);
}

// The curve is worked out here independently. The tangent at each end is the chord with its part
// along that end's normal taken off, which needs normals of unit length.
TEST_F(RecordingPipeStrip, SilhouettePointIsTheHermiteCurve) {
  const double p0[3] = {0, 0, 0}, p1[3] = {2, 1, 0.5};
  const double n0[3] = {0, 0.6, 0.8}, n1[3] = {0.8, 0, 0.6};
  double d[3], t0[3], t1[3];
  for (int k = 0; k < 3; ++k) d[k] = p1[k] - p0[k];
  const double a0 = d[0] * n0[0] + d[1] * n0[1] + d[2] * n0[2];
  const double a1 = d[0] * n1[0] + d[1] * n1[1] + d[2] * n1[2];
  // For the first end the chord (2, 1, 0.5) has a part of 1.0 along n0, which leaves the tangent
  // (2, 0.4, -0.3). For the second the part is 1.9, which leaves (0.48, 1, -0.64).
  for (int k = 0; k < 3; ++k) t0[k] = d[k] - a0 * n0[k], t1[k] = d[k] - a1 * n1[k];
  for (double t : {0.0, 0.25, 0.5, 0.9, 1.0}) {
    SCOPED_TRACE(t);
    // These are the cubic Hermite weights. At t = 0 only h00 is 1 and at t = 1 only h01, so the
    // curve starts at p0 and ends at p1.
    const double h00 = 2 * t * t * t - 3 * t * t + 1, h10 = t * t * t - 2 * t * t + t;
    const double h01 = -2 * t * t * t + 3 * t * t, h11 = t * t * t - t * t;
    double out[3];
    itvrPipeSilhouettePoint(p0, n0, p1, n1, t, out);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(out[k], h00 * p0[k] + h10 * t0[k] + h01 * p1[k] + h11 * t1[k], 1e-12);
  }
}

TEST_F(RecordingPipeStrip, SilhouettesCrossOnlyMixedTriangles) {
  // Normals against the +z view direction: +, +, - gives one segment; all
  // alike gives none. Pass code 4 refuses.
  const float mixed[] = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, -1};
  const float alike[] = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1};
  const uint32_t accum[] = {3};
  const TvrPipeStrips set{1, accum};
  struct Case {
    const char* name;
    const float* data;
    size_t segments;
  };
  const Case kCases[] = {{"mixed", mixed, 1}, {"alike", alike, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    recorded().clear();
    TvrStripAttributes sa{};
    // With this flag the vertices are read from the interleaved array, six floats each: the
    // position and then the normal.
    sa.flags = TVR_ATT_NORMALS;
    sa.interleaved = const_cast<float*>(c.data);
    EXPECT_EQ(itvrPipeStripSilhouettes(pad(), &set, &sa, 0x123456, 0), TVR_OK);
    ASSERT_EQ(recorded().size(), c.segments);
    if (c.segments) {
      EXPECT_EQ(recorded()[0].mode, TVR_PIPE_COLOR_WHOLE);
    }
  }
  rs().pass_kind = 4;
  TvrStripAttributes sa{};
  sa.flags = TVR_ATT_NORMALS;
  sa.interleaved = const_cast<float*>(mixed);
  EXPECT_EQ(itvrPipeStripSilhouettes(pad(), &set, &sa, 0, 0), TVR_FAILED);
}

// A set large enough to be walked in parts draws the same segments, in the
// same order, as its strips drawn a few at a time (each set small enough
// for one walk): separate triangles, then strips of 4 to 9 vertices, with
// normals turning so that many triangles are crossed, in a parallel and a
// perspective view.
TEST_F(RecordingPipeStrip, SilhouettesOfALargeSetMatchItsPiecesDrawnAlone) {
  std::vector<float> data;
  std::vector<uint32_t> accum;
  uint32_t v = 0;
  // v runs on across strips, so no two strips repeat the same data. The normal turns by 0.37
  // radians a vertex and has unit length, as 0.36 + 0.64 = 1; the position moves slowly round a
  // circle of radius 3.
  auto add = [&](int count) {
    for (int k = 0; k < count; ++k, ++v) {
      const double a = 0.37 * v, b = 0.011 * v;
      const float x = static_cast<float>(std::cos(b) * 3), y = static_cast<float>(std::sin(b) * 3);
      data.insert(data.end(), {x, y, static_cast<float>(0.001 * (v % 977)),
                               static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a) * 0.6),
                               static_cast<float>(std::sin(a) * 0.8)});
    }
    accum.push_back(v);
  };
  // 70000 triangles give 210000 vertices and the 12000 longer strips, 6.5 vertices on average,
  // another 78000. The sum of 288000 is above the 262144 asked for below.
  for (int i = 0; i < 70000; ++i) add(3);
  for (int i = 0; i < 12000; ++i) add(4 + i % 6);
  ASSERT_GE(v, 1u << 18);  // walked in parts
  TvrStripAttributes sa{};
  sa.flags = TVR_ATT_NORMALS;
  for (int16_t persp : {0, 1}) {
    SCOPED_TRACE(persp);
    record().perspective = persp;
    rs().eye[0] = 0.5, rs().eye[1] = -0.25, rs().eye[2] = -10;
    recorded().clear();
    sa.interleaved = data.data();
    const TvrPipeStrips whole{static_cast<int32_t>(accum.size()), accum.data()};
    ASSERT_EQ(itvrPipeStripSilhouettes(pad(), &whole, &sa, 0x123456, 0), TVR_OK);
    const std::vector<RecordedCall> at_once = recorded();
    // Guards against an empty comparison: two lists without any segments would also match.
    ASSERT_GT(at_once.size(), 1000u);
    recorded().clear();
    // Strips have at most 9 vertices, so a piece stays at or below 45009. The last piece is
    // shorter and is cut off by the min below.
    constexpr size_t kPiece = 5001;
    for (size_t from = 0; from < accum.size(); from += kPiece) {
      const size_t to = std::min(accum.size(), from + kPiece);
      const uint32_t base = from ? accum[from - 1] : 0;
      std::vector<uint32_t> piece(accum.begin() + from, accum.begin() + to);
      // The totals must start from zero in each piece, because the vertex pointer is moved on by
      // the same base, at six floats a vertex.
      for (uint32_t& a : piece) a -= base;
      const TvrPipeStrips set{static_cast<int32_t>(piece.size()), piece.data()};
      sa.interleaved = data.data() + 6 * size_t{base};
      ASSERT_EQ(itvrPipeStripSilhouettes(pad(), &set, &sa, 0x123456, 0), TVR_OK);
    }
    // Operations and points are compared one by one, so a change of order fails as much as a
    // missing segment. A failed ASSERT leaves only this lambda; the test itself goes on.
    auto same_as_at_once = [&](const std::vector<RecordedCall>& calls) {
      ASSERT_EQ(calls.size(), at_once.size());
      for (size_t i = 0; i < at_once.size(); ++i) {
        ASSERT_EQ(calls[i].op, at_once[i].op) << i;
        ASSERT_EQ(calls[i].points, at_once[i].points) << i;
      }
    };
    same_as_at_once(recorded());
    // Walked ahead on helpers: the same segments. Ahead for another view
    // (the eye moved since): they are not drawn, the walk of this view is.
    sa.interleaved = data.data();
    for (bool moved : {false, true}) {
      SCOPED_TRACE(moved);
      recorded().clear();
      // The eye is moved only while the walk ahead is started and put back before drawing. The
      // prepared segments then belong to another view, and the result must still be that of the
      // present one.
      if (moved) rs().eye[0] = 7;
      TvrSilhouettesAhead* ahead = itvrPipeStripSilhouettesAhead(pad(), &whole, &sa);
      ASSERT_NE(ahead, nullptr);
      if (moved) rs().eye[0] = 0.5;
      ASSERT_EQ(itvrPipeStripSilhouettes(pad(), &whole, &sa, 0x123456, 0, ahead), TVR_OK);
      // The walk ahead is ended by the caller after the drawing call, also when its segments were
      // not used.
      itvrPipeStripSilhouettesAheadEnd(ahead);
      same_as_at_once(recorded());
    }
  }
  // A set small enough for one walk is not walked ahead.
  const TvrPipeStrips few{1000, accum.data()};
  // The first 1000 strips are plain triangles, 3000 vertices in all. A null result here means that
  // nothing was prepared.
  EXPECT_EQ(itvrPipeStripSilhouettesAhead(pad(), &few, &sa), nullptr);
}

TEST_F(RecordingPipeStrip, TexturedPasses) {
  TvrTriStripSet record{};
  TvrStripAttributes sa{};
  struct Case {
    const char* name;
    std::vector<int32_t> kinds;
    std::vector<int32_t> passes;
  };
  const Case kCases[] = {
      {"one layer of kind 4: one pass", {4}, {0}},
      {"multi-pass, layer kinds 1, 0, 2, 7", {1, 0, 2, 7}, {1, 2, 3, 4, 5, 6, 7}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    recorded().clear();
    rs().face_selection = 1;
    rs().front_texture_count = static_cast<int32_t>(c.kinds.size());
    // Only the kind of each layer is filled in; it is the kinds that decide the passes.
    for (size_t i = 0; i < c.kinds.size(); ++i) rs().front_textures[i].kind = c.kinds[i];
    itvrPipeRenderTexturedStrips(pad(), &record, &sa, 0);
    std::vector<int32_t> passes;
    int draws = 0;
    for (const RecordedCall& r : recorded()) {
      if (r.op == "pass") passes.push_back(r.number);
      if (r.op == "strips") ++draws;
    }
    EXPECT_EQ(passes, c.passes);
    // Passes and draws are counted apart, since not every pass draws the strips: the four layers
    // give seven passes but five draws.
    EXPECT_EQ(draws, c.kinds.size() == 1 ? 1 : 2 + 3);
  }
}

// What the strip operation was handed: the flags and front coordinates.
struct SeenStrips {
  uint32_t flags = 0;
  std::vector<float> front_uv;
};
// The device operation is a plain function that cannot carry state of its own, so what it sees
// goes into this shared list. Each case has to clear it first.
std::vector<SeenStrips>& seen_strips() {
  static std::vector<SeenStrips> seen;
  return seen;
}
// Stands in for the strip operation. It copies the coordinates during the call, because the array
// behind front_uv may be the set's cache, which is released at the end of each case. The last
// running total gives the number of vertices, with two floats for each.
TvrStatus seeing_polygon(TvrPad*, const TvrTriStripSet* set, const TvrStripAttributes* sa, uint32_t) {
  SeenStrips s;
  s.flags = sa->flags;
  if ((sa->flags & TVR_ATT_FRONT_UV) && sa->front_uv)
    s.front_uv.assign(sa->front_uv, sa->front_uv + 2 * set->p_accum_set_size[set->n_strips - 1]);
  seen_strips().push_back(s);
  return TVR_OK;
}

TEST_F(RecordingPipeStrip, SidesWithoutCoordinatesTakeTheirFirstPlacements) {
  // One strip over the unit square's corner; a planar placement whose
  // outline is 0..2 in u and v.
  float vertices[] = {0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 1};
  // All three vertices have the same value, which the placement would not produce, so it is plain
  // which coordinates were used.
  float own_uv[] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  uint32_t accum[] = {3};
  TvrTexplace* planar = nullptr;
  TvrTexplace* none = nullptr;
  ASSERT_EQ(TvrTexplaceCreate(&planar), TVR_OK);
  ASSERT_EQ(TvrTexplaceCreate(&none), TVR_OK);
  double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ASSERT_EQ(TvrTexplaceSetProjection(planar, TVR_TEXGEN_PLANAR, identity), TVR_OK);
  planar->UVOutline = TvrUVOutline{0, 2, 0, 2};
  // The outline is written by hand, so it is also marked valid by hand.
  planar->UVOutlineValid = 1;
  // The outline 0..2 is mapped to 0..1, so the corners (0, 0), (2, 0) and (0, 2) get (0, 0), (1,
  // 0) and (0, 1).
  const std::vector<float> computed = {0, 0, 1, 0, 0, 1};
  const std::vector<float> own(own_uv, own_uv + 6);
  struct Case {
    const char* name;
    uint32_t flags;      // of the set's arrays
    uint32_t window_mask;
    TvrTexplace* placement;
    bool textured;
    std::vector<float> uv;
  };
  const Case kCases[] = {
      {"no coordinates: the placement's", TVR_ATT_NORMALS, 0x80000000u, planar, true, computed},
      {"its own coordinates stay", TVR_ATT_NORMALS | TVR_ATT_FRONT_UV, 0x80000000u, planar, true, own},
      {"a window that shows no textures", TVR_ATT_NORMALS, 0, planar, false, {}},
      {"a placement that makes none", TVR_ATT_NORMALS, 0x80000000u, none, false, {}},
      {"packed positions", TVR_ATT_POSITIONS, 0x80000000u, planar, false, {}},
  };
  pad()->ops.draw_polygon = seeing_polygon;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    seen_strips().clear();
    recorded().clear();
    TvrTriStripSet set{};
    set.n_strips = 1;
    set.p_accum_set_size = accum;
    set.real_faces = 1;
    set.calc_uv_revision = (c.flags & TVR_ATT_FRONT_UV) ? -1 : 0;
    TvrStripAttributes sa{};
    sa.flags = c.flags;
    (c.flags & TVR_ATT_POSITIONS ? sa.positions : sa.interleaved) = vertices;
    if (c.flags & TVR_ATT_FRONT_UV) sa.front_uv = own_uv;
    pad()->window->texture_mask = c.window_mask;
    rs().sub_pass = 0;
    rs().front_texture_count = 1;
    // A single layer of kind 4 takes one texture pass, so any recorded pass means that the side
    // was textured.
    rs().front_textures[0] = TvrTextureLayer{c.placement, nullptr, 4};
    itvrTriStripSetDrawSurface(pad(), &set, &sa, 0, 0);
    bool texture_pass = false;
    for (const RecordedCall& r : recorded()) texture_pass |= r.op == "pass";
    EXPECT_EQ(texture_pass, c.textured);
    // The strips reach the device exactly once in every case; without usable coordinates they are
    // drawn plain and not left out.
    ASSERT_EQ(seen_strips().size(), 1u);
    EXPECT_EQ(seen_strips()[0].front_uv, c.uv);
    // The coordinates are the set's own cache, kept for the next draw.
    EXPECT_EQ(set.uv_cache != nullptr, c.uv == computed);
    // The set lives on the stack but its cache was allocated for it, so it is released here before
    // the set goes out of scope.
    rlsmem(set.uv_cache);
  }
  // The render state still points at the placements, so its layer count is cleared before they are
  // deleted.
  rs().front_texture_count = 0;
  TvrTexplaceDelete(planar);
  TvrTexplaceDelete(none);
}

}  // namespace
