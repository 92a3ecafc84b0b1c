/*
 * Tests the public side of the surface builder: the target triangle count, the input and output
 * records, and whole builds. A build takes a part list, or records or points directly, sizes or
 * receives a grid, marks and fills its cells, extracts the surface and snaps its corners to the
 * input. The checks read the result code, triangle count, signed volume and closedness of the
 * output. Debug codes, the message hook and the stop counter are global state, so the tests that
 * use them set them up before a build and put back the debug code and the message state
 * afterwards.
 */
#include "numerics/lod.h"

#include <gtest/gtest.h>

#include <cmath>

#include "basictk/ctmemmgr/xar.h"
#include "lod_test_util.h"
#include "numerics/lod_int.h"
#include "basictk/report/dbg_err.h"
#include "basictk/bind/vyk_bind.h"

using namespace lodtest;

namespace {

// Inputs below 12 triangles come back unchanged. Otherwise the expected values run in equal steps
// from 12 at level 1 to a fifth of n at level 5, and stay level beyond both ends. For n = 1000 the
// step is (200 - 12) / 4 = 47, giving 59, 106 and 153. For n = 40 a fifth is 8, so the floor of 12
// holds.
TEST(LodTargetCount, Table) {
  struct Case {
    int n, level, expected;
  } const kCases[] = {
      {11, 1, 11},   {11, 4, 11},    {12, 1, 12},    {100, 4, 18},   {40, 3, 12},   {1000, 5, 200},
      {1000, 7, 200}, {1000, 2, 59}, {1000, 3, 106}, {1000, 4, 153}, {1000, 0, 12}, {1000, 1, 12},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.n << " at level " << c.level);
    EXPECT_EQ(lod_target_triangle_count(c.n, c.level), c.expected);
  }
}

TEST(LodRecords, NullRecordsGive100) {
  EXPECT_EQ(lod_output_create(nullptr), 100);
  EXPECT_EQ(lod_part_create(nullptr), 100);
  EXPECT_EQ(lod_part_list_create(nullptr), 100);
  lod_output *out = nullptr;
  // Here the address is valid but the record behind it is null, which is reported with the same
  // code as a null address.
  EXPECT_EQ(lod_output_free(&out), 100);
  EXPECT_EQ(lod_part_add_triangles(nullptr, 1, nullptr), 100);
  EXPECT_EQ(lod_part_add_transform(nullptr, nullptr), 100);
  EXPECT_EQ(lod_part_list_add(nullptr, nullptr), 100);
  // This call returns a count, so a null list gives -1 rather than 100, which could be a real
  // number of placements.
  EXPECT_EQ(lod_part_list_max_placements(nullptr), -1);
  EXPECT_EQ(lod_part_set_enabled(nullptr, 1), 100);
  EXPECT_EQ(lod_part_list_set_manifold(nullptr, 1), 100);
  // The output has to exist for the next check, so that the null part list alone causes the
  // refusal.
  lod_output_create(&out);
  EXPECT_EQ(lod_build(nullptr, nullptr, 0, 0, 0, 12, nullptr, out), 100);
  lod_output_free(&out);
}

TEST(LodRecords, AddTrianglesGroupsAndVertices) {
  lod_part *part = nullptr;
  ASSERT_EQ(lod_part_create(&part), 0);
  EXPECT_EQ(part->flags, static_cast<uint32_t>(LOD_PART_ENABLED));
  EXPECT_EQ(lod_part_add_triangles(part, 0, nullptr), 0);
  EXPECT_EQ(XAR_COUNT(&part->groups), 1) << "an empty call still appends a group";
  EXPECT_EQ(XAR_COUNT(&part->groups[0].triangles), 0);
  const Soup two = box_mesh({0, 0, 0}, {1, 1, 1});
  // The mesh has twelve triangles, but the count passes just the first two, or 18 doubles. They go
  // into group 1 because the empty call above already took group 0.
  lod_part_add_triangles(part, 2, two.data());
  EXPECT_EQ(XAR_COUNT(&part->groups), 2);
  EXPECT_EQ(lod_pool_count(&part->vertices), 6);
  // Vertices are numbered in input order without merging equal points, so triangle 1 uses vertices
  // 3, 4 and 5. The z of vertex 4 is double 4 * 3 + 2 = 14 of the soup.
  const lod_triangle &t = part->groups[1].triangles[1];
  EXPECT_EQ(t.v[0], 3);
  EXPECT_EQ(t.v[2], 5);
  EXPECT_EQ(lod_vertex_at(&part->vertices, 4)->z, two[14]);
  // A part used alone as a container is released like an output.
  EXPECT_EQ(lod_output_free(&part), 0);
  EXPECT_EQ(part, nullptr);
}

TEST(LodRecords, GroupsNeverExceedTheArrayLimit) {
  const int n = kLodMaxGroupTriangles + 1;
  // One triangle more than a group may hold. The soup starts as zeros; doubles 3 and 7 of each
  // nine turn it into (0,0,0), (1,0,0), (0,1,0). The last vertex of the pool must therefore have y
  // = 1.
  Soup s(static_cast<size_t>(n) * 9);
  for (int i = 0; i < n; ++i) s[i * 9 + 3] = s[i * 9 + 7] = 1.0;
  lod_part *part = nullptr;
  lod_part_create(&part);
  lod_part_add_triangles(part, n, s.data());
  ASSERT_EQ(XAR_COUNT(&part->groups), 2);
  EXPECT_EQ(XAR_COUNT(&part->groups[0].triangles), kLodMaxGroupTriangles);
  EXPECT_EQ(XAR_COUNT(&part->groups[1].triangles), 1);
  // The groups share one vertex pool, so vertex numbers run on across the group boundary instead
  // of restarting at 0.
  EXPECT_EQ(part->groups[1].triangles[0].v[0], 3 * kLodMaxGroupTriangles);
  EXPECT_EQ(lod_pool_count(&part->vertices), 3 * n);
  const lod_vertex *last = lod_vertex_at(&part->vertices, 3 * n - 1);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->y, 1.0);
  lod_part_free(&part);
}

TEST(LodRecords, FlagsAndPlacements) {
  lod_part_list *list = nullptr;
  lod_part_list_create(&list);
  lod_part *a = nullptr, *b = nullptr;
  lod_part_create(&a);
  lod_part_create(&b);
  lod_part_list_add(list, a);
  lod_part_list_add(list, b);
  EXPECT_EQ(lod_part_list_max_placements(list), 0);
  // A transform is twelve doubles, nine for the rotation and then the shift, so element 10 is the
  // y shift of 6. A null transform is stored as the identity, which is why element 0 of the second
  // placement is 1.
  const double shift[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
  lod_part_add_transform(a, nullptr);
  lod_part_add_transform(b, shift);
  lod_part_add_transform(b, nullptr);
  EXPECT_EQ(lod_part_list_max_placements(list), 2);
  EXPECT_EQ(b->placements[0][10], 6.0);
  EXPECT_EQ(b->placements[1][0], 1.0);
  lod_part_clear_placements(b);
  EXPECT_EQ(b->placements, nullptr);
  // The maximum is taken over the parts: after b is cleared, the single placement of a remains.
  EXPECT_EQ(lod_part_list_max_placements(list), 1);

  list->flags = LOD_STOPPABLE;
  lod_part_list_set_sampling(list, 1);
  lod_part_list_set_manifold(list, 1);
  EXPECT_EQ(list->flags, static_cast<uint32_t>(LOD_STOPPABLE | LOD_SAMPLING | LOD_MANIFOLD));
  // Setters change their own bit and leave the others alone, including LOD_STOPPABLE, which was
  // written straight into the field.
  lod_part_list_set_manifold(list, 0);
  EXPECT_EQ(list->flags, static_cast<uint32_t>(LOD_STOPPABLE | LOD_SAMPLING));
  lod_part_set_sweep(a, 1);
  lod_part_set_enabled(a, 0);
  EXPECT_EQ(a->flags, static_cast<uint32_t>(LOD_PART_SWEEP));
  // The parts were handed to the list and are not released one by one here.
  lod_part_list_free(&list);
  EXPECT_EQ(list, nullptr);
}

TEST(LodBuild, NoEnabledPartLeavesOutputAlone) {
  Input in(box_mesh({0, 0, 0}, {1, 1, 1}));
  lod_part_set_enabled(in.part, 0);
  Output o;
  // Result 2 means there was nothing to build from. The output must stay as created, with no empty
  // group and no corner pool left behind.
  EXPECT_EQ(lod_build(in.list, nullptr, 0, 0, 0, 48, nullptr, o.out), 2);
  EXPECT_EQ(lod_pool_count(&o.out->vertices), 0);
  EXPECT_EQ(XAR_COUNT(&o.out->groups), 0);
  EXPECT_EQ(o.out->corners, nullptr);
}

TEST(LodBuild, CubeAtTarget48IsTheCube) {
  Input in(box_mesh({0, 0, 0}, {1, 1, 1}));
  Output o;
  testing::internal::CaptureStdout();
  // The debug code makes the build print its grid size and fill counts. It is put back, and the
  // capture ended, before the first assertion, so a failure cannot carry the setting into other
  // tests.
  const int old = dbg_code_set(35551);
  const int rc = lod_build(in.list, nullptr, 0, 0, 0, 48, nullptr, o.out);
  dbg_code_set(old);
  const std::string trace = testing::internal::GetCapturedStdout();
  ASSERT_EQ(rc, 0);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. All eight cells count as filled because each holds one corner of the cube.
  EXPECT_EQ(trace.rfind("boxes: 2 x 2 x 2 = 8\n", 0), 0u) << trace;
  EXPECT_NE(trace.find("*** filled: 8; tossed: 0; on_bnd: 8\n"), std::string::npos) << trace;
  // 24 boundary faces of the 2x2x2 block; every corner lands on the cube.
  EXPECT_EQ(o.triangles(), 48);
  EXPECT_NEAR(o.volume(), 1.0, 1e-9);
  o.each_triangle([&](const lod_vertex *a, const lod_vertex *b, const lod_vertex *c) {
    for (const lod_vertex *v : {a, b, c}) {
      for (double x : {v->x, v->y, v->z}) {
        EXPECT_GE(x, -1e-12);
        EXPECT_LE(x, 1 + 1e-12);
      }
      EXPECT_NEAR(v->nx * v->nx + v->ny * v->ny + v->nz * v->nz, 1.0, 1e-12);
    }
    // Output vertices are never shared between triangles.
    EXPECT_TRUE(a != b && b != c && a != c);
  });
  EXPECT_EQ(lod_pool_count(&o.out->vertices), 48 * 3) << "26 corners, each used, plus copies";
  EXPECT_EQ(o.out->corners, nullptr) << "corners released outside manifold mode";
}

TEST(LodBuild, OneTriangleGivesTwelveTrianglesOnEightCorners) {
  Soup tri;
  add_tri(tri, {0, 0, 0}, {1, 0, 0}, {0, 1, 0.5});
  Input in(tri);
  // Manifold mode keeps the corner pool in the output after the build; without it there would be
  // no corners to inspect here.
  lod_part_list_set_manifold(in.list, 1);
  Output o;
  // Target 1 sizes a 1 x 1 x 1 grid.
  ASSERT_EQ(lod_build(in.list, nullptr, 0, 0, 0, 1, nullptr, o.out), 0);
  ASSERT_NE(o.out->corners, nullptr);
  ASSERT_EQ(lod_pool_count(&o.out->corners), 8);
  for (int c = 0; c < 8; ++c) {
    const lod_corner *k = lod_corner_at(&o.out->corners, c);
    // The single cell has eight corners at box positions, and all of them must have moved onto the
    // triangle. A best below kLodNone shows that a nearest point was really found.
    EXPECT_LT(distance_to_soup({k->x, k->y, k->z}, tri), 1e-12) << "corner " << c;
    EXPECT_LT(k->best, kLodNone);
  }
}

// A flat part with sampling on: the lattice follows the cells of the two
// axes that have extent, not the thin third one.
TEST(LodBuild, FlatPartWithSamplingKeepsTheLatticeToTheCells) {
  Soup tri;
  // The triangle lies in the plane x = 0 and measures 104 by 3, so the extent in x is zero. The
  // target is 1, because inputs below 12 triangles keep their own count.
  add_tri(tri, {0, 0, 0}, {0, 0, 3}, {0, 104, 0});
  Input in(tri);
  lod_part_list_set_sampling(in.list, 1);
  // The sample counter runs on from build to build, so the work of this build is measured as a
  // difference.
  const int before = lod_sample_counter();
  Output o;
  EXPECT_EQ(lod_build(in.list, nullptr, 0, 0, 0, lod_target_triangle_count(1, 5), nullptr, o.out),
            0);
  EXPECT_LT(lod_sample_counter() - before, 600000);
  EXPECT_GT(o.triangles(), 0);
}

TEST(LodBuild, SphereOutputIsClosedOrientedAndNearTheInput) {
  const Soup sphere = sphere_mesh(1.0, 4);  // 2048 triangles
  const int n = static_cast<int>(sphere.size() / 9);
  struct Case {
    const char *name;
    uint32_t flags;
    int level;
  } const kCases[] = {
      {"exact", 0, 4},
      {"exact manifold", LOD_MANIFOLD, 4},
      {"sampling", LOD_SAMPLING, 4},
      {"sampling manifold", LOD_SAMPLING | LOD_MANIFOLD, 3},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Input in(sphere);
    in.list->flags = c.flags;
    Output o;
    // A fifth of 2048 is about 409, so level 4 asks for roughly 310 triangles and level 3 for
    // roughly 210. The target only sizes the grid, hence the wide bounds of a third to three times
    // the target.
    const int target = lod_target_triangle_count(n, c.level);
    ASSERT_EQ(lod_build(in.list, nullptr, 0, 0, 0, target, nullptr, o.out), 0);
    // Grid as the build sizes it, for the distance bound.
    outline box;
    // Box, growth and dimensions have to be computed in the same order as in the build; otherwise
    // the cell size would belong to another grid and the distance bound below would mean nothing.
    lod_model_box(box, nullptr, &in.part, 1);
    lod_grow_box(box);
    int dims[3];
    lod_grid_dims_for_target(target, box, dims);
    const double cell = std::fmax((box[3] - box[0]) / dims[0],
                                  std::fmax((box[4] - box[1]) / dims[1], (box[5] - box[2]) / dims[2]));
    EXPECT_GT(o.triangles(), target / 3);
    EXPECT_LT(o.triangles(), target * 3);
    const double v = o.volume();
    // The volume is signed, so a surface turned inside out would come out negative. The exact
    // sphere has about 4.19.
    EXPECT_GT(v, 0.0) << "outward orientation";
    EXPECT_NEAR(v, 4.0 / 3 * M_PI, 0.6);
    double worst = 0;
    o.each_triangle([&](const lod_vertex *a, const lod_vertex *b, const lod_vertex *cc) {
      for (const lod_vertex *x : {a, b, cc}) worst = std::fmax(worst, distance_to_soup({x->x, x->y, x->z}, sphere));
    });
    EXPECT_LE(worst, 1.5 * cell);
    // Closedness is checked only in manifold mode: without it, cells that touch along an edge may
    // share that edge, which then belongs to four triangles.
    if (c.flags & LOD_MANIFOLD) {
      int bad = -1;
      EXPECT_TRUE(closed_and_oriented(o, &bad)) << bad << " bad edges";
    }
  }
}

TEST(LodBuild, PlacementsMoveAndSweepFillsBetween) {
  const Soup cube = box_mesh({0, 0, 0}, {1, 1, 1});
  const double far[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 0, 0};
  // The box leaves 0.5 around both copies and measures 6 by 2 by 2, so the 24 x 8 x 8 grid has
  // cells of 0.25.
  const double box[6] = {-0.5, -0.5, -0.5, 5.5, 1.5, 1.5};
  struct Case {
    const char *name;
    bool sweep;
    bool same_twice;
    double min_volume, max_volume;
  } const kCases[] = {
      {"two separate copies", false, false, 1.5, 2.5},
      {"swept between the copies", true, false, 4.5, 5.5},
      {"equal placements rasterised once, nothing swept", true, true, 0.5, 1.5},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    lod_part_list *list = nullptr;
    lod_part_list_create(&list);
    lod_part *part = nullptr;
    lod_part_create(&part);
    lod_part_add_triangles(part, 12, cube.data());
    lod_part_add_transform(part, nullptr);
    lod_part_add_transform(part, c.same_twice ? nullptr : far);
    lod_part_set_sweep(part, c.sweep);
    lod_part_list_add(list, part);
    Output o;
    ASSERT_EQ(lod_build(list, nullptr, 24, 8, 8, 0, box, o.out), 0);
    EXPECT_GT(o.volume(), c.min_volume);
    EXPECT_LT(o.volume(), c.max_volume);
    lod_part_list_free(&list);
  }
}

TEST(LodBuild, DebugDumpsInputAndOutput) {
  Soup tri;
  add_tri(tri, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  const int old = dbg_code_set(7689);
  testing::internal::CaptureStdout();
  // The triangles are dumped as they are added to the part, so the input has to be constructed
  // while the capture is running. The output dump comes from the build and needs a capture of its
  // own.
  Input in(tri);
  const std::string input = testing::internal::GetCapturedStdout();
  Output o;
  testing::internal::CaptureStdout();
  lod_build(in.list, nullptr, 1, 1, 1, 0, nullptr, o.out);
  const std::string output = testing::internal::GetCapturedStdout();
  dbg_code_set(old);
  EXPECT_EQ(input,
            "---------------------------\ntriangles added to input:\n"
            "0:  (0.000000 0.000000 0.000000) (1.000000 0.000000 0.000000) (0.000000 1.000000 0.000000)\n"
            "---------------------------\n");
  EXPECT_EQ(output.rfind("---------------------------\ntriangles in output:\n0:  (", 0), 0u) << output;
  EXPECT_NE(output.find("\n---------------------------\n"), std::string::npos);
}

TEST(LodBuild, ProgressGoesThroughTheMessagesUnlessQuiet) {
  // A 2x2x2 cube: the fill has nothing to spread to and there is one group to
  // snap, so each step reports only its closing 100.
  struct Case {
    int quiet;
    int hook_calls;
  };
  // A quiet build makes no calls; otherwise the fill and the snapping make one call each.
  const Case kCases[] = {{1, 0}, {0, 2}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.quiet);
    msg_display_reset();
    msg_set_hook(count_hook);
    // Output starts switched off on purpose: this way the test can see that a report switches it
    // on and then restores the caller's state.
    msg_output_off();
    g_hook_calls = g_hook_output_off = 0;
    Input in(box_mesh({0, 0, 0}, {1, 1, 1}));
    Output o;
    lod_grid grid = {};
    grid.quiet = c.quiet;
    ASSERT_EQ(lod_build(in.list, &grid, 0, 0, 0, 48, nullptr, o.out), 0);
    EXPECT_EQ(g_hook_calls, c.hook_calls);
    EXPECT_EQ(g_hook_output_off, 0) << "output is switched on while reporting";
    EXPECT_EQ(msg_output_on(), 0) << "the former output state comes back";
    EXPECT_EQ(o.triangles(), 48);
  }
  // Takes the counting hook out again, so that later tests do not report into it.
  msg_display_reset();
}

TEST(LodBuild, StopFunctionIsPolledOnlyWhenStoppable) {
  const Soup sphere = sphere_mesh(1.0, 2);
  {
    Input in(sphere);
    Output o;
    // The stop function is armed to stop at the first question. The build still finishes, because
    // without LOD_STOPPABLE it is never asked.
    arm_stop(0);
    EXPECT_EQ(lod_build(in.list, nullptr, 0, 0, 0, 100, nullptr, o.out), 0);
    EXPECT_EQ(g_stop_calls, 0);
  }
  for (const uint32_t extra : {0u, static_cast<uint32_t>(LOD_SAMPLING)}) {
    SCOPED_TRACE(extra);
    Input in(sphere);
    in.list->flags = LOD_STOPPABLE | extra;
    Output o;
    arm_stop(0);
    // Result 26 reports the stop. The single call shows that the build ends at the first yes, and
    // no vertices have been written by then.
    EXPECT_EQ(lod_build(in.list, nullptr, 0, 0, 0, 100, nullptr, o.out), 26);
    EXPECT_EQ(g_stop_calls, 1);
    EXPECT_EQ(lod_pool_count(&o.out->vertices), 0);
    // Answering 0 lets a stoppable build finish.
    Output o2;
    arm_stop(-1);
    EXPECT_EQ(lod_build(in.list, nullptr, 0, 0, 0, 100, nullptr, o2.out), 0);
    EXPECT_GT(g_stop_calls, 2);
    EXPECT_GT(o2.triangles(), 0);
  }
}

TEST(LodBuild, ManifoldCornersAreReleasedWithTheOutput) {
  // Under the leak checker this fails when the corner pool outlives the output.
  Input in(sphere_mesh(2.0, 2));
  lod_part_list_set_manifold(in.list, 1);
  lod_output *out = nullptr;
  // This entry point creates the output itself, so out goes in as a null pointer and the test has
  // to release it.
  ASSERT_EQ(lod_build_with_grid(in.list, 5, 5, 5, nullptr, &out), 0);
  ASSERT_NE(out->corners, nullptr);
  const lod_vertex *v = lod_vertex_at(&out->vertices, 0);
  ASSERT_NE(v, nullptr);
  // In manifold mode the vertices point to their corners, so the corner pool must stay alive as
  // long as the vertices do.
  EXPECT_NE(v->corner, nullptr);
  EXPECT_EQ(lod_output_free(&out), 0);
  EXPECT_EQ(out, nullptr);
}

TEST(LodBuild, PointSamplesAloneGiveASurface) {
  // Points on a sphere, no parts: the corners snap to the nearest sample.
  const Soup sphere = sphere_mesh(1.0, 4);
  void *points = lod_pool_create(sizeof(double[3]), 100);
  // The step of 3 takes each triangle vertex as one point, so points shared by neighbouring
  // triangles occur several times. The build gets no connectivity, only 6144 positions.
  for (size_t i = 0; i < sphere.size(); i += 3) {
    double *p = static_cast<double *>(lod_pool_extend_one(&points));
    p[0] = sphere[i];
    p[1] = sphere[i + 1];
    p[2] = sphere[i + 2];
  }
  const double box[6] = {-1.2, -1.2, -1.2, 1.2, 1.2, 1.2};
  Output o;
  // The cells measure 2.4 / 6 = 0.4. A volume above 2 shows that the inside of the sphere was kept
  // as solid and not just a thin shell. The point pool remains the caller's to release.
  ASSERT_EQ(lod_build_points_with_grid(nullptr, 0, points, box, 6, 6, 6, o.out), 0);
  EXPECT_GT(o.triangles(), 24);
  EXPECT_GT(o.volume(), 2.0);
  int bad = -1;
  EXPECT_TRUE(closed_and_oriented(o, &bad)) << bad;
  lod_pool_free(&points);
}

TEST(LodBuild, RecordsWithoutCountAreRefused) {
  Output o;
  const double box[6] = {0, 0, 0, 1, 1, 1};
  // No parts with a count of 0, and no points either, are refused with 100. The same output then
  // serves the valid call, which also copies the identifier 5 into it.
  EXPECT_EQ(lod_build_records(nullptr, nullptr, 0, box, 2, 2, 2, 5, o.out), 100);
  Soup tri;
  add_tri(tri, {0.1, 0.1, 0.1}, {0.9, 0.1, 0.1}, {0.1, 0.9, 0.9});
  Input in(tri, false);
  EXPECT_EQ(lod_build_records(nullptr, in.part, 1, box, 2, 2, 2, 5, o.out), 0);
  EXPECT_EQ(o.out->identifier, 5);
  EXPECT_GT(o.triangles(), 0);
}

}  // namespace
