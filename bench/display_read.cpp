// A part of about a million triangles (text and binary bodies) read into
// the model display-data table, against reading the same file's bytes raw,
// in one row per body: the ratio is ours / raw. Goals: binary within 5x,
// text within 10x.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "display/dl.h"
#include "display/mdd.h"
#include "meshpart.h"
#include "pair.h"
#include "ugc/ugc_startup.h"
#include "display/dl_read.h"

namespace {

std::string part_file(bool binary) {
  // Removed with the parts when the program ends.
  static const std::string dir = benchpair::scratchDir("bench_display");
  std::string name = binary ? "million_bin" : "million_text";
  std::string path = dir + "/" + name + ".prt";
  if (std::FILE* f = std::fopen((path + ".1").c_str(), "rb")) {
    std::fclose(f);
    return path;
  }
  tvri_dl_read_install();
  ugc_startup();
  meshpart::PartOptions o;
  o.binary = binary;
  std::string error;
  // 500 bands of 1000 segments: 1,000,000 triangles in 500 strips.
  meshpart::write_part(dir, name, meshpart::sphere(10, 500, 1000), o, &error);
  return path;
}

int load(const std::string& path) {
  std::u16string w(path.begin(), path.end());
  tvr_stream* s = tvri_tvr_stream_create(w.c_str());
  int rc = tvri_tvr_stream_resolve(s, nullptr, nullptr, nullptr);
  if (rc == 0) rc = tvri_tvr_stream_open(s);
  if (rc == 0) rc = tvri_mdd_read_file(s);
  tvri_tvr_stream_close(s);
  tvri_tvr_stream_free(&s);
  tvri_mdd_clear();
  return rc;
}

void BM_ReadPart(benchmark::State& state) {
  std::string path = part_file(state.range(0) != 0);
  benchpair::Pair pair(benchpair::Side::Floor);
  size_t bytes = 0;
  for (auto _ : state) {
    int rc = 0;
    pair.run([&] { rc = load(path); }, [&] { bytes = benchpair::rawRead(path + ".1"); }, 1);
    if (rc != 0) state.SkipWithError("the part did not read");
  }
  pair.report(state);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ReadPart)->Arg(0)->Arg(1)->ArgName("binary")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
