// The multi-object dependency query and the conversion of its graphs into
// result nodes.
//
// The conversion walks the links of a node once per (node, optional): a
// later arrival at a node only adds its incoming link, and a node already on
// the current path is not walked again. So stacked diamonds cost time
// linear in nodes and links, and a graph with a cycle ends. The walk runs on
// an explicit stack: a deep chain costs no native stack.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "query/xdt_links.h"
#include "query/xdt_query.h"
#include "zaz/cipstd/xdict.h"

using namespace jzvcconfig;

namespace {

// Instance lists nest at most this deep and hold at most this many maps in
// all: a damaged answer fails instead of exhausting the stack or memory.
constexpr int kMaxInstanceNesting = 256;
constexpr int64_t kMaxInstanceMaps = int64_t(1) << 20;

// Whether the target object is in the workspace: its "IsInWorkspace"
// property is present and not "false".
bool inWorkspace(IteratedFolderedDBObject* target) {
  if (xisAbsent(target)) return false;
  xptr<stringdict> props = target->Properties();
  if (xisAbsent(props.get())) return false;
  xstring v;
  if (!props->get(xdtattr::kIsInWorkspace, v)) return false;
  return !v.equalsNarrow("false");
}

XDTLink* newQueryRootLink(XDTResultList& answer) { return answer.newLink(kXDTLinkQueryRoot, kXDTQueryRootRequirement); }

// The graph key of a root object: a model name, else a number, else none.
xstring graphKey(IteratedFolderedDBObject* root) {
  if (xisAbsent(root)) return xstring();
  if (auto* m = ModelNameIdentified::_cast(root)) return m->ModelName();
  return root->JZVNumber();
}

void buildInstances(SeqFamilyInstance* sequence, const XDTNames& request, XDTAttrDict* owner, int depth,
                    int64_t& budget, XDTInstanceList*& out) {
  out = nullptr;
  if (xisAbsent(sequence) || sequence->getarraysize() <= 0) return;
  if (depth >= kMaxInstanceNesting) throw XDTInternalError("family instances nest too deep");
  std::unique_ptr<XDTInstanceList, void (*)(XDTInstanceList*)> list(new XDTInstanceList, &xdtFreeInstanceList);
  for (xint i = 0; i < sequence->getarraysize(); ++i) {
    if (--budget < 0) throw XDTInternalError("too many family instances");
    xptr<FamilyInstance> instance = sequence->get(i);
    std::unique_ptr<XDTStringMap> map(new XDTStringMap);
    XDTQuery::fillInstanceMap(instance, *map, request);
    if (owner != nullptr) map->setOwner(owner);
    if (!xisAbsent(instance.get())) {
      XDTInstanceList* nested = nullptr;
      buildInstances(instance->NestedInstances().get(), request, nullptr, depth + 1, budget, nested);
      if (nested != nullptr) map->setChildren(nested);
    }
    list->push_back(map.release());
  }
  out = list.release();
}

// The state of one convertGraphs call.
class Conversion {
 public:
  Conversion(XDTResultList& answer, const XDTNames& request) : m_answer(answer), m_request(request) {}

  void graph(DependencyGraph* g) {
    if (xisAbsent(g)) return;
    xptr<DependencyNode> root = g->RootNode();
    if (xisAbsent(root.get())) return;
    xstring key = graphKey(root->Root().get());
    if (!key.isNull()) {
      auto found = m_map.find(key.narrowText());
      if (found != m_map.end()) {
        if (found->second->isExpanded()) XDTQuery::resolvePendingLinks(found->second);
        found->second->addBackLink(newQueryRootLink(m_answer));
        return;
      }
    }
    visit(root.get(), newQueryRootLink(m_answer), nullptr, false, zizCSBuf::empty(), zizCSBuf::empty());
    run();
  }

 private:
  struct Frame {
    XDTAttrDict* node;
    xptr<SeqBinaryLink> links;
    xint next;
    bool optional;
    zizCSBuf key, cls;
  };

  // Steps 1-4 of a dependency node: find or make its node, attach the
  // links; pushes a frame when its links are to be walked.
  void visit(DependencyNode* d, XDTLink* incoming, XDTLink* parentLink, bool optional, const zizCSBuf& parentKey,
             const zizCSBuf& parentClass) {
    if (xisAbsent(d)) return;
    xptr<IteratedFolderedDBObject> root = d->Root();
    IteratedFolderedDBObject* r = root.get();
    XDTGraphRoot kind;
    if (!kind.classify(r)) return;

    XDTAttrDict* node;
    auto found = m_map.find(kind.key);
    if (found != m_map.end()) {
      node = found->second;
      if (incoming->required && node->isExpanded()) XDTQuery::resolvePendingLinks(node);
    } else {
      node = kind.newNode(m_answer, m_request, parentKey, parentClass);
      m_map[kind.key] = node;
    }
    node->addBackLink(incoming);
    if (parentLink != nullptr) parentLink->setNode(node);

    if (m_onPath.count(node) != 0) return;
    uint8_t bit = optional ? 2 : 1;
    uint8_t& walked = m_walked[node];
    if ((walked & bit) != 0) return;
    xptr<SeqBinaryLink> links = d->Links();
    if (xisAbsent(links.get()) || links->getarraysize() <= 0) return;
    walked |= bit;
    zizCSBuf ownKey, ownClass;
    xdtObjectKeyAndClass(r, ownKey, ownClass);
    m_onPath.insert(node);
    m_stack.push_back({node, links, 0, optional, ownKey, ownClass});
  }

  // Step 5 for every frame, depth first.
  void run() {
    while (!m_stack.empty()) {
      Frame& f = m_stack.back();
      if (f.next >= f.links->getarraysize()) {
        m_onPath.erase(f.node);
        m_stack.pop_back();
        continue;
      }
      xptr<BinaryLink> link = f.links->get(f.next++);
      XDTAttrDict* node = f.node;
      bool optional = f.optional;
      zizCSBuf key = f.key, cls = f.cls;  // f dies when visit pushes
      if (xisAbsent(link.get())) continue;
      xptr<DependencyNode> target = link->To();
      if (xisAbsent(target.get())) continue;
      xptr<IteratedFolderedDBObject> targetRoot = target->Root();
      if (!inWorkspace(targetRoot.get())) continue;
      const XDTLinkRule* rule = xdtLinkRule(link.get());
      if (rule == nullptr) continue;

      XDTLink* first = m_answer.newLink(rule->firstKind, rule->requirement);
      XDTLink* second = m_answer.newLink(rule->secondKind, rule->requirement);
      first->setNode(node);
      if (rule->nodeAttr != nullptr) node->set(rule->nodeAttr, xstringToBuf(xdtObjectKey(targetRoot.get())));
      bool madeOptional = false;
      bool required = xdtFillDependency(*rule, link.get(), optional, first, second, &madeOptional);
      if (madeOptional) node->markExpanded();
      node->addLink(second);
      visit(target.get(), first, second, !required, key, cls);
    }
  }

  XDTResultList& m_answer;
  const XDTNames& m_request;
  std::unordered_map<std::string, XDTAttrDict*> m_map;  // the model-name map
  std::unordered_map<XDTAttrDict*, uint8_t> m_walked;    // bit 1: walked required, 2: optional
  std::unordered_set<XDTAttrDict*> m_onPath;
  std::vector<Frame> m_stack;
};

}  // namespace

namespace {
bool isTrue(xbool b) { return b == 1; }
}  // namespace

const XDTLinkRule* xdtLinkRule(BinaryLink* link) {
  static const XDTLinkRule kDrawing = {kXDTLinkDrawing, kXDTLinkDrawing, kXDTOptional, xdtattr::kDrawing, false, false};
  static const XDTLinkRule kDescribedBy = {kXDTLinkDescribedBy, kXDTLinkDescribes, kXDTOptional, xdtattr::kOZVPart, false, false};
  static const XDTLinkRule kDescribes = {kXDTLinkDescribes, kXDTLinkDescribedBy, kXDTOptional, xdtattr::kDXRDoc, false, false};
  static const XDTLinkRule kBuiltBy = {kXDTLinkBuiltBy, kXDTLinkBuilds, kXDTOptional, xdtattr::kDXRDoc, false, false};
  static const XDTLinkRule kBuilds = {kXDTLinkBuiltBy, kXDTLinkBuilds, kXDTOptional, xdtattr::kOZVPart, false, false};
  static const XDTLinkRule kReferences = {kXDTLinkReferencedBy, kXDTLinkReferences, kXDTOptional, nullptr, true, false};
  static const XDTLinkRule kUses = {kXDTLinkUsedBy, kXDTLinkUses, kXDTOptional, nullptr, true, true};
  static const XDTLinkRule kGeneric = {kXDTLinkGenericOf, kXDTLinkGeneric, kXDTRequired, nullptr, false, false};
  if (xisAbsent(link)) return nullptr;
  if (DrawingLink::_cast(link)) return &kDrawing;
  if (DescribedByLink::_cast(link)) return &kDescribedBy;
  if (DescribesLink::_cast(link)) return &kDescribes;
  if (BuiltByLink::_cast(link)) return &kBuiltBy;
  if (BuildsLink::_cast(link)) return &kBuilds;
  if (ReferencesLink::_cast(link)) return &kReferences;
  if (UsesLink::_cast(link)) return &kUses;
  if (GenericLink::_cast(link)) return &kGeneric;
  return nullptr;
}

int32_t xdtLinkDepType(BinaryLink* link) {
  if (xisAbsent(link)) return 0;
  if (auto* u = UsesLink::_cast(link)) return u->DepType();
  if (auto* r = ReferencesLink::_cast(link)) return r->DepType();
  return 0;
}

bool xdtFillDependency(const XDTLinkRule& rule, BinaryLink* link, bool optional, XDTLink* first, XDTLink* second,
                       bool* madeOptional) {
  *madeOptional = false;
  if (!rule.dependency) return false;
  bool isRequired;
  int32_t depType;
  xstring componentId;
  if (auto* u = UsesLink::_cast(link)) {
    isRequired = isTrue(u->IsRequired());
    depType = u->DepType();
    componentId = u->ComponentId();
    for (XDTLink* l : {first, second}) {
      l->quantity = u->Quantity();
      l->suppressed = isTrue(u->IsSuppressed());
      l->placed = isTrue(u->IsPlaced());
    }
  } else {
    auto* r = ReferencesLink::_cast(link);
    if (r == nullptr) return false;
    isRequired = isTrue(r->IsRequired());
    depType = r->DepType();
    componentId = r->ComponentId();
  }
  bool required = optional ? false : isRequired;
  int32_t id = xdtComponentId(componentId);
  for (XDTLink* l : {first, second}) {
    l->required = required;
    l->requirement = required ? kXDTRequired : kXDTOptional;
    l->depType = depType;
    l->componentId = id;
  }
  *madeOptional = isRequired != required;
  return required;
}

bool XDTGraphRoot::classify(IteratedFolderedDBObject* r) {
  instance = nullptr;
  doc = nullptr;
  part = nullptr;
  if (xisAbsent(r)) return false;
  instance = FamilyInstance::_cast(r);
  doc = instance ? nullptr : DXRDoc::_cast(r);
  part = instance || doc ? nullptr : JZVPart::_cast(r);
  if (!instance && !doc && !part) return false;
  xstring k = part ? r->JZVNumber() : ModelNameIdentified::_cast(r)->ModelName();
  key = k.isNull() ? std::string() : std::string(k.narrowText());
  return true;
}

XDTAttrDict* XDTGraphRoot::newNode(XDTResultList& answer, const XDTNames& request, const zizCSBuf& parentKey,
                                   const zizCSBuf& parentClass) const {
  XDTAttrDict* node = answer.newNode(part ? kXDTPartClass : kXDTDocumentClass, nullptr);
  if (instance) {
    XDTQuery::fillInstanceAttrs(xptr<FamilyInstance>(instance), *node, request, parentKey, parentClass);
    node->setInstances(XDTQuery::buildInstanceList(instance->NestedInstances().get(), request, node));
  } else if (doc) {
    node->setInstances(XDTQuery::buildInstanceList(doc->Instances().get(), request, nullptr));
    XDTQuery::fillDocumentAttrs(xptr<DXRDoc>(doc), *node, request, parentKey, parentClass);
  } else {
    XDTQuery::fillPartAttrs(xptr<JZVPart>(part), *node, request, parentKey, parentClass);
  }
  return node;
}

xstring xdtTextToXstring(const zizCSBuf& text) {
  if (text.isEmptyBuf()) return xstring();
  return xstring(text.c_str());
}

int32_t xdtComponentId(const xstring& text) {
  if (text.isNull()) return 0;
  int64_t v = 0;
  for (const char* p = text.narrowText(); *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > INT32_MAX) return -1;
  }
  return static_cast<int32_t>(v);
}

XDTInstanceList* XDTQuery::buildInstanceList(SeqFamilyInstance* sequence, const XDTNames& request,
                                             XDTAttrDict* owner) {
  int64_t budget = kMaxInstanceMaps;
  XDTInstanceList* list = nullptr;
  buildInstances(sequence, request, owner, 0, budget, list);
  return list;
}

XDTInstanceList* XDTQuery::buildWorkspaceInstanceList(stringseq* names, const XDTNames& request, XDTAttrDict* owner) {
  int64_t budget = kMaxInstanceMaps;
  return workspaceInstances(names, request, owner, 0, budget);
}

XDTInstanceList* XDTQuery::workspaceInstances(stringseq* names, const XDTNames& request, XDTAttrDict* owner,
                                              int depth, int64_t& budget) {
  if (xisAbsent(names) || names->count() <= 0 || !m_connector) return nullptr;
  if (depth >= kMaxInstanceNesting) throw XDTInternalError("family instances nest too deep");
  std::unique_ptr<XDTInstanceList, void (*)(XDTInstanceList*)> list(new XDTInstanceList, &xdtFreeInstanceList);
  for (xint i = 0; i < names->count(); ++i) {
    if (--budget < 0) throw XDTInternalError("too many family instances");
    xstring name = names->get(i);
    const char* text = name.isNull() ? "" : name.narrowText();
    xptr<kqzcc::WSDocument> doc = m_connector->getDocument(text, true);
    std::unique_ptr<XDTStringMap> map(new XDTStringMap);
    if (doc) fillWorkspaceInstanceMap(xptr<kqzcc::Document>(doc.get()), *map, request);
    if (owner != nullptr) map->setOwner(owner);
    xptr<stringseq> nested = m_connector->instancesOfGeneric(text);
    XDTInstanceList* children = workspaceInstances(nested.get(), request, nullptr, depth + 1, budget);
    if (children != nullptr) map->setChildren(children);
    list->push_back(map.release());
  }
  return list.release();
}

std::unique_ptr<XDTResultList> XDTQuery::convertGraphs(SeqDependencyGraph* graphs, const XDTNames& request) {
  std::unique_ptr<XDTResultList> answer(new XDTResultList);
  if (xisAbsent(graphs)) return answer;
  Conversion c(*answer, request);
  for (xint i = 0; i < graphs->getarraysize(); ++i) c.graph(graphs->get(i).get());
  return answer;
}

void XDTQuery::resolvePendingLinks(XDTAttrDict* node) {
  if (node == nullptr || node->outgoing() == nullptr) return;
  zizCSBuf name = node->lookup(xdtattr::kModelName);
  // The list does not change below: only flags of its records do.
  for (XDTLink* link : *node->outgoing()) {
    if (!link->pending) continue;
    link->clearPending();
    XDTAttrDict* target = link->node;
    if (target == nullptr) continue;
    zizCSBuf targetName = target->lookup(xdtattr::kModelName);
    std::set<const XDTLink*> visited;
    if (!XDTAttrDict::reaches(node, targetName.c_str(), visited)) resolvePendingLinks(target);
    if (target->incoming() == nullptr) continue;
    for (XDTLink* back : *target->incoming()) {
      if (back->node == nullptr || !back->node->lookup(xdtattr::kModelName).equals(name)) continue;
      back->clearPending();
      break;
    }
  }
}

xptr<SeqDependencyGraph> XDTQuery::queryMultipleDependencies(const XDTSpecList& records,
                                                             const XDTQueryOptions& options, const XDTNames&) {
  if (!m_configurable) return xptr<SeqDependencyGraph>();
  xptr<SeqJZVIteratedObjectQuery> roots(SeqJZVIteratedObjectQuery::_create());
  xptr<GetDependenciesInstructions> instructions;
  xstring workspace = xdtTextToXstring(m_workspace);
  auto instruct = [&](bool partsAndDocs) {
    instructions = new GetDependenciesInstructions_i(
        workspace, options.depthLimit, partsAndDocs, options.includeInstances(), options.includeDrawings(),
        options.includeReferences(), true, xstring());
  };
  for (XDTObjectSpec* record : records) {
    if (record == nullptr) continue;
    zizCSBuf cls = record->ClassName();
    xstring number = xdtTextToXstring(record->QualifiedKey());
    xstring key = xdtTextToXstring(record->Key());
    xstring version = xdtTextToXstring(record->Version());
    if (cls.equalsText(kXDTDocumentClass)) {
      instruct(options.associatedParts());
      zizCSBuf model = record->ModelName(), generic = record->GenericName();
      // The workspace document's object reference replaces the key, also
      // when it has none.
      xptr<kqzcc::WSDocument> found;
      if (m_connector && !model.isEmptyBuf())
        found = m_connector->getDocument(model.c_str(), true);
      else if (m_connector && !number.isNull())
        found = m_connector->getDocumentAtPath(number.narrowText(), true);
      if (found) key = found->ObjID();
      if (key.isNull()) continue;
      if (generic.isEmptyBuf())
        roots->append(new DXRDocQuery_i(xdtTextToXstring(model), number, version, key));
      else
        roots->append(new FamilyInstanceQuery_i(xdtTextToXstring(generic), xdtTextToXstring(model), number, version, key));
    } else if (cls.equalsText(kXDTPartClass)) {
      instruct(true);
      roots->append(new JZVPartQuery_i(number, version, key));
    }
    // Records of other classes make no query.
  }
  if (roots->getarraysize() == 0) return xptr<SeqDependencyGraph>();
  return m_configurable->getMultipleDependencies(roots, instructions, xptr<ObjectConfiguration>());
}

std::unique_ptr<XDTResultList> XDTQuery::queryParts(const XDTSpecList& records, const XDTQueryOptions& options,
                                                    const XDTNames& request) {
  if (!m_configurable) return nullptr;
  try {
    xptr<SeqDependencyGraph> graphs = queryMultipleDependencies(records, options, request);
    if (!graphs) return nullptr;
    return convertGraphs(graphs.get(), request);
  } catch (xobject* raised) {
    xdtTranslateServerError(raised);
  }
}
