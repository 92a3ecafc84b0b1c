// The data model of the document queries: text maps of attributes, result
// nodes with their link lists, the link records between nodes, the node
// built from a model's neutral data, and the result list of a query.
//
// Who owns what:
// - An XDTResultList owns every node and link record that its query made
//   (also those that no listed node reaches) and frees them in one go; its
//   list order is the answer order.
// - A node owns its instance maps; an instance map owns its nested maps.
// - A node's link lists only point to link records; a link record points to
//   a node without owning it.
// - An XDTModelAttrs owns the child nodes and link records of its
//   dependencies.
// None of these types locks: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "basictk/baselib/ds_stringpair.h"
#include "basictk/baselib/ziz_string.h"
#include "zaz/cipstd/xobject.h"
#include "zaz/cipstd/xstring.h"

namespace ndpobject_r09 {
class Model_R09;
class ModelDescriptor_R09;
}  // namespace ndpobject_r09

class XDTAttrDict;
class XDTLink;
class XDTStringMap;

// Class names of the two kinds of node.
inline constexpr const char kXDTDocumentClass[] = "ozv.dxr.DXRDocument";
inline constexpr const char kXDTPartClass[] = "ozv.part.OZVPart";

// The multibyte text of a typed-object string; the null string gives the
// empty text.
zizCSBuf xstringToBuf(const xstring& s);

// Text pairs kept sorted by key (byte-wise), keys unique.
class XDTTextMap {
 public:
  XDTTextMap() = default;
  XDTTextMap(const XDTTextMap&) = delete;
  XDTTextMap& operator=(const XDTTextMap&) = delete;

  // Replaces the value of an existing key in place, else inserts in order.
  void set(const zizCSBuf& key, const zizCSBuf& value) { m_pairs.set(key, value); }
  // A copy of the value; the empty text when the key is absent.
  zizCSBuf lookup(const zizCSBuf& key) const;
  bool has(const zizCSBuf& key) const { return m_pairs.find(key) != nullptr; }
  int count() const { return m_pairs.count(); }
  const zizCSBuf& keyAt(int i) const { return m_pairs.entry(i)->key; }
  const zizCSBuf& valueAt(int i) const { return m_pairs.entry(i)->value; }

 private:
  dsStringPairMap m_pairs;
};

typedef std::vector<XDTStringMap*> XDTInstanceList;
typedef std::vector<XDTLink*> XDTLinkList;

// One family instance of a document, with its nested instances.
class XDTStringMap : public XDTTextMap {
 public:
  XDTStringMap() = default;
  ~XDTStringMap();
  // Takes over the list and its maps (null: none); frees an earlier one.
  void setChildren(XDTInstanceList* list);
  const XDTInstanceList* children() const { return m_children; }
  // The node of the document whose direct instance this is (not owned).
  XDTAttrDict* owner() const { return m_owner; }
  void setOwner(XDTAttrDict* node) { m_owner = node; }

 private:
  XDTInstanceList* m_children = nullptr;
  XDTAttrDict* m_owner = nullptr;
};

// Frees the maps of a list and the list (null is accepted).
void xdtFreeInstanceList(XDTInstanceList* list);

// One result node: a server object's attributes and its links.
class XDTAttrDict : public XDTTextMap {
 public:
  // Empty map, two empty link lists; takes over the instances list (null:
  // none).
  XDTAttrDict(const char* className, XDTInstanceList* instances);
  virtual ~XDTAttrDict();

  const zizCSBuf& className() const { return m_class; }
  // The lists; null when absent (only an XDTModelAttrs has absent lists).
  const XDTLinkList* outgoing() const { return m_out.get(); }
  const XDTLinkList* incoming() const { return m_in.get(); }
  const XDTInstanceList* instances() const { return m_instances; }
  // Takes over the list (null: none); frees an earlier one.
  void setInstances(XDTInstanceList* list);

  // Append to the outgoing / incoming list (created when absent).
  void addLink(XDTLink* link);
  void addBackLink(XDTLink* link);

  // The previous value of the expanded flag; the flag is set.
  bool markExpanded() {
    bool was = m_expanded;
    m_expanded = true;
    return was;
  }
  bool isExpanded() const { return m_expanded; }

  // Sets "ModelName" and "IsGeneric" (and "Generic" for an instance of a
  // library) from a model descriptor; nothing for null.
  void setDescriptorAttrs(ndpobject_r09::ModelDescriptor_R09* descriptor);

  // Whether the node, or a node reached from it through incoming links,
  // has that "ModelName". visited (the caller's) holds the links followed:
  // each link is followed once per set, so cycles end. Runs on an explicit
  // stack: a long chain of links costs no native stack.
  static bool reaches(const XDTAttrDict* node, const char* modelName, std::set<const XDTLink*>& visited);

 protected:
  // Node without lists (the neutral-data node starts so).
  explicit XDTAttrDict(const char* className);

  zizCSBuf m_class;
  std::unique_ptr<XDTLinkList> m_out;
  std::unique_ptr<XDTLinkList> m_in;
  XDTInstanceList* m_instances = nullptr;
  bool m_expanded = false;
};

// Link kinds, as numbered on both records of a pair (first: on the target's
// incoming list, leading back; second: on the source's outgoing list).
enum XDTLinkKind : int32_t {
  kXDTLinkDrawing = 0,          // drawing and the model it shows
  kXDTLinkDrawingOf = 1,        // a drawing's dependency seen from the model
  kXDTLinkGenericOf = 2,        // first record of a generic dependency
  kXDTLinkGeneric = 3,          // second record of a generic dependency
  kXDTLinkDescribes = 4,
  kXDTLinkDescribedBy = 5,
  kXDTLinkBuilds = 6,
  kXDTLinkBuiltBy = 7,
  kXDTLinkReferencedBy = 8,
  kXDTLinkReferences = 9,
  kXDTLinkUsedBy = 10,
  kXDTLinkUses = 11,
  kXDTLinkUnresolved = 12,
  kXDTLinkUnresolvedBy = 13,
  kXDTLinkOther = 15,
  kXDTLinkQueryRoot = 16,  // one record, no node: a search record asked for the node
};

// Requirements.
inline constexpr int32_t kXDTQueryRootRequirement = 0;
inline constexpr int32_t kXDTRequired = 1;
inline constexpr int32_t kXDTOptional = 2;

// One direction of a dependency.
class XDTLink {
 public:
  XDTLink() = default;
  XDTLink(int32_t kind, int32_t requirement) : requirement(requirement), kind(kind) {}

  void setNode(XDTAttrDict* target) { node = target; }
  // A pending link becomes required; others are left alone.
  void clearPending() {
    if (!pending) return;
    pending = false;
    requirement = kXDTRequired;
    required = true;
  }

  XDTAttrDict* node = nullptr;  // not owned; null until the target has a node
  int32_t requirement = kXDTOptional;
  int32_t kind = kXDTLinkReferences;
  bool required = false;
  bool pending = false;
  int32_t depType = 0;
  int32_t componentId = -1;
  bool suppressed = false;
  bool placed = false;
  int32_t quantity = -1;
};

// The node of one saved model, built from its neutral-data objects: the
// first "ndpobject_r09::Model_R09" of the sequence gives the descriptor
// attributes, the family instances and one dependency link with a child node
// per dependency. Without such an object the map stays empty and all three
// lists absent.
class XDTModelAttrs : public XDTAttrDict {
 public:
  // The objects are only read (null entries are skipped).
  XDTModelAttrs(xobject* const* objects, size_t count);
  ~XDTModelAttrs() override;

  void readModel(ndpobject_r09::Model_R09* model);
  void readInstances(ndpobject_r09::Model_R09* model);
  void readDependencies(ndpobject_r09::Model_R09* model);

 private:
  std::vector<std::unique_ptr<XDTAttrDict>> m_children;
  std::vector<std::unique_ptr<XDTLink>> m_links;
};

// The answer of a query: its nodes in answer order, and the owner of every
// node and link record the query made.
class XDTResultList {
 public:
  XDTResultList() = default;
  XDTResultList(const XDTResultList&) = delete;
  XDTResultList& operator=(const XDTResultList&) = delete;

  int count() const { return static_cast<int>(m_list.size()); }
  XDTAttrDict* at(int i) const { return m_list[static_cast<size_t>(i)]; }
  const std::vector<XDTAttrDict*>& nodes() const { return m_list; }

  // A new node, owned and appended to the answer.
  XDTAttrDict* newNode(const char* className, XDTInstanceList* instances);
  // A new node, owned but not in the answer (held only by links).
  XDTAttrDict* newUnlistedNode(const char* className);
  // Moves the node at that position to the front of the answer.
  void moveToFront(int index);
  // A new link record, owned; on no list yet.
  XDTLink* newLink(int32_t kind, int32_t requirement);
  // Every node and link of the other list, its answer appended after this
  // one's; the other list is left empty.
  void takeAll(XDTResultList& other);

 private:
  std::vector<XDTAttrDict*> m_list;
  std::vector<std::unique_ptr<XDTAttrDict>> m_nodes;
  std::vector<std::unique_ptr<XDTLink>> m_links;
};
