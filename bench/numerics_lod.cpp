// Level-of-detail builder against meshoptimizer's edge-collapse simplifier on
// the same meshes and target counts: build time, output size, open edges and,
// on the small meshes, the symmetric Hausdorff distance (vertex samples,
// relative to the box diagonal). The tori of 10k, 100k and 1M triangles at a
// fixed target of 2000 show how the cost grows with the input. The pair rows
// run one build of each per iteration and give both processor times and
// their ratio (ours / meshoptimizer), which a loaded machine shifts less than
// two separate rows.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cmath>
#include <map>
#include <vector>

#include "numerics/tests/lod_test_util.h"
#include "pair.h"

using namespace lodtest;

namespace {

struct Mesh {
  std::vector<float> positions;  // 3 per vertex
  std::vector<unsigned> indices;
  Soup soup;
  double diagonal = 1;
};

Mesh from_soup(const Soup &s) {
  Mesh m;
  m.soup = s;
  std::map<Vec, unsigned> weld;
  Vec lo = {1e300, 1e300, 1e300}, hi = {-1e300, -1e300, -1e300};
  for (size_t i = 0; i < s.size(); i += 3) {
    const Vec p = {s[i], s[i + 1], s[i + 2]};
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::fmin(lo[a], p[a]);
      hi[a] = std::fmax(hi[a], p[a]);
    }
    auto [it, fresh] = weld.emplace(p, static_cast<unsigned>(m.positions.size() / 3));
    if (fresh) m.positions.insert(m.positions.end(), {float(p[0]), float(p[1]), float(p[2])});
    m.indices.push_back(it->second);
  }
  const Vec d = sub(hi, lo);
  m.diagonal = std::sqrt(dot(d, d));
  return m;
}

Soup torus_soup(double big, double small, int nu, int nv) {
  auto at = [&](int i, int j) {
    const double u = 2 * M_PI * (i % nu) / nu, v = 2 * M_PI * (j % nv) / nv;
    return Vec{(big + small * std::cos(v)) * std::cos(u), (big + small * std::cos(v)) * std::sin(u),
               small * std::sin(v)};
  };
  Soup s;
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      add_tri(s, at(i, j), at(i + 1, j), at(i + 1, j + 1));
      add_tri(s, at(i, j), at(i + 1, j + 1), at(i, j + 1));
    }
  return s;
}

// 0 sphere (8192 triangles), 1 torus (12288), 2, 3, 4 tori of 10k, 100k
// and 1M triangles.
const Mesh &mesh(int id) {
  static const Mesh sphere = from_soup(sphere_mesh(1.0, 5));
  static const Mesh torus = from_soup(torus_soup(2.0, 0.6, 128, 48));
  static const Mesh *tori[3] = {};
  static const int grid[3][2] = {{100, 50}, {316, 158}, {1000, 500}};
  if (id == 0) return sphere;
  if (id == 1) return torus;
  const Mesh *&t = tori[id - 2];
  if (!t) t = new Mesh(from_soup(torus_soup(2.0, 0.6, grid[id - 2][0], grid[id - 2][1])));
  return *t;
}

// Directed edges (between welded positions) without their reverse: 0 for a
// closed, consistently oriented surface.
int open_edges(const Soup &s) {
  std::map<Vec, int> weld;
  std::map<std::pair<int, int>, int> edges;
  auto id = [&](size_t at) {
    return weld.emplace(Vec{s[at], s[at + 1], s[at + 2]}, static_cast<int>(weld.size()))
        .first->second;
  };
  for (size_t t = 0; t < s.size(); t += 9) {
    const int v[3] = {id(t), id(t + 3), id(t + 6)};
    for (int k = 0; k < 3; ++k)
      if (v[k] != v[(k + 1) % 3]) ++edges[{v[k], v[(k + 1) % 3]}];
  }
  int open = 0;
  for (const auto &[e, n] : edges) {
    const auto rev = edges.find({e.second, e.first});
    const int back = rev == edges.end() ? 0 : rev->second;
    if (n > back) open += n - back;
  }
  return open;
}

double one_sided(const Soup &from, const Soup &to) {
  double worst = 0;
  for (size_t i = 0; i < from.size(); i += 3)
    worst = std::fmax(worst, distance_to_soup({from[i], from[i + 1], from[i + 2]}, to));
  return worst;
}

void report(benchmark::State &state, const Mesh &m, const Soup &out) {
  state.counters["triangles"] = static_cast<double>(out.size() / 9);
  state.counters["open_edges"] = open_edges(out);
  state.counters["s_per_input_tri"] = benchmark::Counter(
      static_cast<double>(m.soup.size() / 9), benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
  if (m.soup.size() / 9 > 20000) return;  // vertex-sample distance is quadratic
  const double h = std::fmax(one_sided(out, m.soup), one_sided(m.soup, out));
  state.counters["hausdorff"] = h / m.diagonal;
}

void BM_LodBuild(benchmark::State &state) {
  const Mesh &m = mesh(static_cast<int>(state.range(0)));
  const int target = static_cast<int>(state.range(1));
  Input in(m.soup);
  Soup out;
  for (auto _ : state) {
    Output o;
    lod_build(in.list, nullptr, 0, 0, 0, target, nullptr, o.out);
    state.PauseTiming();
    out.clear();
    o.each_triangle([&](const lod_vertex *a, const lod_vertex *b, const lod_vertex *c) {
      add_tri(out, {a->x, a->y, a->z}, {b->x, b->y, b->z}, {c->x, c->y, c->z});
    });
    state.ResumeTiming();
  }
  report(state, m, out);
}

size_t meshopt_build(const Mesh &m, size_t target, std::vector<unsigned> &dst) {
  return meshopt_simplify(dst.data(), m.indices.data(), m.indices.size(), m.positions.data(),
                          m.positions.size() / 3, sizeof(float) * 3, target, 1.0f, 0, nullptr);
}

void BM_MeshoptSimplify(benchmark::State &state) {
  const Mesh &m = mesh(static_cast<int>(state.range(0)));
  const size_t target = static_cast<size_t>(state.range(1)) * 3;
  std::vector<unsigned> dst(m.indices.size());
  size_t n = 0;
  for (auto _ : state) {
    n = meshopt_build(m, target, dst);
    benchmark::DoNotOptimize(dst.data());
  }
  Soup out;
  for (size_t i = 0; i < n; i += 3) {
    Vec v[3];
    for (int c = 0; c < 3; ++c)
      for (int a = 0; a < 3; ++a) v[c][a] = m.positions[dst[i + c] * 3 + a];
    add_tri(out, v[0], v[1], v[2]);
  }
  report(state, m, out);
}

// Mesh (0 sphere, 1 torus) and the targets of levels 2 and 4; then the
// three tori at target 2000.
void Args(benchmark::internal::Benchmark *b) {
  for (int id : {0, 1}) {
    const int n = id == 0 ? 8192 : 12288;
    for (int level : {2, 4}) b->Args({id, lod_target_triangle_count(n, level)});
  }
  for (int id : {2, 3, 4}) b->Args({id, 2000});
}

void BM_LodVsMeshopt(benchmark::State &state) {
  const Mesh &m = mesh(static_cast<int>(state.range(0)));
  const int target = static_cast<int>(state.range(1));
  Input in(m.soup);
  std::vector<unsigned> dst(m.indices.size());
  benchpair::Pair pair(benchpair::Side::Peer);
  for (auto _ : state) {
    Output o;
    pair.run([&] { lod_build(in.list, nullptr, 0, 0, 0, target, nullptr, o.out); },
             [&] { benchmark::DoNotOptimize(meshopt_build(m, static_cast<size_t>(target) * 3, dst)); },
             1);
  }
  pair.report(state);
}

BENCHMARK(BM_LodBuild)->Apply(Args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshoptSimplify)->Apply(Args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LodVsMeshopt)->Apply(Args)->Unit(benchmark::kMillisecond);

}  // namespace
