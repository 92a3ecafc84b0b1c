// Surface levels of detail: triangle windows over the most detailed shaded
// level, replacement GPUs of parts and assemblies with the builder's
// meshes, and their removal.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "coretools/chunk_array.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "display/convert.h"
#include "display/load.h"
#include "display/surflod.h"
#include "display_test_util.h"
#include "numerics/lod.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_primattr.h"
#include "tvr/tvrtoolkit/scene/tvr_primkinds.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"

using namespace dtest;

namespace {

// What a replacement level holds: its strips (each must be one triangle)
// and the balance of its directed edges by position.
struct Level {
  int sets = 0, strips = 0, triangles = 0, longer_strips = 0;
  // The key is the start point's x, y, z followed by the end point's. Points are matched by exact
  // float value rather than by index, because the strips of a level share no vertex numbering.
  std::map<std::array<float, 6>, int> edges;  // directed edge -> uses
  // Minimum x, y, z, then maximum x, y, z. It starts inside out so that the first point sets all
  // six; a level without single-triangle strips leaves it that way.
  double box[6] = {1e30, 1e30, 1e30, -1e30, -1e30, -1e30};
  // Edges used more often one way than the other: an open surface.
  int unbalanced() const {
    // In a closed, consistently wound mesh each edge is met by its reverse equally often. A lone
    // triangle gives 3. An edge used twice one way and once the other adds 2, since both
    // directions are visited.
    int bad = 0;
    for (const auto& [e, n] : edges) {
      const std::array<float, 6> rev = {e[3], e[4], e[5], e[0], e[1], e[2]};
      auto it = edges.find(rev);
      // An edge equal to its own reverse has both ends at one position, so it has no direction to
      // balance and is passed over.
      if (!(e == rev) && (it == edges.end() || it->second != n)) ++bad;
    }
    return bad;
  }
};

// Gathers the strips stored under one level key. A key that is not found gives an empty Level, for
// which unbalanced() is also 0, so callers must check that triangles is above 0 as well.
Level level_of(TvrSegment* seg, double key) {
  Level out;
  void* block = nullptr;
  if (itvrSegmentGetPrimdataByKey(seg, key, &block) != 0 || !block) return out;
  // The callback captures nothing and reaches the result through the void pointer. The walk's own
  // status is dropped, so a strip set that cannot be unpacked shows up only as lower counts.
  itvrPrimdataForEach(
      block,
      [](void* r, void* c) {
        auto* o = static_cast<Level*>(c);
        if (*static_cast<int32_t*>(r) != TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT) return 0;
        int32_t n = 0;
        int32_t* counts = nullptr;
        TvrPrimAttrArray* aa = nullptr;
        if (itvrPrimAttrArrayToCounts(static_cast<TvrTriStripSet*>(r), &n, &counts, &aa) != 0)
          return 1;
        ++o->sets;
        for (int32_t s = 0; s < n; ++s) {
          ++o->strips;
          // A strip of n points holds n - 2 triangles: 402 points give 400.
          o->triangles += counts[s] - 2;
          if (counts[s] != 3) ++o->longer_strips;
          const double* v = aa->interleaved[s];
          // Edges and box are taken from three-point strips alone. Vertices lie 6 doubles apart
          // with the position in the first three, and the modulo closes the loop from the third
          // vertex back to the first.
          for (int k = 0; k < 3 && counts[s] == 3; ++k) {
            const double* a = v + 6 * k;
            const double* b = v + 6 * ((k + 1) % 3);
            ++o->edges[{float(a[0]), float(a[1]), float(a[2]), float(b[0]), float(b[1]),
                        float(b[2])}];
            for (int c = 0; c < 3; ++c) {
              o->box[c] = std::min(o->box[c], a[c]);
              o->box[3 + c] = std::max(o->box[3 + c], a[c]);
            }
          }
        }
        // The contents go first, while aa can still be read, and then the array itself.
        itvrPrimAttrArrayFree(aa, n);
        rlsmem(aa);
        rlsmem(counts);
        return 0;
      },
      &out);
  return out;
}

int lods_count(TvrSegment* seg) {
  int32_t n = 0;
  double* keys = nullptr;
  TvrSegmentGetLods(seg, &n, &keys);
  rlsmem(keys);
  return n;
}

// Collects the shaded GPUs whose flags equal 1, which tells replacements from the converted GPU.
// The array is freed but the GPUs still belong to the model, so call this again after a rebuild or
// a removal. A failed lookup also gives an empty list.
std::vector<TvrGPU*> replacements(TvrModel* model) {
  TvrMdlscheme* scheme = nullptr;
  TvrModelFindMdlscheme(model, nullptr, &scheme);
  int32_t n = 0;
  TvrArray gpus = nullptr;
  std::vector<TvrGPU*> out;
  if (TvrGCGetGPUs(scheme, CONV_GPU_SHADED, &n, &gpus) != 0) return out;
  for (int32_t i = 0; i < n; ++i) {
    int16_t flags = 0;
    auto* g = static_cast<TvrGPU*>(gpus[i]);
    if (TvrGPUGetFlags(g, &flags) == 0 && flags == 1) out.push_back(g);
  }
  TvrArrayFree(&gpus);
  return out;
}

// Triangles of a builder output.
int output_triangles(const lod_output* o) {
  int n = 0;
  for (int g = 0; g < XAR_COUNT(&o->groups); ++g) n += XAR_COUNT(&o->groups[g].triangles);
  return n;
}

// Builds one window's mesh directly with the builder, as a reference.
int reference_mesh(const std::vector<double>& tris, int level, const double* placement) {
  // Nine doubles make one triangle: three vertices of x, y, z.
  const int n = static_cast<int>(tris.size() / 9);
  lod_part_list* list = nullptr;
  lod_part* part = nullptr;
  lod_part_list_create(&list);
  lod_part_create(&part);
  lod_part_add_triangles(part, n, tris.data());
  lod_part_add_transform(part, placement);
  lod_part_list_add(list, part);
  lod_output* out = nullptr;
  lod_output_create(&out);
  lod_build(list, nullptr, 0, 0, 0, lod_target_triangle_count(n, level), nullptr, out);
  const int t = output_triangles(out);
  lod_output_free(&out);
  lod_part_list_free(&list);
  return t;
}

class SurfaceLod : public GraphicsTest {
 protected:
  // A part written, read and converted into a model of its own.
  TvrModel* part_model(const std::string& name, const meshpart::Mesh& mesh, disp_data** entry) {
    // The display entry is looked up by the upper-case name ("Ball" is found as "BALL"), while the
    // model keeps the given case and gains ".prt". The entry is handed back only when the caller
    // passes a place for it.
    std::string error;
    std::string p = meshpart::write_part(temp_dir(), name, mesh, meshpart::PartOptions{}, &error);
    EXPECT_EQ(load(p), 0) << error;
    std::u16string upper;
    for (char ch : name) upper += static_cast<char16_t>(std::toupper(ch));
    disp_data* e = tvri_mdd_get_disp_data(upper.c_str(), 2);
    EXPECT_NE(e, nullptr);
    TvrModel* model = nullptr;
    TvrMdlscheme* scheme = nullptr;
    std::u16string model_name = wide(name) + u".prt";
    EXPECT_EQ(TvrModelCreate(model_name.c_str(), &model), 0);
    EXPECT_EQ(TvrModelFindMdlscheme(model, nullptr, &scheme), 0);
    EXPECT_EQ(itvrConvertDisplayData(e, scheme, nullptr), 0);
    if (entry) *entry = e;
    return model;
  }
};

TEST_F(SurfaceLod, FortyThousandTrianglesBuildInThreeWindows) {
  // 100 bands of 200 segments: 100 strips of 402 points, 40,000 triangles.
  disp_data* e = nullptr;
  TvrModel* model = part_model("Ball", meshpart::sphere(1.0f, 100, 200), &e);
  ASSERT_NE(e, nullptr);
  int32_t points = 0;
  // The count returned is of strip points, not triangles: 40,200 points for 40,000 triangles.
  EXPECT_EQ(itvrCountTriangles(model, CONV_GPU_SHADED, 16.0, &points), 0);
  EXPECT_EQ(points, 100 * 402);
  EXPECT_EQ(tvri_mdd_level_point_count(e, 10), 100 * 402);

  struct Window {
    int32_t start, taken, next;
  };
  // A window stops at 15,000 triangles, so 40,000 split into 15,000, 15,000 and 10,000. A next
  // value of -1 means that nothing is left.
  const Window kWindows[] = {{0, 15000, 15000}, {15000, 15000, 30000}, {30000, 10000, -1}};
  std::vector<std::vector<double>> windows;
  for (const Window& w : kWindows) {
    SCOPED_TRACE(w.start);
    // resume goes in as the first triangle to take and comes back as the start of the next window.
    int32_t resume = w.start, segments = 0, triangles = 0;
    double box[6] = {1e30, 1e30, 1e30, -1e30, -1e30, -1e30};
    std::vector<double> tris;
    ASSERT_EQ(itvrCollectTriangles(model, CONV_GPU_SHADED, 16.0, &resume, &segments, &triangles,
                                   box, &tris),
              0);
    EXPECT_EQ(triangles, w.taken);
    EXPECT_EQ(resume, w.next);
    EXPECT_EQ(tris.size(), 9u * w.taken);
    EXPECT_GT(segments, 0);
    EXPECT_NEAR(box[0], -1.0, 1e-3);
    EXPECT_NEAR(box[5], 1.0, 1e-3);
    windows.push_back(tris);
  }
  // Consecutive windows join: the last triangle of one window precedes the
  // first of the next along its strip.
  EXPECT_EQ(windows[0][9 * 14999 + 6], windows[1][3]);

  // The whole level as one builder part.
  int result = 100;
  // result starts at 100 so that the 0 checked below must have been written by the call.
  lod_part* part = tvri_mdd_build_lod_part(e, 10, &result);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(har_count(&part->vertices), 3 * 40000);
  lod_output_free(&part);

  ASSERT_EQ(TvrModelCreateSurfaceLod(model), 0);
  std::vector<TvrGPU*> reps = replacements(model);
  ASSERT_EQ(reps.size(), 1u);
  ASSERT_EQ(reps[0]->num_segs, 1);
  TvrSegment* seg = reps[0]->pp_segs[0];
  EXPECT_EQ(seg->hh.hdr.id, 0);

  struct Case {
    int level;
    double key;
    double reach;  // how far the mesh's box may stay inside the ball's
  };
  // Builder levels 4 and 1 are stored under keys 9.0 and 7.0. The coarser mesh may pull further in
  // from the ball's surface, hence its wider reach.
  const Case kLevels[] = {{4, 9.0, 0.25}, {1, 7.0, 0.5}};
  for (const Case& c : kLevels) {
    SCOPED_TRACE(c.level);
    int expected = 0;
    // Each window is simplified on its own, with a target taken from its own triangle count, so
    // the level holds the sum of three meshes.
    for (const auto& w : windows) expected += reference_mesh(w, c.level, nullptr);
    Level l = level_of(seg, c.key);
    EXPECT_EQ(l.triangles, expected) << "each window's mesh recorded under the level's key";
    EXPECT_EQ(l.strips, l.triangles);
    // Longer strips record no edges, so the balance check below covers the whole mesh only while
    // this is 0.
    EXPECT_EQ(l.longer_strips, 0);
    EXPECT_GT(l.triangles, 0);
    EXPECT_EQ(l.unbalanced(), 0) << "the meshes are closed";
    EXPECT_NEAR(l.box[0], -1.0, c.reach);
    EXPECT_NEAR(l.box[5], 1.0, c.reach);
  }
  const int coarse = level_of(seg, 7.0).triangles, fine = level_of(seg, 9.0).triangles;
  EXPECT_LT(coarse, fine);

  // A second run builds nothing more for the part.
  ASSERT_EQ(TvrModelCreateSurfaceLod(model), 0);
  ASSERT_EQ(replacements(model).size(), 1u);
  // seg comes from the first run; reading it again relies on the second run keeping the part's
  // replacement.
  EXPECT_EQ(level_of(seg, 9.0).triangles, fine);
  EXPECT_EQ(level_of(seg, 7.0).triangles, coarse);

  // Removal takes the replacement and leaves the converted GPUs.
  EXPECT_EQ(itvrModelRemoveReplacementsGPUs(model), 0);
  EXPECT_TRUE(replacements(model).empty());
  TvrMdlscheme* scheme = nullptr;
  TvrModelFindMdlscheme(model, nullptr, &scheme);
  TvrGPU* g20 = nullptr;
  EXPECT_EQ(TvrGCFindGPU(scheme, CONV_GPU_PLAIN, &g20), 0);
  EXPECT_EQ(tvri_mdd_level_point_count(e, 10), 100 * 402);
}

TEST_F(SurfaceLod, AssembliesSimplifyTheirPlacedComponentsTogether) {
  TvrModel* cube = part_model("Block", meshpart::cube(2), nullptr);
  TvrModel* assembly = nullptr;
  TvrMdlscheme* scheme = nullptr;
  ASSERT_EQ(TvrModelCreate(u"pair.asm", &assembly), 0);
  ASSERT_EQ(TvrModelFindMdlscheme(assembly, nullptr, &scheme), 0);
  // Rows: axes, then origin. The second copy is turned a quarter about z
  // and moved along y.
  const double here[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // A point (x, y, z) lands at (-y, x + 10, z), so (1, 0, 0) goes to (0, 11, 0).
  const double there[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 10, 0};
  TvrMdlref* ref = nullptr;
  ASSERT_EQ(TvrMdlschemeCreateMdlref(scheme, 1, here, cube, &ref), 0);
  ASSERT_EQ(TvrMdlschemeCreateMdlref(scheme, 2, there, cube, &ref), 0);

  ASSERT_EQ(TvrModelCreateSurfaceLod(assembly), 0);
  // The component has its own part levels; the assembly its assembly levels.
  struct Case {
    TvrModel* model;
    double fine, coarse;
  };
  // One run on the assembly builds both models: the part levels use keys 9.0 and 7.0, the assembly
  // levels 5.0 and 3.0.
  const Case kCases[] = {{cube, 9.0, 7.0}, {assembly, 5.0, 3.0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.fine);
    std::vector<TvrGPU*> reps = replacements(c.model);
    ASSERT_EQ(reps.size(), 1u);
    TvrSegment* seg = reps[0]->pp_segs[0];
    EXPECT_EQ(lods_count(seg), 2);
    for (double key : {c.fine, c.coarse}) {
      Level l = level_of(seg, key);
      EXPECT_GT(l.triangles, 0) << key;
      EXPECT_EQ(l.unbalanced(), 0) << key;
    }
  }
  // One mesh spans both placed copies.
  std::vector<double> tris;
  int32_t resume = 0, segments = 0, triangles = 0;
  ASSERT_EQ(itvrCollectTriangles(cube, CONV_GPU_SHADED, 16.0, &resume, &segments, &triangles,
                                 nullptr, &tris),
            0);
  // The same placement with the turn transposed: the first row now gives x' = -y, and the origin
  // stays last.
  const double placed[12] = {0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0};  // column form of "there"
  lod_part_list* list = nullptr;
  lod_part_list_create(&list);
  // Both parts get the same triangles and differ only in placement; null leaves the first copy
  // where it is. The cast gives the list one element type.
  for (const double* m : {static_cast<const double*>(nullptr), placed}) {
    lod_part* part = nullptr;
    lod_part_create(&part);
    lod_part_add_triangles(part, triangles, tris.data());
    lod_part_add_transform(part, m);
    lod_part_list_add(list, part);
  }
  lod_output* out = nullptr;
  lod_output_create(&out);
  // The target is taken from the triangles of both copies together, since they are simplified as
  // one mesh.
  lod_build(list, nullptr, 0, 0, 0, lod_target_triangle_count(2 * triangles, 4), nullptr, out);
  Level l = level_of(replacements(assembly)[0]->pp_segs[0], 5.0);
  EXPECT_EQ(l.triangles, output_triangles(out));
  // The first copy reaches down to y = -1 and the second, centred at y = 10, up to 11. A mesh of
  // just one copy would miss one of these limits.
  EXPECT_NEAR(l.box[1], -1.0, 0.5);
  EXPECT_NEAR(l.box[4], 11.0, 0.5);
  lod_output_free(&out);
  lod_part_list_free(&list);
  // A second run rebuilds the assembly's mesh in place of the first.
  ASSERT_EQ(TvrModelCreateSurfaceLod(assembly), 0);
  ASSERT_EQ(replacements(assembly).size(), 1u);
  // The segment is fetched afresh because the rebuild replaces the one read before.
  EXPECT_EQ(level_of(replacements(assembly)[0]->pp_segs[0], 5.0).triangles, l.triangles);

  EXPECT_EQ(itvrModelRemoveReplacementsGPUs(assembly), 0);
  EXPECT_TRUE(replacements(assembly).empty());
  // Removal on the assembly also clears its component's replacements.
  EXPECT_TRUE(replacements(cube).empty());
}

}  // namespace
