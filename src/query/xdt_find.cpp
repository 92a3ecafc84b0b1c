// The query object's search: records of parts go to the parts query, the
// others are looked up in the workspace and expanded; then the associated
// parts of the documents found.
#include <string>

#include "query/xdt_links.h"
#include "query/xdt_query.h"
#include "zaz/cipstd/xdict.h"

using namespace jzvcconfig;

namespace {

XDTLink* queryRootLink(XDTResultList& answer) { return answer.newLink(kXDTLinkQueryRoot, kXDTQueryRootRequirement); }

std::string textOf(const xstring& s) { return s.isNull() ? std::string() : std::string(s.narrowText()); }

}  // namespace

std::unique_ptr<XDTResultList> XDTQuery::findObjects(const XDTSpecList& records, const XDTQueryOptions& options,
                                                     const XDTNames& request) {
  std::unique_ptr<XDTResultList> result(new XDTResultList);
  XDTSpecList parts, documents;
  for (XDTObjectSpec* record : records) {
    if (record == nullptr) continue;
    if (options.allAsParts() || record->ClassName().equalsText(kXDTPartClass))
      parts.push_back(record);
    else
      documents.push_back(record);
  }
  if (!parts.empty()) {
    std::unique_ptr<XDTResultList> answer = queryParts(parts, options, request);
    if (answer) result->takeAll(*answer);
  }
  if (!documents.empty()) {
    xptr<DictDependencyGraph> prefetched = prefetchDependencyGraphs(documents, options, request);
    std::unique_ptr<XDTResultList> answer = queryWorkspaceDocuments(documents, options, request, prefetched.get());
    if (answer) result->takeAll(*answer);
  }
  return result;
}

xptr<DictDependencyGraph> XDTQuery::prefetchDependencyGraphs(const XDTSpecList& records,
                                                             const XDTQueryOptions& options,
                                                             const XDTNames& request) {
  xptr<DictDependencyGraph> graphs(DictDependencyGraph::_create());
  if (!m_configurable) return graphs;
  XDTQueryOptions once = options;
  once.depthLimit = 1;
  once.flags &= static_cast<uint8_t>(~XDTQueryOptions::kAssociatedParts);
  try {
    xptr<SeqDependencyGraph> answer = queryMultipleDependencies(records, once, request);
    for (xint i = 0; answer && i < answer->getarraysize(); ++i) {
      xptr<DependencyGraph> g = answer->get(i);
      if (xisAbsent(g.get())) continue;
      xptr<DependencyNode> root = g->RootNode();
      xptr<IteratedFolderedDBObject> object = root ? root->Root() : xptr<IteratedFolderedDBObject>();
      xstring key;
      if (!xisAbsent(object.get())) {
        if (auto* m = ModelNameIdentified::_cast(object.get()))
          key = m->ModelName();
        else
          key = object->JZVNumber();
      }
      graphs->set(key.isNull() ? "" : key.narrowText(), g);
    }
  } catch (xobject* raised) {
    xdtTranslateServerError(raised);
  }
  return graphs;
}

void XDTQuery::addLeafDocument(const xptr<kqzcc::Document>& doc, const XDTNames& request, const zizCSBuf& parentKey,
                               const zizCSBuf& parentClass, XDTResultList& answer) {
  XDTLink* link = queryRootLink(answer);
  XDTAttrDict* node = answer.newNode(kXDTDocumentClass, nullptr);
  fillWorkspaceDocAttrs(doc, *node, request, parentKey, parentClass);
  node->addBackLink(link);
}

std::unique_ptr<XDTResultList> XDTQuery::queryWorkspaceDocuments(const XDTSpecList& records,
                                                                 const XDTQueryOptions& options,
                                                                 const XDTNames& request,
                                                                 DictDependencyGraph* prefetched) {
  if (!m_connector) throw XDTClientConnectorUninitalized(zizCSBuf::empty());
  std::unique_ptr<XDTResultList> answer(new XDTResultList);
  XDTWalk walk(options, request, *answer);
  walk.prefetched = prefetched;
  collectWorkspaceDrawings(walk, true, false);
  for (XDTObjectSpec* record : records) {
    zizCSBuf model = record->ModelName(), number = record->QualifiedKey(), key = record->Key();
    xptr<kqzcc::WSDocument> found;
    zizCSBuf lookup;
    if (!model.isEmptyBuf()) {
      lookup = model;
      found = m_connector->getDocument(model.c_str(), true);
    } else if (!number.isEmptyBuf()) {
      lookup = number;
      found = m_connector->getDocumentAtPath(number.c_str(), true);
    } else if (!key.isEmptyBuf()) {
      lookup = key;
      found = m_connector->getDocumentWithObjID(key.c_str(), true);
    }
    if (!found) throw XDTDocNotFound(lookup);
    xptr<kqzcc::Document> doc(found.get());
    auto known = walk.models.find(textOf(doc->ModelName()));
    if (known != walk.models.end()) {
      if (known->second->isExpanded()) resolvePendingLinks(known->second);
      known->second->addBackLink(queryRootLink(*answer));
      continue;
    }
    // A ghost without object id is a leaf; the records after it are still
    // answered.
    if (doc->ObjID().isNull() && !model.isEmptyBuf() && doc->IsGhost()) {
      addLeafDocument(doc, request, zizCSBuf::empty(), zizCSBuf::empty(), *answer);
      continue;
    }
    walk.depth = -1;
    XDTArrival root;
    root.incoming = queryRootLink(*answer);
    expandDocument(walk, doc, root);
  }
  if (options.associatedParts()) addAssociatedParts(*answer, request, walk.models);
  return answer;
}

void XDTQuery::addAssociatedParts(XDTResultList& answer, const XDTNames& request, XDTModelMap& models) {
  if (!m_configurable || !m_connector) return;
  xptr<SeqJZVIteratedObjectQuery> docs(SeqJZVIteratedObjectQuery::_create());
  for (XDTAttrDict* node : answer.nodes()) {
    xptr<kqzcc::WSDocument> doc = m_connector->getDocument(node->lookup(xdtattr::kModelName).c_str(), true);
    if (!doc) continue;
    xstring objID = doc->ObjID();
    if (objID.isNull()) continue;
    xstring generic = doc->GenericName();
    if (generic.isNull() || generic.isEmpty())
      docs->append(new DXRDocQuery_i(xstring(), xstring(), xstring(), objID));
    else
      docs->append(new FamilyInstanceQuery_i(generic, xstring(), xstring(), xstring(), objID));
  }
  xptr<SeqDependencyGraph> graphs;
  try {
    graphs = m_configurable->getAssociatedJZVParts(docs, xdtTextToXstring(m_workspace).narrowText(), true,
                                                   xptr<ObjectConfiguration>());
  } catch (xobject* raised) {
    xdtTranslateServerError(raised);
  }
  for (xint i = 0; graphs && i < graphs->getarraysize(); ++i) {
    xptr<DependencyGraph> g = graphs->get(i);
    xptr<DependencyNode> root = xisAbsent(g.get()) ? xptr<DependencyNode>() : g->RootNode();
    if (xisAbsent(root.get())) continue;
    xptr<IteratedFolderedDBObject> object = root->Root();
    auto* named = xisAbsent(object.get()) ? nullptr : ModelNameIdentified::_cast(object.get());
    if (named == nullptr) continue;
    auto found = models.find(textOf(named->ModelName()));
    if (found == models.end()) continue;
    XDTAttrDict* docNode = found->second;
    xptr<SeqBinaryLink> links = root->Links();
    for (xint k = 0; links && k < links->getarraysize(); ++k) {
      xptr<BinaryLink> link = links->get(k);
      if (xisAbsent(link.get()) || (!DescribedByLink::_cast(link.get()) && !BuildsLink::_cast(link.get()))) continue;
      xptr<DependencyNode> to = link->To();
      xptr<IteratedFolderedDBObject> target = xisAbsent(to.get()) ? xptr<IteratedFolderedDBObject>() : to->Root();
      JZVPart* part = xisAbsent(target.get()) ? nullptr : JZVPart::_cast(target.get());
      if (part == nullptr) continue;
      zizCSBuf key, cls;
      xdtObjectKeyAndClass(part, key, cls);
      docNode->set(xdtattr::kOZVPart, key);
      const XDTLinkRule* rule = xdtLinkRule(link.get());
      XDTLink* first = answer.newLink(rule->firstKind, kXDTOptional);
      XDTLink* second = answer.newLink(rule->secondKind, kXDTOptional);
      XDTAttrDict*& partNode = models[key.c_str()];
      if (partNode == nullptr) {
        partNode = answer.newNode(kXDTPartClass, nullptr);
        fillPartAttrs(xptr<JZVPart>(part), *partNode, request, zizCSBuf::empty(), zizCSBuf::empty());
      }
      docNode->addLink(second);
      second->setNode(partNode);
      first->setNode(docNode);
      partNode->addBackLink(first);
    }
  }
}
