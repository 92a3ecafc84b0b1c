// The parts query on a getMultipleDependencies reply: the configuration
// proxy decodes it and the query converts the graphs into nodes and links
// (every attribute asked for), against a bare Xerces-C SAX parse of the same
// bytes with an empty handler (a floor: it builds nothing; within 5x). Two shapes, each at
// two sizes, so the rows show the time per node plus link staying flat: a
// fan-out of one part using N parts, and a stack of N diamonds (a document
// using two that both use the next level's document), sent as a server
// sends it: each object's links once, later meetings as leaves. The two
// sides alternate which runs first.
#include "pair.h"

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "basictk/baselib/ziz_stream.h"
#include "query/xdt_query.h"
#include "servertypes/jzvcconfig/jzvcconfig_proxies.h"
#include "soap_reply.h"
#include "zaz/cipsoap/zazsoapcodec.h"
#include "zaz/cipstd/xdict.h"

// GCC 12 at -O2 reports a false array-bounds access through the setters'
// virtual-base conversions (the modules' tests meet the same).
#pragma GCC diagnostic ignored "-Warray-bounds"

namespace {

using namespace jzvcconfig;

// A graph of objects and uses links, written as a tree from object 0.
struct Shape {
  std::vector<xptr<IteratedFolderedDBObject_i>> objects;
  std::vector<std::vector<size_t>> uses;

  size_t doc(const std::string& model) {
    xptr<DXRDoc_i> d(DXRDoc::_create());
    d->ModelName(xstring(model.c_str()));
    return add(d.get(), model);
  }
  size_t part(const std::string& number) {
    xptr<JZVPart_i> p(JZVPart::_create());
    p->JZVNumber(xstring(number.c_str()));
    return add(p.get(), number);
  }
  size_t add(IteratedFolderedDBObject_i* o, const std::string& name) {
    o->Version(xstring("A.1"));
    o->ObjReference(xstring(("OR:" + name).c_str()));
    xptr<stringdict> props(stringdict::create());
    props->set("IsInWorkspace", xstring("true"));
    props->set("LCState", xstring("released"));
    o->Properties(props);
    objects.emplace_back(o);
    uses.emplace_back();
    return objects.size() - 1;
  }

  xptr<DependencyNode> emit(size_t o, std::set<size_t>& sent) const {
    xptr<DependencyNode_i> n(DependencyNode::_create());
    n->Root(xptr<IteratedFolderedDBObject>(objects[o].get()));
    xptr<SeqBinaryLink> links(SeqBinaryLink::_create());
    n->Links(links);
    bool again = !sent.insert(o).second;
    n->IsLeaf(again ? 1 : 0);
    if (again) return xptr<DependencyNode>(n.get());
    for (size_t t : uses[o]) {
      xptr<UsesLink_i> l(UsesLink::_create());
      l->To(emit(t, sent));
      l->IsRequired(1);
      l->ComponentId(xstring("7"));
      l->Quantity(1);
      l->IsPlaced(1);
      links->append(xptr<BinaryLink>(l.get()));
    }
    return xptr<DependencyNode>(n.get());
  }

  std::string reply() const {
    std::set<size_t> sent;
    xptr<SeqDependencyGraph> graphs(SeqDependencyGraph::_create());
    xptr<DependencyGraph_i> g(DependencyGraph::_create());
    g->RootNode(emit(0, sent));
    g->Levels(-1);
    graphs->append(xptr<DependencyGraph>(g.get()));
    return benchsoap::replyOf(xanyFromObject(graphs.get()), "jzvcconfig-JZVConfigurable-getMultipleDependencies");
  }
};

Shape fanOut(int n) {
  Shape s;
  s.part("HUB");
  for (int i = 0; i < n; ++i) {
    size_t p = s.part("P" + std::to_string(i));
    s.uses[0].push_back(p);
  }
  return s;
}

Shape diamonds(int levels) {
  Shape s;
  size_t up = s.doc("t0.asm");
  for (int i = 1; i <= levels; ++i) {
    std::string n = std::to_string(i);
    size_t l = s.doc("l" + n + ".asm"), r = s.doc("r" + n + ".asm"), t = s.doc("t" + n + ".asm");
    s.uses[up] = {l, r};
    s.uses[l] = {t};
    s.uses[r] = {t};
    up = t;
  }
  return s;
}

void run(benchmark::State& state, const Shape& shape) {
  zom_life_start(jzvcconfigTypesLayer);
  zazXMLEnvelopeCodec codec;  // keeps Xerces-C initialised
  const std::string bytes = shape.reply();
  benchsoap::answerWith(bytes);
  XDTQuery query;
  query.setConfigurable(new JZVConfigurable_soapproxy("http://bench/", "jzvconfig"));
  XDTObjectSpec spec;
  spec.setClassName(kXDTPartClass);
  spec.setKey("OR:root");
  XDTSpecList records{&spec};
  XDTNames request{"DocAll"};
  benchpair::Pair pair(benchpair::Side::Floor);
  long batch = 0;
  size_t nodes = 0, links = 0;
  for (auto _ : state) {
    auto ours = [&] {
      std::unique_ptr<XDTResultList> r = query.queryParts(records, XDTQueryOptions(), request);
      nodes = static_cast<size_t>(r->count());
      links = 0;
      for (const XDTAttrDict* n : r->nodes()) links += n->outgoing()->size();
    };
    auto peer = [&] { benchsoap::bareParse(bytes); };
    pair.alternate(ours, peer, batch++);
  }
  if (nodes != shape.objects.size()) state.SkipWithError("the answer did not convert whole");
  pair.report(state);
  const double n = static_cast<double>(state.iterations());
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["links"] = static_cast<double>(links);
  state.counters["ours_ns_per_item"] = n > 0 ? pair.ours / n * 1e9 / static_cast<double>(nodes + links) : 0;
  state.counters["reply_KB"] = static_cast<double>(bytes.size()) / 1e3;
  query.setConfigurable(nullptr);
}

void BM_FanOutQueryVsXerces(benchmark::State& state) {
  zom_life_start(jzvcconfigTypesLayer);
  run(state, fanOut(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_FanOutQueryVsXerces)->Arg(1000)->Arg(10000)->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_DiamondStackQueryVsXerces(benchmark::State& state) {
  zom_life_start(jzvcconfigTypesLayer);
  run(state, diamonds(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_DiamondStackQueryVsXerces)->Arg(15)->Arg(30)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
