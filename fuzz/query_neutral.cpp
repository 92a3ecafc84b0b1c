// A document's neutral-data item as the query layer reads it: the bytes
// decoded into a model, then the model's node and its dependency walk
// (without a workspace every target is missing, so every link stays
// unattached). Whatever the bytes hold must end in a result or a query
// exception.
#include <string>

#include "kqzcc/kqzccsrc/kqzcc_types.h"
#include "query/xdt_query.h"
#include "servertypes/ndpobject_r09/ndpobject_r09.h"
#include "soap_fuzz.h"
#include "zom_fuzz.h"

namespace {

using namespace ndpobject_r09;

// The workspace document the model belongs to.
class Doc : public virtual kqzcc::Document {
 public:
#define QUERY_FUZZ_GETTER(name, ctype, kind, opt) \
  ctype name() override { return ctype(); }
  KQZCC_ATTRS_JZVObj(QUERY_FUZZ_GETTER)
  KQZCC_ATTRS_Document(QUERY_FUZZ_GETTER)
#undef QUERY_FUZZ_GETTER
  xstring getPropertyValue(const xstring&) override { return xstring(); }
  xstring getPropertyName(xint) override { return xstring(); }
  xptr<stringseq> getItemNames(kqzcc::DocumentItemKind) override { return xptr<stringseq>(stringseq::create()); }
};

xptr<ModelDescriptor_R09> descriptor(const char* name, const char* type, const char* library) {
  xptr<ModelDescriptor_R09_i> d(ModelDescriptor_R09::_create());
  d->Name(name);
  d->Type(type);
  if (library != nullptr) d->LibraryName(library);
  return xptr<ModelDescriptor_R09>(d.get());
}

void seeds(ZomSeeds& out) {
  zom_life_start(ndpobject_r09TypesLayer);
  xptr<Model_R09_i> m(Model_R09::_create());
  m->Descriptor(descriptor("top", "asm", nullptr));
  xptr<DependencySet> set(DependencySet::_create());
  const int kTypes[] = {2, 8, 16, 32, 4, -1, 0x20000000, -4};
  int n = 0;
  for (int type : kTypes) {
    xptr<Dependency_R09_i> d(Dependency_R09::_create());
    std::string name = "d" + std::to_string(n++);
    d->ToModelDescriptor(descriptor(name.c_str(), "prt", type == 32 ? "lib" : nullptr));
    d->ToModelNameAsStored(name.c_str());
    d->DepType(type);
    d->ComponentId(n);
    d->Count(3);
    set->append(xptr<Dependency_R09>(d.get()));
  }
  xptr<ModelDependencies_R09_i> deps(ModelDependencies_R09::_create());
  deps->Dependencies(set);
  m->Dependencies(xptr<ModelDependencies_R09>(deps.get()));
  out.add("assembly", zomFuzzSerialized(m.get()));
  xptr<Model_R09_i> bare(Model_R09::_create());
  bare->Descriptor(descriptor("bare", "prt", nullptr));
  out.add("bare", zomFuzzSerialized(bare.get()));
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  static bool registered = [] {
    zom_life_start(ndpobject_r09TypesLayer);
    zom_life_start(kKqzccTypesLayer);
    return true;
  }();
  (void)registered;
  try {
    xptr<Model_R09> model = xdtNeutralModel(std::string(reinterpret_cast<const char*>(data), size));
    if (!model) return 0;
    XDTQuery query;
    XDTQueryOptions options;
    options.flags = XDTQueryOptions::kIncludeDrawings | XDTQueryOptions::kIncludeInstances;
    XDTNames request{"DocAll"};
    XDTResultList answer;
    XDTWalk walk(options, request, answer);
    XDTArrival root;
    root.incoming = answer.newLink(kXDTLinkQueryRoot, kXDTQueryRootRequirement);
    xptr<Doc> doc(new Doc);
    query.expandLocalModel(walk, model.get(), xptr<kqzcc::Document>(doc.get()), root);
  } catch (const XDTInternalError&) {
    // A message that does not decode, or a typed exception while decoding.
  }
  return 0;
}
