// Hot paths of the typed-object runtime: attach/release, tagged-value
// copies, sequence appends and dictionary lookups.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "zaz/cipstd/xdict.h"
#include "zaz/cipstd/xseq.h"

namespace {

void BM_AttachRelease(benchmark::State& state) {
  xptr<intseq> s(intseq::create());
  for (auto _ : state) {
    xptr<intseq> copy = s;
    benchmark::DoNotOptimize(copy.get());
  }
}
BENCHMARK(BM_AttachRelease);

void BM_AnyCopyString(benchmark::State& state) {
  xany a;
  a.assignString(xstring("a tagged text"));
  for (auto _ : state) {
    xany b = a;
    benchmark::DoNotOptimize(b.kind());
  }
}
BENCHMARK(BM_AnyCopyString);

void BM_IntSeqAppend(benchmark::State& state) {
  for (auto _ : state) {
    xptr<intseq> s(intseq::create());
    for (int i = 0; i < state.range(0); ++i) s->append(i);
    benchmark::DoNotOptimize(s->count());
  }
}
BENCHMARK(BM_IntSeqAppend)->Arg(64)->Arg(4096);

void BM_IntDictGet(benchmark::State& state) {
  std::vector<std::string> keys;
  xptr<intdict> d(intdict::create());
  for (int i = 0; i < state.range(0); ++i) {
    keys.push_back("key" + std::to_string(i));
    d->set(keys.back().c_str(), i);
  }
  size_t i = 0;
  for (auto _ : state) {
    xint v = 0;
    benchmark::DoNotOptimize(d->get(keys[i++ % keys.size()].c_str(), v));
  }
}
BENCHMARK(BM_IntDictGet)->Arg(32)->Arg(4096);

}  // namespace
