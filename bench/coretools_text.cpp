// Core text: the formatter's reused per-thread buffers, code-set conversion
// by mode, and the full wildcard matcher.
#include "pair.h"

#include <cstdio>
#include <string>
#include <vector>

#include "coretools/chunk_array.h"
#include "coretools/codeset.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/lang.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wildcard.h"

namespace {

using benchpair::Pair;

// Times formatting, conversion between narrow and 16-bit text, wildcard matching and chunked-array
// access. The mode given to lang_set_mode outlasts the call, so the format benchmarks set 0
// themselves and the round trip puts 0 back when it ends. This first benchmark passes no output
// buffer and takes the text from the returned pointer; the paired one writes into its own array.
void BM_FormatMixed(benchmark::State& state) {
  lang_set_mode(0);
  const wchar16 name[] = u"assembly_part_0042.prt";
  for (auto _ : state) {
    char* r = vyk_sprintf(nullptr, "%-20ws %5d %12.4e %s", name, 42, 12345.678, "done");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_FormatMixed);

// One conversion against snprintf of the same text (the peer gets the
// narrow form of the 16-bit argument).
void BM_FormatVsSnprintf(benchmark::State& state) {
  lang_set_mode(0);
  const wchar16 wide[] = u"assembly_part_0042.prt";
  const char narrow[] = "assembly_part_0042.prt";
  constexpr int kBatch = 100;
  // vyk_sprintf is given no size, so the array must hold the longest result: 30 padded characters,
  // the bar and the terminator, 32 in all.
  char out[128];
  Pair pair(benchpair::Side::Peer);
  const int which = static_cast<int>(state.range(0));
  for (auto _ : state) {
    pair.run([&] {
               for (int i = 0; i < kBatch; ++i) {
                 // The switch sits inside the loop on both sides, so both pay for it alike. Adding
                 // i changes the number each time; 12345.678 prints as 1.2346e+04, padded to 12
                 // characters.
                 switch (which) {
                   case 0: vyk_sprintf(out, "%-30ws|", wide); break;
                   case 1: vyk_sprintf(out, "%-30s|", narrow); break;
                   case 2: vyk_sprintf(out, "%8d|", 42 + i); break;
                   default: vyk_sprintf(out, "%12.4e|", 12345.678 + i); break;
                 }
                 benchmark::DoNotOptimize(out);
               }
             },
             [&] {
               for (int i = 0; i < kBatch; ++i) {
                 switch (which) {
                   case 0:
                   case 1: std::snprintf(out, sizeof out, "%-30s|", narrow); break;
                   case 2: std::snprintf(out, sizeof out, "%8d|", 42 + i); break;
                   default: std::snprintf(out, sizeof out, "%12.4e|", 12345.678 + i); break;
                 }
                 benchmark::DoNotOptimize(out);
               }
             },
             kBatch);
  }
  pair.report(state);
  state.SetLabel(which == 0 ? "%ws" : which == 1 ? "%s" : which == 2 ? "%d" : "%e");
}
BENCHMARK(BM_FormatVsSnprintf)->DenseRange(0, 3);

void BM_StringRoundTrip(benchmark::State& state) {
  int mode = static_cast<int>(state.range(0));
  lang_set_mode(mode);
  // Mode 1 gets 100 two-byte pairs, B0 then A1, since the loop below rewrites the odd positions;
  // other modes get 400 letters.
  std::string narrow = mode == 1 ? std::string(200, '\xB0') : std::string(400, 'a');
  if (mode == 1)
    for (size_t i = 1; i < narrow.size(); i += 2) narrow[i] = '\xA1';
  // Neither conversion is told the buffer size, so the room is set here: one 16-bit unit per input
  // byte, and four bytes per input byte on the way back, each with a terminator.
  std::u16string wide(narrow.size() + 1, u'\0');
  std::string back(narrow.size() * 4 + 1, '\0');
  for (auto _ : state) {
    strtows(wide.data(), narrow.c_str());
    wstostr(back.data(), wide.c_str());
    benchmark::DoNotOptimize(back.data());
  }
  lang_set_mode(0);
}
BENCHMARK(BM_StringRoundTrip)->Arg(0)->Arg(1)->Arg(8);

void BM_GlobMatch(benchmark::State& state) {
  std::string text = "src/coretools/tests/wildcard_test_really_long_name.cpp";
  for (auto _ : state) benchmark::DoNotOptimize(vyk_glob_match("src/*/tests/*_{test,bench}*.[ch]pp", text.c_str(), 1));
}
BENCHMARK(BM_GlobMatch);

// Element access by global index at 94 chunks against a vector index, with
// a short stride through the whole array (both read the same lines).
void BM_ChunkAccessVsVector(benchmark::State& state) {
  void** har = static_cast<void**>(har_alloc(sizeof(int), 4096));
  const int perChunk = har_chunk_max(&har);
  // Fills 93 chunks and half of the 94th; were a chunk 1024 elements, n would be 95744.
  const int n = perChunk * 93 + perChunk / 2;
  har_append(&har, n, nullptr);
  std::vector<int> v(static_cast<size_t>(n));
  constexpr int kBatch = 1000;
  Pair pair(benchpair::Side::Floor);
  unsigned x = 1;
  long sum = 0;
  for (auto _ : state) {
    // The peer restarts from this index, so both sides visit the same elements.
    const unsigned seed = x;
    pair.run([&] {
               for (int i = 0; i < kBatch; ++i) {
                 // The remainder keeps x within 0 to n - 1. A step of 17 ints is 68 bytes, so with
                 // 64-byte cache lines each access lands on a new line.
                 x = (x + 17) % n;
                 sum += *static_cast<int*>(har_locate(&har, static_cast<int>(x), nullptr, nullptr));
               }
             },
             [&] {
               x = seed;
               for (int i = 0; i < kBatch; ++i) {
                 x = (x + 17) % n;
                 sum += v[x];
               }
             },
             kBatch);
  }
  benchmark::DoNotOptimize(sum);
  pair.report(state);
  state.counters["chunks"] = static_cast<double>(XAR_COUNT(&har));
  har_free(&har);
}
BENCHMARK(BM_ChunkAccessVsVector);

}  // namespace
