// Triangulation of glyph-like contour sets by the trapezoid sweep, against
// the GLU tessellator on the same contours; and the splitting of
// self-crossing polylines into loops.
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "basictk/ctmemmgr/xar.h"
#include "numerics/polygon.h"
#include "numerics/triangulate.h"
#include "pair.h"

namespace {

struct Contour {
  std::vector<double> pts;  // x, y, z
  bool hole;
};

void ellipse(std::vector<Contour> &out, double cx, double cy, double rx, double ry, int n,
             bool hole) {
  Contour c{{}, hole};
  for (int i = 0; i < n; i++) {
    // Clockwise for outer boundaries, counter-clockwise for holes.
    double a = (hole ? 1 : -1) * 2 * M_PI * i / n;
    c.pts.insert(c.pts.end(), {cx + rx * std::cos(a), cy + ry * std::sin(a), 0.0});
  }
  out.push_back(c);
}

// A line of text: glyphs shaped like "8", "O" and "B"-like bowls, each curve
// flattened into per_curve points, in font-unit coordinates.
std::vector<Contour> glyph_line(int glyphs, int per_curve) {
  std::vector<Contour> out;
  for (int g = 0; g < glyphs; g++) {
    double x0 = 1200.0 * g;
    switch (g % 3) {
      case 0: {  // "8": a waisted outline and two bowls
        Contour c{{}, false};
        for (int i = 0; i < 4 * per_curve; i++) {
          double a = -2 * M_PI * i / (4 * per_curve);
          double r = 1.0 - 0.35 * std::cos(2 * a);
          c.pts.insert(c.pts.end(), {x0 + 500 * r * std::cos(a), 700 * r * std::sin(a), 0.0});
        }
        out.push_back(c);
        ellipse(out, x0, 490, 150, 170, 2 * per_curve, true);
        ellipse(out, x0, -490, 150, 170, 2 * per_curve, true);
        break;
      }
      case 1:  // "O"
        ellipse(out, x0, 0, 450, 700, 4 * per_curve, false);
        ellipse(out, x0, 0, 300, 520, 4 * per_curve, true);
        break;
      default:  // a stem with two bowls beside it
        ellipse(out, x0, 350, 420, 330, 3 * per_curve, false);
        ellipse(out, x0, 350, 250, 180, 2 * per_curve, true);
        ellipse(out, x0, -380, 440, 300, 3 * per_curve, false);
        ellipse(out, x0, -380, 270, 160, 2 * per_curve, true);
        break;
    }
  }
  return out;
}

int count_triangle(tri_link *, void *, void *context) {
  ++*static_cast<long *>(context);
  return 0;
}

// One triangulation of the contours by the sweep, its triangles counted.
void sweep(const std::vector<Contour> &contours, long *triangles) {
  contour_set *set = nullptr;
  contour_set_create(&set);
  for (auto &c : contours)
    contour_set_add_contour(set, 0, static_cast<int>(c.pts.size() / 3), c.pts.data());
  contour_set_triangulate(set, count_triangle, triangles, nullptr);
  contour_set_free(set);
}

void BM_TrapezoidSweep(benchmark::State &state) {
  auto contours = glyph_line(12, static_cast<int>(state.range(0)));
  long triangles = 0;
  for (auto _ : state) sweep(contours, &triangles);
  state.counters["triangles/run"] = benchmark::Counter(
      static_cast<double>(triangles), benchmark::Counter::kAvgIterations);
}

void glu_vertex(void *, void *user) { ++*static_cast<long *>(user); }
void glu_edge(GLboolean) {}

// A GLU tessellator set up as the sweep triangulates (odd winding, z up),
// counting the vertices of its triangles.
struct Glu {
  GLUtesselator *tess = gluNewTess();
  long vertices = 0;
  Glu() {
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(glu_vertex));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<_GLUfuncptr>(glu_edge));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gluTessNormal(tess, 0, 0, 1);
  }
  ~Glu() { gluDeleteTess(tess); }
  void run(const std::vector<Contour> &contours) {
    gluTessBeginPolygon(tess, &vertices);
    for (auto &c : contours) {
      gluTessBeginContour(tess);
      for (size_t i = 0; i < c.pts.size(); i += 3)
        gluTessVertex(tess, const_cast<double *>(&c.pts[i]), const_cast<double *>(&c.pts[i]));
      gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
  }
};

void BM_GluTessellator(benchmark::State &state) {
  auto contours = glyph_line(12, static_cast<int>(state.range(0)));
  Glu glu;
  for (auto _ : state) glu.run(contours);
  state.counters["triangles/run"] = benchmark::Counter(
      static_cast<double>(glu.vertices / 3), benchmark::Counter::kAvgIterations);
}

// The sweep and the GLU tessellator on the same contours in one row, each
// side a whole triangulation per batch, taking turns at running first; the
// ratio is ours / GLU's (a peer).
void BM_SweepAgainstGlu(benchmark::State &state) {
  auto contours = glyph_line(12, static_cast<int>(state.range(0)));
  Glu glu;
  long triangles = 0;
  benchpair::Pair pair(benchpair::Side::Peer);
  for (auto _ : state) pair.run([&] { sweep(contours, &triangles); }, [&] { glu.run(contours); }, 1);
  pair.report(state);
}

// A star polygon {n/2}: every edge crosses two others, so the polyline
// falls into n + 1 loops.
void BM_ExtractLoops(benchmark::State &state) {
  int n = static_cast<int>(state.range(0));
  std::vector<double> pts;
  for (int i = 0; i < n; i++) {
    double a = 2 * M_PI * ((2 * i) % n) / n;
    pts.insert(pts.end(), {std::cos(a), std::sin(a), 0.0});
  }
  for (auto _ : state) {
    void *arr = nullptr;
    xar_alloc_or_append(&arr, n, 3 * sizeof(double), 16, pts.data());
    void **loops = nullptr;
    int count = extract_polyline_loops(&arr, &loops);
    benchmark::DoNotOptimize(count);
    for (int k = 0; k < count; k++) XAR_FREE(&loops[k]);
    XAR_FREE(&loops);
    XAR_FREE(&arr);
  }
}

}  // namespace

BENCHMARK(BM_TrapezoidSweep)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_GluTessellator)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_SweepAgainstGlu)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(BM_ExtractLoops)->Arg(41)->Arg(161)->Arg(641);
