// Cameras, studios and render rooms.
#include <gtest/gtest.h>

#include <cmath>

#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"

namespace {

// Checks cameras, studios and render rooms through the objects that one view brings with it. Setup
// creates the view and keeps plain pointers to its first camera, its studio and its room, and
// teardown deletes just the view, so those pointers are good for a single test body. Most tests
// set a value, read it back, then try refused input and check that the earlier value is still
// there. Placements are arrays of 12 doubles, three rotation rows followed by a translation row,
// applied to row vectors. The last test ties two objects together: a flag on the room decides
// whether the studio's derived placement follows its main one.
class ViewObjectsTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    ASSERT_EQ(itvrViewCreate(u"front", &view_), TVR_OK);
    camera_ = view_->cameras[0];
    studio_ = view_->studio;
    room_ = view_->room;
  }
  void TearDown() override {
    // The view goes before the base teardown, while the library is still running.
    EXPECT_EQ(itvrViewDelete(view_), TVR_OK);
    LibraryTest::TearDown();
  }
  TvrView* view_ = nullptr;
  TvrCamera* camera_ = nullptr;
  TvrStudio* studio_ = nullptr;
  TvrRenderRoom* room_ = nullptr;
};

// Compares exactly, without tolerance, because the parameters must come back as they were given.
// The kind starts at -1 so that a getter which writes nothing is noticed. A failed ASSERT leaves
// this helper, not the calling test.
void expect_projection(TvrCamera* c, int16_t kind, double f, double n, double r) {
  int16_t k = -1;
  double ff = 0, nn = 0, rr = 0;
  ASSERT_EQ(TvrCameraGetProjectionParams(c, &k, &ff, &nn, &rr), TVR_OK);
  EXPECT_EQ(k, kind);
  EXPECT_EQ(ff, f);
  EXPECT_EQ(nn, n);
  EXPECT_EQ(rr, r);
}

TEST_F(ViewObjectsTest, ProjectionParametersKeepTheirInvariant) {
  expect_projection(camera_, 0, 0.0, 1.0, -1.0);
  // Each output is optional here, unlike the option and transform getters, which report a null
  // output.
  EXPECT_EQ(TvrCameraGetProjectionParams(camera_, nullptr, nullptr, nullptr, nullptr), TVR_OK);
  // Kind 1 needs a nonzero focal value, a near value clearly below zero (-1 passes, -1e-9 does
  // not) and a far value beyond it on the negative side. Kind 0 takes any signs but not near equal
  // to far, and kind 7 is stored unchecked.
  struct Case {
    const char* name;
    int16_t kind;
    double focal, near_d, far_d;
    TvrStatus want;
  } const kCases[] = {
      {"perspective", 1, -2, -1, -10, TVR_OK},
      {"perspective, near behind far", 1, -2, -10, -1, TVR_INVALID},
      {"perspective, focal 0", 1, 0, -1, -10, TVR_INVALID},
      {"perspective, near -1e-9", 1, -2, -1e-9, -10, TVR_INVALID},
      {"parallel, any signs", 0, 5, 2, 1, TVR_OK},
      {"parallel, near equal to far", 0, 5, 1, 1, TVR_INVALID},
      {"other kind, as given", 7, 3, 0.5, 0.25, TVR_OK},
      {"not a number", 0, 1, NAN, 0, TVR_INVALID},
  };
  // The cases share one camera, so their order matters: a refused row must leave what the last
  // accepted row stored. Rows two to four read back 1, -2, -1, -10, and the last row reads back 7,
  // 3, 0.5, 0.25.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int16_t k0;
    double f0, n0, r0;
    ASSERT_EQ(TvrCameraGetProjectionParams(camera_, &k0, &f0, &n0, &r0), TVR_OK);
    int32_t changes = camera_->hh.hdr.change_count;
    EXPECT_EQ(TvrCameraSetProjectionParams(camera_, c.kind, c.focal, c.near_d, c.far_d), c.want);
    // The count rises by one for a refused call too, so it counts setter calls and not changed
    // values.
    EXPECT_EQ(camera_->hh.hdr.change_count, changes + 1);
    if (c.want == TVR_OK)
      expect_projection(camera_, c.kind, c.focal, c.near_d, c.far_d);
    else
      expect_projection(camera_, k0, f0, n0, r0);
  }
}

TEST_F(ViewObjectsTest, CameraPlacementsAreRigidAndOfUnitScale) {
  // A quarter turn about z: x goes to y and y goes to -x, then the point moves by (4, 5, 6).
  const double turned[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 4, 5, 6};
  // A uniform scale of 2 is refused by a camera, though a studio accepts the same matrix.
  const double scaled[12] = {2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0};
  const double reflected[12] = {-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // The first two rows have the dot product 0.5, so they are not perpendicular.
  const double sheared[12] = {1, 0.5, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double out[12];
  ASSERT_EQ(TvrCameraGetTransform(camera_, out), TVR_OK);
  EXPECT_EQ(out[0], 1.0);
  EXPECT_EQ(out[9], 0.0);
  EXPECT_EQ(TvrCameraSetTransform(camera_, turned), TVR_OK);
  for (const double* bad : {scaled, reflected, sheared})
    EXPECT_EQ(TvrCameraSetTransform(camera_, bad), TVR_INVALID);
  // A null input to the setter gives the same status as a null output to the getter.
  EXPECT_EQ(TvrCameraSetTransform(camera_, nullptr), TVR_NULL_OUTPUT);
  EXPECT_EQ(TvrCameraGetTransform(camera_, nullptr), TVR_NULL_OUTPUT);
  // Reading back after the refusals proves that none of them overwrote the accepted placement.
  ASSERT_EQ(TvrCameraGetTransform(camera_, out), TVR_OK);
  for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(out[i], turned[i]) << i;
}

TEST_F(ViewObjectsTest, ModeParametersAndOption) {
  int32_t kind = 0;
  double a = -1, b = -1;
  ASSERT_EQ(TvrCameraGetModeParams(camera_, &kind, &a, &b), TVR_OK);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 1.0);
  // Kinds 1, 2 and 4 are accepted, 0 and 3 are not. For kind 2 each parameter has a lower bound:
  // 0.0001 passes as the first one, and 0.00005 fails in either place.
  struct Case {
    int32_t kind;
    double first, second;
    TvrStatus want;
  } const kCases[] = {
      {1, 1, 1, TVR_OK},           {2, 0.0001, 5, TVR_OK},   {4, 3, 0.0001, TVR_OK},
      {3, 1, 1, TVR_INVALID},      {0, 1, 1, TVR_INVALID},   {2, 0.00005, 1, TVR_INVALID},
      {2, 1, 0.00005, TVR_INVALID},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(TvrCameraSetModeParams(camera_, c.kind, c.first, c.second), c.want) << c.kind;
  // The third row was the last one accepted, so kind 4 and 0.0001 must have survived the four
  // refusals after it. The null pointer shows that a single output can be left out.
  ASSERT_EQ(TvrCameraGetModeParams(camera_, &kind, nullptr, &b), TVR_OK);
  EXPECT_EQ(kind, 4);
  EXPECT_EQ(b, 0.0001);
  int16_t option = 0;
  // The setter takes a wider integer than is stored. The low 16 bits stay, so 0x12345 reads back
  // as 0x2345.
  EXPECT_EQ(TvrCameraSetOption(camera_, 0x12345), TVR_OK);
  EXPECT_EQ(TvrCameraGetOption(camera_, &option), TVR_OK);
  EXPECT_EQ(option, 0x2345);
  EXPECT_EQ(TvrCameraGetOption(camera_, nullptr), TVR_NULL_OUTPUT);
  // The cast gets a studio past the compiler; the call itself must recognise the wrong object type
  // at run time.
  EXPECT_EQ(TvrCameraSetOption(reinterpret_cast<TvrCamera*>(studio_), 1), TVR_WRONG_TYPE);
}

TEST_F(ViewObjectsTest, ANewRenderRoom) {
  double box[6];
  ASSERT_EQ(TvrRenderRoomGetColors(room_, box), TVR_OK);
  // Minimum corner first, then maximum corner: a unit cube around the origin.
  const double kBox[6] = {-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(box[i], kBox[i]);
  // Walls are numbered from 0 to 5, so -1 names none of them.
  EXPECT_EQ(room_->selected_wall, -1);
  int32_t mask = -1;
  ASSERT_EQ(TvrRenderRoomGetWallMask(room_, &mask), TVR_OK);
  EXPECT_EQ(mask, 0);
  int16_t flag = -1;
  EXPECT_EQ(TvrRenderRoomGetFlag(room_, &flag), TVR_OK);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(TvrRenderRoomGetFlag(room_, nullptr), TVR_OK);
  // The two-wall getter is a writing call.
  int32_t changes = room_->hh.hdr.change_count;
  EXPECT_EQ(TvrRenderRoomGetTwoWalls(room_, nullptr), TVR_OK);
  EXPECT_EQ(room_->hh.hdr.change_count, changes + 1);

  const double set[6] = {-1, -2, -3, 4, 5, 6};
  ASSERT_EQ(TvrRenderRoomSetBox(room_, set), TVR_OK);
  ASSERT_EQ(TvrRenderRoomGetColors(room_, box), TVR_OK);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(box[i], set[i]);
  ASSERT_EQ(TvrRenderRoomSetWallMask(room_, 0x15), TVR_OK);
  ASSERT_EQ(TvrRenderRoomGetWallMask(room_, &mask), TVR_OK);
  EXPECT_EQ(mask, 0x15);
  ASSERT_EQ(TvrRenderRoomSetSelectedWall(room_, 3), TVR_OK);
  EXPECT_EQ(room_->selected_wall, 3);
}

TEST_F(ViewObjectsTest, WallPlanesFaceIntoTheRoom) {
  const double set[6] = {-1, -2, -3, 4, 5, 6};
  ASSERT_EQ(TvrRenderRoomSetBox(room_, set), TVR_OK);
  // A plane (a, b, c, d) holds the points where ax + by + cz + d is 0, with the normal pointing
  // inwards. Wall 0 is y + 2 = 0, the box's lowest y of -2, and wall 1 is -y + 5 = 0, its highest.
  // Walls 2 and 3 bound x, walls 4 and 5 bound z.
  struct Case {
    int32_t wall;
    double plane[4];
  } const kWalls[] = {
      {0, {0, 1, 0, 2}},  {1, {0, -1, 0, 5}}, {2, {1, 0, 0, 1}},
      {3, {-1, 0, 0, 4}}, {4, {0, 0, 1, 3}},  {5, {0, 0, -1, 6}},
  };
  for (const Case& c : kWalls) {
    SCOPED_TRACE(c.wall);
    double p[4];
    ASSERT_EQ(itvrRenderRoomWallPlane(room_, c.wall, p), TVR_OK);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], c.plane[i]);
    // The room's centre lies on the inner side.
    double centre[3] = {1.5, 1.5, 1.5};
    // For wall 0 this gives 1.5 + 2 = 3.5. With the normal's sign turned round it would be
    // negative.
    EXPECT_GT(p[0] * centre[0] + p[1] * centre[1] + p[2] * centre[2] + p[3], 0.0);
  }
  double p[4];
  EXPECT_EQ(itvrRenderRoomWallPlane(room_, 6, p), TVR_FAILED);
  EXPECT_EQ(itvrRenderRoomWallPlane(room_, -1, p), TVR_FAILED);
  // With two walls switched on, wall 2 is refused although the box has not changed, while wall 1
  // still works.
  ASSERT_EQ(TvrRenderRoomSetTwoWalls(room_, 1), TVR_OK);
  int16_t two = 0;
  EXPECT_EQ(TvrRenderRoomGetTwoWalls(room_, &two), TVR_OK);
  EXPECT_EQ(two, 1);
  EXPECT_EQ(itvrRenderRoomWallPlane(room_, 2, p), TVR_FAILED);
  EXPECT_EQ(itvrRenderRoomWallPlane(room_, 1, p), TVR_OK);
}

TEST_F(ViewObjectsTest, TheDerivedPlacementFollowsTheStudioWhenAsked) {
  const double s1[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 2, 3};
  const double d1[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0};
  const double s2[12] = {1, 0, 0, 0, 0, 1, 0, -1, 0, -2, 0, 4};
  double out[12];
  ASSERT_EQ(TvrStudioSetTransform(studio_, s1), TVR_OK);
  ASSERT_EQ(TvrStudioSetDerivedTransform(studio_, d1), TVR_OK);
  // Follow switch 0: the derived placement never moves.
  ASSERT_EQ(TvrStudioSetTransform(studio_, s2), TVR_OK);
  ASSERT_EQ(TvrStudioGetDerivedTransform(studio_, out), TVR_OK);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], d1[i]);
  // Put back while the switch is still off, so that s1 and d1 are again the known starting pair.
  // Otherwise s2 would be the old placement in the composition below.
  ASSERT_EQ(TvrStudioSetTransform(studio_, s1), TVR_OK);

  ASSERT_EQ(TvrRenderRoomSetFlag(room_, 1), TVR_OK);
  // The placement it already has: nothing moves.
  ASSERT_EQ(TvrStudioSetTransform(studio_, s1), TVR_OK);
  ASSERT_EQ(TvrStudioGetDerivedTransform(studio_, out), TVR_OK);
  // A tolerance is used here, as composing with an inverse may round even when the result should
  // be the same.
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(out[i], d1[i], 1e-12);
  // A new one: derived x inverse(old) x new, so the room keeps its place
  // relative to the studio.
  ASSERT_EQ(TvrStudioSetTransform(studio_, s2), TVR_OK);
  ASSERT_EQ(TvrStudioGetDerivedTransform(studio_, out), TVR_OK);
  // Multiplies a row vector by the matrix. The output must not be the input array, since q is
  // written while p is still being read.
  auto apply = [](const double* m, const double* p, double* q) {
    for (int j = 0; j < 3; ++j) q[j] = p[0] * m[j] + p[1] * m[3 + j] + p[2] * m[6 + j] + m[9 + j];
  };
  // out = d1 x inverse(s1) x s2 (s1 is a rigid motion: its inverse takes
  // off the translation and applies the transposed rotation), compared on
  // the images of the unit points.
  auto compose_check = [&](const double* p) {
    // Worked for the origin: d1 gives (5, 0, 0), inverse(s1) takes that to (-2, -4, -3), and s2
    // takes that to (-4, 3, 0).
    double a[3], b[3], c[3];
    apply(d1, p, a);
    // inverse(s1): subtract translation, multiply by transposed rotation.
    double t[3] = {a[0] - s1[9], a[1] - s1[10], a[2] - s1[11]};
    for (int j = 0; j < 3; ++j) b[j] = t[0] * s1[3 * j] + t[1] * s1[3 * j + 1] + t[2] * s1[3 * j + 2];
    apply(s2, b, c);
    double got[3];
    apply(out, p, got);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(got[j], c[j], 1e-12);
  };
  // Four points settle an affine map: the origin shows the translation, and each unit point adds
  // one rotation row.
  const double pts[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const auto& p : pts) compose_check(p);

  // A refused matrix moves nothing, the derived placement included.
  double before[12];
  ASSERT_EQ(TvrStudioGetDerivedTransform(studio_, before), TVR_OK);
  const double reflecting[12] = {-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(TvrStudioSetTransform(studio_, reflecting), TVR_INVALID);
  ASSERT_EQ(TvrStudioGetDerivedTransform(studio_, out), TVR_OK);
  // Exact equality is right this time: a refused call must not recompute anything, although the
  // follow switch is still on.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], before[i]);
  ASSERT_EQ(TvrStudioGetTransform(studio_, out), TVR_OK);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], s2[i]);
  EXPECT_EQ(TvrStudioSetDerivedTransform(studio_, reflecting), TVR_INVALID);
  double scale = 0;
  const double doubled[12] = {2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0};
  // The switch goes off first, so the doubled studio does not carry its scale into the derived
  // placement, which stays at 1.
  ASSERT_EQ(TvrRenderRoomSetFlag(room_, 0), TVR_OK);
  ASSERT_EQ(TvrStudioSetTransform(studio_, doubled), TVR_OK);
  ASSERT_EQ(TvrStudioGetScale(studio_, &scale), TVR_OK);
  EXPECT_DOUBLE_EQ(scale, 2.0);
  ASSERT_EQ(TvrStudioGetDerivedScale(studio_, &scale), TVR_OK);
  EXPECT_DOUBLE_EQ(scale, 1.0);
}

}  // namespace
