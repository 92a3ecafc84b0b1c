// Outlines of primitive data (arc boxes, spaces of attributes, MS specs),
// the walks over an empty block, and recording from two threads at once.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "tvr/tvrtoolkit/scene/tests/prim_test_util.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/scene/tvr_prim_int.h"

namespace {

// Checks the bounds computed for recorded primitives, first by calling the arc helpers directly
// and then through whole blocks. The block tests open a group, record into it, close it, and only
// then ask for an outline, walk the block or inspect its records. Tables of cases pair each
// recording with the status and box flags it must give. The remaining tests cover who owns the
// parts of an image reference, recording on two threads, and stopping the library with a record
// still in place.
constexpr double kPi = 3.141592653589793;

TEST(ArcGeometry, BoxesAndRadii) {
  const float kCentre[3] = {0, 0, 0};
  const double r = 2.0;
  struct Case {
    const char* name;
    double a1, a2;
    double box[6];       // min x, y, z, max x, y, z
    double radius;       // < 0: not checked
  };
  // A box reaches the full radius on an axis only if the sweep crosses that axis; otherwise the
  // arc's ends bound it. From 0.1 to 3.0 the arc crosses pi/2, about 1.571, so y reaches 2. From
  // 5.0 to 8.0 it crosses 2 pi, about 6.283, and 5 pi/2, about 7.854, so both x and y reach 2.
  const Case kCases[] = {
      {"0.1 to 3.0 takes the top", 0.1, 3.0,
       {r * std::cos(3.0), std::fmin(r * std::sin(3.0), r * std::sin(0.1)), 0, r * std::cos(0.1),
        r, 0},
       -1},
      {"5.0 to 8.0 takes the right and the top", 5.0, 8.0,
       {std::fmin(r * std::cos(5.0), r * std::cos(8.0)), r * std::sin(5.0), 0, r, r, 0}, -1},
      {"a full circle", 0.0, 2 * kPi, {-r, -r, 0, r, r, 0}, r},
      {"a quarter from 0", 0.0, kPi / 2 - 1e-9, {r * std::cos(kPi / 2 - 1e-9), 0, 0, r, r, 0}, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    double box[6];
    // No real radius is negative, so -7 shows whether the call wrote one: the check below for a
    // positive radius fails if it was left alone.
    double radius = -7;
    _itvrPrimArcPost(nullptr, kCentre, r, c.a1, c.a2, box, &radius);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(box[i], c.box[i], 1e-9) << i;
    if (c.radius >= 0) {
      EXPECT_NEAR(radius, c.radius, 1e-9);
    }
    EXPECT_GT(radius, 0);
    // The bounding sphere about the box centre holds the arc's points.
    const double mx = (box[0] + box[3]) / 2, my = (box[1] + box[4]) / 2;
    for (int k = 0; k <= 64; ++k) {
      double a = c.a1 + (c.a2 - c.a1) * k / 64;
      EXPECT_LE(std::hypot(r * std::cos(a) - mx, r * std::sin(a) - my), radius + 1e-9);
    }
  }
  // A negative start lies in no quadrant: the empty box, the radius kept.
  double box[6];
  double radius = -7;
  _itvrPrimArcPost(nullptr, kCentre, r, -0.1, 1.0, box, &radius);
  // The empty box is inverted, its minimum lying above its maximum by at least 1, so a box merely
  // collapsed to a point would not pass.
  EXPECT_GE(box[0] - 1.0, box[3]);
  EXPECT_EQ(radius, -7);
  // An orientation turns the box (x to y, y to -x) and the centre moves it.
  const double quarter[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  const float centre[3] = {5, 6, 7};
  _itvrPrimArcPost(quarter, centre, r, 0.0, 0.5, box, &radius);
  // The start (2, 0) turns to (0, 2) and moves to (5, 8). The end, about (1.755, 0.959), turns to
  // (-0.959, 1.755) and moves to (4.041, 7.755). Those two points give the expected x and y
  // limits.
  const double turned[6] = {5 - r * std::sin(0.5), 6 + r * std::cos(0.5), 7, 5, 6 + r, 7};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(box[i], turned[i], 1e-9) << i;
}

TEST(ArcGeometry, SpheresAtRecording) {
  TvrPrimArc arc{};
  arc.radius = 1;
  arc.angle1 = 0;
  arc.angle2 = static_cast<float>(kPi / 2);
  float c[3];
  float radius = 0;
  itvrPrimArcSphere(&arc, c, &radius);
  // The quarter arc's sphere sits on its chord, from (1, 0) to (0, 1): the midpoint is (0.5, 0.5)
  // and half the length is sin(pi/4), about 0.707, smaller than the arc's own radius.
  EXPECT_NEAR(radius, std::sin(kPi / 4), 1e-6);
  EXPECT_NEAR(c[0], 0.5, 1e-6);
  EXPECT_NEAR(c[1], 0.5, 1e-6);
  arc.angle2 = static_cast<float>(kPi);
  itvrPrimArcSphere(&arc, c, &radius);
  // At a half turn the chord is a diameter, so the sphere has the arc's own centre and radius,
  // compared exactly here.
  EXPECT_EQ(radius, 1.0f);
  EXPECT_EQ(c[0], 0.0f);
}

class OutlineTest : public PrimTest {
 protected:
  // Outline of the block recorded by fn under a GPU of `space` (noGpu 0).
  TvrStatus outline(void (*fn)(TvrPrimdataGroup*), uint16_t no_gpu, int32_t space, TvrBBox* box) {
    TvrPrimdataGroup* g = open();
    // The statuses of the recording calls inside fn are dropped, so a failed recording shows up
    // only as a wrong outline.
    fn(g);
    close(g);
    return itvrPrimComputeOutline(block(), no_gpu, space, box);
  }
};

const double kA[3] = {1, 2, 3};
const double kB[3] = {4, 5, 6};

TEST_F(OutlineTest, SpacesOfAttributesAndPlacements) {
  struct Case {
    const char* name;
    void (*fn)(TvrPrimdataGroup*);
    uint16_t no_gpu;
    int32_t space;
    TvrStatus rc;
    bool valid;
    bool changed;
    float min_x;
  };
  // The cases turn on how an attribute's space compares with the GPU's space of 60. A width in
  // space 50 fails the outline, while one in space 60 leaves a valid box marked as changed. An MS
  // placement is stricter: space 60 already fails, and space 70 succeeds without a valid box. With
  // the first MS flag 0, space 999 does not have that effect and the matrix simply moves the later
  // primitives.
  const Case kCases[] = {
      {"a line", [](TvrPrimdataGroup* g) { TvrRDCreateLine(g, kA, kB); }, 0, 60, TVR_OK, true,
       false, 1},
      {"a width in space 50 under a GPU of space 60",
       [](TvrPrimdataGroup* g) {
         TvrRDSetLineWidth(g, 2, 50);
         TvrRDCreateLine(g, kA, kB);
       },
       0, 60, TVR_FAILED, false, false, 0},
      {"a width in the GPU's space marks the box",
       [](TvrPrimdataGroup* g) {
         TvrRDSetLineWidth(g, 2, 60);
         TvrRDCreateLine(g, kA, kB);
       },
       0, 60, TVR_OK, true, true, 1},
      {"without a GPU a width in space 50",
       [](TvrPrimdataGroup* g) {
         TvrRDSetLineWidth(g, 2, 50);
         TvrRDCreateLine(g, kA, kB);
       },
       1, 999, TVR_FAILED, false, false, 0},
      {"an MS placement above the GPU's space bounds nothing",
       [](TvrPrimdataGroup* g) {
         TvrRDSetMSSpec(g, 1, 0, 0, 70, nullptr);
         TvrRDCreateLine(g, kA, kB);
         TvrRDCreateArc(g, nullptr, 1, 0, 1);
       },
       0, 60, TVR_OK, false, true, 0},
      {"an MS placement in the GPU's space",
       [](TvrPrimdataGroup* g) {
         TvrRDSetMSSpec(g, 1, 0, 0, 60, nullptr);
         TvrRDCreateLine(g, kA, kB);
       },
       0, 60, TVR_FAILED, false, false, 0},
      {"an MS placement moves what follows",
       [](TvrPrimdataGroup* g) {
         // The first nine values are the rotation and the last three the translation, so the
         // line's least x goes from 1 to 11.
         const double move[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0};
         TvrRDSetMSSpec(g, 0, 0, 0, 999, move);
         TvrRDCreateLine(g, kA, kB);
       },
       0, 60, TVR_OK, true, false, 11},
      {"an identity MS placement moves nothing",
       [](TvrPrimdataGroup* g) {
         TvrRDSetMSSpec(g, 0, 0, 0, 999, nullptr);
         TvrRDCreateLine(g, kA, kB);
       },
       0, 60, TVR_OK, true, false, 1},
      {"points under a point size",
       [](TvrPrimdataGroup* g) {
         TvrRDSetPointSize(g, 3, 70);
         const double pts[6] = {1, 2, 3, 4, 5, 6};
         TvrRDCreateMultiPoint(g, 2, pts);
       },
       0, 60, TVR_OK, true, true, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrBBox box;
    EXPECT_EQ(outline(c.fn, c.no_gpu, c.space, &box), c.rc);
    if (c.rc != TVR_OK) continue;
    EXPECT_EQ((box.outline_aspects & TVR_BOX_VALID) != 0, c.valid);
    EXPECT_EQ(itvrBoxIsChanged(&box) != 0, c.changed);
    if (c.valid) {
      EXPECT_FLOAT_EQ(box.xyz_min_max[0], c.min_x);
    }
  }
  TvrBBox box;
  // The block still holds the last case, whose point size is in space 70. That passed under space
  // 60 but lies below 999, so the same records now fail.
  EXPECT_EQ(itvrPrimComputeOutline(block(), 0, 999, &box), TVR_FAILED);
}

TEST_F(OutlineTest, SegmentOutlineFollowsItsRecords) {
  TvrPrimdataGroup* g = open();
  ASSERT_EQ(TvrRDCreateLine(g, kA, kB), TVR_OK);
  const double pts[6] = {-1, 0, 0, 0, 9, 0};
  ASSERT_EQ(TvrRDCreateMultiline(g, 1, pts), TVR_OK);
  ASSERT_EQ(TvrRDCreateArc(g, nullptr, 1, 0, 2 * kPi), TVR_OK);
  close(g);
  TvrBBox box;
  ASSERT_EQ(itvrPrimComputeOutline(block(), 0, 60, &box), TVR_OK);
  // The limits come from different records: y = 9 from the multi-line alone and z = 6 from the
  // line alone, while x = -1 is reached by both the multi-line and the circle.
  EXPECT_FLOAT_EQ(box.xyz_min_max[0], -1);
  EXPECT_FLOAT_EQ(box.xyz_min_max[4], 9);
  EXPECT_FLOAT_EQ(box.xyz_min_max[5], 6);
  // The multi-line record carries its refreshed sphere.
  for (void* rec : records()) {
    // Records begin with their type as an int32_t, which must be checked before the cast below.
    if (*static_cast<int32_t*>(rec) != TVR_T_PRIM_MULTI_LINE) continue;
    // The multi-line's two points are sqrt(82), about 9.06, apart, so any sphere holding them has
    // a radius of at least 4.5. A radius left at zero fails.
    EXPECT_GT(static_cast<TvrPrimMultiLine*>(rec)->bounding_radius, 4.0f);
  }
}

TEST_F(OutlineTest, SymbolReferencesAddTheirSymbolsSphere) {
  TvrSegment* symbol = nullptr;
  ASSERT_EQ(TvrGPUCreateSegment(gpu_, 5, &symbol), TVR_OK);
  const double unit[6] = {-1, -1, -1, 1, 1, 1};
  ASSERT_EQ(TvrSegmentAddToOutline(symbol, unit), TVR_OK);
  const double move[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30};
  struct Case {
    const char* name;
    int16_t displace;
    int32_t space;
    TvrStatus rc;
    bool valid, changed;
  };
  // Space counts only for a displaced reference: the first case passes with space 0, although 50
  // fails once the displace flag is set.
  const Case kCases[] = {
      {"placed in model space", 0, 0, TVR_OK, true, false},
      {"displaced in a space above the GPU's", 1, 70, TVR_OK, false, true},
      {"displaced in a space below the GPU's", 1, 50, TVR_FAILED, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrPrimdataGroup* g = open();
    ASSERT_EQ(TvrRDCreateSymbolRef(g, c.displace, 0, 0, c.space, move, symbol), TVR_OK);
    close(g);
    TvrBBox box;
    ASSERT_EQ(itvrPrimComputeOutline(block(), 0, 60, &box), c.rc);
    if (c.rc != TVR_OK) continue;
    EXPECT_EQ((box.outline_aspects & TVR_BOX_VALID) != 0, c.valid);
    EXPECT_EQ(itvrBoxIsChanged(&box) != 0, c.changed);
    if (!c.valid) continue;
    // The symbol's sphere about (10, 20, 30) holds its moved box.
    EXPECT_LE(box.xyz_min_max[0], 9.0f);
    // The moved box spans 9 to 11 in x, but the sphere round it has a radius of at least sqrt(3),
    // about 1.73, so its box may be larger. Hence the inequalities.
    EXPECT_GE(box.xyz_min_max[3], 11.0f);
    EXPECT_LE(box.xyz_min_max[2], 29.0f);
    EXPECT_GE(box.xyz_min_max[5], 31.0f);
  }
  TvrPrimdataGroup* g = open();
  EXPECT_EQ(TvrRDCreateSymbolRef(g, 0, 0, 0, 0, nullptr, gpu_), TVR_WRONG_TYPE);
  // This combination is refused while recording, whereas the displaced reference in space 50 above
  // records well and fails only in the outline.
  EXPECT_EQ(TvrRDCreateSymbolRef(g, 0, 1, 0, 40, nullptr, symbol), TVR_FAILED);
  close(g);
}

// Counts of the pre, visit and post steps, in that order. The callbacks are plain functions with
// no captures, so the counts are global and must be zeroed before each walk.
int g_steps[3];
// Leaving keep at 0 tells the walk to skip the object's visit, so only a primitive block gets past
// this step.
int pre(TvrVisitor*, void* object, int16_t* keep) {
  ++g_steps[0];
  *keep = *static_cast<int32_t*>(object) == TVR_T_PRIMDATA ? 1 : 0;
  return 0;
}
int enter(TvrVisitor*, void*) {
  ++g_steps[1];
  return 0;
}
int leave(TvrVisitor*, void*) {
  ++g_steps[2];
  return 0;
}

TEST_F(OutlineTest, WalksOfAnEmptyBlock) {
  close(open());
  TvrVisitor v{};
  v.pre = pre;
  v.visit = enter;
  v.post = leave;
  TvrVisitor* vs[1] = {&v};
  g_steps[0] = g_steps[1] = g_steps[2] = 0;
  EXPECT_EQ(itvrObjectAcceptVisitors(block(), 1, vs), TVR_OK);
  EXPECT_EQ(g_steps[0], 1);
  EXPECT_EQ(g_steps[1], 1);
  EXPECT_EQ(g_steps[2], 1);
  TvrBBox box;
  EXPECT_EQ(itvrPrimComputeOutline(block(), 0, 60, &box), TVR_OK);
  // A block with nothing in it is not an error: the call succeeds and the box is simply not valid.
  EXPECT_EQ(box.outline_aspects & TVR_BOX_VALID, 0u);
  testing::internal::CaptureStdout();
  EXPECT_EQ(itvrObjectDumpDefault(block(), 1), TVR_OK);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("---------- TVR_T_PRIMDATA ----------"), std::string::npos) << out;
  EXPECT_NE(out.find("contains 0 primitives"), std::string::npos) << out;
  EXPECT_NE(out.find("needs reloc: 0, needs delete: 0, needs raster: 0"), std::string::npos);

  // A visitor that stops in its pre step keeps the records unvisited.
  TvrPrimdataGroup* g = open();
  TvrRDCreateLine(g, kA, kB);
  close(g);
  g_steps[0] = g_steps[1] = g_steps[2] = 0;
  // The block now holds a line, so a count of one pre step shows that neither the block's visit
  // nor its records were reached. The lambda captures nothing, which lets it convert to the
  // function pointer.
  v.pre = [](TvrVisitor*, void*, int16_t* keep) {
    ++g_steps[0];
    *keep = 0;
    return 0;
  };
  EXPECT_EQ(itvrObjectAcceptVisitors(block(), 1, vs), TVR_OK);
  EXPECT_EQ(g_steps[0], 1);
  EXPECT_EQ(g_steps[1], 0);
}

TEST_F(OutlineTest, ImageReferencesMakeTheirTexturedStrip) {
  TvrImage* image = nullptr;
  ASSERT_EQ(TvrImageCreate(&image), TVR_OK);
  ASSERT_EQ(TvrImageSetData(image, 0, 8, 4, nullptr), TVR_OK);
  // The values are first column, first row, last column and last row, ends included. Columns 2 to
  // 5 of 8 end at (5 + 1) / 8 = 0.75, and rows 1 to 2 of 4 end at (2 + 1) / 4 = 0.75.
  const int32_t sub[4] = {2, 1, 5, 2};
  // The first column, 3, lies past the last, 2, so no pixel is covered and the reference is
  // refused.
  const int32_t empty[4] = {3, 0, 2, 3};
  TvrPrimdataGroup* g = open();
  EXPECT_EQ(TvrRDCreateImageRef(g, image, empty, nullptr), TVR_INVALID);
  EXPECT_EQ(TvrRDCreateImageRef(g, nullptr, sub, nullptr), TVR_INVALID);
  ASSERT_EQ(TvrRDCreateImageRef(g, image, sub, nullptr), TVR_OK);
  close(g);
  auto r = records();
  ASSERT_EQ(r.size(), 1u);
  auto* ref = static_cast<TvrPrimImageref*>(r[0]);
  ASSERT_NE(ref->tristrip, nullptr);
  TvrTriStripSet* s = ref->tristrip;
  EXPECT_EQ(s->coloring_directives, 0x1000Cu);
  EXPECT_EQ(s->oa_bit_mask, 0x1Au);
  // The sub-rectangle's own pixels: s from 2/8 to 6/8, t from 1/4 to 3/4.
  const auto* uv = reinterpret_cast<const float*>(reinterpret_cast<char*>(s) +
                                                  tvrTriStripOffsets(s)[1]);
  // Each vertex has two floats, so entries 0 and 1 belong to the first corner and 6 and 7 to the
  // fourth, diagonally opposite.
  EXPECT_FLOAT_EQ(uv[0], 0.25f);
  EXPECT_FLOAT_EQ(uv[1], 0.25f);
  EXPECT_FLOAT_EQ(uv[6], 0.75f);
  EXPECT_FLOAT_EQ(uv[7], 0.75f);
  EXPECT_EQ(tvrTriStripOffsets(s)[1], tvrTriStripOffsets(s)[2]);
  TvrBBox box;
  EXPECT_EQ(itvrPrimComputeOutline(block(), 0, 60, &box), TVR_OK);
  EXPECT_NE(box.outline_aspects & TVR_BOX_VALID, 0u);
  // A copy makes its own strip and surface property; each block frees its
  // own, and neither frees the image it does not own.
  TvrSegment* copy = nullptr;
  ASSERT_EQ(TvrSegmentCopy(segment_, &copy, 2, 0, gpu_), TVR_OK);
  auto* copied = static_cast<TvrPrimImageref*>(records(copy)[0]);
  ASSERT_NE(copied->tristrip, nullptr);
  EXPECT_NE(copied->tristrip, ref->tristrip);
  EXPECT_NE(copied->surfprop, ref->surfprop);
  EXPECT_EQ(copied->p_image, image);
  // The original goes first so that reading the copy's strip afterwards shows it does not depend
  // on the original's. From here on ref and s point to freed memory and must not be used.
  EXPECT_EQ(TvrSegmentDeletePrimdata(segment_, kKey), TVR_OK);
  EXPECT_EQ(copied->tristrip->p_accum_set_size[0], 4u);
  EXPECT_EQ(TvrSegmentDeletePrimdata(copy, kKey), TVR_OK);
  // Both references shared this image pointer, so the image is deleted only after both blocks are
  // gone.
  EXPECT_EQ(TvrImageDelete(image), TVR_OK);
}

// The host and the worker each record a segment of their own model at once
// (a model's outline gathers its GPUs' outlines, so one model is one
// thread's).
TEST_F(OutlineTest, ThreadHostAndWorkerRecordAtOnce) {
  TvrModel* model2 = nullptr;
  TvrMdlscheme* scheme2 = nullptr;
  ASSERT_EQ(TvrModelCreate(u"prim_model_2", &model2), TVR_OK);
  ASSERT_EQ(TvrModelFindMdlscheme(model2, nullptr, &scheme2), TVR_OK);
  TvrGPU* gpu2 = nullptr;
  TvrSegment* other = nullptr;
  ASSERT_EQ(TvrGCCreateGPU(scheme2, 1, 0, 2, &gpu2), TVR_OK);
  ASSERT_EQ(TvrGPUCreateSegment(gpu2, 1, &other), TVR_OK);
  auto work = [this](TvrSegment* s, bool attach) {
    // The new thread attaches a library context before its first recording call; the host thread
    // skips this and works with the fixture's set-up.
    if (attach) {
      TvrLibraryContext* c = nullptr;
      itvrAttachThreadContext(&c);
    }
    const double strip[4 * 6] = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1,
                                 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1};
    const double* strips[1] = {strip};
    const int32_t four = 4;
    const int32_t edges[5] = {-1, -2, -3, 0, -1};
    const int32_t* edge_arrays[1] = {edges};
    for (int round = 0; round < 20; ++round) {
      TvrPrimdataGroup* g = open(s);
      // These 130 lines end up in two multi-line records, so one batch holds at least 65 lines but
      // fewer than 130. Changing the count can change the expected list of kinds.
      for (int i = 0; i < 130; ++i) TvrRDCreateLine(g, kA, kB);
      TvrRDSetLineWidth(g, 0.5 * round, 70);
      TvrRDCreateArc(g, nullptr, 1, 0, 1);
      TvrRDStripTriangles(g, 0, 1, &four, strips, edge_arrays, nullptr, nullptr);
      close(g);
    }
  };
  std::thread worker(work, other, true);
  work(segment_, false);
  // The join must come before the loop below, which reads the segment the worker was writing.
  worker.join();
  for (TvrSegment* s : {segment_, other}) {
    auto k = kinds(s);
    // The last round: lines in batches, the width flushed before the arc.
    EXPECT_EQ(k, (std::vector<int32_t>{TVR_T_PRIM_MULTI_LINE, TVR_T_PRIM_MULTI_LINE,
                                       TVR_T_PRIM_LINEWIDTH, TVR_T_PRIM_ARC,
                                       TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT}));
  }
}

}  // namespace

namespace {
// The surface properties stop before the models: an image reference still
// recorded when the library stops must not touch its freed surface property.
TEST_F(OutlineTest, ImageReferenceStillRecordedAtShutdown) {
  TvrImage* image = nullptr;
  ASSERT_EQ(TvrImageCreate(&image), TVR_OK);
  ASSERT_EQ(TvrImageSetData(image, 0, 8, 4, nullptr), TVR_OK);
  const int32_t all[4] = {0, 0, 8, 4};
  TvrPrimdataGroup* g = open();
  ASSERT_EQ(TvrRDCreateImageRef(g, image, all, nullptr), TVR_OK);
  close(g);
  // This only proves that the record exists. The real check is the fixture's teardown, which must
  // finish without a crash, so neither the block nor the image is deleted here.
  ASSERT_EQ(records().size(), 1u);
}  // the fixture stops the library with the record in place
}  // namespace
