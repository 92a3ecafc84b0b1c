// The document query object: the attribute builders that turn server
// objects and workspace documents into text attributes, the multi-object
// dependency query with the conversion of its answer into result nodes
// (xdt_attrs.h), and the search of workspace documents: their lookup in
// the client connector, the expansion of their dependencies from server
// graphs or from their neutral models, the drawing pass and the associated
// parts.
//
// Queries throw the XDTException family (xdt_errors.h); a raised typed
// object of the server is translated, anything else passes unchanged. A
// query that throws frees what it built. The state of a search (maps, depth
// counter) lives in the call, not in the query object.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "kqzcc/kqzccsrc/kqzcc_types.h"
#include "query/xdt_attrs.h"
#include "query/xdt_errors.h"
#include "servertypes/jzvcconfig/jzvcconfig.h"

namespace ndpobject_r09 {
class Model_R09;
}  // namespace ndpobject_r09

// The attribute names of the query layer: dictionary keys, property names
// of server objects and workspace documents, and entries of a request.
namespace xdtattr {
inline constexpr const char kDocAll[] = "DocAll";  // in a request: every attribute
inline constexpr const char kJZVNumber[] = "JZVNumber";
inline constexpr const char kJZVName[] = "JZVName";
inline constexpr const char kModelName[] = "ModelName";
inline constexpr const char kObjId[] = "ObjId";
inline constexpr const char kVersion[] = "Version";
inline constexpr const char kURL[] = "URL";
inline constexpr const char kLocationURL[] = "LocationURL";
inline constexpr const char kJZVLocation[] = "JZVLocation";
inline constexpr const char kDefaultLocation[] = "DefaultLocation";
inline constexpr const char kIncludedByDoc[] = "IncludedByDoc";
inline constexpr const char kGeneric[] = "Generic";
inline constexpr const char kIsGeneric[] = "IsGeneric";
inline constexpr const char kIsDrawing[] = "IsDrawing";
inline constexpr const char kLCState[] = "LCState";
inline constexpr const char kPDMStatus[] = "PDMStatus";
inline constexpr const char kType[] = "Type";
inline constexpr const char kSubType[] = "SubType";
inline constexpr const char kTimestamp[] = "Timestamp";
inline constexpr const char kIsInWorkspace[] = "IsInWorkspace";
// Set on nodes by the link conversion: the key of the linked object.
inline constexpr const char kDrawing[] = "Drawing";
inline constexpr const char kOZVPart[] = "OZVPart";
inline constexpr const char kDXRDoc[] = "DXRDoc";
}  // namespace xdtattr

// The requested attribute names (byte-wise ordered); owned by the caller.
typedef std::set<std::string> XDTNames;

// One search record: six texts; one never set is the null text.
class XDTObjectSpec {
 public:
  zizCSBuf QualifiedKey() const { return m_qualifiedKey; }
  zizCSBuf ModelName() const { return m_modelName; }
  zizCSBuf GenericName() const { return m_genericName; }
  zizCSBuf Key() const { return m_key; }
  zizCSBuf Version() const { return m_version; }
  zizCSBuf ClassName() const { return m_className; }
  void setQualifiedKey(const zizCSBuf& t) { m_qualifiedKey = t; }
  void setModelName(const zizCSBuf& t) { m_modelName = t; }
  void setGenericName(const zizCSBuf& t) { m_genericName = t; }
  void setKey(const zizCSBuf& t) { m_key = t; }
  void setVersion(const zizCSBuf& t) { m_version = t; }
  void setClassName(const zizCSBuf& t) { m_className = t; }

 private:
  zizCSBuf m_qualifiedKey, m_modelName, m_genericName, m_key, m_version, m_className;
};

typedef std::vector<XDTObjectSpec*> XDTSpecList;

// How far and what a query asks for; owned by the caller.
struct XDTQueryOptions {
  enum : uint8_t {
    kAllAsParts = 1 << 0,
    kAssociatedParts = 1 << 2,
    kIncludeDrawings = 1 << 3,
    kIncludeReferences = 1 << 4,
    kIncludeInstances = 1 << 5,
  };
  int32_t depthLimit = -1;  // -1: no limit
  uint8_t flags = 0;        // the bits above; bits 6-7 the dependency filter

  bool allAsParts() const { return (flags & kAllAsParts) != 0; }
  bool associatedParts() const { return (flags & kAssociatedParts) != 0; }
  bool includeDrawings() const { return (flags & kIncludeDrawings) != 0; }
  bool includeReferences() const { return (flags & kIncludeReferences) != 0; }
  bool includeInstances() const { return (flags & kIncludeInstances) != 0; }
  int dependencyFilter() const { return (flags >> 6) & 3; }
};

// A record text for the server: the empty text becomes the null string.
xstring xdtTextToXstring(const zizCSBuf& text);

// The drawing test: the first ".drw" of the model name ends the name.
bool xdtIsDrawingName(jzvcconfig::ModelNameIdentified* object);
bool xdtIsDrawingWSDoc(kqzcc::Document* document);
// The key of a server object: a part's number, else a model name, else
// the null string.
xstring xdtObjectKey(jzvcconfig::IteratedFolderedDBObject* object);
// The node key and class of a server object: a part's number and the part
// class; a document's or family instance's model name and the document
// class; other objects leave both unchanged.
void xdtObjectKeyAndClass(jzvcconfig::IteratedFolderedDBObject* object, zizCSBuf& key, zizCSBuf& className);
void xdtWorkspaceKeyAndClass(kqzcc::Document* document, zizCSBuf& key, zizCSBuf& className);
// A decimal component id: its leading digits, 0 when there are none, -1
// when they do not fit 32 bits.
int32_t xdtComponentId(const xstring& text);

// The nodes of one query by key: model names, parts by number.
typedef std::unordered_map<std::string, XDTAttrDict*> XDTModelMap;

// A drawing's dependency on a model that has no node yet: the drawing's
// node and the two records of the pair (the first leads back to the
// drawing).
struct XDTPendingEntry {
  XDTAttrDict* drawing;
  XDTLink* first;
  XDTLink* second;
};
// Model name -> the drawings waiting for it, in the order met.
typedef std::map<std::string, std::vector<XDTPendingEntry>> XDTPendingDrawings;

// The state of one document search: the answer it builds (owner of every
// node and link made), the model-name map, the drawings waiting for their
// models, the prefetched graphs, and the depth of the expansion running.
// Kept per call: a search that threw leaves nothing raised for the next,
// and the host thread and the background loader never share a counter.
struct XDTWalk {
  XDTWalk(const XDTQueryOptions& options, const XDTNames& request, XDTResultList& answer)
      : options(options), request(request), answer(answer) {}
  const XDTQueryOptions& options;
  const XDTNames& request;
  XDTResultList& answer;
  XDTModelMap models;
  XDTPendingDrawings pending;
  xptr<jzvcconfig::DictDependencyGraph> prefetched;
  int32_t depth = -1;   // counted against depthLimit
  int32_t nesting = 0;  // expansions running inside each other
  // The depth at which a node's server links were walked, per (node, all
  // optional): a later arrival no deeper only adds its links.
  std::map<std::pair<const XDTAttrDict*, bool>, int32_t> walked;
};

// How an object is reached: the key and class of the node it was reached
// through (empty for a query root), the record to add to its incoming list
// and the parent's record to point at it (each may be null), whether its
// own links are walked and whether all of them are optional.
struct XDTArrival {
  zizCSBuf parentKey, parentClass;
  XDTLink* incoming = nullptr;
  XDTLink* parentLink = nullptr;
  bool follow = true;
  bool allOptional = false;
};

// The model of a neutral-data item's bytes (one SOAP message); null when
// the value is no object or no model. A message that does not decode is
// XDTInternalError with the reader's text; a typed exception while
// decoding is XDTInternalError with its type name (after "ZAZ exception: ").
xptr<ndpobject_r09::Model_R09> xdtNeutralModel(const std::string& bytes);

class XDTQuery {
 public:
  XDTQuery() = default;
  XDTQuery(const XDTQuery&) = delete;
  XDTQuery& operator=(const XDTQuery&) = delete;

  // The three members a session sets; each may be absent.
  void setConnector(kqzcc::ClientConnector* connector) { m_connector = connector; }
  void setWorkspaceName(const zizCSBuf& name) { m_workspace = name; }
  void setConfigurable(jzvcconfig::JZVConfigurable* configurable) { m_configurable = configurable; }
  kqzcc::ClientConnector* connector() const { return m_connector.get(); }
  const zizCSBuf& workspaceName() const { return m_workspace; }
  jzvcconfig::JZVConfigurable* configurable() const { return m_configurable.get(); }

  // ---- Attribute builders ----
  // Each visits its attributes in table order and stores those requested
  // ("DocAll": all). parentClass is the class of the node through which the
  // object was reached (empty for query roots) and becomes "IncludedByDoc";
  // parentKey is not read. Failures of the source's own operations pass.
  static void fillDocumentAttrs(const xptr<jzvcconfig::DXRDoc>& doc, XDTAttrDict& node, const XDTNames& request,
                                const zizCSBuf& parentKey, const zizCSBuf& parentClass);
  static void fillInstanceAttrs(const xptr<jzvcconfig::FamilyInstance>& instance, XDTAttrDict& node,
                                const XDTNames& request, const zizCSBuf& parentKey, const zizCSBuf& parentClass);
  static void fillInstanceMap(const xptr<jzvcconfig::FamilyInstance>& instance, XDTStringMap& map,
                              const XDTNames& request);
  static void fillPartAttrs(const xptr<jzvcconfig::JZVPart>& part, XDTAttrDict& node, const XDTNames& request,
                            const zizCSBuf& parentKey, const zizCSBuf& parentClass);
  static void fillWorkspaceDocAttrs(const xptr<kqzcc::Document>& doc, XDTAttrDict& node, const XDTNames& request,
                                    const zizCSBuf& parentKey, const zizCSBuf& parentClass);
  static void fillWorkspaceInstanceMap(const xptr<kqzcc::Document>& doc, XDTStringMap& map,
                                       const XDTNames& request);

  // ---- Multi-object dependency query ----
  // The graphs of the records converted into nodes; null without a
  // configurable interface or when no record made a server query.
  std::unique_ptr<XDTResultList> queryParts(const XDTSpecList& records, const XDTQueryOptions& options,
                                            const XDTNames& request);
  // One server call for all records: null without a configurable interface
  // or when no record made a query. Raised server errors pass untranslated.
  xptr<jzvcconfig::SeqDependencyGraph> queryMultipleDependencies(const XDTSpecList& records,
                                                                 const XDTQueryOptions& options,
                                                                 const XDTNames& request);
  // The nodes of the graphs, one per object key; never null. Damaged
  // graphs (null nodes, roots or targets, unknown classes) lose the
  // damaged parts; nesting of instances past a bound is XDTInternalError.
  std::unique_ptr<XDTResultList> convertGraphs(jzvcconfig::SeqDependencyGraph* graphs, const XDTNames& request);

  // The instance maps of a sequence (null or empty: none); each direct map
  // gets the owner.
  static XDTInstanceList* buildInstanceList(jzvcconfig::SeqFamilyInstance* sequence, const XDTNames& request,
                                            XDTAttrDict* owner);

  // The instance maps of the workspace documents of those model names,
  // each with the maps of its own instances (getInstanceNames); null for
  // none or without a connector.
  XDTInstanceList* buildWorkspaceInstanceList(stringseq* names, const XDTNames& request, XDTAttrDict* owner);

  // Completes the pending links below a node that was already expanded.
  static void resolvePendingLinks(XDTAttrDict* node);

  // ---- Object lookup and workspace document query ----
  // The one search: part records (or all, with allAsParts) through
  // queryParts, the others looked up in the workspace and expanded; parts
  // first, then documents. Never null; throws the XDTException family.
  std::unique_ptr<XDTResultList> findObjects(const XDTSpecList& records, const XDTQueryOptions& options,
                                             const XDTNames& request);
  // The graphs of all document records at depth 1 in one call, by root key.
  xptr<jzvcconfig::DictDependencyGraph> prefetchDependencyGraphs(const XDTSpecList& records,
                                                                 const XDTQueryOptions& options,
                                                                 const XDTNames& request);
  // The documents of the records and what they depend on.
  std::unique_ptr<XDTResultList> queryWorkspaceDocuments(const XDTSpecList& records, const XDTQueryOptions& options,
                                                         const XDTNames& request,
                                                         jzvcconfig::DictDependencyGraph* prefetched);
  // A node for the document, not expanded, with a query-root link.
  static void addLeafDocument(const xptr<kqzcc::Document>& doc, const XDTNames& request, const zizCSBuf& parentKey,
                              const zizCSBuf& parentClass, XDTResultList& answer);

  // ---- Dependency expansion ----
  // The node of a workspace document and of what it depends on: from the
  // prefetched graph, the server, or its neutral model when it is modified
  // locally or partially cached.
  void expandDocument(XDTWalk& walk, const xptr<kqzcc::Document>& doc, const XDTArrival& arrival);
  // One node of a server graph, and recursively what its links lead to.
  void convertDependencyNode(XDTWalk& walk, jzvcconfig::DependencyNode* node, const XDTArrival& arrival);
  // The node of a document's neutral model and its dependencies.
  void expandLocalModel(XDTWalk& walk, ndpobject_r09::Model_R09* model, const xptr<kqzcc::Document>& doc,
                        const XDTArrival& arrival);
  // Which models the workspace's drawings show, into walk.pending.
  void collectWorkspaceDrawings(XDTWalk& walk, bool drawingsOnly, bool partiallyCachedOnly);
  // Moves the first node of that model name to the front; answers it (null
  // when none).
  static XDTAttrDict* moveModelToFront(XDTResultList& answer, const zizCSBuf& modelName);
  // Removes the first entry whose drawing has that model name.
  static void removeModelEntry(std::vector<XDTPendingEntry>& list, const zizCSBuf& modelName);

  // ---- Associated parts ----
  // The parts describing or built from the answer's documents, as part
  // nodes linked to them.
  void addAssociatedParts(XDTResultList& answer, const XDTNames& request, XDTModelMap& models);

 private:
  XDTInstanceList* workspaceInstances(stringseq* names, const XDTNames& request, XDTAttrDict* owner, int depth,
                                      int64_t& budget);
  // The neutral model of a document through a Reader of the connector;
  // null when the document has no neutral data (then *hasItem is false)
  // or its item holds no model.
  xptr<ndpobject_r09::Model_R09> readNeutralModel(kqzcc::Document* doc, bool* hasItem);
  // The server graph of a workspace document at depth 1.
  xptr<jzvcconfig::DependencyGraph> documentGraph(XDTWalk& walk, kqzcc::Document* doc, bool withModelName,
                                                  bool includeInstances, bool includeDrawings,
                                                  bool includeReferences);

  xptr<kqzcc::ClientConnector> m_connector;
  zizCSBuf m_workspace;
  xptr<jzvcconfig::JZVConfigurable> m_configurable;
};
