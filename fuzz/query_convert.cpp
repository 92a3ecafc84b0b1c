// Dependency graphs as a server sends them, read into generated objects and
// converted into result nodes and links: the conversion sees whatever the
// bytes hold (null nodes, roots and targets, objects of other classes,
// links of every class, nested family instances) and must end in a result
// or a query exception.
#include <string>

#include "query/xdt_query.h"
#include "servertypes/jzvcconfig/jzvcconfig.h"
#include "soap_fuzz.h"
#include "zaz/cipstd/xdict.h"
#include "zom_fuzz.h"

namespace {

using namespace jzvcconfig;

xptr<DependencyNode_i> node(IteratedFolderedDBObject_i* root) {
  xptr<stringdict> props(stringdict::create());
  props->set("IsInWorkspace", "true");
  props->set("Type", "asm");
  root->Properties(props);
  xptr<DependencyNode_i> n(DependencyNode::_create());
  n->Root(xptr<IteratedFolderedDBObject>(root));
  n->Links(xptr<SeqBinaryLink>(SeqBinaryLink::_create()));
  return n;
}

xptr<DependencyNode_i> doc(const char* model) {
  xptr<DXRDoc_i> d(DXRDoc::_create());
  d->ModelName(model);
  return node(d.get());
}

template <class Link>
void link(DependencyNode_i* from, Link* l, DependencyNode_i* to) {
  xptr<Link> held(l);
  l->To(xptr<DependencyNode>(to));
  from->Links()->append(xptr<BinaryLink>(l));
}

std::string graphsOf(std::initializer_list<DependencyNode_i*> roots) {
  xptr<SeqDependencyGraph> s(SeqDependencyGraph::_create());
  for (DependencyNode_i* r : roots) {
    xptr<DependencyGraph_i> g(DependencyGraph::_create());
    g->RootNode(xptr<DependencyNode>(r));
    g->Levels(-1);
    s->append(xptr<DependencyGraph>(g.get()));
  }
  return zomFuzzSerialized(s.get());
}

void seeds(ZomSeeds& out) {
  zom_life_start(jzvcconfigTypesLayer);
  // A diamond sent as a server sends it: the join's second meeting a leaf.
  xptr<DependencyNode_i> top = doc("top.asm"), l = doc("l.asm"), r = doc("r.asm"), join = doc("join.prt");
  xptr<DependencyNode_i> again = doc("join.prt");
  xptr<ReferencesLink_i> req(ReferencesLink::_create());
  req->IsRequired(1);
  req->ComponentId("12abc");
  link(top.get(), req.get(), l.get());
  link(top.get(), ReferencesLink::_create(), r.get());
  xptr<UsesLink_i> uses(UsesLink::_create());
  uses->IsRequired(1);
  uses->Quantity(2);
  uses->ComponentId("4294967296");
  link(l.get(), uses.get(), join.get());
  link(r.get(), UsesLink::_create(), again.get());
  out.add("diamond", graphsOf({top.get(), top.get()}));

  // Structure links, a part, a family table.
  xptr<JZVPart_i> p(JZVPart::_create());
  p->JZVNumber("P-1");
  xptr<DependencyNode_i> part = node(p.get());
  xptr<DXRDoc_i> generic(DXRDoc::_create());
  generic->ModelName("wheel.asm");
  xptr<FamilyInstance_i> inst(FamilyInstance::_create());
  inst->ModelName("w16.asm");
  inst->Generic("wheel.asm");
  xptr<SeqFamilyInstance> nested(SeqFamilyInstance::_create());
  nested->append(xptr<FamilyInstance>(FamilyInstance::_create()));
  inst->NestedInstances(nested);
  xptr<SeqFamilyInstance> instances(SeqFamilyInstance::_create());
  instances->append(xptr<FamilyInstance>(inst.get()));
  generic->Instances(instances);
  xptr<DependencyNode_i> wheel = node(generic.get());
  link(wheel.get(), DrawingLink::_create(), doc("wheel.drw").get());
  link(wheel.get(), DescribedByLink::_create(), part.get());
  link(part.get(), BuiltByLink::_create(), doc("maker.asm").get());
  link(wheel.get(), GenericLink::_create(), node(inst.get()).get());
  link(wheel.get(), ReferencedByLink::_create(), doc("up.asm").get());
  out.add("structure", graphsOf({wheel.get(), part.get()}));
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  static zazXMLEnvelopeCodec* codec = [] {
    zom_life_start(jzvcconfigTypesLayer);
    return new zazXMLEnvelopeCodec;
  }();
  zomFuzzReadSoap(codec, data, size, ZomSoapRead::message, [](const xany& v) {
    if (v.kind() != xany::kObject) return;
    SeqDependencyGraph* graphs = SeqDependencyGraph::_cast(v.toObject());
    if (graphs == nullptr) return;
    XDTQuery query;
    try {
      query.convertGraphs(graphs, XDTNames{"DocAll"});
    } catch (const XDTInternalError&) {
      // Instances nested past the bound.
    }
  });
  return 0;
}
