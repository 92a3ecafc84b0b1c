// Hot paths of the typed-object runtime: attach/release, tagged-value
// copies, sequence appends and dictionary lookups.
#include "pair.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "zaz/cipstd/xdict.h"
#include "zaz/cipstd/xseq.h"

namespace {

// Times small operations of the typed-object runtime: the first four benchmarks alone, the last
// two paired with a standard container. Copy and lookup benchmarks prepare their objects before
// the loop, so only the operation counts, while the append benchmarks create a new sequence each
// time and so include its creation and release. In this first one, s holds the object throughout,
// so dropping the copy never destroys it.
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
    // The keys are made beforehand and visited in turn, so every lookup hits: with 32 keys, step
    // 33 asks for key1. The argument must be above zero, as it becomes the divisor.
    benchmark::DoNotOptimize(d->get(keys[i++ % keys.size()].c_str(), v));
  }
}
BENCHMARK(BM_IntDictGet)->Arg(32)->Arg(4096);

void BM_IntDictGetVsUnorderedMap(benchmark::State& state) {
  std::vector<std::string> keys;
  xptr<intdict> d(intdict::create());
  std::unordered_map<std::string, int> peer;
  for (int i = 0; i < state.range(0); ++i) {
    keys.push_back("key" + std::to_string(i));
    d->set(keys.back().c_str(), i);
    peer.emplace(keys.back(), i);
  }
  constexpr int kBatch = 1000;
  benchpair::Pair pair(benchpair::Side::Peer);
  size_t at = 0;
  long sum = 0;
  for (auto _ : state) {
    // Both sides must look up the same keys, so the peer rewinds to this start. With 32 keys a
    // batch of 1000 ends 8 keys further round, where the next one begins.
    const size_t from = at;
    pair.run([&] {
               for (int i = 0; i < kBatch; ++i) {
                 xint v = 0;
                 d->get(keys[at++ % keys.size()].c_str(), v);
                 sum += v;
               }
             },
             [&] {
               at = from;
               // The result of find is used without a test for end(), which holds because the map
               // was filled from this same key list.
               for (int i = 0; i < kBatch; ++i) sum += peer.find(keys[at++ % keys.size()])->second;
             },
             kBatch);
  }
  // Using the sum keeps the compiler from dropping the lookups that feed it.
  benchmark::DoNotOptimize(sum);
  pair.report(state);
}
BENCHMARK(BM_IntDictGetVsUnorderedMap)->Arg(32)->Arg(4096);

// A run of string appends (a conflict's items, a SOAP answer's strings)
// against std::vector's: the time per append must not grow with the run.
void BM_StringSeqAppendVsVector(benchmark::State& state) {
  const xstring item("/UG/doc//item/FILE");
  // At 18 characters the text exceeds the 15 that libstdc++ stores inside a std::string, so there
  // each push_back allocates for its copy.
  const std::string peerItem(item.narrowText());
  benchpair::Pair pair(benchpair::Side::Peer);
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    pair.run([&] {
               xptr<stringseq> s(stringseq::create());
               for (int i = 0; i < n; ++i) s->append(item);
               benchmark::DoNotOptimize(s->count());
             },
             [&] {
               std::vector<std::string> v;
               for (int i = 0; i < n; ++i) v.push_back(peerItem);
               benchmark::DoNotOptimize(v.size());
             },
             n);
  }
  pair.report(state);
}
BENCHMARK(BM_StringSeqAppendVsVector)->Arg(1000)->Arg(100000);

}  // namespace
