// Decoding a large SOAP reply (typed values built through the descriptors
// and handlers) against a bare Xerces-C SAX parse of the same bytes with an
// empty handler. The "vs_xerces" counter of the decode benchmarks is the
// ratio of our time to the bare parse measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>
#include <string>

#include <xercesc/util/PlatformUtils.hpp>

#include "basictk/baselib/ziz_stream.h"
#include "soap_reply.h"
#include "zaz/cipsoap/zazsoapcodec.h"
#include "zaz/cipstd/xdict.h"
#include "zaz/cipstd/xseq.h"

// Builds a SOAP reply once from a typed sequence or dictionary, then times either the codec's
// decoding of it or a bare parse of the same bytes. A decode run keeps one codec and one reader
// for all its replies. Each benchmark declares its Platform first, so Xerces is initialised before
// any parsing and terminated only after the codec and reader inside runDecode are gone.
XERCES_CPP_NAMESPACE_USE

namespace {

std::string makeReply(const xany& result) { return benchsoap::replyOf(result, "op"); }

std::string intReply(int n) {
  xptr<intseq> s(intseq::create());
  // The product fits an int up to i = 271181; at the registered 20000 elements the largest value
  // is 158372081.
  for (int i = 0; i < n; ++i) s->append(i * 7919);
  xany v;
  v.assignObject(s.get());
  return makeReply(v);
}

std::string dictReply(int n) {
  xptr<stringdict> d(stringdict::create());
  // An ampersand cannot stand bare in XML text, so every value also costs both parsers an escape
  // to resolve.
  for (int i = 0; i < n; ++i) d->set(("key" + std::to_string(i)).c_str(), ("value & text " + std::to_string(i)).c_str());
  xany v;
  v.assignObject(d.get());
  return makeReply(v);
}

struct Platform {
  Platform() { XMLPlatformUtils::Initialize(); }
  ~Platform() { XMLPlatformUtils::Terminate(); }
};

using benchsoap::bareParse;

size_t decode(zazXMLEnvelopeCodec& codec, zazXMLSoapReader& reader, const std::string& bytes) {
  // The stringbuf copies the bytes, and that copy is part of the decode time. It is declared
  // before the stream attached to it, so it outlives that stream.
  std::stringbuf buf(bytes);
  zizIStream in;
  zizStreamAttach(in, &buf, zizTextFormat());
  zazSoapResponse response;
  codec.readResponse(in, reader, response);
  // The reader is shared by all iterations, so it is reset before the next reply.
  reader.reset();
  return static_cast<size_t>(response.kind);
}

double secondsOf(void (*f)(const std::string&), const std::string& bytes, int rounds) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) f(bytes);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
}

void runDecode(benchmark::State& state, const std::string& bytes) {
  zazXMLEnvelopeCodec codec;
  zazXMLSoapReader reader;
  // The mean of five bare parses is taken before the benchmark loop, outside the library's own
  // timing.
  double peer = secondsOf(&bareParse, bytes, 5);
  double ours = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(decode(codec, reader, bytes));
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  // With 0.9 s over 30 iterations and a bare parse of 0.01 s, the counter shows 3. The test keeps
  // both divisors above zero.
  if (state.iterations() > 0 && peer > 0) state.counters["vs_xerces"] = (ours / state.iterations()) / peer;
}

void runBare(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) bareParse(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_DecodeIntSeq(benchmark::State& state) {
  Platform p;
  runDecode(state, intReply(static_cast<int>(state.range(0))));
}
void BM_XercesIntSeq(benchmark::State& state) {
  Platform p;
  runBare(state, intReply(static_cast<int>(state.range(0))));
}
void BM_DecodeStringDict(benchmark::State& state) {
  Platform p;
  runDecode(state, dictReply(static_cast<int>(state.range(0))));
}
void BM_XercesStringDict(benchmark::State& state) {
  Platform p;
  runBare(state, dictReply(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_DecodeIntSeq)->Arg(20000);
BENCHMARK(BM_XercesIntSeq)->Arg(20000);
BENCHMARK(BM_DecodeStringDict)->Arg(5000);
BENCHMARK(BM_XercesStringDict)->Arg(5000);

}  // namespace
