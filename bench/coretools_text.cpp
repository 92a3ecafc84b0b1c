// Core text: the formatter's reused per-thread buffers, code-set conversion
// by mode, and the full wildcard matcher.
#include <benchmark/benchmark.h>

#include <string>

#include "coretools/codeset.h"
#include "coretools/lang.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wildcard.h"

namespace {

void BM_FormatMixed(benchmark::State& state) {
  const wchar16 name[] = u"assembly_part_0042.prt";
  for (auto _ : state) {
    char* r = vyk_sprintf(nullptr, "%-20ws %5d %12.4e %s", name, 42, 12345.678, "done");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_FormatMixed);

void BM_StringRoundTrip(benchmark::State& state) {
  int mode = static_cast<int>(state.range(0));
  lang_set_mode(mode);
  std::string narrow = mode == 1 ? std::string(200, '\xB0') : std::string(400, 'a');
  if (mode == 1)
    for (size_t i = 1; i < narrow.size(); i += 2) narrow[i] = '\xA1';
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

}  // namespace
