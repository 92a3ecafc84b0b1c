// Products of graphics matrix records with and without the summary-word fast
// paths, against Eigen's affine product.
#include <benchmark/benchmark.h>

#include <Eigen/Geometry>
#include <cmath>
#include <string>

#include "numerics/tvrmatrix.h"
#include "pair.h"

namespace {
TvrM4x3 Record(int kind) {
  TvrM4x3 m;
  tvrM4x3Identity(&m);
  const double c = std::cos(0.7), s = std::sin(0.7);
  switch (kind) {
    case 0:  // identity
      break;
    case 1:  // translation
      m.matrix[3][0] = 1;
      m.matrix[3][1] = 2;
      m.matrix[3][2] = 3;
      break;
    case 2:  // uniform scale
      m.matrix[0][0] = m.matrix[1][1] = m.matrix[2][2] = 2;
      break;
    default:  // rotation about z with translation
      m.matrix[0][0] = c;
      m.matrix[0][1] = s;
      m.matrix[1][0] = -s;
      m.matrix[1][1] = c;
      m.matrix[3][0] = 4;
      break;
  }
  m.summary = 0;
  tvrM4x3ComputeData(&m, 1, 0.0);
  return m;
}

// The same record with a summary that claims every element differs, so the
// product takes its general path.
TvrM4x3 General(TvrM4x3 m) {
  m.summary |= 0x7777;
  return m;
}

const char *const kNames[] = {"identity", "translation", "scale", "rotation"};

void BM_RecordProduct(benchmark::State &state) {
  const bool fast = state.range(2) != 0;
  TvrM4x3 a = Record(int(state.range(0))), b = Record(int(state.range(1))), out;
  if (!fast) {
    a = General(a);
    b = General(b);
  }
  for (auto _ : state) {
    tvrM4x3MultM4x3(&a, &b, &out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(kNames[state.range(0)]) + " x " + kNames[state.range(1)] +
                 (fast ? " (summary)" : " (general)"));
}

void RecordArgs(benchmark::internal::Benchmark *b) {
  for (int i = 0; i < 4; i++)
    for (int fast = 1; fast >= 0; fast--) b->Args({i, 3, fast});
  b->Args({3, 0, 1});
  b->Args({3, 1, 1});
  b->Args({3, 2, 1});
}
BENCHMARK(BM_RecordProduct)->Apply(RecordArgs);

void BM_EigenAffineProduct(benchmark::State &state) {
  Eigen::Affine3d a = Eigen::Affine3d::Identity(), b;
  b = Eigen::AngleAxisd(0.7, Eigen::Vector3d::UnitZ()) * Eigen::Translation3d(4, 0, 0);
  a.translate(Eigen::Vector3d(1, 2, 3));
  Eigen::Affine3d out;
  for (auto _ : state) {
    out = a * b;
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EigenAffineProduct);

// The general path (rotation with translation, both summaries claiming
// every element) against Eigen's affine product in one row, batches of
// each taking turns at running first; the ratio is ours / Eigen (a peer).
void BM_GeneralProductAgainstEigen(benchmark::State &state) {
  TvrM4x3 a = General(Record(3)), b = General(Record(3)), out;
  Eigen::Affine3d ea(Eigen::AngleAxisd(0.7, Eigen::Vector3d::UnitZ()));
  ea.translation() << 4, 0, 0;
  Eigen::Affine3d eb = ea, eout;
  constexpr int kBatch = 4096;
  benchpair::Pair pair(benchpair::Side::Peer);
  for (auto _ : state) {
    pair.run(
        [&] {
          for (int i = 0; i < kBatch; i++) {
            tvrM4x3MultM4x3(&a, &b, &out);
            benchmark::DoNotOptimize(out);
            benchmark::ClobberMemory();
          }
        },
        [&] {
          for (int i = 0; i < kBatch; i++) {
            eout = ea * eb;
            benchmark::DoNotOptimize(eout);
            benchmark::ClobberMemory();
          }
        },
        kBatch);
  }
  pair.report(state);
}
BENCHMARK(BM_GeneralProductAgainstEigen);

void BM_RecordInverse(benchmark::State &state) {
  const TvrM4x3 m = Record(3);
  TvrM4x3 out;
  for (auto _ : state) {
    tvrM4x3Inverse(&m, &out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RecordInverse);

void BM_EigenAffineInverse(benchmark::State &state) {
  Eigen::Affine3d m(Eigen::AngleAxisd(0.7, Eigen::Vector3d::UnitZ()));
  m.translation() << 4, 0, 0;
  Eigen::Affine3d out;
  for (auto _ : state) {
    out = m.inverse(Eigen::Isometry);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_EigenAffineInverse);
}  // namespace
