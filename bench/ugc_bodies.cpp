// Reading a body of mesh records (strips of points, normals and colour
// indices) through the dictionary walker, against a raw read(2) of the same
// file and against Xerces-C's SAX parser over the same records as XML.
// The same records are also written as a binary (UGC22) body and read back
// through the walker, against a raw read of that file (a floor). UGC_BENCH_MB
// sets the text body's size (100 MB by default). Threads are on, as in the
// programs that read data files: a large body of a local file is read ahead
// by the file's thread.
//
// BM_BinaryNumbersInCache is the decoder's own floor: one strip's numbers as
// the binary body holds them (points, normals, colour indices), decoded
// again and again into the same arrays, which stay in the cache: what the
// decoding costs without writing fresh memory. Against the raw read it
// shows how much of the binary body's ratio is the output's size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "basictk/baselib/thr.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "pair.h"
#include "ugc/ugc22_code.h"
#include "ugc/ugc_buf.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_startup.h"
#include "ugc/ugc_text.h"
#include "ugc/ugc_walk.h"

namespace {

struct Strip {
  int32_t npts;
  double* points;  // npts * 3
  int32_t nnorm;
  float* normals;  // npts * 3
  int32_t ncol;
  int16_t* colours;
};

struct Body {
  int32_t nstrips;
  Strip* strips;
};

DD_TABLE g_strip_members[] = {
    {.name = "npts", .flags = DD_INT, .default_text = "0", .offset = offsetof(Strip, npts)},
    {.name = "points", .flags = DD_DOUBLE | DD_COUNTED_PTR, .length_field = "npts",
     .offset = offsetof(Strip, points)},
    {.name = "nnorm", .flags = DD_INT, .default_text = "0", .offset = offsetof(Strip, nnorm)},
    {.name = "normals", .flags = DD_FLOAT | DD_COUNTED_PTR, .length_field = "nnorm",
     .offset = offsetof(Strip, normals)},
    {.name = "ncol", .flags = DD_INT, .default_text = "0", .offset = offsetof(Strip, ncol)},
    {.name = "colours", .flags = DD_SHORT | DD_COUNTED_PTR, .length_field = "ncol",
     .offset = offsetof(Strip, colours)},
};
DD_TABLE g_body_members[] = {
    {.name = "nstrips", .flags = DD_INT, .default_text = "0", .offset = offsetof(Body, nstrips)},
    {.name = "strips", .flags = DD_RECORD | DD_COUNTED_PTR, .length_field = "nstrips",
     .size = sizeof(Strip), .members = g_strip_members, .member_count = 6,
     .offset = offsetof(Body, strips)},
};
DD_TABLE g_body = {.name = "Body", .flags = DD_RECORD, .size = sizeof(Body),
                   .members = g_body_members, .member_count = 2};

// Each run's figure by name (a row's median over its iterations, or each
// iteration's time): with repetitions the summary takes their median.
std::map<std::string, std::vector<double>> g_runs;
std::map<std::string, double> g_bytes;
std::string g_text_path, g_binary_path, g_xml;
int64_t g_text_bytes = 0, g_binary_bytes = 0;

int64_t file_size(const std::string& path) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return 0;
  std::fseek(in, 0, SEEK_END);
  int64_t n = std::ftell(in);
  std::fclose(in);
  return n;
}

void make_data() {
  if (!g_text_path.empty()) return;
  benchpair::lockingOn();
  ugc_startup();
  const char* env = std::getenv("UGC_BENCH_MB");
  int64_t target = (env ? std::atoll(env) : 100) << 20;
  std::mt19937 rng(7);
  Body b{};
  const int kPts = 1000;
  // About 40 bytes of text per point: size the strip count to the target.
  b.nstrips = static_cast<int32_t>(target / (kPts * 40) + 1);
  b.strips = static_cast<Strip*>(getmem(b.nstrips * static_cast<int>(sizeof(Strip))));
  g_xml = "<mesh>";
  char num[64];
  for (int s = 0; s < b.nstrips; ++s) {
    Strip& st = b.strips[s];
    st.npts = st.nnorm = kPts * 3;
    st.ncol = kPts;
    st.points = static_cast<double*>(getmem(st.npts * 8));
    st.normals = static_cast<float*>(getmem(st.nnorm * 4));
    st.colours = static_cast<int16_t*>(getmem(st.ncol * 2));
    g_xml += "<strip>";
    for (int i = 0; i < kPts; ++i) {
      for (int k = 0; k < 3; ++k) {
        st.points[i * 3 + k] = (rng() % 100000) / 64.0;
        st.normals[i * 3 + k] = k == 2 ? 1.0f : 0.0f;
      }
      st.colours[i] = static_cast<int16_t>(rng() % 16);
      std::snprintf(num, sizeof num, "<p>%.6f %.6f %.6f</p><n>0 0 1</n><c>%d</c>", st.points[i * 3],
                    st.points[i * 3 + 1], st.points[i * 3 + 2], st.colours[i]);
      g_xml += num;
    }
    g_xml += "</strip>";
  }
  g_xml += "</mesh>";
  g_text_path = "/tmp/ugcbench_body" + std::to_string(getpid()) + ".ugc";
  std::u16string w(g_text_path.begin(), g_text_path.end());
  ugc_file* f = ugc_open_output(w.c_str(), 7, 1268, nullptr, nullptr, nullptr);
  ugc_writestruct(f, 0, &g_body, &b, 0);
  ugc_close_write(f);
  g_text_bytes = file_size(g_text_path);
  // The binary body follows one record line, which the input open reads.
  g_binary_path = "/tmp/ugcbench_body" + std::to_string(getpid()) + ".bin.ugc";
  std::u16string wb(g_binary_path.begin(), g_binary_path.end());
  f = ugc_open_output(wb.c_str(), 7, 1268, nullptr, nullptr, nullptr);
  ugc_put_text(f, "0 binary\n");
  f->flags |= UGC_F_BINARY;
  ugc_writestruct(f, 0, &g_body, &b, 0);
  f->flags &= ~UGC_F_BINARY;
  ugc_put_text(f, "\n");
  ugc_close_write(f);
  g_binary_bytes = file_size(g_binary_path);
  ugc_free_struct(&g_body, &b, 0);
}

double run_median(const char* name) {
  auto it = g_runs.find(name);
  return it == g_runs.end() ? 0.0 : benchpair::median(it->second);
}

void record(benchmark::State& state, const char* name, double s, int64_t bytes) {
  state.SetIterationTime(s);
  g_runs[name].push_back(s);
  g_bytes[name] = static_cast<double>(bytes);
  state.counters["MB/s"] = bytes / s / 1e6;
}

// One read of a body through the walker, by the wall clock; false in *ok
// when it failed.
double read_body(bool binary, bool* ok) {
  const std::string& path = binary ? g_binary_path : g_text_path;
  std::u16string w(path.begin(), path.end());
  auto t0 = std::chrono::steady_clock::now();
  ugc_set_error(0);
  ugc_file* f = ugc_open_input(w.c_str(), 7, nullptr, nullptr, nullptr, nullptr);
  Body b{};
  const char* first = nullptr;
  if (f && binary) f->flags |= UGC_F_BINARY;
  *ok = f && (binary || ugc_read_level_line(f, 0, &first) == 0) && ugc_readstruct(f, 1, &g_body, &b) == 0;
  if (f) {
    f->flags &= ~UGC_F_BINARY;
    ugc_close(f);
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ugc_free_struct(&g_body, &b, 0);
  return s;
}

double raw_read(const std::string& path) {
  std::vector<char> buf(0x20000);
  auto t0 = std::chrono::steady_clock::now();
  int fd = open(path.c_str(), O_RDONLY);
  int64_t total = 0;
  ssize_t n;
  while ((n = read(fd, buf.data(), buf.size())) > 0) total += n;
  close(fd);
  benchmark::DoNotOptimize(total);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A body through the walker and the raw read of its file (a floor), one of
// each an iteration, taking turns at running first; the row carries each
// side's median and their ratio, the summary the median of the rows'.
void BM_BodyAgainstRawRead(benchmark::State& state, bool binary) {
  make_data();
  const std::string& path = binary ? g_binary_path : g_text_path;
  const int64_t bytes = binary ? g_binary_bytes : g_text_bytes;
  std::vector<double> ours, raw;
  for (auto _ : state) {
    bool ok = true;
    double o, r;
    if (ours.size() % 2 == 0) {
      o = read_body(binary, &ok);
      r = raw_read(path);
    } else {
      r = raw_read(path);
      o = read_body(binary, &ok);
    }
    if (!ok) {
      state.SkipWithError("read failed");
      break;
    }
    state.SetIterationTime(o);
    ours.push_back(o);
    raw.push_back(r);
  }
  const double o = benchpair::median(ours), r = benchpair::median(raw);
  if (o <= 0 || r <= 0) return;
  const char* name = binary ? "binary" : "text";
  g_runs[name].push_back(o);
  g_bytes[name] = static_cast<double>(bytes);
  g_runs[binary ? "raw binary" : "raw"].push_back(r);
  g_runs[binary ? "binary / raw" : "text / raw"].push_back(o / r);
  state.counters["MB/s"] = bytes / o / 1e6;
  state.counters["raw_MB/s"] = bytes / r / 1e6;
  state.counters["floor_ratio"] = o / r;
}

void BM_BinaryNumbersInCache(benchmark::State& state) {
  std::mt19937 rng(7);
  const int kPts = 1000;
  std::vector<double> points(3 * kPts);
  std::vector<float> normals(3 * kPts);
  std::vector<int16_t> colours(kPts);
  for (int i = 0; i < kPts; ++i) {
    for (int k = 0; k < 3; ++k) {
      points[i * 3 + k] = (rng() % 100000) / 64.0;
      normals[i * 3 + k] = k == 2 ? 1.0f : 0.0f;
    }
    colours[i] = static_cast<int16_t>(rng() % 16);
  }
  // Each value followed by its run, as the body writer writes them (equal
  // neighbours in one run).
  std::vector<unsigned char> bytes(64 * kPts);
  Ugc22Out o{bytes.data(), bytes.data() + bytes.size()};
  auto put = [&o](uint32_t flags, const auto& values) {
    for (size_t i = 0; i < values.size();) {
      size_t j = i + 1;
      while (j < values.size() && values[j] == values[i]) ++j;
      ugc22_write_value(&o, flags, &values[i], 0);
      ugc22_write_repeat(&o, static_cast<uint32_t>(j - i - 1));
      i = j;
    }
  };
  put(DD_DOUBLE, points);
  put(DD_FLOAT, normals);
  put(DD_SHORT, colours);
  const unsigned char* end = o.p;
  const int64_t size = end - bytes.data();
  std::vector<double> p2(points.size());
  std::vector<float> n2(normals.size());
  std::vector<int16_t> c2(colours.size());
  // As the body reader reads them: the fast path for plain values, one
  // value and its run where it stops.
  auto get = [](Ugc22In* in, uint32_t flags, auto* dst, int64_t n) {
    int64_t i = 0;
    while (i < n) {
      i += ugc22_read_numbers(in, flags, dst + i, n - i);
      if (i >= n) break;
      int cut = 0;
      if (ugc22_read_value(in, flags, dst + i, 0, &cut) != UGC22_OK) break;
      uint32_t run = 0;
      if (in->p < in->end && ugc22_read_repeat(in, &run) != UGC22_OK) run = 0;
      for (uint32_t k = 1; k <= run && i + k < n; ++k) dst[i + k] = dst[i];
      i += 1 + run;
    }
    return i;
  };
  int64_t decoded = 0;
  const int kRounds = 200;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r) {
      Ugc22In in{bytes.data(), end};
      decoded += get(&in, DD_DOUBLE, p2.data(), static_cast<int64_t>(p2.size()));
      decoded += get(&in, DD_FLOAT, n2.data(), static_cast<int64_t>(n2.size()));
      decoded += get(&in, DD_SHORT, c2.data(), static_cast<int64_t>(c2.size()));
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    record(state, "binary in cache", s, size * kRounds);
  }
  if (decoded != int64_t(state.iterations()) * kRounds * 7 * kPts || p2 != points || n2 != normals ||
      c2 != colours)
    state.SkipWithError("the numbers did not decode as written");
}

class Counter : public xercesc::HandlerBase {
 public:
  void characters(const XMLCh* const, const XMLSize_t length) override { chars += length; }
  XMLSize_t chars = 0;
};

void BM_XercesSax(benchmark::State& state) {
  make_data();
  xercesc::XMLPlatformUtils::Initialize();
  {
    for (auto _ : state) {
      auto t0 = std::chrono::steady_clock::now();
      xercesc::SAXParser parser;
      parser.setValidationScheme(xercesc::SAXParser::Val_Never);
      parser.setDoNamespaces(false);
      Counter counter;
      parser.setDocumentHandler(&counter);
      xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte*>(g_xml.data()), g_xml.size(),
                                     "mesh", false);
      parser.parse(src);
      benchmark::DoNotOptimize(counter.chars);
      record(state, "sax", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
             static_cast<int64_t>(g_xml.size()));
    }
  }
  xercesc::XMLPlatformUtils::Terminate();
}

// An even count: each side runs first as often as the other.
BENCHMARK_CAPTURE(BM_BodyAgainstRawRead, text, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK_CAPTURE(BM_BodyAgainstRawRead, binary, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_BinaryNumbersInCache)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_XercesSax)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!zom_life_start(kZomBenchLayer)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // Medians over the repetitions (--benchmark_repetitions), each side's and
  // the ratios'.
  const double text = run_median("text"), raw = run_median("raw"), sax = run_median("sax");
  if (text > 0 && raw > 0 && sax > 0) {
    double text_mbs = g_text_bytes / text / 1e6;
    double sax_mbs = g_xml.size() / sax / 1e6;
    std::printf("\ntext body %.1f MB/s, raw read %.1f MB/s (a floor; ratio %.2f), Xerces SAX %.1f MB/s"
                " (a peer; text / SAX %.2f; goal >= 2)\n",
                text_mbs, g_text_bytes / raw / 1e6, run_median("text / raw"), sax_mbs, text_mbs / sax_mbs);
  }
  const double binary = run_median("binary"), raw_binary = run_median("raw binary");
  if (binary > 0 && raw_binary > 0)
    std::printf("binary body %.1f MB/s, raw read %.1f MB/s (a floor; binary / raw %.2f, median of %zu runs;"
                " goal <= 5)\n",
                g_binary_bytes / binary / 1e6, g_binary_bytes / raw_binary / 1e6, run_median("binary / raw"),
                g_runs["binary / raw"].size());
  const double in_cache = run_median("binary in cache");
  if (in_cache > 0 && raw_binary > 0 && g_binary_bytes > 0) {
    const double cache_mbs = g_bytes["binary in cache"] / in_cache / 1e6;
    const double raw_mbs = g_binary_bytes / raw_binary / 1e6;
    std::printf("binary numbers decoded in cache %.1f MB/s (a floor: raw / in cache %.2f)\n", cache_mbs,
                raw_mbs / cache_mbs);
  }
  if (!g_text_path.empty()) std::remove(g_text_path.c_str());
  if (!g_binary_path.empty()) std::remove(g_binary_path.c_str());
  zom_life_stop();
  return 0;
}
