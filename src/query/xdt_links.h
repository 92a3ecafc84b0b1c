// How the links of a server graph become link records: one rule per link
// class, and the dependency fields of references and uses links. Shared by
// the multi-object conversion, the document expansion, the drawing pass
// and the associated parts.
#pragma once

#include <cstdint>
#include <string>

#include "query/xdt_attrs.h"
#include "query/xdt_query.h"
#include "servertypes/jzvcconfig/jzvcconfig.h"

struct XDTLinkRule {
  int32_t firstKind, secondKind;
  int32_t requirement;
  const char* nodeAttr;  // set on the source node to the target's key; null: none
  bool dependency;       // a references or uses link: required, depType, componentId
  bool uses;             // also quantity, suppressed, placed
};

// The rule of a link's class, or null for a class that is not converted
// (the "by" directions of references and uses, plain links).
const XDTLinkRule* xdtLinkRule(jzvcconfig::BinaryLink* link);

// Fills both records of a references or uses link: required is the link's
// IsRequired unless optional is set; requirement, depType, componentId and
// for uses links quantity, suppressed and placed. Answers the required
// value used; *madeOptional tells a required link made optional. Other
// rules leave the records and answer false.
bool xdtFillDependency(const XDTLinkRule& rule, jzvcconfig::BinaryLink* link, bool optional, XDTLink* first,
                       XDTLink* second, bool* madeOptional);

// The dependency type of a references or uses link, else 0.
int32_t xdtLinkDepType(jzvcconfig::BinaryLink* link);

// Dependency types that are linked as optional and, under a dependency
// filter, not followed.
inline bool xdtIsWeakDepType(int32_t depType) { return depType == 0x20000000 || depType == -4; }

// The root object of a graph node as a result node: a family instance or
// a document keyed by its model name, a part by its number; roots of other
// classes make no node.
struct XDTGraphRoot {
  jzvcconfig::FamilyInstance* instance = nullptr;
  jzvcconfig::DXRDoc* doc = nullptr;
  jzvcconfig::JZVPart* part = nullptr;
  std::string key;

  // False for a null root or one of another class.
  bool classify(jzvcconfig::IteratedFolderedDBObject* root);
  // A new node of the root's class in the answer, filled by its builder,
  // with the instance maps of a document or instance.
  XDTAttrDict* newNode(XDTResultList& answer, const XDTNames& request, const zizCSBuf& parentKey,
                       const zizCSBuf& parentClass) const;
};
