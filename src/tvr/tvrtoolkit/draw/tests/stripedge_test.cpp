// Triangle-strip edges drawn as batches of coloured segments.
#include <gtest/gtest.h>

#include <vector>

#include "tvr/tvrtoolkit/draw/tests/pipe_test_util.h"
#include "tvr/tvrtoolkit/draw/tvr_stripedge.h"

namespace {

TvrStatus rec_csegs(TvrPad*, intptr_t, const float*, int32_t count, const float* v,
                    int16_t one_color, const uint32_t* colors) {
  RecordedCall c = recdev::call("coloured segments");
  c.points.assign(v, v + 3 * count);
  if (!one_color && colors) c.colors.assign(colors, colors + count / 2);
  c.number = count;
  recorded().push_back(c);
  return TVR_OK;
}

class StripEdges : public RecordingPipe {
 protected:
  void SetUp() override {
    RecordingPipe::SetUp();
    pad()->ops.draw_colored_segments = rec_csegs;
  }
};

TEST_F(StripEdges, EdgeOrderAndSkippedStrips) {
  // Strips of 3, 1, 0 and 2 vertices; vertex i at x = i.
  std::vector<float> pos;
  for (int i = 0; i < 6; ++i) pos.insert(pos.end(), {static_cast<float>(i), 0, 0});
  const uint32_t accum[] = {3, 4, 4, 6};
  const TvrPipeStrips set{4, accum};
  // 3 edges for the first strip, none for the short ones, 1 for the last.
  std::vector<int32_t> codes = {TVR_EDGE_CLASS_1, TVR_EDGE_CLASS_1, TVR_EDGE_CLASS_1,
                                TVR_EDGE_CLASS_1};
  TvrStripAttributes sa{};
  sa.flags = TVR_ATT_POSITIONS | TVR_ATT_EDGE_TYPES;
  sa.positions = pos.data();
  sa.edge_types = codes.data();
  EXPECT_EQ(tvri_draw_strip_edges(pad(), &set, &sa, 0, 0xffffff, TVR_EDGE_CLASS_1), 0);
  ASSERT_EQ(recorded().size(), 1u);
  std::vector<float> xs;
  for (size_t i = 0; i < recorded()[0].points.size(); i += 3) xs.push_back(recorded()[0].points[i]);
  // (v0, v1), (v2, v1), (v2, v0), then the 2-vertex strip's (v4, v5).
  EXPECT_EQ(xs, (std::vector<float>{0, 1, 2, 1, 2, 0, 4, 5}));
}

// The classes the one pass finds are those a walk draws something of:
// classes at the start, past the first block, about where a large set's
// parts meet and on the very last edge, none, other words that only look
// alike, short strips that have no edges (a class on the words after the
// last edge is not seen); in a small set and one looked at in parts.
TEST_F(StripEdges, ClassesFoundAreTheOnesAWalkDraws) {
  struct Word {
    int num, den, off;  // at edges * num / den + off
    int32_t word;
  };
  struct Case {
    const char* name;
    std::vector<Word> words;
    bool beyond;  // a class after the last edge
  };
  const Case kCases[] = {
      {"none", {}, false},
      {"first edge", {{0, 1, 0, TVR_EDGE_CLASS_2}}, false},
      {"past the first block", {{2, 5, 0, TVR_EDGE_CLASS_1}, {7, 10, 0, TVR_EDGE_CLASS_3}}, false},
      {"last of a part", {{1, 4, -1, TVR_EDGE_CLASS_1}}, false},
      {"first of a part", {{3, 4, 0, TVR_EDGE_CLASS_3}}, false},
      {"last edge", {{1, 1, -1, TVR_EDGE_CLASS_3}}, false},
      {"only after the edges", {}, true},
      {"look-alikes", {{1, 3, 0, TVR_EDGE_CLASS_1 | 1}, {2, 5, 0, -static_cast<int32_t>(TVR_EDGE_CLASS_2)}, {1, 2, 0, 0x04000000}}, false},
  };
  for (uint32_t triangles : {3333u, 360000u}) {
    SCOPED_TRACE(triangles);
    // Separate triangles, one strip of 1 vertex and one of 2.
    std::vector<uint32_t> accum;
    for (uint32_t i = 1; i <= triangles; ++i) accum.push_back(3 * i);
    accum.push_back(accum.back() + 1);
    accum.push_back(accum.back() + 2);
    const int64_t edges = 3 * int64_t{triangles} + 1;
    const TvrPipeStrips set{static_cast<int32_t>(accum.size()), accum.data()};
    std::vector<float> pos(3 * size_t{accum.back()}, 0.5f);
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      std::vector<int32_t> types(static_cast<size_t>(edges) + 1, 0);
      for (const Word& w : c.words) types[static_cast<size_t>(edges * w.num / w.den + w.off)] = w.word;
      if (c.beyond) types[static_cast<size_t>(edges)] = TVR_EDGE_CLASS_2;
      TvrStripAttributes sa{};
      sa.flags = TVR_ATT_POSITIONS | TVR_ATT_EDGE_TYPES;
      sa.positions = pos.data();
      sa.edge_types = types.data();
      const uint32_t found = tvri_strip_edge_classes(&set, &sa);
      for (uint32_t code : {TVR_EDGE_CLASS_1, TVR_EDGE_CLASS_2, TVR_EDGE_CLASS_3}) {
        recorded().clear();
        tvri_draw_strip_edges(pad(), &set, &sa, 0, 0xffffff, code);
        EXPECT_EQ((found >> (code >> 24)) & 1, recorded().empty() ? 0u : 1u) << std::hex << code;
      }
      EXPECT_EQ(found & ~0xEu, 0u);
    }
  }
}

TEST_F(StripEdges, Batches) {
  struct Case {
    const char* name;
    int32_t edges;
    std::vector<int32_t> calls;
  };
  const Case kCases[] = {{"101 edges", 101, {200, 2}}, {"100 edges", 100, {200}},
                         {"none", 0, {}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    recorded().clear();
    // Two-vertex strips: one edge each.
    std::vector<float> pos(6 * c.edges + 3, 0.0f);
    std::vector<uint32_t> accum;
    for (int32_t i = 1; i <= c.edges; ++i) accum.push_back(2 * i);
    std::vector<int32_t> colors(c.edges, 0x00ff00);
    const TvrPipeStrips set{c.edges, accum.data()};
    TvrStripAttributes sa{};
    sa.flags = TVR_ATT_POSITIONS | TVR_ATT_EDGE_VALUES2;
    sa.positions = pos.data();
    sa.edge_values2 = colors.data();
    EXPECT_EQ(tvri_draw_strip_edges_colored(pad(), &set, &sa, 0, 0, 0, 0), 0);
    std::vector<int32_t> calls;
    for (const RecordedCall& r : recorded()) calls.push_back(r.number);
    EXPECT_EQ(calls, c.calls);
  }
}

TEST_F(StripEdges, ColouredEdges) {
  const float inter[] = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1};
  const uint32_t accum[] = {3};
  const TvrPipeStrips set{1, accum};
  struct Case {
    const char* name;
    int16_t dim, override_on;
    uint32_t mask;
    std::vector<uint32_t> colors;  // of the drawn segments
  };
  const Case kCases[] = {
      {"own colours, -1 skipped", 0, 0, 0, {0x7fffffffu, 0x7f0000ffu}},
      {"dim white", 1, 0, 0, {0x7f666666u, 0x7f000066u}},
      {"override, -1 still skipped", 0, 1, 0, {0x7fff0000u, 0x7fff0000u}},
  };
  const int32_t own[] = {0xffffff, -1, 0x0000ff};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    recorded().clear();
    TvrStripAttributes sa{};
    // Both layouts named: the one with normals is read.
    sa.flags = TVR_ATT_POSITIONS | TVR_ATT_NORMALS | TVR_ATT_EDGE_VALUES2;
    sa.interleaved = const_cast<float*>(inter);
    sa.edge_values2 = const_cast<int32_t*>(own);
    tvri_draw_strip_edges_colored(pad(), &set, &sa, c.dim, c.mask, c.override_on, 0xff0000);
    ASSERT_EQ(recorded().size(), 1u);
    EXPECT_EQ(recorded()[0].colors, c.colors);
    EXPECT_EQ(recorded()[0].points[3], 1.0f);  // (v0, v1) from the six-float layout
  }
  // A clip mask sends the segments through the clipped stage.
  recorded().clear();
  TvrStripAttributes sa{};
  sa.flags = TVR_ATT_NORMALS | TVR_ATT_EDGE_VALUES2;
  sa.interleaved = const_cast<float*>(inter);
  sa.edge_values2 = const_cast<int32_t*>(own);
  plane(0, -1, 0, 0, 0.5);
  tvri_draw_strip_edges_colored(pad(), &set, &sa, 0, 0x1, 0, 0);
  ASSERT_FALSE(recorded().empty());
  for (const RecordedCall& r : recorded()) EXPECT_EQ(r.op, "polyline");
}

}  // namespace
