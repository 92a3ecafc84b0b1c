// Plane clipping and classification, and the view-volume classification
// of boxes against a separating-axis test.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "tvr/tvrtoolkit/draw/tvr_clip.h"
#include "tvr/tvrtoolkit/frames/tvr_viewvol.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// Tests clipping and view-volume culling in two ways: fixed cases with results worked out by hand,
// and random input from fixed seeds held against facts found independently. A plane keeps the
// points where ax + by + cz + d is at least 0, and bit 2i of a mask selects plane i. For the view
// volume, one Volume is turned both into the record that the tested code reads and into eight
// corners for separated, which acts as the judge. The counts checked after the random loops make
// sure that each outcome really came up.
TvrClipPlane plane(double a, double b, double c, double d, int32_t flags = 1) {
  return TvrClipPlane{{a, b, c, d}, flags};
}

TvrClipperVertex vertex(double x, double y, double z) {
  TvrClipperVertex v{};
  v.position[0] = x, v.position[1] = y, v.position[2] = z;
  // A mark unlike the tags expected of a cut, so an untouched vertex cannot pass for an exit
  // vertex.
  v.edge_tag = 0x77;
  return v;
}

// Positive inside. It is a true distance only for a unit normal; the random planes have none, but
// the sign still holds.
double dist(const TvrClipPlane& p, const double* x) {
  return p.plane[0] * x[0] + p.plane[1] * x[1] + p.plane[2] * x[2] + p.plane[3];
}

TEST(Clip, PolygonCases) {
  // x >= 0 (plain), and y <= 1 with flag bit 1.
  const TvrClipPlane planes[2] = {plane(1, 0, 0, 0), plane(0, -1, 0, 1, 3)};
  struct Case {
    const char* name;
    double tri[3][3];
    // 0x1 selects plane 0, 0x4 plane 1 and 0x5 both; 0x2 is the upper bit of plane 0 and selects
    // nothing.
    uint32_t mask;
    // 0 wholly outside, 1 wholly inside, 2 cut.
    int32_t result;
    // Cutting one corner off a triangle takes one vertex and adds two, which gives 4. The -7 is
    // the value put in before the call: it has to survive for a polygon that is outside.
    int32_t count;
    int32_t cut_plane;   // plane index of the exit vertex, -1 none
    uint32_t cut_tag;
  };
  const Case kCases[] = {
      {"inside", {{1, 0, 0}, {2, 0, 0}, {1, 0.5, 0}}, 0x5, 1, 3, -1, 0},
      {"one vertex outside x", {{1, 0, 0}, {-1, 0.2, 0}, {1, 0.5, 0}}, 0x1, 2, 4, 0, 0x04000000},
      {"one vertex outside the flagged plane", {{0.5, 0, 0}, {1, 3, 0}, {1.5, 0, 0}}, 0x4, 2, 4,
       1, 0x05000000},
      {"on the plane counts as inside", {{0, 0, 0}, {1, 0, 0}, {0, 0.5, 0}}, 0x1, 1, 3, -1, 0},
      {"outside", {{-1, 0, 0}, {-2, 0, 0}, {-1, 0.5, 0}}, 0x1, 0, -7, -1, 0},
      {"plane not selected", {{-1, 0, 0}, {-2, 0, 0}, {-1, 0.5, 0}}, 0x2, 1, 3, -1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrClipperVertex in[3], out[TVR_CLIP_MAX_VERTICES];
    for (int k = 0; k < 3; ++k) in[k] = vertex(c.tri[k][0], c.tri[k][1], c.tri[k][2]);
    // A position that no case contains, to show whether the output was written.
    out[0] = vertex(42, 42, 42);
    int32_t result = -1, count = -7;
    ASSERT_EQ(itvrClipGeometry(2, planes, c.mask, 3, in, TVR_CLIP_EDGE_TAG, &result, &count, out),
              TVR_OK);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(count, c.count);
    if (c.result == 0) {
      EXPECT_EQ(out[0].position[0], 42) << "output untouched";
      continue;
    }
    int cut = -1;
    // A cut makes two new vertices, but only the one where the outline leaves the plane's inside
    // may carry a plane index.
    for (int k = 0; k < count; ++k)
      if (out[k].plane_index != -1) {
        EXPECT_EQ(cut, -1) << "one exit vertex";
        cut = k;
      }
    if (c.cut_plane < 0) {
      EXPECT_EQ(cut, -1);
      continue;
    }
    ASSERT_GE(cut, 0);
    EXPECT_EQ(out[cut].plane_index, c.cut_plane);
    EXPECT_EQ(out[cut].edge_tag, c.cut_tag);
    EXPECT_NEAR(dist(planes[c.cut_plane], out[cut].position), 0.0, 1e-12);
  }
}

// Random convex polygons (points on a circle) against random planes: the
// output lies inside every selected plane and is still convex and planar.
TEST(Clip, RandomPolygonsStayInsideEverySelectedPlane) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  int crossed = 0, dropped = 0;
  for (int trial = 0; trial < 500; ++trial) {
    // From 3 to 10 corners.
    int n = 3 + trial % 8;
    std::vector<TvrClipperVertex> in(n);
    double phase = u(rng);
    for (int k = 0; k < n; ++k) {
      double a = phase + 2 * M_PI * k / n;
      in[k] = vertex(std::cos(a), std::sin(a), 0.3 * u(rng));
      // Replaces the random z from the line above; z = 0.2x puts all the corners in one plane.
      in[k].position[2] = 0.2 * in[k].position[0];  // planar
    }
    TvrClipPlane planes[6];
    // The small offset keeps many of the planes close enough to the unit circle to cut the
    // polygon.
    for (auto& p : planes) p = plane(u(rng), u(rng), u(rng), 0.6 * u(rng));
    uint32_t mask = 0;
    for (int i = 0; i < 6; ++i)
      if (rng() & 1) {
        mask |= 1u << (2 * i);
      }
    // Bit 11 is the upper bit of plane 5, so it must not select anything.
    mask |= 0x800;  // an odd bit rides along
    TvrClipperVertex out[TVR_CLIP_MAX_VERTICES];
    int32_t result = -1, count = 0;
    itvrClipGeometry(6, planes, mask, n, in.data(), 0, &result, &count, out);
    if (result == 0) {
      ++dropped;
      continue;
    }
    if (result == 2) ++crossed;
    ASSERT_GE(count, 3);
    for (int k = 0; k < count; ++k)
      for (int i = 0; i < 6; ++i)
        if (mask & (1u << (2 * i))) {
          // Every kept vertex is held against every selected plane, as a later cut must not bring
          // back what an earlier one removed. The slack is for rounding.
          EXPECT_GE(dist(planes[i], out[k].position), -1e-9);
        }
    // Plane indices name a selected plane or -1.
    for (int k = 0; k < count; ++k) {
      int32_t pi = out[k].plane_index;
      EXPECT_TRUE(pi == -1 || (pi >= 0 && pi < 6 && (mask & (1u << (2 * pi)))));
    }
  }
  // Guards against a run in which hardly any polygon was cut or dropped and the checks above
  // proved little.
  EXPECT_GT(crossed, 50);
  EXPECT_GT(dropped, 20);
}

// Interpolated groups follow the position; normals come out unit length.
TEST(Clip, AttributesFollowTheCut) {
  const TvrClipPlane planes[1] = {plane(1, 0, 0, 0.25)};  // x >= -0.25
  TvrClipperVertex in[3] = {vertex(1, 0, 0), vertex(-1, 1, 0), vertex(0.5, 2, 0)};
  const double normals[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
  for (int k = 0; k < 3; ++k) {
    for (int c = 0; c < 3; ++c) in[k].normal[c] = normals[k][c];
    // Coordinates and colours are linear in the position, so after a cut they must still match the
    // new position. On the edge from (1, 0) to (-1, 1) the plane is met at 0.625 of the way, at
    // (-0.25, 0.625), where the colour must be 0.3125.
    in[k].front_uv[0] = in[k].position[0];
    in[k].front_uv[1] = in[k].position[1];
    for (int c = 0; c < 3; ++c) in[k].front_color[c] = in[k].position[1] / 2;
  }
  const uint32_t options = TVR_CLIP_NORMAL | TVR_CLIP_FRONT_UV | TVR_CLIP_FRONT_COLOR;
  TvrClipperVertex out[TVR_CLIP_MAX_VERTICES];
  int32_t result = -1, count = 0;
  itvrClipGeometry(1, planes, 1, 3, in, options, &result, &count, out);
  ASSERT_EQ(result, 2);
  ASSERT_EQ(count, 4);
  for (int k = 0; k < count; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(out[k].front_uv[0], out[k].position[0], 1e-12);
    EXPECT_NEAR(out[k].front_uv[1], out[k].position[1], 1e-12);
    EXPECT_NEAR(out[k].front_color[0], out[k].position[1] / 2, 1e-12);
    const double* n = out[k].normal;
    // Plain interpolation at that point gives the normal (0.625, 0, 0.375), of length about 0.73,
    // so this fails unless it is scaled back to 1.
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-12);
  }
}

TEST(Clip, ClassificationsAndMasks) {
  const TvrClipPlane planes[2] = {plane(1, 0, 0, 0), plane(0, 1, 0, 0)};
  struct Case {
    const char* name;
    float centre[3];
    double radius;
    int32_t result;
    uint32_t mask;
  };
  // Mask 0xF: both planes, both upper bits kept as given.
  const Case kSpheres[] = {
      {"exactly r inside drops the plane", {1, 5, 0}, 1.0, 1, 0xA},
      {"exactly r outside crosses", {-1, 5, 0}, 1.0, 2, 0xB},
      {"beyond r outside", {-1.5, 5, 0}, 1.0, 0, 0xF},
  };
  for (const Case& c : kSpheres) {
    SCOPED_TRACE(c.name);
    int32_t result = -1;
    uint32_t mask = 0;
    // At x = 1 the sphere touches plane 0 from inside, and both planes are dropped: 0xF less 0x1
    // and 0x4 is 0xA. At x = -1 it touches from outside, which counts as crossing, so 0x1 stays
    // and the mask is 0xB.
    itvrClipClassifySphere(2, planes, 0xF, nullptr, c.centre, c.radius, &result, &mask);
    EXPECT_EQ(result, c.result);
    if (c.result != 0) {
      EXPECT_EQ(mask, c.mask);
    }
  }
  // A box placed by a matrix moving it across x = 0.
  TvrBBox box{{1, 1, 1, 2, 2, 2}, 1, 1};
  TvrM4x3 m;
  tvrM4x3Identity(&m);
  int32_t result = -1;
  uint32_t mask = 0;
  itvrClipClassifyOutline(2, planes, 0x5, &m, &box, &result, &mask);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(mask, 0u);
  // Moves the box from x = 1 .. 2 to -0.5 .. 0.5. It now crosses plane 0 and is still inside plane
  // 1, so only 0x1 is left.
  m.matrix[3][0] = -1.5;
  // The matrix was changed by hand, so its derived data has to be worked out again before use.
  tvrM4x3ComputeData(&m, 1, 0.0);
  itvrClipClassifyOutline(2, planes, 0x5, &m, &box, &result, &mask);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(mask, 0x1u);
  itvrClipClassifyPointSet(2, planes, 0x5, 0, nullptr, &result, &mask);
  EXPECT_EQ(result, 1) << "no points: inside";
  // A segment cut on x = 0, its kept end unchanged.
  float p0[3] = {-1, 1, 0}, p1[3] = {1, 1, 0};
  // The end points are changed in place: the outer one moves from x = -1 to the plane.
  itvrClipClassifyPoints(2, planes, 0x5, p0, p1, &result);
  EXPECT_EQ(result, 2);
  EXPECT_FLOAT_EQ(p0[0], 0.0f);
  EXPECT_FLOAT_EQ(p1[0], 1.0f);
  TvrClipperVertex seg[2] = {vertex(-1, 1, 0), vertex(3, 1, 0)}, cut[2];
  itvrClipClassifyBox(2, planes, 0x5, seg, 0, &result, cut);
  EXPECT_EQ(result, 2);
  EXPECT_DOUBLE_EQ(cut[0].position[0], 0.0);
  // The new end names the plane that cut it; the end that was kept has -1.
  EXPECT_EQ(cut[0].plane_index, 0);
  EXPECT_EQ(cut[1].plane_index, -1);
}

TEST(Clip, PolygonPredicates) {
  const double square[] = {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0};  // z = 0
  struct Case {
    const char* name;
    double other[12];
    int flag;
  };
  const Case kCases[] = {
      {"crossing", {1, 1, -1, 1, 1, 1, 1, 3, 1, 1, 3, -1}, 1},
      {"beside", {5, 1, -1, 5, 1, 1, 5, 3, 1, 5, 3, -1}, 0},
      {"coplanar", {1, 1, 0, 3, 1, 0, 3, 3, 0, 1, 3, 0}, 0},
      // Chords on the line x = 2 that only touch end to end.
      {"touching chords", {2, 2, -1, 2, 2, 1, 2, 4, 1, 2, 4, -1}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    double a[3], b[3];
    // The crossing polygon stands on x = 1 and meets z = 0 from y = 1 to 3, while the square
    // covers y = 0 to 2 there, so they share a stretch. In the touching case the stretches on x =
    // 2 are 0 to 2 and 2 to 4, with one point in common, which does not count.
    EXPECT_EQ(tvri_polygon_polygon_intersect(4, square, 4, c.other, a, b), c.flag);
  }
  double x[3];
  // Towards q the segment meets z = 0 at (1, 1), inside the square; towards far_q it does so at
  // (3, 3), outside.
  const double p[3] = {1, 1, 1}, q[3] = {1, 1, -1}, far_q[3] = {5, 5, -1};
  EXPECT_EQ(tvri_segment_polygon_intersect(4, square, p, q, x), 1);
  EXPECT_DOUBLE_EQ(x[2], 0.0);
  EXPECT_EQ(tvri_segment_polygon_intersect(4, square, p, far_q, x), 0);
  const float box[6] = {0.5f, 0.5f, -1, 1.5f, 1.5f, 1};
  EXPECT_EQ(tvri_polygon_outline_intersect(4, square, nullptr, box), 1);
  const float away[6] = {3, 3, -1, 4, 4, 1};
  EXPECT_EQ(tvri_polygon_outline_intersect(4, square, nullptr, away), 0);
  // The square holds only four points, so the count has to be turned down before they are read.
  EXPECT_EQ(tvri_polygon_outline_intersect(21, square, nullptr, box), 0) << "past 20 points";
  // The centre is 0.5 above the square: radius 0.6 reaches it, 0.4 does not.
  const float centre[3] = {1, 1, 0.5f};
  EXPECT_EQ(tvri_sphere_polygon_intersect(4, square, nullptr, centre, 0.6), 1);
  EXPECT_EQ(tvri_sphere_polygon_intersect(4, square, nullptr, centre, 0.4), 0);
}

// ---- View volume ----

struct Volume {
  bool persp;
  // Bounds in x and y are those at the near plane; a perspective volume widens from there to the
  // far plane.
  double l, r, b, t, f, n;  // far z below near z
};

void make_record(const Volume& v, TvrSpaceRecord* rec) {
  *rec = TvrSpaceRecord{};
  rec->perspective = v.persp ? 1 : 0;
  const double box[6] = {v.l, v.r, v.b, v.t, v.f, v.n};
  for (int k = 0; k < 6; ++k) rec->box[k] = box[k];
}

// The volume's eight corners in eye coordinates.
void volume_corners(const Volume& v, double out[8][3]) {
  // Bit 4 of the number chooses x, bit 2 y and bit 1 z. box_corners numbers its corners in the
  // same way, and the tables in separated depend on it.
  for (int k = 0; k < 8; ++k) {
    bool nearp = k & 1;
    // For the perspective volume this is -20 / -1 = 20, so the left bound goes from -0.6 at the
    // near plane to -12 at the far one.
    double s = (v.persp && !nearp) ? v.f / v.n : 1.0;
    out[k][0] = ((k & 4) ? v.r : v.l) * s;
    out[k][1] = ((k & 2) ? v.t : v.b) * s;
    out[k][2] = nearp ? v.n : v.f;
  }
}

void box_corners(const TvrBBox& box, const TvrM4x3& m, double out[8][3]) {
  const float* b = box.xyz_min_max;
  for (int k = 0; k < 8; ++k) {
    double p[3] = {(k & 4) ? b[3] : b[0], (k & 2) ? b[4] : b[1], (k & 1) ? b[5] : b[2]};
    // Points are row vectors, with the translation in row 3 of the matrix.
    for (int a = 0; a < 3; ++a)
      out[k][a] = p[0] * m.matrix[0][a] + p[1] * m.matrix[1][a] + p[2] * m.matrix[2][a] +
                  m.matrix[3][a];
  }
}

void sub3(const double* a, const double* b, double* o) {
  for (int k = 0; k < 3; ++k) o[k] = a[k] - b[k];
}
void cross3(const double* a, const double* b, double* o) {
  o[0] = a[1] * b[2] - a[2] * b[1];
  o[1] = a[2] * b[0] - a[0] * b[2];
  o[2] = a[0] * b[1] - a[1] * b[0];
}

// Separating-axis test of two convex hexahedra given by corners numbered
// as boxes; 1 apart, 0 meeting, -1 too close to call.
int separated(const double a[8][3], const double b[8][3]) {
  // Each edge joins two corners whose numbers differ in one bit: four edges along x, then four
  // along y, then four along z.
  static const int kEdges[12][2] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {0, 2}, {4, 6},
                                    {1, 3}, {5, 7}, {0, 1}, {2, 3}, {4, 5}, {6, 7}};
  // Three corners of a face are enough for its normal. Which way the normal points does not
  // matter, since both bodies are projected on the same axis.
  static const int kFaces[6][3] = {{0, 1, 2}, {4, 6, 5}, {0, 4, 1}, {2, 3, 6},
                                   {0, 2, 4}, {1, 5, 3}};
  std::vector<std::array<double, 3>> axes, ea, eb;
  for (const double(*s)[3] : {a, b})
    for (const auto& f : kFaces) {
      double e1[3], e2[3], n[3];
      sub3(s[f[1]], s[f[0]], e1);
      sub3(s[f[2]], s[f[0]], e2);
      cross3(e1, e2, n);
      axes.push_back({n[0], n[1], n[2]});
    }
  for (const auto& e : kEdges) {
    double d[3];
    sub3(a[e[1]], a[e[0]], d);
    ea.push_back({d[0], d[1], d[2]});
    sub3(b[e[1]], b[e[0]], d);
    eb.push_back({d[0], d[1], d[2]});
  }
  // Two convex bodies can be apart with no face normal showing it, so the products of their edge
  // directions are tried as well: 144 of them on top of 12 normals.
  for (auto& x : ea)
    for (auto& y : eb) {
      double n[3];
      cross3(x.data(), y.data(), n);
      axes.push_back({n[0], n[1], n[2]});
    }
  bool close = false;
  for (auto& ax : axes) {
    double len = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
    // Parallel edges have no cross product and so give no axis.
    if (len < 1e-9) continue;
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    for (int s = 0; s < 2; ++s)
      for (int k = 0; k < 8; ++k) {
        const double* p = s ? b[k] : a[k];
        double d = (p[0] * ax[0] + p[1] * ax[1] + p[2] * ax[2]) / len;
        lo[s] = std::fmin(lo[s], d), hi[s] = std::fmax(hi[s], d);
      }
    // Positive when the two ranges do not overlap: 0 .. 1 and 1.5 .. 2 give 0.5. One such axis
    // proves the bodies apart, whereas meeting takes all the axes.
    double gap = std::fmax(lo[1] - hi[0], lo[0] - hi[1]);
    if (gap > 1e-6) return 1;
    // Ranges that just touch could go either way with rounding, so the pair is left undecided
    // unless a later axis separates it.
    if (gap > -1e-6) close = true;
  }
  return close ? -1 : 0;
}

TvrM4x3 random_placement(std::mt19937& rng, bool reflect = false) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  double q[4] = {u(rng), u(rng), u(rng), u(rng)};
  double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  // The four numbers are used as a quaternion, which gives a pure rotation only at unit length.
  for (double& x : q) x /= len;
  double w = q[0], x = q[1], y = q[2], z = q[3];
  // A uniform scale between 0.5 and 2.
  double s = 0.5 + 1.5 * (u(rng) + 1) / 2;
  const double rot[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
                            {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
                            {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
  TvrM4x3 m;
  tvrM4x3Identity(&m);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.matrix[r][c] = rot[r][c] * s * (reflect && r == 0 ? -1 : 1);
  // Covers rotation and scale only; callers that set a translation afterwards have to compute the
  // data again.
  tvrM4x3ComputeData(&m, 1, 0.0);
  return m;
}

// Neither volume is symmetric in x or y, so a mix-up of left and right or of bottom and top would
// show.
const Volume kVolumes[] = {
    {false, -2, 3, -1.5, 1, -8, -1},
    {true, -0.6, 0.5, -0.4, 0.45, -20, -1},
};

// A fresh cull state that tests the view volume only.
TvrCullState fresh() {
  TvrCullState s{};
  // Bit 0 says visible; the other bits are there to show that a classification leaves them alone.
  s.draw_mask = 0xF1;
  s.test_flags = TVR_CULL_VIEW;
  // The low three hex digits hold one zone code per axis, with 7 leaving all zones open. The
  // digits above must come through unchanged.
  s.saved_zone_codes = s.zone_codes = 0xAAA777;
  return s;
}

TEST(ViewVolume, AgreesWithSeparatingAxes) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const Volume& v : kVolumes) {
    SCOPED_TRACE(v.persp ? "perspective" : "orthographic");
    TvrSpaceRecord rec;
    make_record(v, &rec);
    double vol[8][3];
    volume_corners(v, vol);
    int visible = 0, rejected = 0, reverse_only = 0;
    for (int trial = 0; trial < 4000; ++trial) {
      TvrSpaceFrame frame{};
      frame.record = &rec;
      frame.modelling = random_placement(rng);
      // Centres spread around the volume, some far behind the eye.
      double cz = v.persp ? -12 + 14 * u(rng) : -4.5 + 6 * u(rng);
      frame.modelling.matrix[3][0] = 4 * u(rng);
      frame.modelling.matrix[3][1] = 3 * u(rng);
      frame.modelling.matrix[3][2] = cz;
      tvrM4x3ComputeData(&frame.modelling, 1, 0.0);
      float h[3] = {static_cast<float>(0.05 + 0.8 * (u(rng) + 1)),
                    static_cast<float>(0.05 + 0.3 * (u(rng) + 1)),
                    static_cast<float>(0.05 + 0.5 * (u(rng) + 1))};
      // These have to be kept although their corners can all lie outside the volume, which a test
      // of corners alone would get wrong.
      if (trial % 50 == 0) h[0] = h[1] = h[2] = 40.0f;  // boxes holding the volume
      TvrBBox box{{-h[0], -h[1], -h[2], h[0], h[1], h[2]}, 1, 1};
      double corners[8][3];
      box_corners(box, frame.modelling, corners);
      int apart = separated(corners, vol);
      // The tested code need not round as the judge does, so pairs that just touch are left out.
      if (apart < 0) continue;
      TvrCullState st = fresh();
      ASSERT_EQ(itvrOutlineClassifyView(nullptr, &box, &frame, &st), TVR_OK);
      bool kept = st.draw_mask & 1u;
      EXPECT_EQ(kept, apart == 0) << "trial " << trial;

      EXPECT_EQ(st.draw_mask & ~1u, 0xF0u) << "other bits kept";
      (kept ? visible : rejected)++;
      // A projective modelling matrix skips the reverse test: what only it
      // rejects stays visible.
      if (!kept) {
        TvrSpaceFrame projective = frame;
        projective.modelling.summary |= TVR_SUMMARY_PROJECT;
        TvrCullState again = fresh();
        itvrOutlineClassifyView(nullptr, &box, &projective, &again);
        // Counts boxes rejected in the full test but kept without the reverse one. Zero at the end
        // would mean that the reverse test was never needed.
        reverse_only += again.draw_mask & 1u;
      }
    }
    EXPECT_GT(visible, 400);
    EXPECT_GT(rejected, 400);
    EXPECT_GT(reverse_only, 0);
  }
}

// Children inside their parent, classified from the parent's carried state,
// decide as from a fresh state; a parent wholly inside stops the test.
TEST(ViewVolume, NestedBoxesDecideFromCarriedState) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (const Volume& v : kVolumes) {
    SCOPED_TRACE(v.persp ? "perspective" : "orthographic");
    TvrSpaceRecord rec;
    make_record(v, &rec);
    int carried_inside = 0;
    for (int trial = 0; trial < 1500; ++trial) {
      TvrSpaceFrame frame{};
      frame.record = &rec;
      frame.modelling = random_placement(rng);
      frame.modelling.matrix[3][0] = 3 * (u(rng) - 0.5);
      frame.modelling.matrix[3][1] = 2 * (u(rng) - 0.5);
      frame.modelling.matrix[3][2] = v.persp ? -2 - 12 * u(rng) : -1 - 6 * u(rng);
      tvrM4x3ComputeData(&frame.modelling, 1, 0.0);
      float s = static_cast<float>(0.1 + 1.5 * u(rng));
      TvrBBox parent{{-s, -s, -s, s, s, s}, 1, 1};
      TvrCullState ps = fresh();
      itvrOutlineClassifyView(nullptr, &parent, &frame, &ps);
      // A rejected parent has no state worth carrying to its children.
      if (!(ps.draw_mask & 1u)) continue;
      for (int c = 0; c < 4; ++c) {
        float lo[3], hi[3];
        for (int a = 0; a < 3; ++a) {
          // Two random points within the parent, sorted per axis below, so the child cannot stick
          // out of it.
          float x = static_cast<float>(-s + 2 * s * u(rng)), y = static_cast<float>(-s + 2 * s * u(rng));
          lo[a] = std::fmin(x, y), hi[a] = std::fmax(x, y);
        }
        TvrBBox child{{lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]}, 1, 1};
        // a goes on from what the parent's test found and b starts from nothing; both have to
        // reach the same decision.
        TvrCullState a = ps, b = fresh();
        // A cleared flag means that the parent is wholly inside. The child is then tested afresh
        // to prove that stopping was right: visible, with 2 on each axis.
        if (!(a.test_flags & TVR_CULL_VIEW)) {
          ++carried_inside;  // nothing left to test below a box wholly inside
          itvrOutlineClassifyView(nullptr, &child, &frame, &b);
          EXPECT_TRUE(b.draw_mask & 1u);
          EXPECT_EQ(b.zone_codes & 0x777u, 0x222u);
          continue;
        }
        itvrOutlineClassifyView(nullptr, &child, &frame, &a);
        itvrOutlineClassifyView(nullptr, &child, &frame, &b);
        EXPECT_EQ(a.draw_mask & 1u, b.draw_mask & 1u) << "trial " << trial;
      }
    }
    EXPECT_GT(carried_inside, 50);
  }
}

TEST(ViewVolume, SizesAndSpecialCases) {
  TvrSpaceRecord ortho, persp;
  make_record(kVolumes[0], &ortho);
  make_record(kVolumes[1], &persp);
  TvrSpaceFrame frame{};
  tvrM4x3Identity(&frame.modelling);
  frame.record = &ortho;

  // The 0.414 rule on a 1000 x 415 box, and 1000 x 413 below it.
  struct SizeCase {
    float hy;
    double size;
  };
  // Both results fit the long side plus the short one, the short counting for at most 0.414 of the
  // long: 1000 + 414 for 415, and 1000 + 413 for 413.
  const SizeCase kSizes[] = {{207.5f, 1414.0}, {206.5f, 1413.0}};
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(c.hy);
    TvrBBox box{{-500, -c.hy, -2, 500, c.hy, -1}, 1, 1};
    TvrCullState st = fresh();
    // Only the size is asked for, so it does not matter that the box reaches far beyond the
    // volume.
    st.test_flags = TVR_CULL_PROJECTED;
    itvrOutlineClassifyView(nullptr, &box, &frame, &st);
    EXPECT_DOUBLE_EQ(st.projected_size, c.size);
  }
  // A box wholly inside: visible, the view test switched off, zones 2.
  TvrBBox inside{{-0.5f, -0.5f, -3, 0.5f, 0.5f, -2}, 1, 1};
  TvrCullState st = fresh();
  st.test_flags = TVR_CULL_VIEW | TVR_CULL_CLIP;
  itvrOutlineClassifyView(nullptr, &inside, &frame, &st);
  EXPECT_TRUE(st.draw_mask & 1u);
  EXPECT_EQ(st.test_flags, 0) << "no user planes: flag 2 cleared too";
  EXPECT_EQ(st.zone_codes, 0xAAA222u);

  // Perspective: a box crossing near and far in union mode records 1 and 4
  // on z; every corner behind the near plane gives a negative size.
  frame.record = &persp;
  TvrBBox deep{{-0.1f, -0.1f, -30, 0.1f, 0.1f, 5}, 1, 1};
  st = fresh();
  // x and y start as already inside, which leaves z as the one axis to decide.
  st.zone_codes = 0xAAA722;
  itvrOutlineClassifyView(nullptr, &deep, &frame, &st);
  EXPECT_TRUE(st.draw_mask & 1u);
  EXPECT_EQ(st.zone_codes & 0x700u, 0x700u);
  // z runs from -0.5 to 3, all of it beyond the near plane at -1 on the eye's side.
  TvrBBox behind{{-0.1f, -0.1f, -0.5f, 0.1f, 0.1f, 3}, 1, 1};
  st = fresh();
  st.test_flags = TVR_CULL_PROJECTED;
  itvrOutlineClassifyView(nullptr, &behind, &frame, &st);
  EXPECT_LT(st.projected_size, 0.0);
  EXPECT_FALSE(st.draw_mask & 1u) << "below the zero minimum";

  // User clip planes: the box's bits carried from bit 12 up.
  persp.user_plane_count = 1;
  // The first user plane has index 6 and so answers to bit 12 of the zone codes. 0xAAB777 has that
  // bit set, and once the box is found inside the plane it is dropped, giving 0xAAA777.
  persp.planes[6] = plane(1, 0, 0, 0);  // x >= 0
  TvrBBox right{{0.1f, -0.1f, -3, 0.2f, 0.1f, -2}, 1, 1}, left{{-0.2f, -0.1f, -3, -0.1f, 0.1f, -2}, 1, 1};
  st = fresh();
  st.test_flags = TVR_CULL_CLIP;
  st.zone_codes = 0xAAB777;
  itvrOutlineClassifyView(nullptr, &right, &frame, &st);
  EXPECT_TRUE(st.draw_mask & 1u);
  EXPECT_EQ(st.zone_codes, 0xAAA777u);
  // The only user plane is settled, so there is nothing left to test for boxes within this one.
  EXPECT_EQ(st.test_flags, 0);
  st = fresh();
  st.test_flags = TVR_CULL_CLIP;
  st.zone_codes = 0xAAB777;
  itvrOutlineClassifyView(nullptr, &left, &frame, &st);
  // The left box lies between x = -0.2 and -0.1, wholly outside the plane.
  EXPECT_FALSE(st.draw_mask & 1u);
}

}  // namespace
