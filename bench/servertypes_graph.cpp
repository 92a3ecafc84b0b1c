// A getMultipleDependencies answer of 10^4 dependency nodes and 3*10^4
// links decoded through the configuration proxy's result path (the SOAP
// client reads the reply, checks and narrows the result), against a bare
// Xerces-C SAX parse of the same bytes with an empty handler (a floor: it builds
// nothing; within 5x). The two sides alternate which runs first.
#include "pair.h"

#include <sstream>
#include <string>

#include "basictk/baselib/ziz_stream.h"
#include "servertypes/jzvcconfig/jzvcconfig_proxies.h"
#include "soap_reply.h"
#include "zaz/cipsoap/zazsoapcodec.h"

// GCC 12 at -O2 reports a false array-bounds access through the setters'
// virtual-base conversions (the modules' tests meet the same).
#pragma GCC diagnostic ignored "-Warray-bounds"

namespace {

constexpr int kGraphs = 100;
constexpr int kChildren = 99;  // nodes per graph: the root and its children

xptr<jzvcconfig::DependencyNode> node(int graph, int index, xptr<jzvcconfig::SeqBinaryLink> links) {
  xptr<jzvcconfig::JZVPart_i> part(jzvcconfig::JZVPart::_create());
  std::string number = "P" + std::to_string(graph) + "-" + std::to_string(index);
  part->JZVNumber(xstring(number.c_str()));
  part->Version(xstring("A.1"));
  part->ObjReference(xstring(("OR:" + number).c_str()));
  xptr<jzvcconfig::DependencyNode_i> n(jzvcconfig::DependencyNode::_create());
  n->IsLeaf(index == 0 ? 0 : 1);
  n->Root(xptr<jzvcconfig::IteratedFolderedDBObject>(part.get()));
  n->Links(links);
  return xptr<jzvcconfig::DependencyNode>(n.get());
}

// A link back to where it came from: no target node of its own.
xptr<jzvcconfig::BinaryLink> backLink(const char* from) {
  xptr<jzvcconfig::ReferencedByLink_i> l(jzvcconfig::ReferencedByLink::_create());
  l->From(xstring(from));
  return xptr<jzvcconfig::BinaryLink>(l.get());
}

// Per graph: a root using 99 children, three links of its own without a
// target, two more on every child: 100 nodes and 300 links.
std::string makeAnswer() {
  xptr<jzvcconfig::SeqDependencyGraph> graphs(new jzvcconfig::SeqDependencyGraph);
  for (int g = 0; g < kGraphs; ++g) {
    xptr<jzvcconfig::SeqBinaryLink> rootLinks(new jzvcconfig::SeqBinaryLink);
    for (int c = 1; c <= kChildren; ++c) {
      xptr<jzvcconfig::SeqBinaryLink> childLinks(new jzvcconfig::SeqBinaryLink);
      childLinks->append(backLink("root"));
      childLinks->append(backLink("drawing"));
      xptr<jzvcconfig::UsesLink_i> uses(jzvcconfig::UsesLink::_create());
      uses->To(node(g, c, childLinks));
      uses->IsRequired(1);
      uses->DepType(0x20);
      uses->ComponentId(xstring(std::to_string(c).c_str()));
      uses->Quantity(1);
      uses->IsSuppressed(0);
      uses->IsPlaced(1);
      rootLinks->append(xptr<jzvcconfig::BinaryLink>(uses.get()));
    }
    for (int k = 0; k < 3; ++k) rootLinks->append(backLink("top"));
    xptr<jzvcconfig::DependencyGraph_i> graph(jzvcconfig::DependencyGraph::_create());
    graph->RootNode(node(g, 0, rootLinks));
    graph->Levels(1);
    graphs->append(xptr<jzvcconfig::DependencyGraph>(graph.get()));
  }
  return benchsoap::replyOf(xanyFromObject(graphs.get()), "jzvcconfig-JZVConfigurable-getMultipleDependencies");
}

void BM_DependencyGraphsThroughTheProxyVsXerces(benchmark::State& state) {
  zom_life_start(jzvcconfigTypesLayer);
  zazXMLEnvelopeCodec codec;  // keeps Xerces-C initialised
  const std::string bytes = makeAnswer();
  benchsoap::answerWith(bytes);
  xptr<jzvcconfig::JZVConfigurable> proxy(new jzvcconfig::JZVConfigurable_soapproxy("http://bench/", "jzvconfig"));
  benchpair::Pair pair(benchpair::Side::Floor);
  long batch = 0;
  xint decoded = 0;
  for (auto _ : state) {
    auto ours = [&] { decoded = proxy->getMultipleDependencies(nullptr, nullptr, nullptr)->getarraysize(); };
    auto peer = [&] { benchsoap::bareParse(bytes); };
    pair.alternate(ours, peer, batch++);
  }
  if (decoded != kGraphs) state.SkipWithError("the answer did not decode whole");
  pair.report(state);
  state.counters["reply_MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_DependencyGraphsThroughTheProxyVsXerces)->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
