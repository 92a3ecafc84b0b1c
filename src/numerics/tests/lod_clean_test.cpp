/*
 * Builds small meshes by hand, runs the cleaning step on them and inspects what is left. Mesh
 * fills a corner pool, has the vertices derived from it and appends the triangles to one group;
 * clean() then hands the pools and grid settings to lod_clean_output, which returns 0 or, when
 * stopped, 26. Merging, edge flips and stopping are tried with the manifold flag on, vertex copies
 * and normals with it off, and removal both ways. The stop test arms state that outlives it, so it
 * must disarm it at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "basictk/ctmemmgr/xar.h"
#include "numerics/vec.h"
#include "lod_test_util.h"
#include "numerics/lod.h"
#include "numerics/lod_int.h"

using namespace lodtest;

namespace {

struct Tri {
  int a, b, c;
};

// An output after extraction: one vertex per corner, triangles by corner.
struct Mesh {
  Output o;
  lod_grid grid = {};
  Mesh(const std::vector<Vec> &corners, const std::vector<Vec> &normals, const std::vector<Tri> &tris,
       bool manifold) {
    grid.manifold = manifold;
    o.out->corners = lod_pool_create(sizeof(lod_corner), 100);
    for (size_t i = 0; i < corners.size(); ++i) {
      lod_corner *c = static_cast<lod_corner *>(lod_pool_extend_one(&o.out->corners));
      c->x = corners[i][0];
      c->y = corners[i][1];
      c->z = corners[i][2];
      if (i < normals.size()) {
        c->nx = normals[i][0];
        c->ny = normals[i][1];
        c->nz = normals[i][2];
      }
      c->index = static_cast<int>(i);
      // Makes a copied vertex traceable to its corner: a copy of corner 0 carries 100.
      c->attribute = 100 + static_cast<int>(i);
    }
    // Runs after the corners are in place and gives vertex i for corner i; the triangles below
    // rely on this when they use corner numbers as vertex numbers.
    lod_output_corner_vertices(&o.out->corners, &o.out->vertices, &grid);
    lod_group *g = lod_group_append(&o.out->groups);
    for (const Tri &t : tris) {
      lod_triangle rec = {{t.a, t.b, t.c}, {0, 0, 0}};
      XAR_APPEND(&g->triangles, 1, &rec);
    }
  }
  int clean(double eps = 0.01) {
    return lod_clean_output(o.out, &o.out->corners, &o.out->vertices, eps, &grid);
  }
  int vertices() const { return lod_pool_count(&o.out->vertices); }
};

TEST(LodClean, CollapsedTriangleIsRemovedInBothModes) {
  // Corners 0..2 make a good triangle; 3, 4, 5 snapped to one point.
  const std::vector<Vec> pts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}};
  for (const bool manifold : {false, true}) {
    SCOPED_TRACE(manifold);
    Mesh m(pts, {}, {{0, 1, 2}, {3, 4, 5}}, manifold);
    EXPECT_EQ(m.clean(), 0);
    EXPECT_EQ(m.o.triangles(), 1);
    const lod_triangle &t = m.o.out->groups[0].triangles[0];
    EXPECT_EQ(m.o.vertex(t.v[0])->x, 0.0);
    EXPECT_EQ(m.o.vertex(t.v[1])->x, 1.0);
  }
}

TEST(LodClean, ShortEdgeMergesItsEnds) {
  // A square split in two with a tiny edge 1-4 inside the triangle (1, 4, 2):
  // that triangle goes, and corner 1 is merged into corner 4 everywhere.
  const std::vector<Vec> pts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1.0001, 0, 0}};
  // Edge 1-4 is 0.0001 long, well below the eps of 0.01.
  Mesh m(pts, {}, {{0, 1, 3}, {1, 4, 2}, {4, 2, 3}}, true);
  EXPECT_EQ(m.clean(), 0);
  ASSERT_EQ(m.o.triangles(), 2);
  const lod_corner *one = lod_corner_at(&m.o.out->corners, 1);
  const lod_corner *four = lod_corner_at(&m.o.out->corners, 4);
  m.o.each_triangle([&](const lod_vertex *a, const lod_vertex *b, const lod_vertex *c) {
    for (const lod_vertex *v : {a, b, c}) EXPECT_NE(v->corner, one);
  });
  // Triangle 0 was (0, 1, 3); its middle corner must now be 4.
  const lod_triangle &t = m.o.out->groups[0].triangles[0];
  EXPECT_EQ(m.o.vertex(t.v[1])->corner, four);
  EXPECT_NEAR(m.o.volume(), 0.0, 1e-12);
}

TEST(LodClean, SliverFlipsItsLongEdge) {
  // (0, 1, 2) is flat: 2 lies on the edge 0-1. Its neighbour (1, 0, 3) holds
  // the long edge; the flip gives (2, 3, ...) pairs without the sliver.
  const std::vector<Vec> pts = {{0, 0, 0}, {2, 0, 0}, {1, 1e-7, 0}, {1, -1, 0}};
  Mesh m(pts, {}, {{0, 1, 2}, {1, 0, 3}}, true);
  EXPECT_EQ(m.clean(), 0);
  ASSERT_EQ(m.o.triangles(), 2);
  double area = 0;
  m.o.each_triangle([&](const lod_vertex *a, const lod_vertex *b, const lod_vertex *c) {
    // n is twice the area vector, so its length exposes a sliver, and the signed n[2] / 2 catches
    // a reversed triangle. The flip to edge 2-3 leaves two triangles of about 0.5, together the
    // area 1 of the neighbour.
    const Vec n = cross(sub({b->x, b->y, b->z}, {a->x, a->y, a->z}), sub({c->x, c->y, c->z}, {a->x, a->y, a->z}));
    EXPECT_GT(std::sqrt(dot(n, n)), 1e-3) << "no sliver left";
    area += n[2] / 2;
  });
  EXPECT_NEAR(area, 1.0, 1e-6) << "orientation kept";
}

TEST(LodClean, SharedCornerGetsCopiesForLaterTriangles) {
  // A fan of six triangles around corner 0.
  std::vector<Vec> pts = {{0, 0, 0}};
  std::vector<Tri> tris;
  for (int i = 0; i < 6; ++i) {
    const double a = i * M_PI / 3;
    pts.push_back({std::cos(a), std::sin(a), 0});
  }
  for (int i = 0; i < 6; ++i) tris.push_back({0, 1 + i, 1 + (i + 1) % 6});
  Mesh m(pts, {}, tris, false);
  EXPECT_EQ(m.clean(), 0);
  // Six triangles have 18 corners; the 7 original vertices serve one each and the other 11 need
  // copies, 18 vertices in total.
  EXPECT_EQ(m.vertices(), 7 + 6 * 3 - 7);
  const lod_triangle *t = m.o.out->groups[0].triangles;
  EXPECT_EQ(t[0].v[0], 0) << "the corner's own vertex goes to the first triangle";
  for (int i = 1; i < 6; ++i) {
    EXPECT_GE(t[i].v[0], 7);
    const lod_vertex *copy = m.o.vertex(t[i].v[0]);
    EXPECT_EQ(copy->x, 0.0);
    EXPECT_EQ(copy->attribute, 100);
  }
}

TEST(LodClean, VertexNormalsFollowTheInputUnlessTooFarFromTheFace) {
  const std::vector<Vec> pts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const double s45 = std::sin(M_PI / 4), s20 = std::sin(M_PI / 9), c20 = std::cos(M_PI / 9);
  // Against the face normal +z the three inputs are 45 degrees off, 20 degrees off and zero, so
  // the limit for keeping an input lies between 20 and 45 degrees.
  const std::vector<Vec> normals = {{s45, 0, s45}, {s20, 0, c20}, {0, 0, 0}};
  Mesh m(pts, normals, {{0, 1, 2}}, false);
  EXPECT_EQ(m.clean(), 0);
  const lod_vertex *v0 = m.o.vertex(0), *v1 = m.o.vertex(1), *v2 = m.o.vertex(2);
  EXPECT_EQ(v0->nz, 1.0) << "45 degrees: the face normal";
  EXPECT_EQ(v0->nx, 0.0);
  EXPECT_EQ(v1->nx, s20) << "20 degrees: the input normal";
  EXPECT_EQ(v2->nz, 1.0) << "a corner that snapped to nothing takes the face normal";
}

TEST(LodClean, StopBetweenRepairPasses) {
  const std::vector<Vec> pts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}};
  {
    Mesh m(pts, {}, {{0, 1, 2}, {3, 4, 5}}, true);
    m.grid.stoppable = 1;
    // The collapsed triangle makes pass one change the mesh, so a second pass polls again and
    // meets the stop.
    arm_stop(1);  // the second pass stops
    EXPECT_EQ(m.clean(), 26);
    EXPECT_EQ(g_stop_calls, 2);
    EXPECT_EQ(m.o.triangles(), 1) << "the first pass ran";
    EXPECT_EQ(m.vertices(), 6) << "no final pass";
  }
  {
    Mesh m(pts, {}, {{0, 1, 2}}, true);
    m.grid.stoppable = 1;
    arm_stop(1);
    EXPECT_EQ(m.clean(), 0) << "one pass without change, no second poll";
    EXPECT_EQ(g_stop_calls, 1);
  }
  arm_stop(-1);
}

TEST(LodClean, NormalizeVectorTol) {
  const double v[3] = {3, 0, 4};
  double out[3];
  // The length is 5: with the tolerance 1 it is divided out, with 6 the code is 3 and the output
  // is zeroed.
  EXPECT_EQ(normalize_vector_tol(v, out, 1.0), 0);
  EXPECT_EQ(out[2], 0.8);
  EXPECT_EQ(normalize_vector_tol(v, out, 6.0), 3);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[2], 0.0);
}

}  // namespace
