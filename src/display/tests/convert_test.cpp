// Conversion of display data: tri-strip sets as handed to the recorder,
// level-of-detail keys, shaded GPUs and segments per surface, the fixed
// colours of GPUs 21 and 22, the wire GPU, and model names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "display/cadcolor.h"
#include "display/convert.h"
#include "display/dl_read.h"
#include "display/load.h"
#include "display/nameres.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "display_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorpack.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_primattr.h"
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"
#include "tvr/tvrtoolkit/scene/tvr_primkinds.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"

using namespace dtest;

namespace {

// Vertex k of a strip set: position (k, 10k, 100k), normal (0, 0, k).
std::vector<float> vertices(int n) {
  std::vector<float> v;
  for (int k = 0; k < n; ++k) {
    float f = static_cast<float>(k);
    v.insert(v.end(), {f, 10 * f, 100 * f, 0, 0, f});
  }
  return v;
}

// The classes a prepared set gives its record: made beforehand, or from
// separate triangles' words as the record is written (here in two pieces
// that split a triangle, as parts at once may).
std::vector<int32_t> classes_of(const itvrStripSet& set, int32_t strips) {
  if (!set.edge_words) return set.edge_classes;
  EXPECT_TRUE(set.edge_classes.empty());
  std::vector<int32_t> out(static_cast<size_t>(3 * int64_t{strips}));
  const int64_t split = std::min<int64_t>(4, 3 * int64_t{strips});
  itvrTriangleEdgeClasses(set.edge_words, out.data(), 0, split);
  itvrTriangleEdgeClasses(set.edge_words, out.data() + split, split, 3 * int64_t{strips});
  return out;
}

TEST(StripSet, LengthsVerticesAndEdgeClasses) {
  struct Case {
    const char* what;
    int16_t format;
    std::vector<int32_t> sizes;  // running totals, or empty for separate triangles
    int32_t n_strips;
    std::vector<int32_t> edges;
    int16_t type;
    std::vector<int32_t> lengths;
    std::vector<int> order;  // source vertex of each output vertex
    std::vector<int32_t> classes;
    int16_t visible;
  };
  const int32_t A = 0x1000000, B = 0x2000000, C = 0x3000000;
  const Case kCases[] = {
      {"strips by running totals", SHD_FMT_SIZES, {4, 7}, 2, {}, 0, {4, 3}, {0, 1, 2, 3, 4, 5, 6}, {}, 1},
      {"separate triangles swap their second and third vertex", 0, {}, 2, {}, 0, {3, 3},
       {0, 2, 1, 3, 5, 4}, {}, 1},
      {"their texture coordinates swap with them", SHD_FMT_TEXCOORDS, {}, 2, {}, 0, {3, 3},
       {0, 2, 1, 3, 5, 4}, {}, 1},
      {"strips keep their texture coordinates", SHD_FMT_SIZES | SHD_FMT_TEXCOORDS, {4}, 1, {}, 0,
       {4}, {0, 1, 2, 3}, {}, 1},
      {"edge words of separate triangles swap like the vertices", SHD_FMT_EDGES, {}, 1, {8, 7, -1}, 0,
       {3}, {0, 2, 1}, {B, C, A}, 1},
      {"further vertices alternate their edge positions", SHD_FMT_SIZES | SHD_FMT_EDGES, {5}, 1,
       {8, 7, -1, -2, 3, -3, 0}, 0, {5}, {0, 1, 2, 3, 4}, {B, A, C, A, B, A, B}, 1},
      {"a surface of type bit 2 is not visible", SHD_FMT_SIZES, {3}, 1, {}, 2, {3}, {0, 1, 2}, {}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    int n = static_cast<int>(c.order.size());
    std::vector<float> v = vertices(n);
    std::vector<int32_t> sizes = c.sizes, edges = c.edges;
    std::vector<float> uv;  // (k, -k) for vertex k
    for (int k = 0; k < n; ++k) uv.insert(uv.end(), {static_cast<float>(k), -static_cast<float>(k)});
    const bool tex = c.format & SHD_FMT_TEXCOORDS;
    shd_surface_data d{};
    d.format = c.format;
    d.n_strips = c.n_strips;
    d.strips_arr = v.data();
    d.strips_size_arr = sizes.empty() ? nullptr : sizes.data();
    d.strips_edge_arr = edges.empty() ? nullptr : edges.data();
    d.tex_coords = uv.data();
    shd_surface_info info{};
    info.type = c.type;
    itvrStripSet set;
    ASSERT_EQ(itvrPrepareStripSet(3, &d, &info, &set), 0);
    EXPECT_EQ(set.lengths, c.lengths);
    ASSERT_EQ(set.vertex_count, n);
    ASSERT_NE(set.vertices, nullptr);
    // The set hands on the source's arrays; the order the record stores is
    // theirs, or with swapped corners each triangle's second and third
    // vertex exchanged.
    EXPECT_EQ(set.vertices, d.strips_arr);
    for (int k = 0; k < n; ++k) {
      const int stored = set.desc.swapped_corners ? (k % 3 == 1 ? k + 1 : k % 3 == 2 ? k - 1 : k) : k;
      EXPECT_EQ(set.vertices[static_cast<size_t>(stored) * 6 + 1], 10.0 * c.order[static_cast<size_t>(k)]);
      EXPECT_EQ(set.vertices[static_cast<size_t>(stored) * 6 + 5], 1.0 * c.order[static_cast<size_t>(k)]);
      if (tex) {
        EXPECT_EQ(set.tex_coords[2 * stored], c.order[static_cast<size_t>(k)]);
        EXPECT_EQ(set.tex_coords[2 * stored + 1], -c.order[static_cast<size_t>(k)]);
      }
    }
    EXPECT_EQ(set.desc.swapped_corners != 0, !(c.format & SHD_FMT_SIZES));
    EXPECT_EQ(set.tex_coords != nullptr, tex);
    EXPECT_EQ(classes_of(set, c.n_strips), c.classes);
    EXPECT_EQ(set.mask, (c.edges.empty() ? 2u : 0x102u) | (tex ? 0x18u : 0u));
    EXPECT_EQ(set.desc.visible, c.visible);
    EXPECT_EQ(set.desc.quality, 3);
  }
  // Counts that disagree with the arrays are refused; nothing is a no-op.
  std::vector<float> v = vertices(4);
  std::vector<int32_t> falling = {4, 3};
  shd_surface_data bad{};
  bad.format = SHD_FMT_SIZES;
  bad.n_strips = 2;
  bad.strips_arr = v.data();
  bad.strips_size_arr = falling.data();
  itvrStripSet set;
  EXPECT_EQ(itvrPrepareStripSet(3, &bad, nullptr, &set), 1019);
  bad.n_strips = 0;
  EXPECT_EQ(itvrPrepareStripSet(3, &bad, nullptr, &set), 1);
}

// One set reused from surface to surface, as the conversion does: large
// separate triangles (classes made in parts), a smaller set, one without
// edge words and strips, each with the classes its own words give (none
// left over from the set before).
TEST(ConvertStripSet, ReusedSetTakesEachSurfacesOwnClasses) {
  struct Step {
    const char* what;
    int32_t strips;  // separate triangles, or strips of 5 with sizes
    bool sizes, edges;
  };
  const Step kSteps[] = {{"large separate triangles", 100003, false, true},
                         {"fewer separate triangles", 7, false, true},
                         {"no edge words", 5, false, false},
                         {"strips", 4, true, true},
                         {"separate triangles again", 70000, false, true},
                         {"more separate triangles", 100003, false, true}};
  const int32_t kWords[] = {8, 7, -1, -2, 3, -3, 0, 5, -1, -1, 8};
  itvrStripSet set;
  for (const Step& c : kSteps) {
    SCOPED_TRACE(c.what);
    const int per = c.sizes ? 5 : 3;
    const int n = c.strips * per;
    std::vector<float> v = vertices(n);
    std::vector<int32_t> sizes, edges;
    for (int32_t i = 1; c.sizes && i <= c.strips; ++i) sizes.push_back(i * per);
    for (int64_t e = 0; c.edges && e < int64_t{c.strips} * (2 * per - 3); ++e)
      edges.push_back(kWords[(e * 7 + e / 3) % 11]);
    shd_surface_data d{};
    d.format = (c.sizes ? SHD_FMT_SIZES : 0) | (c.edges ? SHD_FMT_EDGES : 0);
    d.n_strips = c.strips;
    d.strips_arr = v.data();
    d.strips_size_arr = sizes.empty() ? nullptr : sizes.data();
    d.strips_edge_arr = edges.empty() ? nullptr : edges.data();
    ASSERT_EQ(itvrPrepareStripSet(3, &d, nullptr, &set), 0);
    EXPECT_EQ(set.lengths, std::vector<int32_t>(static_cast<size_t>(c.strips), per));
    // Separate triangles: each triangle's second and third word swapped;
    // strips of five: 0, 1, 2, then the pairs of the fourth vertex as they
    // stand and of the fifth swapped.
    std::vector<int32_t> want;
    for (size_t w = 0; w < edges.size(); w += 2 * per - 3) {
      const int32_t* e = edges.data() + w;
      if (c.sizes) {
        for (int k : {0, 1, 2, 3, 4, 6, 5}) want.push_back(itvrEdgeClass(e[k]));
      } else {
        for (int k : {0, 2, 1}) want.push_back(itvrEdgeClass(e[k]));
      }
    }
    EXPECT_EQ(classes_of(set, c.strips), want);
  }
}

TEST(LodKeys, TablesAAndB) {
  struct Case {
    int table_b, level;
    double key;
  };
  const Case kCases[] = {{0, 10, 16.0}, {0, 8, 6.0}, {0, 3, 0.6}, {0, 1, 0.3},
                         {1, 10, 16.0}, {1, 5, 16.0}, {1, 3, 0.25}, {1, 1, 0.15}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(itvrLodThreshold(c.table_b, c.level), c.key);
  }
}

TEST(ModelNames, GenericNameVersionAndSessionFlag) {
  struct Case {
    const char16_t* generic;
    int version;
    int flag2;
    int with_version;
    const char16_t* name;
  };
  const Case kCases[] = {
      {nullptr, 3, 1, 1, u"bracket.prt.3"}, {nullptr, 3, 0, 1, u"bracket.prt"},
      {nullptr, 3, 1, 0, u"bracket.prt"},   {u"Family", 3, 1, 1, u"family#bracket.prt.3"},
      {u"Family", 0, 1, 1, u"family#bracket.prt"},
  };
  tvri_dl_read_install();
  ugc_startup();
  tvri_mdd_clear();
  disp_data* e = tvri_tvr_obj_create(u"Bracket", 2);
  ASSERT_NE(e, nullptr);
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    tvrSetSessionFlag(TVR_FLAG_NAME_VERSIONS, static_cast<int16_t>(c.flag2));
    tvri_mdd_set_generic(e, c.generic);
    tvri_mdd_set_file_version(e, c.version);
    wchar16 out[TVR_MODEL_NAME_SIZE];
    ASSERT_EQ(itvrMakeModelName(out, TVR_MODEL_NAME_SIZE, e, c.with_version), 1);
    EXPECT_EQ(std::u16string(out), c.name);
  }
  tvrSetSessionFlag(TVR_FLAG_NAME_VERSIONS, 0);
  // A name that does not fit is refused, not cut.
  std::u16string long_name(90, u'x');
  tvri_mdd_set_generic(e, long_name.c_str());
  wchar16 out[TVR_MODEL_NAME_SIZE];
  EXPECT_EQ(itvrMakeModelName(out, TVR_MODEL_NAME_SIZE, e, 1), 0);
  tvri_mdd_clear();
}

// What one level of a segment holds: tri-strip sets (strips, triangles,
// the first vertex with its normal) and line work: multi-polylines (spans,
// points) and the multi-lines two-point polylines are batched into.
struct Prims {
  int sets = 0, strips = 0, triangles = 0;
  double first[6] = {};
  int spans = 0, points = 0, pairs = 0;
  float max_abs = 0;  // largest coordinate of the line work
};

Prims prims_of(TvrSegment* seg, double key) {
  Prims out;
  void* block = nullptr;
  if (itvrSegmentGetPrimdataByKey(seg, key, &block) != 0 || !block) return out;
  itvrPrimdataForEach(
      block,
      [](void* r, void* c) {
        auto* o = static_cast<Prims*>(c);
        int32_t kind = *static_cast<int32_t*>(r);
        if (kind == TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT) {
          int32_t n = 0;
          int32_t* counts = nullptr;
          TvrPrimAttrArray* aa = nullptr;
          if (itvrPrimAttrArrayToCounts(static_cast<TvrTriStripSet*>(r), &n, &counts, &aa) != 0)
            return 1;
          if (o->sets++ == 0 && n > 0 && aa->interleaved)
            for (int k = 0; k < 6; ++k) o->first[k] = aa->interleaved[0][k];
          o->strips += n;
          for (int32_t i = 0; i < n; ++i) o->triangles += counts[i] - 2;
          itvrPrimAttrArrayFree(aa, n);
          rlsmem(aa);
          rlsmem(counts);
        } else if (kind == TVR_T_PRIM_MULTI_POLYLINE) {
          auto* m = static_cast<TvrPrimMultiPolyline*>(r);
          o->spans += static_cast<int>(m->n_spans);
          int32_t pts = 0;
          for (uint32_t i = 0; i < m->n_spans; ++i) pts += static_cast<int32_t>(m->span[i]);
          o->points += pts;
          for (int32_t i = 0; i < 3 * pts; ++i) o->max_abs = std::max(o->max_abs, std::fabs(m->pts[i]));
        } else if (kind == TVR_T_PRIM_MULTI_LINE) {
          auto* m = static_cast<TvrPrimMultiLine*>(r);
          o->pairs += static_cast<int>(m->count);
          for (uint32_t i = 0; i < 6 * m->count; ++i) o->max_abs = std::max(o->max_abs, std::fabs(m->pts[i]));
        }
        return 0;
      },
      &out);
  return out;
}

std::vector<double> lods_of(TvrSegment* seg) {
  int32_t n = 0;
  double* keys = nullptr;
  TvrSegmentGetLods(seg, &n, &keys);
  std::vector<double> out(keys, keys + n);
  rlsmem(keys);
  return out;
}

class Convert : public GraphicsTest {
 protected:
  // The entry of a cube part read into the table, and a model to convert into.
  disp_data* read_part(const std::string& name, int levels) {
    meshpart::PartOptions o;
    o.levels = levels;
    std::string error;
    std::string p = meshpart::write_part(temp_dir(), name, meshpart::cube(2), o, &error);
    EXPECT_EQ(load(p), 0) << error;
    std::u16string upper;
    for (char ch : name) upper += static_cast<char16_t>(std::toupper(ch));
    disp_data* e = tvri_mdd_get_disp_data(upper.c_str(), 2);
    EXPECT_NE(e, nullptr);
    EXPECT_EQ(TvrModelCreate(u"conv.prt", &model_), 0);
    EXPECT_EQ(TvrModelFindMdlscheme(model_, nullptr, &scheme_), 0);
    return e;
  }
  TvrGPU* gpu(int id) {
    TvrGPU* g = nullptr;
    return TvrGCFindGPU(scheme_, id, &g) == 0 ? g : nullptr;
  }
  TvrModel* model_ = nullptr;
  TvrMdlscheme* scheme_ = nullptr;
};

TEST_F(Convert, SurfacesOpenSegmentsByIdAndChooseTheirGpuByType) {
  disp_data* e = read_part("Surfaces", 3);
  shd_rep& rep = e->shd_part.reps[0];
  ASSERT_EQ(rep.n_surfaces, 6);
  const int32_t ids[6] = {5, 5, 5, 6, 7, 8};
  const int16_t types[6] = {0, 0, 0, 0, 2, 4};
  for (int i = 0; i < 6; ++i) {
    rep.surf_info_arr[i].id = ids[i];
    rep.surf_info_arr[i].type = types[i];
    rep.surf_info_arr[i].feat_id = 100 + i;
  }
  ASSERT_EQ(itvrConvertDisplayData(e, scheme_, nullptr), 0);
  TvrGPU* g20 = gpu(CONV_GPU_PLAIN);
  ASSERT_NE(g20, nullptr);
  ASSERT_EQ(g20->num_segs, 2);  // surfaces 0-2 share id 5; surface 3 opens id 6
  EXPECT_EQ(g20->pp_segs[0]->hh.hdr.id, 5);
  int32_t feat = 0;
  EXPECT_EQ(TvrObjectGetAppdataDword(g20->pp_segs[1], u"surf_feat_id", &feat), 0);
  EXPECT_EQ(feat, 103);
  ASSERT_NE(gpu(CONV_GPU_BIT2), nullptr);
  ASSERT_NE(gpu(CONV_GPU_BIT4), nullptr);
  EXPECT_EQ(gpu(CONV_GPU_BIT100), nullptr);
  // Levels 10, 9, 8 were recorded: bits of 10 and 8 (9 has none), and 1, 2.
  EXPECT_EQ(tvri_mdd_get_converted_mask(e) & 0xff, 0x1u | 0x2u | 0x4u | 0x8u);

  // GPU 21 takes colour-pack entry 0 for faces of class 0x1000000 and entry
  // 8 for the others; GPU 22 entry 0 for all.
  double rgb0[3], rgb8[3];
  tvri_get_pack_rgb(0, rgb0);
  tvri_get_pack_rgb(8, rgb8);
  struct Face {
    int gpu;
    int32_t face;
    const double* rgb;
  };
  const Face kFaces[] = {{CONV_GPU_BIT2, 0x1000000, rgb0}, {CONV_GPU_BIT2, 0x2000000, rgb8},
                         {CONV_GPU_BIT2, 0x6000000, rgb8}, {CONV_GPU_BIT4, 0x2000000, rgb0}};
  for (const Face& f : kFaces) {
    SCOPED_TRACE(f.face);
    int32_t value = 0, use = -1, push = -1;
    ASSERT_EQ(TvrPCGetFaceValue(gpu(f.gpu), f.face, &value, &use, &push), 0);
    EXPECT_EQ(static_cast<uint32_t>(value), itvrFullColorWord(f.rgb));
    ASSERT_EQ(TvrPCGetFaceValue2(gpu(f.gpu), f.face, &value, &use, &push), 0);
    EXPECT_EQ(static_cast<uint32_t>(value), itvrHighlightColorWord(f.rgb));
  }
}

TEST_F(Convert, Bit100SurfacesStayOutWhenMarkedAndAReconversionReplacesTheGpus) {
  disp_data* e = read_part("Marked", 1);
  shd_rep& rep = e->shd_part.reps[0];
  rep.surf_info_arr[0].type = 0x100;
  tvri_mdd_set_converted_bits(e, 0x100);
  ASSERT_EQ(itvrConvertDisplayData(e, scheme_, nullptr), 0);
  EXPECT_EQ(gpu(CONV_GPU_BIT100), nullptr);
  ASSERT_NE(gpu(CONV_GPU_PLAIN), nullptr);
  EXPECT_EQ(gpu(CONV_GPU_PLAIN)->num_segs, 5);

  TvrGPU* wire = gpu(0);
  ASSERT_NE(wire, nullptr);
  EXPECT_EQ(wire->gpu_type, CONV_GPU_WIRE);
  ASSERT_EQ(wire->num_segs, 1);

  // Dropping every level deletes the shaded GPUs of the entry's model.
  double box[6];
  EXPECT_EQ(tvri_mdd_gpu_outline(e, box), 0);
  EXPECT_EQ(tvri_mdd_drop_level(e, -1), 0);
  int32_t shaded = 0;
  TvrGCGetGPUs(scheme_, CONV_GPU_SHADED, &shaded, nullptr);
  EXPECT_EQ(shaded, 0);
  EXPECT_EQ(tvri_mdd_get_converted_mask(e) & 0xff, 0u);
  EXPECT_EQ(tvri_mdd_level_point_count(e, 10), 0);
  int result = 0;
  EXPECT_EQ(tvri_mdd_build_lod_part(e, 10, &result), nullptr);
  EXPECT_EQ(result, 100);
}

TEST_F(Convert, GpusHoldTheMeshAsPrimitivesUnderTheLevelKeys) {
  disp_data* e = read_part("Prims", 3);
  ASSERT_EQ(itvrConvertDisplayData(e, scheme_, nullptr), 0);
  const meshpart::Mesh mesh = meshpart::cube(2);
  TvrGPU* g20 = gpu(CONV_GPU_PLAIN);
  ASSERT_NE(g20, nullptr);
  ASSERT_EQ(g20->num_segs, 6);
  // Levels 10, 9 and 8 of table A; every level holds the surface's strip.
  const std::vector<double> keys = {16.0, 10.0, 6.0};
  for (int i = 0; i < g20->num_segs; ++i) {
    TvrSegment* seg = g20->pp_segs[i];
    const int32_t id = seg->hh.hdr.id;
    SCOPED_TRACE(id);
    ASSERT_GE(id, 1);
    ASSERT_LE(id, 6);
    const std::vector<meshpart::Vertex>& strip = mesh.surfaces[static_cast<size_t>(id - 1)].strips[0];
    std::vector<double> lods = lods_of(seg);
    std::sort(lods.begin(), lods.end(), std::greater<>());
    EXPECT_EQ(lods, keys);
    for (double key : keys) {
      SCOPED_TRACE(key);
      Prims p = prims_of(seg, key);
      EXPECT_EQ(p.sets, 1);
      EXPECT_EQ(p.strips, 1);
      EXPECT_EQ(p.triangles, static_cast<int>(strip.size()) - 2);
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(p.first[k], strip[0].p[k]);
        EXPECT_EQ(p.first[3 + k], strip[0].n[k]);
      }
    }
    EXPECT_EQ(prims_of(seg, 4.0).sets, 0);
  }
  // The wire list's multi-polyline of the twelve box edges, two points
  // each: twelve lines on the cube's faces.
  TvrGPU* wire = gpu(0);
  ASSERT_NE(wire, nullptr);
  ASSERT_EQ(wire->num_segs, 1);
  Prims w = prims_of(wire->pp_segs[0], kConvWireKey);
  EXPECT_EQ(w.spans + w.pairs, 12);
  EXPECT_EQ(w.max_abs, 1.0f);
  EXPECT_EQ(w.sets, 0);
}

TEST_F(Convert, BasicColoursAreSharedReferencesWithTheirIndex) {
  TvrColorref* a = nullptr;
  TvrColorref* b = nullptr;
  ASSERT_EQ(itvrBasicColorref(7, &a), 0);
  ASSERT_EQ(itvrBasicColorref(7, &b), 0);
  EXPECT_EQ(a, b);
  int32_t index = -1;
  EXPECT_EQ(TvrObjectGetAppdataDword(a, u"COLOR_INDEX", &index), 0);
  EXPECT_EQ(index, 7);
  intptr_t user = 0;
  EXPECT_EQ(TvrColorrefGetUserValue(a, &user), 0);
  EXPECT_EQ(user, 8);
  TvrColorref* found = nullptr;
  EXPECT_EQ(TvrColorrefFind(u"BasicDrovikColor7", &found), 0);
  EXPECT_EQ(found, a);
}


// Three-dimensional arcs keep their plane: the frame of the first axis and
// the direction to the start point, placed by the token's transform and
// the state's, the radius scaled by both.
struct DrawnArc {
  double centre[3] = {}, x[3] = {}, y[3] = {};
  double radius = 0, start = 0, end = 0;
  int count = 0;
  double at(double t, int c) const {
    return centre[c] + radius * (std::cos(t) * x[c] + std::sin(t) * y[c]);
  }
};

struct Arc3Run {
  dl_arc3_token token{};
  itvrConvState state{};
};

int record_arc3(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void* user) {
  auto* run = static_cast<Arc3Run*>(user);
  return itvrConvertTokens(&run->token.base, g, &run->state);
}

DrawnArc convert_arc3(Arc3Run* run, int* rc) {
  DrawnArc out;
  TvrGPU* gpu = nullptr;
  TvrSegment* seg = nullptr;
  EXPECT_EQ(TvrGPUCreate(CONV_GPU_WIRE, 0, 0, &gpu), 0);
  EXPECT_EQ(TvrGPUCreateSegment(gpu, 0, &seg), 0);
  *rc = TvrSegmentRecordPrimdata(seg, 16.0, record_arc3, run);
  void* block = nullptr;
  if (itvrSegmentGetPrimdataByKey(seg, 16.0, &block) == 0 && block) {
    itvrPrimdataForEach(
        block,
        [](void* r, void* c) {
          if (*static_cast<int32_t*>(r) != TVR_T_PRIM_ARC) return 0;
          auto* a = static_cast<TvrPrimArc*>(r);
          auto* o = static_cast<DrawnArc*>(c);
          ++o->count;
          const double unit[6] = {1, 0, 0, 0, 1, 0};
          const double* axes = a->plane_orientation ? a->plane_orientation : unit;
          for (int k = 0; k < 3; ++k) {
            o->centre[k] = a->center[k];
            o->x[k] = axes[k];
            o->y[k] = axes[3 + k];
          }
          o->radius = a->radius;
          o->start = a->angle1;
          o->end = a->angle2;
          return 0;
        },
        &out);
  }
  TvrGPUDelete(gpu);
  return out;
}

TEST_F(Convert, ThreeDimensionalArcsKeepTheirPlaneUnderBothTransforms) {
  // Centre (1, 2, 3), radius 2, first axis z, start point above the centre
  // in y: the arc lies in the y-z plane through the centre.
  auto token = [](float start, float end) {
    dl_arc3_token t{};
    t.base.header.type = 43;
    const float a[15] = {1, 2, 3, 2, start, end, 0, 0, 1, 1, 4, 3, 0, 0, 0};
    std::copy(a, a + 15, t.array);
    for (int i = 0; i < 4; ++i) t.matrix[i][i] = 1;
    return t;
  };
  struct Case {
    const char* name;
    float start, end;
    double token_scale;  // 0: identity token transform
    double state_scale;
  } const kCases[] = {
      {"identity transforms", 0.5f, 2.0f, 0, 1},
      {"state scale only", 0.5f, 2.0f, 0, -2},
      {"end before start", 2.0f, 0.5f, 0, 1},
      {"token turned and scaled, state scaled", 0.5f, 2.0f, 3, 2},
      {"scales of opposite signs", 0.5f, 2.0f, 3, -2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Arc3Run run;
    run.token = token(c.start, c.end);
    // Token transform: a quarter turn about x, scaled, moved by (10, 0, 0).
    double T[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (c.token_scale != 0) {
      const double t[16] = {c.token_scale, 0, 0, 0, 0, 0, c.token_scale, 0,
                            0, -c.token_scale, 0, 0, 10, 0, 0, 1};
      std::copy(t, t + 16, T);
      for (int i = 0; i < 16; ++i) run.token.matrix[i / 4][i % 4] = static_cast<float>(t[i]);
    }
    // State: a uniform scale and a move of (0, 0, 5).
    double S[4][3] = {{c.state_scale, 0, 0}, {0, c.state_scale, 0}, {0, 0, c.state_scale}, {0, 0, 5}};
    std::memcpy(run.state.transform, S, sizeof S);
    run.state.scale = c.state_scale;
    run.state.color_word = 0x20000000u;
    run.state.strict = 1;
    int rc = -1;
    DrawnArc d = convert_arc3(&run, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(d.count, 1);
    // Where the token's own points go: row vectors through T, then the
    // state (the identity token transform moves only the centre).
    auto place = [&](const double p[3], bool point) {
      double q[3];
      for (int k = 0; k < 3; ++k)
        q[k] = p[0] * T[k] + p[1] * T[4 + k] + p[2] * T[8 + k] + (point ? T[12 + k] : 0);
      double r[3];
      for (int k = 0; k < 3; ++k)
        r[k] = q[0] * S[0][k] + q[1] * S[1][k] + q[2] * S[2][k] + (point ? S[3][k] : 0);
      return std::vector<double>(r, r + 3);
    };
    const double centre[3] = {1, 2, 3}, axis[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    const bool placed = c.token_scale != 0;
    std::vector<double> want_centre = place(centre, true);
    std::vector<double> want_axis = placed ? place(axis, false) : std::vector<double>{0, 0, 1};
    std::vector<double> want_up = placed ? place(up, false) : std::vector<double>{0, 1, 0};
    const double scale = placed ? std::fabs(c.token_scale * c.state_scale) : std::fabs(c.state_scale);
    EXPECT_NEAR(d.radius, 2 * scale, 1e-5);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(d.centre[k], want_centre[k], 1e-4) << k;
    // Start, end and middle of the drawn arc: in the plane of the placed
    // axis and start direction, at the radius from the centre.
    double n[3] = {want_axis[1] * want_up[2] - want_axis[2] * want_up[1],
                   want_axis[2] * want_up[0] - want_axis[0] * want_up[2],
                   want_axis[0] * want_up[1] - want_axis[1] * want_up[0]};
    for (double t : {d.start, 0.5 * (d.start + d.end), d.end}) {
      double off[3], dot = 0, len = 0;
      for (int k = 0; k < 3; ++k) {
        off[k] = d.at(t, k) - d.centre[k];
        dot += off[k] * n[k];
        len += off[k] * off[k];
      }
      EXPECT_NEAR(dot, 0, 1e-4 * scale * scale) << t;
      EXPECT_NEAR(std::sqrt(len), d.radius, 1e-4 * scale) << t;
    }
    EXPECT_NEAR(d.end - d.start, 1.5, 1e-6) << "a rising sweep of the token's span";
    if (!placed && c.state_scale > 0) {
      // The drawn ends are the frame's points at the token's parameters,
      // whichever of the two comes first.
      auto natural = [&](double t, int k) {
        return want_centre[k] + d.radius * (std::cos(t) * want_axis[k] + std::sin(t) * want_up[k]);
      };
      const double lo = std::min(c.start, c.end), hi = std::max(c.start, c.end);
      for (int k = 0; k < 3; ++k) {
        const double a = d.at(d.start, k), b = d.at(d.end, k);
        EXPECT_NEAR(std::min(a, b), std::min(natural(lo, k), natural(hi, k)), 1e-5) << k;
        EXPECT_NEAR(std::max(a, b), std::max(natural(lo, k), natural(hi, k)), 1e-5) << k;
      }
    }
  }
  // Without a frame (start point at the centre) the arc lies in x-y.
  Arc3Run flat;
  flat.token = token(0.5f, 2.0f);
  for (int k = 0; k < 3; ++k) flat.token.array[9 + k] = flat.token.array[k];
  const double I[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  std::memcpy(flat.state.transform, I, sizeof I);
  flat.state.scale = 1;
  int rc = -1;
  DrawnArc d = convert_arc3(&flat, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_NEAR(d.x[0], 1, 1e-9);
  EXPECT_NEAR(d.y[1], 1, 1e-9);
}

}  // namespace
