// A benchmark program's main: the table, the benchmarks, the stops.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "basictk/life/zom_life.h"
#include "main/zom_bench_table.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!zom_life_start(kZomBenchLayer)) {
    std::fprintf(stderr, "the start-up table did not start: %s\n", zom_life_failure());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  zom_life_stop();
  return 0;
}
