// The dependency expansion of workspace documents: from a server graph
// (prefetched or asked for) or from the document's neutral model, and the
// drawing pass that finds which models the workspace's drawings show.
//
// Expansions nest (a document's dependencies are expanded inside it); past
// kMaxNesting the query fails with XDTInternalError instead of exhausting
// the stack on a server graph without end. The depth counter and the
// nesting are kept in the call's XDTWalk and taken back by scope guards, so
// an exception leaves nothing raised for the next search.
#include <string>

#include "query/xdt_links.h"
#include "query/xdt_query.h"
#include "servertypes/ndpobject_r09/ndpobject_r09.h"
#include "zaz/cipstd/xdict.h"

using namespace jzvcconfig;

namespace {

constexpr int32_t kMaxNesting = 768;

// Counts one expansion running inside the others.
class Nested {
 public:
  explicit Nested(int32_t& counter) : m_counter(counter) {
    if (m_counter >= kMaxNesting) throw XDTInternalError("dependencies nest too deep");
    ++m_counter;
  }
  ~Nested() { --m_counter; }
  Nested(const Nested&) = delete;
  Nested& operator=(const Nested&) = delete;

 private:
  int32_t& m_counter;
};

std::string textOf(const xstring& s) { return s.isNull() ? std::string() : std::string(s.narrowText()); }
std::string textOf(const zizCSBuf& s) { return std::string(s.c_str()); }

// A workspace document's number as the server knows it: the text after
// the first "/".
xstring serverNumber(kqzcc::Document* doc) {
  xstring n = doc->getPropertyValue(xstring(xdtattr::kJZVNumber));
  if (n.isNull() || n.isEmpty()) return n;
  std::string t(n.narrowText());
  size_t slash = t.find('/');
  if (slash == std::string::npos) return n;
  return xstring(t.substr(slash + 1).c_str());
}

bool isLocal(kqzcc::Document* doc) {
  if (doc->IsPartiallyCached()) return true;
  kqzcc::WSDocument* ws = kqzcc::WSDocument::_narrow(doc);
  return ws != nullptr && ws->IsModifiedLocally();
}

// A neutral model's key: its descriptor's name, "." and type.
std::string modelKey(ndpobject_r09::ModelDescriptor_R09* d) {
  if (xisAbsent(d)) return std::string();
  return textOf(d->Name()) + "." + textOf(d->Type());
}

void attach(XDTAttrDict* node, const XDTArrival& arrival) {
  if (arrival.incoming != nullptr) node->addBackLink(arrival.incoming);
  if (arrival.parentLink != nullptr) arrival.parentLink->setNode(node);
}

// Whether the node's key is met at the node it was reached from or above
// it: the node closes a cycle.
bool closesCycle(const XDTArrival& arrival, const std::string& key) {
  if (arrival.incoming == nullptr) return false;
  std::set<const XDTLink*> visited;
  return XDTAttrDict::reaches(arrival.incoming->node, key.c_str(), visited);
}

// Whether the node's links were walked with that optionality at this depth
// or above. Walking them again on every arrival would repeat the server's
// questions once per path: exponentially many for stacked diamonds.
bool walkedAlready(const XDTWalk& walk, const XDTAttrDict* node, bool allOptional) {
  auto f = walk.walked.find({node, allOptional});
  return f != walk.walked.end() && walk.depth >= f->second;
}

XDTAttrDict* findNode(XDTWalk& walk, const std::string& key) {
  auto f = walk.models.find(key);
  return f == walk.models.end() ? nullptr : f->second;
}

// The kinds of a neutral-model dependency in the expansion and in the
// drawing pass.
struct LocalKinds {
  int32_t first, second;
};
LocalKinds localKinds(ndpobject_r09::Dependency_R09* d, bool unresolved) {
  xint type = d->DepType();
  if (unresolved) return {kXDTLinkUnresolvedBy, kXDTLinkUnresolved};
  if (type == 4) return {kXDTLinkDrawing, kXDTLinkDrawing};
  if (type == 32) return {kXDTLinkGenericOf, kXDTLinkGeneric};
  if (d->IsMemberDependency()) return {kXDTLinkUsedBy, kXDTLinkUses};
  return {kXDTLinkReferencedBy, kXDTLinkReferences};
}

void fillLocalLink(ndpobject_r09::Dependency_R09* d, bool required, XDTLink* l) {
  l->required = required;
  l->requirement = required ? kXDTRequired : kXDTOptional;
  l->depType = d->DepType();
  l->componentId = d->ComponentId();
  l->suppressed = d->IsSuppressed() != 0;
  l->placed = d->IsUnplaced() == 0;
  l->quantity = d->Count();
}

}  // namespace

XDTAttrDict* XDTQuery::moveModelToFront(XDTResultList& answer, const zizCSBuf& modelName) {
  for (int i = 0; i < answer.count(); ++i) {
    if (!answer.at(i)->lookup(xdtattr::kModelName).equals(modelName)) continue;
    XDTAttrDict* node = answer.at(i);
    answer.moveToFront(i);
    return node;
  }
  return nullptr;
}

void XDTQuery::removeModelEntry(std::vector<XDTPendingEntry>& list, const zizCSBuf& modelName) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->drawing != nullptr && it->drawing->lookup(xdtattr::kModelName).equals(modelName)) {
      list.erase(it);
      return;
    }
  }
}

xptr<DependencyGraph> XDTQuery::documentGraph(XDTWalk& walk, kqzcc::Document* doc, bool withModelName,
                                              bool includeInstances, bool includeDrawings, bool includeReferences) {
  xstring model = doc->ModelName();
  xptr<DependencyGraph> graph;
  if (walk.prefetched && !model.isNull() && walk.prefetched->find(model.narrowText(), graph)) return graph;
  if (!m_configurable) return xptr<DependencyGraph>();
  xstring number = serverNumber(doc);
  xstring version = doc->getPropertyValue(xstring(xdtattr::kVersion));
  xstring generic = doc->GenericName();
  xptr<JZVIteratedObjectQuery> root;
  xstring name = withModelName ? model : xstring();
  if (generic.isNull() || generic.isEmpty())
    root = new DXRDocQuery_i(name, number, version, doc->ObjID());
  else
    root = new FamilyInstanceQuery_i(generic, name, number, version, doc->ObjID());
  xptr<GetDependenciesInstructions> instructions(new GetDependenciesInstructions_i(
      xdtTextToXstring(m_workspace), 1, false, includeInstances, includeDrawings, includeReferences, true, xstring()));
  try {
    return m_configurable->getDependencies(root, instructions, xptr<ObjectConfiguration>());
  } catch (xobject* raised) {
    xdtTranslateServerError(raised);
  }
}

void XDTQuery::expandDocument(XDTWalk& walk, const xptr<kqzcc::Document>& doc, const XDTArrival& arrival) {
  if (xisAbsent(doc.get())) return;
  const XDTQueryOptions& o = walk.options;
  if (o.depthLimit != -1 && walk.depth >= o.depthLimit) return;
  struct Depth {
    int32_t& d;
    explicit Depth(int32_t& d) : d(d) { ++d; }
    ~Depth() { --d; }
  } depth(walk.depth);
  Nested nested(walk.nesting);

  if (!isLocal(doc.get())) {
    // A document whose links were walked, no deeper than now: its node only
    // gains the new links, without asking the server again.
    XDTAttrDict* known = findNode(walk, textOf(doc->ModelName()));
    if (known != nullptr && arrival.follow && walkedAlready(walk, known, arrival.allOptional)) {
      if (arrival.incoming != nullptr && arrival.incoming->required && known->isExpanded())
        resolvePendingLinks(known);
      attach(known, arrival);
      return;
    }
    xptr<DependencyGraph> graph =
        documentGraph(walk, doc.get(), false, o.includeInstances(), o.includeDrawings(), o.includeReferences());
    if (graph) convertDependencyNode(walk, graph->RootNode().get(), arrival);
    return;
  }
  bool hasItem = false;
  xptr<ndpobject_r09::Model_R09> model = readNeutralModel(doc.get(), &hasItem);
  if (model) {
    expandLocalModel(walk, model.get(), doc, arrival);
  } else if (!hasItem) {
    // No neutral data: a node without links.
    XDTAttrDict* node = walk.answer.newNode(kXDTDocumentClass, nullptr);
    fillWorkspaceDocAttrs(doc, *node, walk.request, arrival.parentKey, arrival.parentClass);
    walk.models[textOf(doc->ModelName())] = node;
    attach(node, arrival);
  }
}

void XDTQuery::convertDependencyNode(XDTWalk& walk, DependencyNode* d, const XDTArrival& arrival) {
  if (xisAbsent(d)) return;
  Nested nested(walk.nesting);
  xptr<IteratedFolderedDBObject> rootHeld = d->Root();
  IteratedFolderedDBObject* r = rootHeld.get();
  XDTGraphRoot kind;
  if (!kind.classify(r)) return;
  const std::string& key = kind.key;

  XDTAttrDict* node = findNode(walk, key);
  if (node == nullptr) {
    node = kind.newNode(walk.answer, walk.request, arrival.parentKey, arrival.parentClass);
    walk.models[key] = node;
  } else if (arrival.incoming != nullptr && arrival.incoming->required && node->isExpanded()) {
    resolvePendingLinks(node);
  }
  attach(node, arrival);
  if (closesCycle(arrival, key) || !arrival.follow || walkedAlready(walk, node, arrival.allOptional)) return;
  walk.walked[{node, arrival.allOptional}] = walk.depth;

  xptr<SeqBinaryLink> links = d->Links();
  if (xisAbsent(links.get())) return;
  zizCSBuf ownKey, ownClass;
  xdtObjectKeyAndClass(r, ownKey, ownClass);
  // Required references and uses first, then the rest, each in list order.
  std::vector<xptr<BinaryLink>> order;
  auto strong = [](BinaryLink* l) {
    const XDTLinkRule* rule = xdtLinkRule(l);
    if (rule == nullptr || !rule->dependency || xdtIsWeakDepType(xdtLinkDepType(l))) return false;
    if (auto* u = UsesLink::_cast(l)) return u->IsRequired() == 1;
    return ReferencesLink::_cast(l)->IsRequired() == 1;
  };
  for (xint i = 0; i < links->getarraysize(); ++i)
    if (strong(links->get(i).get())) order.push_back(links->get(i));
  for (xint i = 0; i < links->getarraysize(); ++i)
    if (!strong(links->get(i).get())) order.push_back(links->get(i));

  for (const xptr<BinaryLink>& link : order) {
    const XDTLinkRule* rule = xdtLinkRule(link.get());
    if (rule == nullptr) continue;
    xptr<DependencyNode> target = link->To();
    if (xisAbsent(target.get())) continue;
    xptr<IteratedFolderedDBObject> targetRoot = target->Root();
    if (xisAbsent(targetRoot.get())) continue;
    zizCSBuf targetKey, targetClass;
    xdtObjectKeyAndClass(targetRoot.get(), targetKey, targetClass);

    XDTLink* first = walk.answer.newLink(rule->firstKind, rule->requirement);
    XDTLink* second = walk.answer.newLink(rule->secondKind, rule->requirement);
    first->setNode(node);
    if (rule->nodeAttr != nullptr) node->set(rule->nodeAttr, targetKey);
    bool madeOptional = false;
    bool required = xdtFillDependency(*rule, link.get(), arrival.allOptional, first, second, &madeOptional);
    if (madeOptional) node->markExpanded();
    XDTArrival next{ownKey, ownClass, first, second, true, !required};
    if (xdtIsWeakDepType(xdtLinkDepType(link.get()))) {
      next.allOptional = true;
      next.follow = walk.options.dependencyFilter() == 0;
    }
    node->addLink(second);

    if (targetClass.equalsText(kXDTPartClass)) {
      convertDependencyNode(walk, target.get(), next);
      continue;
    }
    xptr<kqzcc::WSDocument> found = m_connector ? m_connector->getDocument(targetKey.c_str(), true)
                                                : xptr<kqzcc::WSDocument>();
    if (!found) throw XDTDocNotFound(targetKey);
    expandDocument(walk, xptr<kqzcc::Document>(found.get()), next);
  }
}

void XDTQuery::expandLocalModel(XDTWalk& walk, ndpobject_r09::Model_R09* model, const xptr<kqzcc::Document>& given,
                                const XDTArrival& arrival) {
  if (xisAbsent(model) || xisAbsent(given.get())) return;
  Nested nested(walk.nesting);
  const XDTQueryOptions& o = walk.options;
  std::string key = modelKey(model->Descriptor().get());
  if (key.empty()) key = textOf(given->ModelName());
  xptr<kqzcc::Document> doc = given;
  if (m_connector) {
    xptr<kqzcc::WSDocument> found = m_connector->getDocument(key.c_str(), true);
    if (found) doc = found.get();
  }

  bool known = true;
  XDTAttrDict* node = findNode(walk, key);
  if (node != nullptr) {
    if (arrival.incoming != nullptr && arrival.incoming->required && node->isExpanded()) resolvePendingLinks(node);
  } else {
    auto waiting = o.includeDrawings() ? walk.pending.find(key) : walk.pending.end();
    if (waiting != walk.pending.end()) {
      std::vector<XDTPendingEntry> entries = std::move(waiting->second);
      walk.pending.erase(waiting);
      for (const XDTPendingEntry& e : entries) {
        zizCSBuf drawing = e.drawing->lookup(xdtattr::kModelName);
        if (findNode(walk, textOf(drawing)) != nullptr || !m_connector) continue;
        xptr<kqzcc::WSDocument> d = m_connector->getDocument(drawing.c_str(), true);
        if (d) expandDocument(walk, xptr<kqzcc::Document>(d.get()), XDTArrival());
      }
      node = findNode(walk, key);
      if (node != nullptr && arrival.parentLink == nullptr && arrival.incoming != nullptr &&
          arrival.incoming->node == nullptr)
        moveModelToFront(walk.answer, zizCSBuf(key.c_str()));
    }
    if (node == nullptr) {
      known = false;
      node = walk.answer.newNode(kXDTDocumentClass, nullptr);
      fillWorkspaceDocAttrs(doc, *node, walk.request, arrival.parentKey, arrival.parentClass);
      if (o.includeInstances() && m_connector) {
        xptr<stringseq> names = m_connector->instancesOfGeneric(key.c_str());
        node->setInstances(buildWorkspaceInstanceList(names.get(), walk.request, node));
      }
      walk.models[key] = node;
    }
  }
  attach(node, arrival);
  if (!arrival.follow || known || closesCycle(arrival, key)) return;

  xptr<ndpobject_r09::ModelDependencies_R09> deps = model->Dependencies();
  if (xisAbsent(deps.get())) return;
  xptr<ndpobject_r09::DependencySet> set = deps->Dependencies();
  if (xisAbsent(set.get())) return;
  const bool sourceIsDrawing = xdtIsDrawingWSDoc(doc.get());
  const zizCSBuf ownKey(key.c_str());
  for (xint i = 0; i < set->getarraysize(); ++i) {
    xptr<ndpobject_r09::Dependency_R09> d = set->get(i);
    if (xisAbsent(d.get())) continue;
    std::string targetKey = modelKey(d->ToModelDescriptor().get());
    xptr<kqzcc::WSDocument> target =
        m_connector ? m_connector->getDocument(targetKey.c_str(), true) : xptr<kqzcc::WSDocument>();
    const bool unresolved = !target || target->IsGhost();
    const xint type = d->DepType();
    const bool weak = xdtIsWeakDepType(type);
    const bool ownRequired = d->IsRequiredDependency() != 0 && !weak;
    const bool required = ownRequired && !arrival.allOptional;
    const bool structural = type == 4 || type == 32 || d->IsMemberDependency() != 0;
    if (!o.includeReferences() && !structural && !weak) {
      if (o.dependencyFilter() == 2 || (o.dependencyFilter() == 1 && !ownRequired)) continue;
    }

    LocalKinds kinds = localKinds(d.get(), unresolved);
    XDTLink* first = walk.answer.newLink(kinds.first, required ? kXDTRequired : kXDTOptional);
    XDTLink* second = walk.answer.newLink(kinds.second, required ? kXDTRequired : kXDTOptional);
    fillLocalLink(d.get(), required, first);
    fillLocalLink(d.get(), required, second);
    first->setNode(node);
    if (!unresolved && type == 4) node->set(xdtattr::kDrawing, zizCSBuf(targetKey.c_str()));
    if (!unresolved || !target) node->addLink(second);
    if (ownRequired && arrival.allOptional) node->markExpanded();

    if (sourceIsDrawing || type == 4 || type == -1) {
      auto waiting = walk.pending.find(targetKey);
      if (waiting != walk.pending.end()) {
        removeModelEntry(waiting->second, ownKey);
        if (waiting->second.empty()) walk.pending.erase(waiting);
      }
      if (!unresolved || !target) continue;
    }
    if (!target) continue;  // not in the workspace: the link stays unattached
    if (!unresolved) {
      XDTArrival next{ownKey, zizCSBuf(kXDTDocumentClass), first, second, true, !required};
      if (weak) next.follow = o.dependencyFilter() == 0;
      expandDocument(walk, xptr<kqzcc::Document>(target.get()), next);
      continue;
    }
    // A ghost: a node at once, not expanded.
    XDTAttrDict* ghost = findNode(walk, targetKey);
    if (ghost == nullptr) {
      ghost = walk.answer.newNode(kXDTDocumentClass, nullptr);
      fillWorkspaceDocAttrs(xptr<kqzcc::Document>(target.get()), *ghost, walk.request, ownKey,
                            zizCSBuf(kXDTDocumentClass));
      walk.models[targetKey] = ghost;
    }
    node->addLink(second);
    second->setNode(ghost);
    ghost->addBackLink(first);
  }
}

void XDTQuery::collectWorkspaceDrawings(XDTWalk& walk, bool drawingsOnly, bool partiallyCachedOnly) {
  if (!m_connector) throw XDTClientConnectorUninitalized(zizCSBuf::empty());
  xptr<kqzcc::SeqWSDocument> docs = m_connector->getDocuments(false, false, false);
  if (xisAbsent(docs.get())) return;
  for (xint i = 0; i < docs->getarraysize(); ++i) {
    xptr<kqzcc::WSDocument> ws = docs->get(i);
    if (xisAbsent(ws.get())) continue;
    kqzcc::Document* doc = ws.get();
    const bool drawing = xdtIsDrawingWSDoc(doc);
    if (drawingsOnly && !drawing) continue;
    if (partiallyCachedOnly && !doc->IsPartiallyCached()) continue;
    std::string name = textOf(doc->ModelName());

    auto node = [&] {
      XDTAttrDict* n = findNode(walk, name);
      if (n != nullptr) return n;
      n = walk.answer.newUnlistedNode(kXDTDocumentClass);
      fillWorkspaceDocAttrs(xptr<kqzcc::Document>(doc), *n, walk.request, zizCSBuf::empty(), zizCSBuf::empty());
      return n;
    };
    auto wait = [&](XDTAttrDict* from, XDTLink* first, XDTLink* second, const std::string& key) {
      first->setNode(from);
      walk.pending[key].push_back({from, first, second});
    };

    if (isLocal(doc)) {
      bool hasItem = false;
      xptr<ndpobject_r09::Model_R09> model = readNeutralModel(doc, &hasItem);
      if (!model) continue;
      xptr<ndpobject_r09::ModelDependencies_R09> deps = model->Dependencies();
      if (xisAbsent(deps.get())) continue;
      xptr<ndpobject_r09::DependencySet> set = deps->Dependencies();
      if (xisAbsent(set.get())) continue;
      XDTAttrDict* from = node();
      for (xint k = 0; k < set->getarraysize(); ++k) {
        xptr<ndpobject_r09::Dependency_R09> d = set->get(k);
        if (xisAbsent(d.get())) continue;
        LocalKinds kinds = localKinds(d.get(), false);
        if (d->DepType() == 4 || (d->DepType() == -1 && drawing)) kinds = {kXDTLinkDrawing, kXDTLinkDrawingOf};
        else if (d->DepType() == -1) kinds = {kXDTLinkOther, kXDTLinkOther};
        bool required = d->IsRequiredDependency() != 0;
        XDTLink* first = walk.answer.newLink(kinds.first, required ? kXDTRequired : kXDTOptional);
        XDTLink* second = walk.answer.newLink(kinds.second, required ? kXDTRequired : kXDTOptional);
        fillLocalLink(d.get(), required, first);
        fillLocalLink(d.get(), required, second);
        wait(from, first, second, modelKey(d->ToModelDescriptor().get()));
      }
      continue;
    }
    xptr<DependencyGraph> graph = documentGraph(walk, doc, true, false, true, true);
    xptr<DependencyNode> root = graph ? graph->RootNode() : xptr<DependencyNode>();
    xptr<SeqBinaryLink> links = root ? root->Links() : xptr<SeqBinaryLink>();
    if (xisAbsent(links.get())) continue;
    XDTAttrDict* from = node();
    for (xint k = 0; k < links->getarraysize(); ++k) {
      xptr<BinaryLink> link = links->get(k);
      const XDTLinkRule* rule = xdtLinkRule(link.get());
      if (rule == nullptr) continue;
      xptr<DependencyNode> target = link->To();
      xptr<IteratedFolderedDBObject> targetRoot = target ? target->Root() : xptr<IteratedFolderedDBObject>();
      if (xisAbsent(targetRoot.get())) continue;
      zizCSBuf targetKey, targetClass;
      xdtObjectKeyAndClass(targetRoot.get(), targetKey, targetClass);
      XDTLink* first = walk.answer.newLink(rule->firstKind, rule->requirement);
      XDTLink* second = walk.answer.newLink(rule->secondKind, rule->requirement);
      if (rule->nodeAttr != nullptr) from->set(rule->nodeAttr, targetKey);
      bool madeOptional = false;
      xdtFillDependency(*rule, link.get(), false, first, second, &madeOptional);
      wait(from, first, second, textOf(targetKey));
    }
  }
}
