// View-volume classification of a box hierarchy: itvrOutlineClassifyView
// with the cull state carried down from parent to child, against a naive
// classifier that tests every box's eight corners against the six planes of
// the volume, in the same run. Both skip the subtree of a rejected box.
// Rows: orthographic and perspective volumes, the hierarchy mostly inside
// or half outside. The counters give ns per box and ours / naive.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "pair.h"
#include "tvr/tvrtoolkit/draw/tvr_clip.h"
#include "tvr/tvrtoolkit/frames/tvr_viewvol.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

struct Volume {
  bool persp;
  double l, r, b, t, f, n;
};
const Volume kVolumes[] = {{false, -2, 2, -1.5, 1.5, -20, -1},
                           {true, -0.5, 0.5, -0.4, 0.4, -40, -1}};

// An octree of boxes: node i's children are 8i + 1 .. 8i + 8.
std::vector<TvrBBox> octree(int depth, float half) {
  std::vector<TvrBBox> boxes;
  std::vector<std::array<float, 4>> centres;  // x, y, z, half
  centres.push_back({0, 0, 0, half});
  for (size_t i = 0; i < centres.size(); ++i) {
    auto c = centres[i];
    boxes.push_back(TvrBBox{{c[0] - c[3], c[1] - c[3], c[2] - c[3], c[0] + c[3], c[1] + c[3],
                             c[2] + c[3]},
                            c[3] * 1.7320508f, 1});
    int level = 0;
    for (size_t k = i; k > 0; k = (k - 1) / 8) ++level;
    if (level + 1 >= depth) continue;
    float h = c[3] / 2;
    for (int k = 0; k < 8; ++k)
      centres.push_back({c[0] + ((k & 4) ? h : -h), c[1] + ((k & 2) ? h : -h),
                         c[2] + ((k & 1) ? h : -h), h * 0.9f});
  }
  return boxes;
}

struct Scene {
  TvrSpaceRecord record{};
  TvrSpaceFrame frame{};
  TvrClipPlane planes[6];
  std::vector<TvrBBox> boxes;
};

void make_scene(const Volume& v, bool mostly_inside, Scene* s) {
  s->record.perspective = v.persp;
  const double box[6] = {v.l, v.r, v.b, v.t, v.f, v.n};
  for (int k = 0; k < 6; ++k) s->record.box[k] = box[k];
  s->frame.record = &s->record;
  tvrM4x3Identity(&s->frame.modelling);
  // A slight turn, and the hierarchy placed in front of the eye.
  double a = 0.3;
  s->frame.modelling.matrix[0][0] = std::cos(a), s->frame.modelling.matrix[0][2] = std::sin(a);
  s->frame.modelling.matrix[2][0] = -std::sin(a), s->frame.modelling.matrix[2][2] = std::cos(a);
  double z = v.persp ? -12.0 : -10.0;
  s->frame.modelling.matrix[3][0] = mostly_inside ? 0.0 : (v.persp ? 4.0 : 2.0);
  s->frame.modelling.matrix[3][2] = z;
  tvrM4x3ComputeData(&s->frame.modelling, 1, 0.0);
  s->boxes = octree(5, v.persp ? 3.0f : 1.0f);
  // The naive peer's six planes, inside where a*x + b*y + c*z + d >= 0.
  if (v.persp) {
    double n = v.n;
    s->planes[0] = {{n, 0, -v.r, 0}, 1};   // right:  n*x - r*z >= 0
    s->planes[1] = {{-n, 0, v.l, 0}, 1};   // left:   l*z - n*x >= 0
    s->planes[2] = {{0, n, -v.t, 0}, 1};   // top
    s->planes[3] = {{0, -n, v.b, 0}, 1};   // bottom
  } else {
    s->planes[0] = {{-1, 0, 0, v.r}, 1};
    s->planes[1] = {{1, 0, 0, -v.l}, 1};
    s->planes[2] = {{0, -1, 0, v.t}, 1};
    s->planes[3] = {{0, 1, 0, -v.b}, 1};
  }
  s->planes[4] = {{0, 0, -1, v.n}, 1};
  s->planes[5] = {{0, 0, 1, -v.f}, 1};
}

// Ours: the children start from the parent's state.
int walk_ours(Scene& s, size_t i, const TvrCullState& parent) {
  if (i >= s.boxes.size()) return 0;
  TvrCullState st = parent;
  if ((st.draw_mask & 1u) && st.test_flags) itvrOutlineClassifyView(nullptr, &s.boxes[i], &s.frame, &st);
  if (!(st.draw_mask & 1u)) return 0;
  int kept = 1;
  for (size_t k = 8 * i + 1; k <= 8 * i + 8; ++k) kept += walk_ours(s, k, st);
  return kept;
}

// The naive peer: eight corners against six planes for every box.
bool naive_visible(const Scene& s, const TvrBBox& box) {
  const float* b = box.xyz_min_max;
  const TvrM4x3& m = s.frame.modelling;
  double corners[8][3];
  for (int k = 0; k < 8; ++k) {
    double p[3] = {(k & 4) ? b[3] : b[0], (k & 2) ? b[4] : b[1], (k & 1) ? b[5] : b[2]};
    for (int a = 0; a < 3; ++a)
      corners[k][a] = p[0] * m.matrix[0][a] + p[1] * m.matrix[1][a] + p[2] * m.matrix[2][a] +
                      m.matrix[3][a];
  }
  for (const TvrClipPlane& pl : s.planes) {
    bool all_out = true;
    for (const auto& c : corners)
      if (pl.plane[0] * c[0] + pl.plane[1] * c[1] + pl.plane[2] * c[2] + pl.plane[3] >= 0) {
        all_out = false;
        break;
      }
    if (all_out) return false;
  }
  return true;
}

int walk_naive(const Scene& s, size_t i) {
  if (i >= s.boxes.size() || !naive_visible(s, s.boxes[i])) return 0;
  int kept = 1;
  for (size_t k = 8 * i + 1; k <= 8 * i + 8; ++k) kept += walk_naive(s, k);
  return kept;
}

void BM_ClassifyHierarchy(benchmark::State& state) {
  const Volume& v = kVolumes[state.range(0)];
  Scene s;
  make_scene(v, state.range(1) != 0, &s);
  TvrCullState start{};
  start.draw_mask = 1;
  start.test_flags = TVR_CULL_VIEW;
  start.zone_codes = start.saved_zone_codes = TVR_CLIP_STATE_RESET;
  benchpair::Pair pair(benchpair::Side::Peer);
  int ours = 0, naive = 0;
  for (auto _ : state) {
    pair.run([&] { for (int r = 0; r < 20; ++r) ours = walk_ours(s, 0, start); },
             [&] { for (int r = 0; r < 20; ++r) naive = walk_naive(s, 0); },
             20.0 * static_cast<double>(s.boxes.size()));
    benchmark::DoNotOptimize(ours);
    benchmark::DoNotOptimize(naive);
  }
  pair.report(state);
  state.counters["boxes"] = static_cast<double>(s.boxes.size());
  state.counters["kept_ours"] = ours;
  state.counters["kept_naive"] = naive;
  state.SetLabel(std::string(v.persp ? "perspective" : "orthographic") +
                 (state.range(1) ? ", mostly inside" : ", half outside"));
}
BENCHMARK(BM_ClassifyHierarchy)->Args({0, 1})->Args({1, 1})->Args({0, 0})->Args({1, 0});

}  // namespace
