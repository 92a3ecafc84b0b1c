// Compress-stream speed against ncompress (the program, timed as a child
// on the same bytes), and buffered portion reads with read-ahead against a
// raw read(2) of the same file. Prints ours and the peer with the ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "basictk/life/zom_life.h"
#include "main/zom_bench_table.h"
#include "basictk/baselib/thr.h"
#include "ugc/ugc_buf.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_lzw.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_startup.h"
#include "ugc/ugc_tag.h"

namespace {

// 64 MiB, 67,108,864 bytes. Each data set is cut to exactly this length, and the buffered read
// must add up to it.
constexpr size_t kSize = 64u << 20;
// Keys look like "compress/0/ours". The benchmarks build them and main spells them out again for
// print_ratio, so the two spellings must stay equal or the row drops out of the table.
std::map<std::string, std::vector<double>> g_seconds;  // per iteration, by name

// The process id keeps two runs on one machine apart, while the same stem gives the same path
// throughout one run.
std::string tmp(const char* stem) { return std::string("/tmp/ugcbench_") + stem + std::to_string(getpid()); }

// which must be 0 or 1, as it indexes sets unchecked. A set is built on its first use and then
// kept, so callers may hold the reference, and building falls outside the timed code. The seeds
// are fixed (1 and 2), so ours and the peer get the same bytes.
const std::vector<unsigned char>& data(int which) {
  static std::vector<unsigned char> sets[2];
  std::vector<unsigned char>& d = sets[which];
  if (d.empty()) {
    std::mt19937 rng(which + 1);
    char line[128];
    while (d.size() < kSize) {
      int n;
      // Dividing by 8 leaves 2000 possible coordinates, 0.0000 to 249.8750 in steps of 0.125, and
      // the third has only 64, up to 15.7500, so digit strings recur as they would for shared
      // points.
      if (which == 0)  // mesh-like: point rows with shared values
        n = std::snprintf(line, sizeof line, "3 %.4f %.4f %.4f 0 0 1 %u\n", (rng() % 2000) / 8.0,
                          (rng() % 2000) / 8.0, (rng() % 64) / 4.0, unsigned(rng() % 16));
      else  // text-like: record lines of a text body
        n = std::snprintf(line, sizeof line, "%u %u value_%u with words %u\n", unsigned(rng() % 6),
                          unsigned(rng() % 300), unsigned(rng() % 5000), unsigned(rng() % 100));
      d.insert(d.end(), line, line + n);
    }
    // The loop overshoots by part of a line. The cut brings the set to kSize, even in the middle
    // of a record.
    d.resize(kSize);
  }
  return d;
}

void write_file(const std::string& path, const unsigned char* p, size_t n) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(p, 1, n, f);
  std::fclose(f);
}

// system() returns when the command has ended, so the time includes starting the shell and the
// program, and the program's reading and writing of its files. Our side is timed in memory,
// without those costs.
double run_child(const std::string& cmd) {
  auto t0 = std::chrono::steady_clock::now();
  int rc = std::system(cmd.c_str());
  (void)rc;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The benchmarks are registered with UseManualTime, so each iteration has to report its own time
// here. The same figure goes to the library's report and to the medians main prints.
void record(benchmark::State& state, const std::string& name, double secs) {
  state.SetIterationTime(secs);
  g_seconds[name].push_back(secs);
}

void BM_OursCompress(benchmark::State& state) {
  const auto& d = data(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    int64_t n = 0;
    unsigned char* z = lzw_compress_all(d.data(), static_cast<int64_t>(d.size()), LZW_KIND_BLOCK, &n);
    // The clock stops before the result is freed, so the release is not counted.
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    lzw_mem_free(&z);
    record(state, "compress/" + std::to_string(state.range(0)) + "/ours", s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}

void BM_NcompressCompress(benchmark::State& state) {
  const auto& d = data(static_cast<int>(state.range(0)));
  std::string in = tmp("in"), out = tmp("out");
  // Written once before the loop, so making the input is not part of the child's time.
  write_file(in, d.data(), d.size());
  for (auto _ : state)
    record(state, "compress/" + std::to_string(state.range(0)) + "/ncompress",
           run_child("compress -b16 -c < " + in + " > " + out));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
  std::remove(in.c_str());
  std::remove(out.c_str());
}

void BM_OursDecompress(benchmark::State& state) {
  const auto& d = data(static_cast<int>(state.range(0)));
  int64_t zn = 0;
  // Compressed once outside the clock. Each iteration unpacks this same buffer, which is freed
  // only after the loop.
  unsigned char* z = lzw_compress_all(d.data(), static_cast<int64_t>(d.size()), LZW_KIND_BLOCK, &zn);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    int64_t n = 0;
    unsigned char* back = lzw_uncompress_all(z, zn, &n);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The check compares lengths, not contents.
    if (n != static_cast<int64_t>(d.size())) state.SkipWithError("round trip failed");
    lzw_mem_free(&back);
    record(state, "decompress/" + std::to_string(state.range(0)) + "/ours", s);
  }
  lzw_mem_free(&z);
  // The rate counts uncompressed bytes, as in the compress rows, so the two directions can be
  // compared.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}

void BM_NcompressDecompress(benchmark::State& state) {
  const auto& d = data(static_cast<int>(state.range(0)));
  std::string in = tmp("z"), out = tmp("back");
  int64_t zn = 0;
  unsigned char* z = lzw_compress_all(d.data(), static_cast<int64_t>(d.size()), LZW_KIND_BLOCK, &zn);
  write_file(in, z, static_cast<size_t>(zn));  // the same compressed bytes for both
  lzw_mem_free(&z);
  for (auto _ : state)
    record(state, "decompress/" + std::to_string(state.range(0)) + "/ncompress",
           run_child("compress -d -c < " + in + " > " + out));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
  std::remove(in.c_str());
  std::remove(out.c_str());
}

const std::string& portion_file() {
  // The lambda runs on the first call only; later calls, main's clean-up among them, just get the
  // path.
  static std::string path = [] {
    ugc_startup();
    std::string p = tmp("portion") + ".ugc";
    // Widening char by char is enough because the path is plain ASCII.
    std::u16string w(p.begin(), p.end());
    ugc_file* f = ugc_open_output(w.c_str(), 4, 1268, nullptr, nullptr, nullptr);
    const auto& d = data(0);
    ugc_write_binary_tag_low(f, u"Data", d.data(), static_cast<int64_t>(d.size()), 0, 0);
    ugc_close_write(f);
    return p;
  }();
  return path;
}

void BM_BufferedRead(benchmark::State& state) {
  if (!zom_life_start(kZomBenchLayer)) std::abort();
  const std::string& p = portion_file();
  std::u16string w(p.begin(), p.end());
  // Argument 0 is reported as plain and 2 as read-ahead. The previous mode is put back after the
  // loop, so the setting does not carry over to what runs next.
  int old = ugc_set_thread_mode(static_cast<int>(state.range(0)));
  std::vector<char> piece(1 << 16);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    ugc_file* f = ugc_open_input(w.c_str(), 4, nullptr, nullptr, nullptr, nullptr);
    int64_t total = 0, got;
    // A portion read goes through three phases: START and FINISH pass no buffer, and CONTINUE is
    // repeated until it returns 0 or less. With full 64 KiB pieces that is 1024 calls that deliver
    // data.
    ugc_read_binary_tagstruct_low(f, u"Data", nullptr, 0, UGC_PHASE_START);
    while ((got = ugc_read_binary_tagstruct_low(f, u"Data", piece.data(), 1 << 16, UGC_PHASE_CONTINUE)) > 0)
      total += got;
    ugc_read_binary_tagstruct_low(f, u"Data", nullptr, 0, UGC_PHASE_FINISH);
    ugc_close(f);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (total != static_cast<int64_t>(kSize)) state.SkipWithError("short read");
    record(state, std::string("read/") + (state.range(0) ? "read-ahead" : "plain"), s);
  }
  ugc_set_thread_mode(old);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_RawRead(benchmark::State& state) {
  const std::string& p = portion_file();
  // Page-aligned, the peer's best case: a destination a few bytes past a
  // page boundary (where a plain allocation may land) makes the kernel's copy
  // several times slower on some processors.
  constexpr size_t kBlock = 0x20000;
  // aligned_alloc wants a size that is a multiple of the alignment (131072 is 32 x 4096), and its
  // memory goes back through free, hence the deleter.
  std::unique_ptr<char, decltype(&std::free)> buf(static_cast<char*>(std::aligned_alloc(4096, kBlock)), &std::free);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    // Open and close are inside the clock here because they are in BM_BufferedRead too.
    int fd = open(p.c_str(), O_RDONLY);
    int64_t total = 0;
    ssize_t n;
    while ((n = read(fd, buf.get(), kBlock)) > 0) total += n;
    close(fd);
    benchmark::DoNotOptimize(total);
    record(state, "read/raw", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

BENCHMARK(BM_OursCompress)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NcompressCompress)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OursDecompress)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NcompressDecompress)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BufferedRead)->Arg(0)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_RawRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

// The median iteration: one slow run on a shared machine does not decide.
double median(std::vector<double> v) {
  // v is a copy, so sorting leaves the recorded order alone. It must not be empty; with an even
  // count the upper middle value is taken, index 2 of 4.
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void print_ratio(const char* what, const std::string& ours, const std::string& peer) {
  // A run filtered to some benchmarks leaves names unrecorded, and then the row is skipped. The
  // test also keeps operator[] below from adding an empty vector, which median could not take.
  if (!g_seconds.count(ours) || !g_seconds.count(peer)) return;
  double a = median(g_seconds[ours]), b = median(g_seconds[peer]);
  // Below 1 means ours is faster: 0.30 s against 0.40 s prints 0.75. The peer's label is what
  // follows the last slash, "ncompress" or "raw".
  std::printf("%-34s ours %8.3f s  %-10s %8.3f s  ratio %.2f\n", what, a,
              peer.substr(peer.rfind('/') + 1).c_str(), b, a / b);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!zom_life_start(kZomBenchLayer)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\n(median iterations; ratio = ours / peer time; goals: compress and decompress <= 1, read <= 1.5)\n");
  print_ratio("compress mesh-like", "compress/0/ours", "compress/0/ncompress");
  print_ratio("compress text-like", "compress/1/ours", "compress/1/ncompress");
  print_ratio("decompress mesh-like", "decompress/0/ours", "decompress/0/ncompress");
  print_ratio("decompress text-like", "decompress/1/ours", "decompress/1/ncompress");
  print_ratio("buffered read, read-ahead", "read/read-ahead", "read/raw");
  print_ratio("buffered read, plain", "read/plain", "read/raw");
  // If no read benchmark ran, this call writes the file first and then removes it.
  std::remove(portion_file().c_str());
  zom_life_stop();
  return 0;
}
