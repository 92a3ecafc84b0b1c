// Generated server types against their peers, in one run each:
// - decoding a reply of 10^5 workspace document infos (three content items
//   and ten properties each) into generated objects, against a bare
//   Xerces-C SAX parse of the same bytes with an empty handler (a floor; within
//   5x);
// - attach and release of generated objects on 8 threads, against copies of
//   std::shared_ptr (goal: within 3x).
// The two sides of a row alternate which runs first.
#include "pair.h"

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_stream.h"
#include "servertypes/jzvc/jzvc.h"
#include "soap_reply.h"
#include "zaz/cipsoap/zazsoapcodec.h"

namespace {

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Both sides of one batch; odd batches run the peer first.
template <class O, class P>
void alternate(benchpair::Pair& pair, long batch, double (*clock)(), O&& ours, P&& peer, double ops) {
  pair.ops = ops;
  auto time = [clock](auto& f) {
    const double t0 = clock();
    f();
    return clock() - t0;
  };
  if (batch & 1) {
    pair.peer += time(peer);
    pair.ours += time(ours);
  } else {
    pair.ours += time(ours);
    pair.peer += time(peer);
  }
}

// A reply whose result our own writer wrote (as the server's reply wraps it).
std::string makeReply(int docs) {
  xptr<jzvc::SeqDXRDocInfo> seq(jzvc::SeqDXRDocInfo::_create());
  for (int d = 0; d < docs; ++d) {
    xptr<stringdict> props(stringdict::create());
    for (int p = 0; p < 10; ++p)
      props->set(("Property" + std::to_string(p)).c_str(), ("value " + std::to_string(d * 10 + p)).c_str());
    xptr<jzvc::SeqItem> items(jzvc::SeqItem::_create());
    for (int i = 0; i < 3; ++i) {
      std::string name = "doc" + std::to_string(d) + "_" + std::to_string(i) + ".prt";
      items->append(xptr<jzvc::DocItem>(
          new jzvc::DocItem_i(i, name.c_str(), ("CID" + std::to_string(d * 3 + i)).c_str(), 4096 + i, "1700000000000")));
    }
    std::string model = "doc" + std::to_string(d) + ".asm";
    seq->append(xptr<jzvc::DXRDocInfo>(new jzvc::DXRWSDocInfo_i(model.c_str(), xstring(), ("OID" + std::to_string(d)).c_str(),
                                                                "ozv.dxr.DXRDocument", "1700000000000", props, items,
                                                                d & 1, 0)));
  }
  return benchsoap::replyOf(xanyFromObject(seq.get()), "listWSDocInfo");
}

void BM_DecodeDocInfosVsXerces(benchmark::State& state) {
  zom_life_start(jzvcTypesLayer);
  zazXMLEnvelopeCodec codec;  // keeps Xerces-C initialised
  const int docs = static_cast<int>(state.range(0));
  const std::string bytes = makeReply(docs);
  zazXMLSoapReader reader;
  benchpair::Pair pair(benchpair::Side::Floor);
  long batch = 0;
  xint decoded = 0;
  for (auto _ : state) {
    alternate(
        pair, batch++, &benchpair::threadSeconds,
        [&] {
          std::stringbuf buf(bytes);
          zizIStream in;
          zizStreamAttach(in, &buf, zizTextFormat());
          zazSoapResponse response;
          codec.readResponse(in, reader, response);
          reader.reset();
          decoded = jzvc::SeqDXRDocInfo::_narrow(response.result.toObject())->getarraysize();
        },
        [&] { benchsoap::bareParse(bytes); }, docs);
  }
  if (decoded != docs) state.SkipWithError("the reply did not decode whole");
  pair.report(state);
  state.counters["reply_MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_DecodeDocInfosVsXerces)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

constexpr int kThreads = 8;
constexpr int kObjectsPerThread = 8;
constexpr int kCopies = 200000;  // per thread and batch

template <class F>
void onThreads(F&& f) {
  std::vector<ZomThread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.push_back(zom_thread_start(ZOM_THREAD_BENCH_LOAD, [&f, t] { f(t); }));
    if (!threads.back().joinable()) std::abort();  // the measure needs every thread
  }
  for (auto& th : threads) th.join();
}

void BM_AttachReleaseVsSharedPtr8Threads(benchmark::State& state) {
  benchpair::lockingOn();
  zom_life_start(jzvcTypesLayer);
  std::vector<xptr<jzvc::Conflict>> ours;
  std::vector<std::shared_ptr<int>> peer;
  for (int i = 0; i < kThreads * kObjectsPerThread; ++i) {
    ours.emplace_back(new jzvc::Conflict_i(i, "C", "m", nullptr, nullptr));
    peer.push_back(std::make_shared<int>(i));
  }
  benchpair::Pair pair(benchpair::Side::Peer);
  long batch = 0;
  for (auto _ : state) {
    alternate(
        pair, batch++, &wallSeconds,
        [&] {
          onThreads([&](int t) {
            for (int i = 0; i < kCopies; ++i) {
              xptr<jzvc::Conflict> copy(ours[t * kObjectsPerThread + i % kObjectsPerThread]);
              benchmark::DoNotOptimize(copy.get());
            }
          });
        },
        [&] {
          onThreads([&](int t) {
            for (int i = 0; i < kCopies; ++i) {
              std::shared_ptr<int> copy(peer[t * kObjectsPerThread + i % kObjectsPerThread]);
              benchmark::DoNotOptimize(copy.get());
            }
          });
        },
        static_cast<double>(kThreads) * kCopies);
  }
  pair.report(state);
}
BENCHMARK(BM_AttachReleaseVsSharedPtr8Threads)->Iterations(10)->UseRealTime();

}  // namespace
