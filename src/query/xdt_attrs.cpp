// The query layer's data model: text maps, nodes, links, the neutral-data
// node and the result list.
#include "query/xdt_attrs.h"

#include <algorithm>
#include <utility>

#include "servertypes/ndpobject_r09/ndpobject_r09.h"

zizCSBuf xstringToBuf(const xstring& s) {
  if (s.isNull()) return zizCSBuf::empty();
  return zizCSBuf(s.narrowText());
}

// A missing key and a key with empty text give the same answer, an empty buffer.
zizCSBuf XDTTextMap::lookup(const zizCSBuf& key) const {
  const zizCSBuf* v = m_pairs.find(key);
  return v ? *v : zizCSBuf::empty();
}

// ---- Instance maps ----

XDTStringMap::~XDTStringMap() { xdtFreeInstanceList(m_children); }

// Takes ownership of list and frees the old one with all it holds. Passing the list already held
// must do nothing, or it would be freed and then kept.
void XDTStringMap::setChildren(XDTInstanceList* list) {
  if (list == m_children) return;
  xdtFreeInstanceList(m_children);
  m_children = list;
}

// Deleting a map frees its children through its destructor, which calls back here, so a nested
// list goes as a whole. A map may be in one list only, as a second list would delete it again.
void xdtFreeInstanceList(XDTInstanceList* list) {
  if (list == nullptr) return;
  for (XDTStringMap* m : *list) delete m;
  delete list;
}

// ---- Nodes ----

XDTAttrDict::XDTAttrDict(const char* className) : m_class(className) {}

// Starts with empty link lists, where the constructor above creates none, and takes ownership of
// instances.
XDTAttrDict::XDTAttrDict(const char* className, XDTInstanceList* instances)
    : m_class(className), m_out(new XDTLinkList), m_in(new XDTLinkList), m_instances(instances) {}

// The links in both lists are not deleted here; they belong to the XDTResultList or XDTModelAttrs
// that made them.
XDTAttrDict::~XDTAttrDict() { xdtFreeInstanceList(m_instances); }

void XDTAttrDict::setInstances(XDTInstanceList* list) {
  if (list == m_instances) return;
  xdtFreeInstanceList(m_instances);
  m_instances = list;
}

void XDTAttrDict::addLink(XDTLink* link) {
  if (!m_out) m_out.reset(new XDTLinkList);
  m_out->push_back(link);
}

void XDTAttrDict::addBackLink(XDTLink* link) {
  if (!m_in) m_in.reset(new XDTLinkList);
  m_in->push_back(link);
}

// With name w16, type asm and library wheel this sets ModelName to w16.asm and Generic to
// wheel.asm. Without a library name Generic is not touched.
void XDTAttrDict::setDescriptorAttrs(ndpobject_r09::ModelDescriptor_R09* descriptor) {
  if (xisAbsent(descriptor)) return;
  xstring type = descriptor->Type();
  set("ModelName", xstringToBuf(descriptor->Name() + "." + type));
  xstring library = descriptor->LibraryName();
  if (library.isNull() || library.isEmpty()) {
    set("IsGeneric", "false");
  } else {
    set("IsGeneric", "true");
    set("Generic", xstringToBuf(library + "." + type));
  }
}

// Follows incoming links from node, itself included, until a node has that model name. visited
// holds links, not nodes: each is crossed once, so cycles end, and links left in the set by an
// earlier call are not searched again. The stack is explicit, so a long chain does not deepen the
// call stack.
bool XDTAttrDict::reaches(const XDTAttrDict* node, const char* modelName, std::set<const XDTLink*>& visited) {
  struct Step {
    const XDTAttrDict* node;
    size_t next;
  };
  std::vector<Step> stack;
  auto enter = [&](const XDTAttrDict* n) {
    if (n == nullptr) return false;
    if (n->lookup("ModelName").equalsText(modelName)) return true;
    stack.push_back({n, 0});
    return false;
  };
  if (enter(node)) return true;
  while (!stack.empty()) {
    Step& top = stack.back();
    const XDTLinkList* in = top.node->incoming();
    if (in == nullptr || top.next >= in->size()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before enter, which may push to the stack and leave top a dangling
    // reference.
    const XDTLink* link = (*in)[top.next++];
    if (!visited.insert(link).second) continue;
    if (enter(link->node)) return true;
  }
  return false;
}

// ---- The neutral-data node ----

XDTModelAttrs::XDTModelAttrs(xobject* const* objects, size_t count) : XDTAttrDict(kXDTDocumentClass) {
  // Reads the first object whose type name is exactly Model_R09 and ignores those after it; absent
  // entries are skipped.
  for (size_t i = 0; i < count; ++i) {
    xobject* o = objects[i];
    if (xisAbsent(o)) continue;
    xstring name;
    xobject::typeName(o, name);
    if (!name.equalsNarrow("ndpobject_r09::Model_R09")) continue;
    ndpobject_r09::Model_R09* model = ndpobject_r09::Model_R09::_narrow(o);
    if (model != nullptr) readModel(model);
    break;
  }
}

XDTModelAttrs::~XDTModelAttrs() = default;

void XDTModelAttrs::readModel(ndpobject_r09::Model_R09* model) {
  setDescriptorAttrs(model->Descriptor().get());
  readInstances(model);
  readDependencies(model);
}

void XDTModelAttrs::readInstances(ndpobject_r09::Model_R09* model) {
  XDTInstanceList* list = new XDTInstanceList;
  // Set before the early returns, so a model without a family table has an empty list, not a null
  // one.
  setInstances(list);
  xptr<ndpobject_r09::ModelFamilyTable_R09> table = model->FamilyTable();
  if (xisAbsent(table.get())) return;
  xptr<ndpobject_r09::ModelDescriptor_R09> descriptor = model->Descriptor();
  xstring type = xisAbsent(descriptor.get()) ? xstring() : descriptor->Type();
  xptr<ndpobject_r09::InstanceRelationshipSet> rels = table->InstanceRels();
  if (xisAbsent(rels.get())) return;
  for (xint i = 0; i < rels->getarraysize(); ++i) {
    xptr<ndpobject_r09::GenericInstanceRelationship_R09> rel = rels->get(i);
    if (xisAbsent(rel.get())) continue;
    std::unique_ptr<XDTStringMap> m(new XDTStringMap);
    m->set("ModelName", xstringToBuf(rel->InstanceName() + "." + type));
    list->push_back(m.release());
  }
}

void XDTModelAttrs::readDependencies(ndpobject_r09::Model_R09* model) {
  // A model without dependencies likewise ends with an empty outgoing list.
  m_out.reset(new XDTLinkList);
  xptr<ndpobject_r09::ModelDependencies_R09> deps = model->Dependencies();
  if (xisAbsent(deps.get())) return;
  xptr<ndpobject_r09::DependencySet> set = deps->Dependencies();
  if (xisAbsent(set.get())) return;
  for (xint i = 0; i < set->getarraysize(); ++i) {
    xptr<ndpobject_r09::Dependency_R09> d = set->get(i);
    if (xisAbsent(d.get())) continue;
    m_children.emplace_back(new XDTAttrDict(kXDTDocumentClass, nullptr));
    XDTAttrDict* child = m_children.back().get();
    child->setDescriptorAttrs(d->ToModelDescriptor().get());
    bool required = d->IsRequiredDependency() != 0;
    m_links.emplace_back(new XDTLink(kXDTLinkReferences, required ? kXDTRequired : kXDTOptional));
    XDTLink* link = m_links.back().get();
    // Drawing and generic links get their kind and requirement only; the required flag, type and
    // component number stay as XDTLink sets them.
    xint type = d->DepType();
    if (type == 4) {
      link->kind = kXDTLinkDrawing;
    } else if (type == 32) {
      link->kind = kXDTLinkGeneric;
    } else {
      link->kind = d->IsMemberDependency() ? kXDTLinkUses : kXDTLinkReferences;
      link->required = required;
      link->depType = type;
      link->componentId = d->ComponentId();
      if (link->kind == kXDTLinkUses) {
        link->suppressed = d->IsSuppressed() != 0;
        link->placed = d->IsUnplaced() == 0;
        link->quantity = d->Count();
      }
    }
    addLink(link);
    link->setNode(child);
  }
}

// ---- Result list ----

XDTAttrDict* XDTResultList::newNode(const char* className, XDTInstanceList* instances) {
  // m_nodes owns the node and m_list gives its place in the answer. The node itself does not move
  // in memory, so the pointer stays good while the lists grow.
  m_nodes.emplace_back(new XDTAttrDict(className, instances));
  m_list.push_back(m_nodes.back().get());
  return m_list.back();
}

XDTAttrDict* XDTResultList::newUnlistedNode(const char* className) {
  m_nodes.emplace_back(new XDTAttrDict(className, nullptr));
  return m_nodes.back().get();
}

void XDTResultList::moveToFront(int index) {
  if (index <= 0 || index >= count()) return;
  // Rotating keeps the order of the others: index 2 of a, b, c, d gives c, a, b, d.
  auto at = m_list.begin() + index;
  std::rotate(m_list.begin(), at, at + 1);
}

XDTLink* XDTResultList::newLink(int32_t kind, int32_t requirement) {
  m_links.emplace_back(new XDTLink(kind, requirement));
  return m_links.back().get();
}

void XDTResultList::takeAll(XDTResultList& other) {
  // Taking from itself would end with the clear calls below emptying this list. From another list
  // only ownership moves, so pointers to its nodes and links stay valid.
  if (&other == this) return;
  m_list.insert(m_list.end(), other.m_list.begin(), other.m_list.end());
  for (auto& n : other.m_nodes) m_nodes.push_back(std::move(n));
  for (auto& l : other.m_links) m_links.push_back(std::move(l));
  other.m_list.clear();
  other.m_nodes.clear();
  other.m_links.clear();
}
