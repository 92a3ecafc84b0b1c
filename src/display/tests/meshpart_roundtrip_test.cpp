/*
 * Writes meshes out as part and assembly files, loads them into the table of display data and
 * compares the entries with the meshes they came from. A mesh is generated or read from STL,
 * written to a temporary directory, loaded, then looked up by upper-cased name and type. The table
 * is shared by the tests, so the fixture clears it and loops over several files clear it after
 * each one. The feature edge and facet normal tests work on meshes alone and need neither the
 * table nor the reader.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "basictk/ctmemmgr/xar.h"
#include "display/color.h"
#include "display/dl_read.h"
#include "display/mdd.h"
#include "ugc/ugc_buf.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_open.h"
#include "display_test_util.h"
#include "ugc/ugc_startup.h"

using namespace dtest;

namespace {

class MeshPart : public ::testing::Test {
 protected:
  // Both start-up calls run again before each test of the fixture, so they have to tolerate being
  // repeated.
  void SetUp() override {
    tvri_dl_read_install();
    ugc_startup();
    tvri_mdd_clear();
  }
  void TearDown() override { tvri_mdd_clear(); }
};

// Every vertex, strip and colour of the mesh against the entry read back.
void expect_same(const meshpart::Mesh& mesh, const meshpart::PartOptions& o, disp_data* e) {
  // A failed ASSERT in this helper returns only from the helper. The calling test carries on.
  ASSERT_NE(e, nullptr);
  const shd_parts& shd = e->shd_part;
  ASSERT_EQ(shd.n_reps, 1);
  const shd_rep& rep = shd.reps[0];
  ASSERT_EQ(rep.n_surfaces, static_cast<int>(mesh.surfaces.size()));
  ASSERT_EQ(rep.n_lods, o.levels);
  // Each level is compared with the same full mesh: the writer repeats the geometry per level and
  // does not coarsen it.
  for (int l = 0; l < o.levels; ++l) {
    ASSERT_NE(rep.surf_data_arr[l].surfaces, nullptr);
    for (int i = 0; i < rep.n_surfaces; ++i) {
      const meshpart::Surface& s = mesh.surfaces[static_cast<size_t>(i)];
      const shd_surface_data& d = rep.surf_data_arr[l].surfaces[i];
      ASSERT_EQ(d.n_strips, static_cast<int>(s.strips.size()));
      EXPECT_EQ((d.format & SHD_FMT_SIZES) != 0, !o.separate);
      EXPECT_EQ((d.format & SHD_FMT_EDGES) != 0, o.edge_flags);
      EXPECT_EQ((d.format & SHD_FMT_AREAS) != 0, o.areas);
      // at counts floats, six per vertex with the position before the normal, and run counts
      // vertices. With two strips of 4 vertices the size table must read 4, 8 and the second strip
      // starts at float 24.
      int64_t at = 0;
      int64_t run = 0;
      for (size_t k = 0; k < s.strips.size(); ++k) {
        run += static_cast<int64_t>(s.strips[k].size());
        if (!o.separate) { EXPECT_EQ(d.strips_size_arr[k], run); }
        for (const meshpart::Vertex& v : s.strips[k]) {
          // Text reals: values within 1e-30 of zero are written as zero.
          auto as_written = [&](float x) { return !o.binary && std::fabs(x) < 1e-30f ? 0.0f : x; };
          for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(d.strips_arr[at + c], as_written(v.p[c])) << "vertex " << at / 6;
            ASSERT_EQ(d.strips_arr[at + 3 + c], as_written(v.n[c]));
          }
          at += 6;
        }
      }
      // Also covers separate triangles, which have no size table: there the count comes from the
      // number of strips times three.
      EXPECT_EQ(tvri_shd_vertex_count(&d), run);
      if (o.edge_flags) { EXPECT_NE(d.strips_edge_arr, nullptr); }
      if (o.areas) { EXPECT_GT(d.strips_area_arr[0], 0.0f); }
      // Materials are stored per surface beside the levels, not inside them, so each level sees
      // the same one.
      const shd_mat_info& mat = rep.surf_info_arr[i].mat_info;
      // A negative colour index means the surface has no colour of its own, which reads back as a
      // null pointer.
      if (s.color < 0) {
        EXPECT_EQ(mat.front_color, nullptr);
      } else {
        ASSERT_NE(mat.front_color, nullptr);
        for (int c = 0; c < 3; ++c)
          EXPECT_EQ(mat.front_color->maximum[c], o.colors[static_cast<size_t>(s.color)].rgb[c]);
      }
    }
  }
  // The part colour is an index into o.colors, so that list must hold the entry. Tests that set no
  // colours rely on the defaults of PartOptions.
  ASSERT_NE(e->part_color, nullptr);
  EXPECT_EQ(e->part_color->maximum[0], o.colors[static_cast<size_t>(o.part_color)].rgb[0]);
}

TEST_F(MeshPart, PartsReadBackWithTheSameStripsAndColours) {
  // Edge flags and areas are tried on and off, in text as well as in binary. No case sets
  // separate; the STL test covers that form.
  const struct Case {
    const char* name;
    meshpart::Mesh mesh;
    bool binary, separate, edges, areas;
    int levels;
  } kCases[] = {
      {"cube_text", meshpart::cube(2), false, false, false, false, 1},
      {"cube_binary", meshpart::cube(2), true, false, true, true, 2},
      {"sphere_text", meshpart::sphere(5, 6, 12), false, false, true, true, 1},
      {"sphere_binary", meshpart::sphere(5, 6, 12), true, false, false, false, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    meshpart::PartOptions o;
    o.colors = {{{0.8, 0.2, 0.2}, "red"}, {{0.2, 0.4, 0.9}, "blue"}};
    o.binary = c.binary;
    o.separate = c.separate;
    o.edge_flags = c.edges;
    o.areas = c.areas;
    o.levels = c.levels;
    std::string error;
    std::string path = meshpart::write_part(temp_dir(), c.name, c.mesh, o, &error);
    ASSERT_FALSE(path.empty()) << error;
    ASSERT_EQ(load(path), 0);
    std::string upper = c.name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
    disp_data* e = tvri_mdd_get_disp_data(wide(c.name).c_str(), 2);  // lower case finds it too
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::u16string(e->model_name), wide(upper));
    expect_same(c.mesh, o, e);
    // The wire list: a colour, the feature edges as one multi-polyline.
    dl_token* t = tvri_dl_first_token(&e->wire);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->header.type, DL_REF_COLOR);
    ASSERT_NE(t->next, nullptr);
    // The cast is right only for a multi-polyline, so the type is asserted before any field beyond
    // the header is read.
    auto* pl = reinterpret_cast<dl_multi_polyline_token*>(t->next);
    ASSERT_EQ(pl->base.header.type, DL_MULTI_POLYLINE);
    const std::vector<meshpart::Segment> edges = meshpart::feature_edges(c.mesh);
    ASSERT_EQ(pl->narrays.number_of_spans, static_cast<int>(edges.size()));
    // n_points counts coordinates, not points: two ends of three values per edge. The cube's 12
    // edges give 72.
    ASSERT_EQ(pl->n_points, 6 * static_cast<int>(edges.size()));
    for (size_t k = 0; k < edges.size(); ++k)
      for (size_t j = 0; j < 6; ++j) {
        const float x = edges[k][j];
        ASSERT_EQ(pl->points[6 * k + j], !c.binary && std::fabs(x) < 1e-30f ? 0.0f : x) << k;
      }
    // The polyline must be the last token, so the list holds exactly the colour and the edges.
    EXPECT_EQ(e->wire.last_token, t->next);
    EXPECT_EQ(e->wire.token_contents, 0x2);
    // A cube face's strip: its four sides are feature edges (0), the
    // diagonal (v2 v1) is not (-1).
    if (c.edges && c.mesh.surfaces.size() == 6) {
      for (int f = 0; f < 6; ++f) {
        const shd_surface_data& d = e->shd_part.reps[0].surf_data_arr[0].surfaces[f];
        ASSERT_NE(d.strips_edge_arr, nullptr);
        // A strip of 4 vertices has 2 * 4 - 3 = 5 edges. The second one is the diagonal shared by
        // the two triangles.
        EXPECT_EQ(std::vector<int32_t>(d.strips_edge_arr, d.strips_edge_arr + 5), (std::vector<int32_t>{0, -1, 0, 0, 0}));
      }
    }
    tvri_mdd_clear();
  }
}

// Feature edges as unordered point pairs, for comparing sets.
using EdgeSet = std::set<std::pair<std::array<float, 3>, std::array<float, 3>>>;
// Puts the smaller point of each segment first, so (1,0,0)-(0,0,0) and its reverse become the same
// pair. A failed insert therefore means that an edge was reported twice, in either direction.
EdgeSet edge_set(const std::vector<meshpart::Segment>& segs) {
  EdgeSet out;
  for (const meshpart::Segment& s : segs) {
    std::array<float, 3> a{s[0], s[1], s[2]}, b{s[3], s[4], s[5]};
    // std::minmax returns references to a and b. The set copies the points while both are still
    // alive, so keep the call inside the insert.
    EXPECT_TRUE(out.insert(std::minmax(a, b)).second) << "an edge twice";
  }
  return out;
}

// Makes each triangle a strip of its own in a single surface. Only positions are filled in, and
// the corner order is kept because it decides which way the triangle runs round.
meshpart::Mesh from_triangles(const std::vector<std::array<std::array<float, 3>, 3>>& tris) {
  meshpart::Mesh m;
  m.surfaces.resize(1);
  for (const auto& t : tris) {
    std::vector<meshpart::Vertex> strip(3);
    for (size_t i = 0; i < 3; ++i) std::memcpy(strip[i].p, t[i].data(), sizeof(float) * 3);
    m.surfaces[0].strips.push_back(strip);
  }
  return m;
}

TEST(MeshPartWire, FeatureEdgesAreTheCreasesAndTheBoundary) {
  // The cube's twelve edges, each between two of its six surfaces.
  EdgeSet box;
  // axis is the direction of the edge, and u and v fix the other two coordinates, giving 3 * 2 * 2
  // = 12 edges. For axis 0, u = -1, v = 1 the edge is (-1,-1,1)-(1,-1,1).
  for (int axis = 0; axis < 3; ++axis)
    for (float u : {-1.0f, 1.0f})
      for (float v : {-1.0f, 1.0f}) {
        std::array<float, 3> a{}, b{};
        a[static_cast<size_t>(axis)] = -1;
        b[static_cast<size_t>(axis)] = 1;
        a[static_cast<size_t>((axis + 1) % 3)] = b[static_cast<size_t>((axis + 1) % 3)] = u;
        a[static_cast<size_t>((axis + 2) % 3)] = b[static_cast<size_t>((axis + 2) % 3)] = v;
        box.insert(std::minmax(a, b));
      }
  // An open strip of four triangles in the plane z = 0 (0,0)-(2,1): its
  // six boundary edges, none of its three inner ones.
  meshpart::Mesh strip;
  strip.surfaces.resize(1);
  strip.surfaces[0].strips.resize(1);
  // The points zigzag between y = 0 and y = 1, so six vertices make four triangles.
  for (float x : {0.0f, 1.0f, 2.0f})
    for (float y : {0.0f, 1.0f}) {
      meshpart::Vertex v{};
      v.p[0] = x;
      v.p[1] = y;
      strip.surfaces[0].strips[0].push_back(v);
    }
  // Each pair is written with its smaller point first, as edge_set orders them. Otherwise equal
  // edges would not match.
  const EdgeSet strip_edges = {{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {2, 0, 0}}, {{0, 1, 0}, {1, 1, 0}},
                               {{1, 1, 0}, {2, 1, 0}}, {{0, 0, 0}, {0, 1, 0}}, {{2, 0, 0}, {2, 1, 0}}};
  // Three triangles on one edge, and the strip with repeated vertices at
  // both ends (its empty triangles are no faces).
  const std::array<float, 3> a{0, 0, 0}, b{0, 1, 0};
  // The first two triangles are coplanar, so the shared edge a-b is no crease between them. It is
  // expected because a third face meets there.
  meshpart::Mesh fan = from_triangles({{a, b, {1, 0, 0}}, {b, a, {-1, 0, 0}}, {b, a, {0, 0, 1}}});
  meshpart::Mesh degenerate = strip;
  auto& s0 = degenerate.surfaces[0].strips[0];
  // Copies, not references, because the insert below moves the vector's contents.
  const meshpart::Vertex first = s0.front(), last = s0.back();
  // Two extra vertices in front, an even number, leave the direction of the real triangles
  // unchanged. With the one at the end the strip has 9 vertices and 7 triangles, 3 of them empty.
  s0.insert(s0.begin(), 2, first);
  s0.push_back(last);
  struct Case {
    const char* name;
    meshpart::Mesh mesh;
    EdgeSet expected;
  };
  const Case kCases[] = {
      {"cube", meshpart::cube(2), box},
      {"cube from STL", [] {
         // STL keeps neither strips nor surfaces, so here the edges have to be found by matching
         // positions across single triangles.
         meshpart::Mesh m;
         std::string error;
         EXPECT_TRUE(meshpart::read_stl(meshpart::write_stl(meshpart::cube(2), true), &m, &error)) << error;
         return m;
       }(), box},
      {"open strip", strip, strip_edges},
      {"strip with empty triangles", degenerate, strip_edges},
      {"three on an edge", fan, [&] {
         EdgeSet s = {{a, b}};
         for (const std::array<float, 3>& p : {std::array<float, 3>{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}}) {
           s.insert(std::minmax(a, p));
           s.insert(std::minmax(b, p));
         }
         return s;
       }()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(edge_set(meshpart::feature_edges(c.mesh)), c.expected);
  }

  // Two triangles on the hinge (0,0,0)-(0,1,0) whose normals meet at a
  // given angle: the hinge is a feature edge beyond the crease angle only,
  // whichever way the second triangle runs round.
  struct Fold {
    double degrees;
    bool turned, hinge;
  };
  // The rows at 29 and 31 degrees enclose the crease angle, so moving the limit past either one
  // fails a row.
  const Fold kFolds[] = {{0, false, false},  {20, false, false}, {20, true, false}, {29, false, false},
                         {31, false, true},  {40, false, true},  {40, true, true},  {120, false, true}};
  for (const Fold& f : kFolds) {
    SCOPED_TRACE(testing::Message() << f.degrees << (f.turned ? " turned" : ""));
    const double r = f.degrees * 3.14159265358979323846 / 180;
    const std::array<float, 3> c{-1, 0, 0};
    // c lies on the -x side of the hinge and d is swung up from +x by the angle. At 0 degrees the
    // two triangles are coplanar; at 31 degrees d is about (0.857, 0, 0.515).
    const std::array<float, 3> d{static_cast<float>(std::cos(r)), 0, static_cast<float>(std::sin(r))};
    // Turning swaps the hinge points of the second triangle and flips its normal. At 20 degrees
    // the raw normals are then 160 degrees apart, yet the hinge must still count as smooth.
    const meshpart::Mesh m = from_triangles({{a, b, c}, f.turned ? std::array{a, b, d} : std::array{b, a, d}});
    // The four outer edges belong to one triangle each, so they are boundary edges at any angle.
    EdgeSet expected = {std::minmax(a, c), std::minmax(b, c), std::minmax(a, d), std::minmax(b, d)};
    if (f.hinge) expected.insert({a, b});
    EXPECT_EQ(edge_set(meshpart::feature_edges(m)), expected);
  }
  // A smooth closed surface has none.
  EXPECT_TRUE(meshpart::feature_edges(meshpart::torus(30, 10, 48, 24)).empty());
}

TEST_F(MeshPart, ManyFeatureEdgesSpanSeveralTokens) {
  // Separate triangles, none touching: three boundary edges each, more
  // than a token's 16-bit point count holds.
  std::vector<std::array<std::array<float, 3>, 3>> tris;
  // The grid has 100 columns with a pitch of 3 and legs of length 1, so neighbours share no point.
  // The 7000 triangles give 21000 segments, or 126000 coordinates in the unit that n_points
  // counts.
  for (int i = 0; i < 7000; ++i) {
    const float x = static_cast<float>(3 * (i % 100)), y = static_cast<float>(3 * (i / 100));
    tris.push_back({{{x, y, 0}, {x + 1, y, 0}, {x, y + 1, 0}}});
  }
  const meshpart::Mesh mesh = from_triangles(tris);
  meshpart::PartOptions o;
  o.binary = true;
  o.separate = true;
  std::string error;
  const std::string path = meshpart::write_part(temp_dir(), "speckles", mesh, o, &error);
  ASSERT_FALSE(path.empty()) << error;
  ASSERT_EQ(load(path), 0);
  disp_data* e = tvri_mdd_get_disp_data(u"SPECKLES", 2);
  ASSERT_NE(e, nullptr);
  std::vector<meshpart::Segment> read;
  int tokens = 0;
  for (dl_token* t = tvri_dl_first_token(&e->wire); t; t = t->next) {
    if (t->header.type != DL_MULTI_POLYLINE) continue;
    ++tokens;
    auto* pl = reinterpret_cast<dl_multi_polyline_token*>(t);
    for (int k = 0; k < pl->n_spans; ++k) {
      // The copy below steps by six floats per span, which is right only if each span has exactly
      // two points.
      ASSERT_EQ(pl->spans[k], 2);
      meshpart::Segment s;
      std::memcpy(s.data(), pl->points + 6 * k, sizeof s);
      read.push_back(s);
    }
  }
  EXPECT_EQ(tokens, 3);
  // Compares order as well as content: the tokens together must continue the sequence of
  // feature_edges without a gap or a repeat.
  EXPECT_EQ(read, meshpart::feature_edges(mesh));
  EXPECT_EQ(read.size(), 21000u);
}

TEST_F(MeshPart, StlInBothFormsReadsLikeTheMesh) {
  meshpart::Mesh sphere = meshpart::sphere(3, 4, 8);
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary);
    meshpart::Mesh back;
    std::string error;
    ASSERT_TRUE(meshpart::read_stl(meshpart::write_stl(sphere, binary), &back, &error)) << error;
    size_t tris = 0;
    // A strip of n vertices holds n - 2 triangles, and STL stores each of them separately.
    for (const auto& strip : sphere.surfaces[0].strips) tris += strip.size() - 2;
    ASSERT_EQ(back.surfaces.size(), 1u);
    EXPECT_EQ(back.surfaces[0].strips.size(), tris);
    // Gives the surface the first colour of the options, so that expect_same checks a front colour
    // and not a null one.
    back.surfaces[0].color = 0;
    meshpart::PartOptions o;
    o.separate = true;  // facets are single triangles
    std::string path = meshpart::write_part(temp_dir(), binary ? "stl_bin" : "stl_ascii", back, o, &error);
    ASSERT_FALSE(path.empty()) << error;
    ASSERT_EQ(load(path), 0);
    disp_data* e = tvri_mdd_get_disp_data(binary ? u"STL_BIN" : u"STL_ASCII", 2);
    expect_same(back, o, e);
    tvri_mdd_clear();
  }
  // Damaged STL: a count that does not match the size, a NaN, a cut ASCII file.
  std::string bin = meshpart::write_stl(sphere, true);
  std::string bad_count = bin;
  // A binary STL has an 80-byte header and then a little-endian 32-bit facet count, so byte 80 is
  // the count's lowest byte.
  bad_count[80] = static_cast<char>(bad_count[80] + 1);
  std::string nan = bin;
  const float q = std::nanf("");
  // The facets start at 84, after header and count, and each begins with its 12-byte normal. The
  // NaN therefore lands in the x of the first vertex.
  std::memcpy(&nan[84 + 12], &q, 4);
  std::string ascii = meshpart::write_stl(sphere, false);
  // The last input ends inside the keyword "solid" and is also too short for a binary header.
  for (const std::string& bytes : {bad_count, nan, ascii.substr(0, ascii.size() / 2), std::string("sol")}) {
    meshpart::Mesh m;
    std::string error;
    EXPECT_FALSE(meshpart::read_stl(bytes, &m, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(MeshPartStl, FacetNormalsComeFromTheVerticesWhenTheFileHasNone) {
  // One facet, counter-clockwise seen from +z, with the file's normal as given.
  struct Case {
    const char* name;
    float given[3];
    float expected[3];
  };
  // A given normal is kept only if it has unit length. The last row's normal lies in the plane of
  // the facet and is still kept, so its direction is not compared with the vertices.
  const Case kCases[] = {
      {"zero", {0, 0, 0}, {0, 0, 1}},
      {"too long", {0, 0, 2}, {0, 0, 1}},
      {"too short, turned", {0.5f, 0, 0}, {0, 0, 1}},
      {"unit, kept as given", {0, 1, 0}, {0, 1, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    meshpart::Mesh m;
    m.surfaces.resize(1);
    std::vector<meshpart::Vertex> strip(3);
    // The sides from the first corner are (3,0,0) and (0,2,0). Their cross product is (0,0,6),
    // which scales to the expected (0,0,1).
    const float p[3][3] = {{1, 1, 5}, {4, 1, 5}, {1, 3, 5}};
    for (int i = 0; i < 3; ++i) {
      std::memcpy(strip[i].p, p[i], sizeof p[i]);
      // STL has one normal per facet, so the three vertices get the same one.
      std::memcpy(strip[i].n, c.given, sizeof c.given);
    }
    m.surfaces[0].strips.push_back(strip);
    for (bool binary : {true, false}) {
      SCOPED_TRACE(binary);
      meshpart::Mesh back;
      std::string error;
      ASSERT_TRUE(meshpart::read_stl(meshpart::write_stl(m, binary), &back, &error)) << error;
      ASSERT_EQ(back.surfaces.size(), 1u);
      ASSERT_EQ(back.surfaces[0].strips.size(), 1u);
      for (const meshpart::Vertex& v : back.surfaces[0].strips[0])
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(v.n[k], c.expected[k], 1e-6) << k;
    }
  }
}

// A large binary part as mesh2part writes it from an STL reads from a
// stream as from its file, whatever the stream's pieces and with or
// without the read-ahead thread: its arrays are far larger than the bytes
// at hand when their headers are read.
TEST_F(MeshPart, ALargeBinaryPartReadsFromAStreamAsFromItsFile) {
  meshpart::Mesh mesh;
  std::string error;
  ASSERT_TRUE(meshpart::read_stl(meshpart::write_stl(meshpart::torus(10, 3, 256, 258), true), &mesh, &error)) << error;
  mesh.surfaces[0].color = 0;
  meshpart::PartOptions o;
  // separate stays unset, so even these three-vertex strips are written with a size table, one
  // more long array for the reader.
  o.binary = true;
  const std::string path = meshpart::write_part(temp_dir(), "big_torus", mesh, o, &error);
  ASSERT_FALSE(path.empty()) << error;
  // The read from the file comes first as the reference. If it fails, the fault is not in the
  // streaming.
  ASSERT_EQ(load(path), 0);
  expect_same(mesh, o, tvri_mdd_get_disp_data(u"BIG_TORUS", 2));
  tvri_mdd_clear();

  const std::string bytes = ugctest::read_all(meshpart::newest_version(path));
  ugctest::PieceStreamBinding binding;
  // A stream has no file to look at, so the type is taken from the name alone. A negative value
  // means that none was found.
  const int type = tvri_ugc_type_of_name(u"big_torus.prt", nullptr, nullptr, nullptr);
  ASSERT_GE(type, 0);
  // The thread mode outlasts the test, so the old value is kept and set again after the loops.
  const int mode = ugc_get_thread_mode();
  for (int thread_mode : {0, 2}) {
    ugc_set_thread_mode(thread_mode);
    // One byte at a time splits each multi-byte value. 4093 is odd, so the ends of its pieces
    // drift through all alignments, while 131072 is a power of two.
    for (size_t piece : {size_t{1}, size_t{4093}, size_t{100000}, size_t{131072}}) {
      SCOPED_TRACE(testing::Message() << "piece " << piece << ", thread mode " << thread_mode);
      // Reading uses the stream up, so each round starts with a new one at position 0.
      ugctest::PieceStream in{bytes, 0, piece};
      ugc_file* f = ugc_open_stream_input_on(u"big_torus.prt", type, &in, nullptr);
      ASSERT_NE(f, nullptr);
      tvr_stream* s = tvri_tvr_stream_create_from_ugc(u"big_torus.prt", f);
      // The position after << is evaluated only when the check fails, so it does not disturb a
      // passing read.
      EXPECT_EQ(tvri_mdd_read_file(s), 0) << "stopped at byte " << ugc_tell64(f);
      expect_same(mesh, o, tvri_mdd_get_disp_data(u"BIG_TORUS", 2));
      // Must come before the close, which would otherwise be handed a local object of this test as
      // its file.
      f->file = nullptr;  // the stream is this test's
      tvri_tvr_stream_close(s);
      tvri_tvr_stream_free(&s);
      tvri_mdd_clear();
    }
  }
  ugc_set_thread_mode(mode);
}

TEST_F(MeshPart, AssemblyComponentsNameTheirPart) {
  meshpart::PartOptions o;
  std::vector<meshpart::Placement> places;
  // The first three rows are the axes and the fourth is the origin, so the parts sit at x = 0, 10
  // and 20 without rotation.
  for (int i = 0; i < 3; ++i) places.push_back({"gear", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10.0 * i, 0, 0}}});
  std::string error;
  std::string asm_path = meshpart::write_assembly(temp_dir(), "Gearbox", places, o, &error);
  ASSERT_FALSE(asm_path.empty()) << error;
  // The file name is lower-cased while the table entry is upper-cased, so "Gearbox" is found under
  // neither in its own spelling.
  EXPECT_NE(asm_path.find("gearbox.asm"), std::string::npos);
  ASSERT_EQ(load(asm_path), 0);
  disp_data* a = tvri_mdd_get_disp_data(u"GEARBOX", 1);
  ASSERT_NE(a, nullptr);
  comp** comps = nullptr;
  ASSERT_EQ(tvri_mdd_get_components(a, &comps), 3);
  // Only the assembly has been loaded so far. The part exists because its components need an entry
  // to point at, and all three share it.
  disp_data* part = tvri_mdd_get_disp_data(u"GEAR", 2);
  ASSERT_NE(part, nullptr);
  EXPECT_TRUE(part->flags & MDD_PLACEHOLDER);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(comps[i]->solid_dd, part);
    EXPECT_EQ(comps[i]->memb2model[3][0], 10.0 * i);
  }
  // Loading the part merges into the placeholder the components refer to.
  std::string part_path = meshpart::write_part(temp_dir(), "gear", meshpart::cube(1), o, &error);
  ASSERT_EQ(load(part_path), 0);
  // The address must not change: the components keep it in solid_dd and would otherwise miss the
  // loaded shape.
  EXPECT_EQ(tvri_mdd_get_disp_data(u"gear", 2), part);
  EXPECT_FALSE(part->flags & MDD_PLACEHOLDER);
  EXPECT_TRUE(tvri_shd_has_levels(&part->shd_part));
}

TEST_F(MeshPart, TheSampleIsInTheBuildTree) {
  // The directory is compiled in, so the samples must have been generated in the build tree before
  // this test runs.
  std::string dir = std::string(ZOM_TOOLS_BINARY_DIR) + "/../samples/";
  ASSERT_EQ(load(dir + "sample.asm"), 0);
  ASSERT_EQ(load(dir + "sample.prt"), 0);
  // The assembly and the part have the same name and are told apart by type alone, 1 and 2.
  disp_data* a = tvri_mdd_get_disp_data(u"SAMPLE", 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(tvri_mdd_get_components(a, nullptr), 3);
  disp_data* p = tvri_mdd_get_disp_data(u"SAMPLE", 2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->shd_part.reps[0].n_surfaces, 6);
}

}  // namespace
