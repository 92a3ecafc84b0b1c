// Standalone messages of the neutral model data (both releases) read into
// generated objects: union discriminators and cases in any order, values of
// any kind in every member, family tables nested as deep as the bytes go.
#include <string>

#include "servertypes/nd_mfgenc_m72/nd_mfgenc_m72.h"
#include "servertypes/nd_simprep_m72/nd_simprep_m72.h"
#include "servertypes/nd_sysparam_m72/nd_sysparam_m72.h"
#include "servertypes/ndmodel_m72/ndmodel_m72.h"
#include "servertypes/ndpobject_r09/ndpobject_r09.h"
#include "servertypes/pdmlocm72/pdmlocm72.h"
#include "servertypes/rta_m72/rta_m72.h"
#include "soap_fuzz.h"
#include "zom_fuzz.h"

namespace {

// Both ways into this code need the same seven layers: seeds() calls this before it creates and
// serializes objects, and the fuzz entry calls it inside the initializer of its static codec. A
// type that a seed uses from another layer needs that layer added here, so that writing and
// reading work on the same set.
void registerAll() {
  zom_life_start(ndmodel_m72TypesLayer);
  zom_life_start(nd_sysparam_m72TypesLayer);
  zom_life_start(nd_simprep_m72TypesLayer);
  zom_life_start(nd_mfgenc_m72TypesLayer);
  zom_life_start(ndpobject_r09TypesLayer);
  zom_life_start(pdmlocm72TypesLayer);
  zom_life_start(rta_m72TypesLayer);
}

// Builds one model and, through its family table, a chain of further models below it. levels
// counts the models still to come and is also stored as RevNum, so r09Model("bolt", 2) gives bolt
// with 2, an inst with 1 and an inst with 0, and the last has no family table.
xptr<ndpobject_r09::Model_R09> r09Model(const char* name, int levels) {
  using namespace ndpobject_r09;
  xptr<Model_R09_i> m(Model_R09::_create());
  xptr<ModelDescriptor_R09_i> d(ModelDescriptor_R09::_create());
  d->Name(xstring(name));
  d->Type(xstring("prt"));
  m->Descriptor(d);
  m->RevNum(levels);
  xptr<ParameterDict> params(ParameterDict::_create());
  const char* const kNames[] = {"S", "I", "B", "D", "T"};
  // The kind is both the discriminator and the index into kNames, so the bound 5 has to stay equal
  // to the length of that array. Kind 0 is stored under "S" and kind 4 under "T".
  for (xint kind = 0; kind < 5; ++kind) {
    xptr<ParamValue_R09_i> v(ParamValue_R09::_create());
    v->discr(kind);
    // All five members are set for each kind, not just the one the discriminator picks, so the
    // values differ only in their discriminator.
    v->StringValue(xstring("s"));
    v->IntValue(7);
    v->BoolValue(1);
    v->DoubleValue(0.5);
    v->DateValue(xstring("1700000000000"));
    xptr<Parameter_R09_i> p(Parameter_R09::_create());
    p->Name(xstring(kNames[kind]));
    p->Value(v);
    params->set(kNames[kind], p);
  }
  xptr<ModelParameters_R09_i> mp(ModelParameters_R09::_create());
  mp->Parameters(params);
  m->Parameters(mp);
  xptr<Dependency_R09_i> dep(Dependency_R09::_create());
  // The model's own descriptor is handed over again here, so the object graph reaches one
  // descriptor by two paths.
  dep->ToModelDescriptor(d);
  dep->DepType(0x8000);
  xptr<DependencySet> deps(DependencySet::_create());
  deps->append(dep);
  xptr<ModelDependencies_R09_i> md(ModelDependencies_R09::_create());
  md->Dependencies(deps);
  m->Dependencies(md);
  // This test ends the recursion; zero or a negative count leaves FamilyTable unset.
  if (levels > 0) {
    xptr<GenericInstanceRelationship_R09_i> g(GenericInstanceRelationship_R09::_create());
    g->InstanceName(xstring("inst"));
    g->Instance(r09Model("inst", levels - 1));
    xptr<InstanceRelationshipSet> rels(InstanceRelationshipSet::_create());
    rels->append(g);
    xptr<ModelFamilyTable_R09_i> ft(ModelFamilyTable_R09::_create());
    ft->InstanceRels(rels);
    m->FamilyTable(ft);
  }
  return xptr<Model_R09>(m);
}

// Builds a chain of instances in the same way as r09Model: m72Instance("top", 2) gives top, a
// child and a child of that child, and the last has no Children. Each instance carries one cell,
// "c".
xptr<nd_famtable_m72::Instance_M72> m72Instance(const char* name, int levels) {
  using namespace nd_famtable_m72;
  xptr<Instance_M72_i> i(Instance_M72::_create());
  i->Name(xstring(name));
  xptr<nd_value_m72::SimpleValue_M72_i> sv(nd_value_m72::SimpleValue_M72::_create());
  // The select call picks the union's case and takes the value along, where r09Model sets the
  // discriminator and the members one by one.
  sv->selectString("v");
  xptr<nd_value_m72::Value_M72> value(nd_value_m72::Value_M72::_create());
  value->Value(sv);
  xptr<ValueDict_M72> cells(ValueDict_M72::_create());
  cells->set("c", value);
  i->CellValues(cells);
  if (levels > 0) {
    xptr<InstanceSeq_M72> children(InstanceSeq_M72::_create());
    children->append(m72Instance("child", levels - 1));
    i->Children(children);
  }
  return xptr<Instance_M72>(i);
}

void seeds(ZomSeeds& out) {
  registerAll();
  // The temporary pointer returned by r09Model lives until the end of this whole statement, so the
  // raw pointer from get() stays valid while the object is serialized.
  out.add("model_r09", zomFuzzSerialized(r09Model("bolt", 2).get()));

  xptr<ndmodel_m72::Model_M72_i> m(ndmodel_m72::Model_M72::_create());
  xptr<ndmoddeps_m72::ModelDescriptor_M72_i> d(ndmoddeps_m72::ModelDescriptor_M72::_create());
  d->Name(xstring("bracket"));
  m->Descriptor(d);
  xptr<nd_famtable_m72::FamilyTable_M72> ft(nd_famtable_m72::FamilyTable_M72::_create());
  ft->TopParent(m72Instance("top", 2));
  m->FamTable(ft);
  xptr<ndmoddeps_m72::Component_M72_i> comp(ndmoddeps_m72::Component_M72::_create());
  xptr<ndmoddeps_m72::CompMatrix_i> matrix(ndmoddeps_m72::CompMatrix::_create());
  matrix->E_00(1.0);
  comp->Matrix(matrix);
  xptr<ndmoddeps_m72::Dependency_M72_i> dep(ndmoddeps_m72::Dependency_M72::_create());
  dep->ToModelDescriptor(d);
  // The component made here is used a second time in the simprep seed below, where it is the value
  // in the component map.
  dep->Component(comp);
  xptr<ndmoddeps_m72::DependencySet_M72> deps(ndmoddeps_m72::DependencySet_M72::_create());
  deps->append(dep);
  xptr<ndmoddeps_m72::ModelDependencies_M72_i> md(ndmoddeps_m72::ModelDependencies_M72::_create());
  md->Dependencies(deps);
  m->Dependencies(md);
  xptr<nd_parameter_m72::ParameAccessTbl> access(nd_parameter_m72::ParameAccessTbl::_create());
  access->set("1", 1);
  xptr<nd_value_restr_m72::ValueRestriction_M72_i> restriction(nd_value_restr_m72::ValueRestriction_M72::_create());
  restriction->selectEnum(xptr<nd_value_restr_m72::EnumRestriction_M72>(nd_value_restr_m72::EnumRestriction_M72::_create()));
  xptr<nd_parameter_m72::ParameterDef_M72> def(
      new nd_parameter_m72::ParameterDef_M72_i(u"NAME", u"Name", 2, access, 4, nullptr, restriction, 1));
  xptr<nd_parameter_m72::ParamSet_M72> params(nd_parameter_m72::ParamSet_M72::_create());
  // The parameter refers to the definition built just above, which in turn holds the access table
  // and the enum restriction, so those must be made first.
  params->add(xptr<nd_parameter_m72::Parameter_M72>(new nd_parameter_m72::Parameter_M72_i(def, nullptr)));
  m->Parameters(params);
  out.add("model_m72", zomFuzzSerialized(static_cast<ndmodel_m72::Model_M72*>(m.get())));

  xptr<nd_simprep_m72::SimpRep_M72_i> rep(nd_simprep_m72::SimpRep_M72::_create());
  xptr<nd_simprep_m72::SimpRepRuleArray> rules(nd_simprep_m72::SimpRepRuleArray::_create());
  xptr<nd_simprep_m72::SimpRepRule_M72_i> rule(nd_simprep_m72::SimpRepRule_M72::_create());
  xptr<intseq> designator(intseq::create());
  designator->append(3);
  rule->RefDesignator(designator);
  rule->Action(xptr<nd_simprep_m72::SimpRepAction_M72>(nd_simprep_m72::SimpRepAction_M72::_create()));
  rules->append(rule);
  rep->Rules(rules);
  xptr<nd_simprep_m72::ComponentDict> map(nd_simprep_m72::ComponentDict::_create());
  // The key is the rule's designator written as text: the sequence holds the number 3 and the map
  // holds "3", so the rule and the map name the same component.
  map->set("3", comp);
  rep->RefDesig_Comp_Map(map);
  out.add("simprep", zomFuzzSerialized(static_cast<nd_simprep_m72::SimpRep_M72*>(rep.get())));

  xptr<nd_mfgenc_m72::MfgEnc_M72> enc(nd_mfgenc_m72::MfgEnc_M72::_create());
  enc->MfgModelXML("<mfg/>");
  out.add("mfgenc", zomFuzzSerialized(enc.get()));
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The shift binds tighter than the comparison, so the limit is 65536: an input of that size is
  // still read, one of 65537 bytes is skipped.
  if (size > 1 << 16) return 0;
  // The initializer runs on the first accepted input only, and registers the types before the
  // codec exists. The codec is then reused for each later input and is kept until the process
  // ends.
  static zazXMLEnvelopeCodec* codec = [] {
    registerAll();
    return new zazXMLEnvelopeCodec;
  }();
  // No callback is passed, so the value that was read is dropped at once. Errors the reader is
  // expected to raise are absorbed inside this helper; other exceptions leave it and end the run.
  zomFuzzReadSoap(codec, data, size, ZomSoapRead::message);
  return 0;
}
