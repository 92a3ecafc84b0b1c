// The loopback server's dependency graphs from "graphs.txt".
#include "fixture_graphs.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "servertypes/jzvc/jzvc.h"
#include "zaz/cipstd/xdict.h"
#include "zaz/cipstd/xexception.h"

// GCC 12 at -O2 follows the null branch of a pointer conversion through a
// virtual base into the member call after it and reports an access to
// "const void [0]"; no such path runs (the runtime's own tests meet the same).
#pragma GCC diagnostic ignored "-Warray-bounds"

using namespace jzvcconfig;

namespace {

// Below this many links from the root every node is a leaf: the message
// stays within the SOAP reader's nesting limit.
constexpr int kMaxSentDepth = 80;

// One doc, instance or part statement. In it key=value words fill attrs and key:value words fill
// props; a later fault statement fills the fault fields. The entries of links index m_links and
// those of instances index m_objects: indices stay good while the vectors grow during reading,
// where pointers would not.
struct Object {
  char kind = 'd';  // d document, i instance, p part
  std::string id;
  std::map<std::string, std::string> attrs, props;
  // Leaves the typed object's Properties unset, which differs from setting an empty dictionary.
  bool noProps = false;
  bool fault = false, nullCode = false, workspaceFault = false;
  std::string code, message;
  std::vector<size_t> links, instances;
};

// A link statement, its ends held as indices into m_objects. The flags, numbers and component are
// sent for ReferencesLink and UsesLink only; on other classes they are accepted and not used.
struct Link {
  size_t from = 0, to = 0;
  std::string cls;
  bool required = false, suppressed = false, placed = false;
  int depType = 0, quantity = 0;
  std::string component;
};

[[noreturn]] void bad(int line, const std::string& why) {
  xraiseNative(("zomserver: graphs.txt line " + std::to_string(line) + ": " + why).c_str());
}

// Reads the whole file in the constructor, after which the const queries only look things up.
// Typed objects are built once and shared by the nodes that name them, while nodes and links are
// created anew for each graph.
class Fixture {
 public:
  explicit Fixture(const std::string& folder) {
    std::ifstream f(folder + "/graphs.txt");
    if (!f) xraiseNative("zomserver: no graphs.txt");
    std::string text;
    int n = 0;
    while (std::getline(f, text)) {
      // Counted before blank lines and # lines are skipped, so the number in an error message
      // matches the file as an editor shows it.
      ++n;
      std::istringstream in(text);
      std::vector<std::string> w;
      for (std::string s; in >> s;) w.push_back(s);
      if (w.empty() || w[0][0] == '#') continue;
      statement(n, w);
    }
    // Must follow the last statement, since has statements may add instances to an object long
    // after it was declared.
    build();
  }

  // The object a root query names.
  size_t find(JZVIteratedObjectQuery* q) const {
    // A model name is taken only from document and instance queries; for other query types it
    // stays empty and the number decides.
    std::string model;
    if (auto* d = DXRDocQuery::_cast(q)) model = text(d->ModelName());
    if (auto* fi = FamilyInstanceQuery::_cast(q)) model = text(fi->ModelName());
    std::string ref = text(q->ObjReference()), number = text(q->JZVNumber());
    for (size_t i = 0; i < m_objects.size(); ++i) {
      const Object& o = m_objects[i];
      // The first key the query gives, in the order reference, model name, number, is the only one
      // compared. A query whose reference matches nothing fails even if its model name would
      // match. Among several matches the earliest object in the file wins.
      if (!ref.empty()) {
        if (attr(o, "ref") == ref) return i;
      } else if (!model.empty()) {
        if (o.kind != 'p' && modelName(o) == model) return i;
      } else if (!number.empty() && number == (o.kind == 'p' ? o.id : attr(o, "number"))) {
        return i;
      }
    }
    raise(JZVPartQuery::_cast(q) ? "PART_NOT_FOUND" : "DOC_NOT_FOUND", "no object for the query");
  }

  // Faults take effect only here, for the root: an object with a fault that is reached through a
  // link is sent as an ordinary node. A negative levels value means no limit by level.
  xptr<DependencyGraph> graph(JZVIteratedObjectQuery* q, xint levels) const {
    if (xisAbsent(q)) xraiseNative("zomserver: a null root query");
    size_t root = find(q);
    const Object& o = m_objects[root];
    // Tested before the plain fault because a "*workspace" statement sets both flags, and the
    // other branch would raise the wrong exception type.
    if (o.workspaceFault) {
      xptr<jzvc::XJZVC_i> e(jzvc::XJZVC::_create());
      e->Code(o.code.c_str());
      e->LocalizedMsg(o.message.c_str());
      xthrow(static_cast<xobject*>(e.get()));
    }
    if (o.fault) raise(o.nullCode ? nullptr : o.code.c_str(), o.message.c_str());
    // Belongs to one graph, so an object already expanded under one root is expanded again under
    // the next.
    std::set<std::pair<size_t, bool>> sent;
    xptr<DependencyGraph_i> g(DependencyGraph::_create());
    g->RootNode(emit(root, 0, false, levels, sent));
    g->Levels(levels);
    return xptr<DependencyGraph>(g.get());
  }

  // The object a query names with its DescribedByLink and BuildsLink
  // links, their targets as leaves.
  xptr<DependencyGraph> parts(JZVIteratedObjectQuery* q) const {
    if (xisAbsent(q)) xraiseNative("zomserver: a null query");
    size_t at = find(q);
    std::set<std::pair<size_t, bool>> sent;
    xptr<DependencyNode_i> node(DependencyNode::_create());
    node->Root(xptr<IteratedFolderedDBObject>(m_typed[at].get()));
    xptr<SeqBinaryLink> links(SeqBinaryLink::_create());
    node->Links(links);
    for (size_t li : m_objects[at].links) {
      const Link& l = m_links[li];
      // Links of other classes are passed over, and the rest keep their order in the file.
      if (l.cls != "DescribedByLink" && l.cls != "BuildsLink") continue;
      xptr<BinaryLink_i> link = create(l.cls);
      link->From(xstring(modelName(m_objects[at]).c_str()));
      // Depth 1 with levels 1 makes the target a leaf at once, before emit touches the sent set,
      // so two links to one object both get the same kind of node.
      link->To(emit(l.to, 1, true, 1, sent));
      links->append(xptr<BinaryLink>(link.get()));
    }
    xptr<DependencyGraph_i> g(DependencyGraph::_create());
    g->RootNode(xptr<DependencyNode>(node.get()));
    g->Levels(1);
    return xptr<DependencyGraph>(g.get());
  }

 private:
  // A null string reads as empty, which is how find recognises a key the query does not give.
  static std::string text(const xstring& s) { return s.isNull() ? std::string() : std::string(s.narrowText()); }
  static std::string attr(const Object& o, const char* name) {
    auto f = o.attrs.find(name);
    return f == o.attrs.end() ? std::string() : f->second;
  }
  // The model attribute overrides the id, so two objects can share a model name though their ids
  // must differ.
  static std::string modelName(const Object& o) { return o.attrs.count("model") ? attr(o, "model") : o.id; }
  [[noreturn]] static void raise(const char* code, const char* message) {
    xptr<XJZVConfig_i> e(XJZVConfig::_create());
    // A null code is sent as a null string, distinct from an empty one.
    e->Code(code ? xstring(code) : xstring());
    e->LocalizedMsg(xstring(message));
    xthrow(static_cast<xobject*>(e.get()));
  }

  // Finds only objects declared so far, so a doc, instance or part statement must come before the
  // link, has or fault statements that name it.
  size_t index(int line, const std::string& id) const {
    auto f = m_byId.find(id);
    if (f == m_byId.end()) bad(line, "unknown object " + id);
    return f->second;
  }

  void statement(int line, const std::vector<std::string>& w) {
    const std::string& verb = w[0];
    if (verb == "doc" || verb == "instance" || verb == "part") {
      if (w.size() < 2) bad(line, "an object needs a name");
      Object o;
      o.kind = verb[0];
      o.id = w[1];
      // Present by default; the word -IsInWorkspace removes it and IsInWorkspace:false replaces
      // its value.
      o.props["IsInWorkspace"] = "true";
      for (size_t i = 2; i < w.size(); ++i) {
        const std::string& s = w[i];
        // Whichever of = and : comes first splits the word: name=a:b is attribute name with value
        // a:b, while note:x=1 is property note with value x=1. A leading minus is checked before
        // either.
        size_t eq = s.find('='), colon = s.find(':');
        if (s == "noprops") o.noProps = true;
        else if (s[0] == '-') o.props.erase(s.substr(1));
        else if (eq != std::string::npos && (colon == std::string::npos || eq < colon)) o.attrs[s.substr(0, eq)] = s.substr(eq + 1);
        else if (colon != std::string::npos) o.props[s.substr(0, colon)] = s.substr(colon + 1);
        else bad(line, "unknown word " + s);
      }
      // The size before push_back is the index the object is about to get. Documents, instances
      // and parts share this one map, so an id used by one kind is refused for the others.
      if (!m_byId.emplace(o.id, m_objects.size()).second) bad(line, "a second object " + o.id);
      m_objects.push_back(o);
    } else if (verb == "link") {
      if (w.size() < 4) bad(line, "link FROM CLASS TO");
      Link l;
      l.from = index(line, w[1]);
      l.cls = w[2];
      l.to = index(line, w[3]);
      for (size_t i = 4; i < w.size(); ++i) {
        const std::string& s = w[i];
        if (s == "required") l.required = true;
        else if (s == "suppressed") l.suppressed = true;
        else if (s == "placed") l.placed = true;
        else if (s.rfind("deptype=", 0) == 0) l.depType = std::atoi(s.c_str() + 8);
        else if (s.rfind("quantity=", 0) == 0) l.quantity = std::atoi(s.c_str() + 9);
        else if (s.rfind("component=", 0) == 0) l.component = s.substr(10);
        else bad(line, "unknown word " + s);
      }
      // Creates a link just to test the class name, so that a misspelt class is reported with its
      // line and the later calls to create get a known class.
      if (create(l.cls).isNull()) bad(line, "unknown link class " + l.cls);
      m_objects[l.from].links.push_back(m_links.size());
      m_links.push_back(l);
    } else if (verb == "has") {
      if (w.size() != 3) bad(line, "has OWNER INSTANCE");
      size_t owner = index(line, w[1]), inst = index(line, w[2]);
      // The owner may itself be an instance, which gives nested instances; a part can be neither
      // owner nor member.
      if (m_objects[owner].kind == 'p' || m_objects[inst].kind != 'i') bad(line, "an instance below a document");
      m_objects[owner].instances.push_back(inst);
    } else if (verb == "fault") {
      if (w.size() < 3) bad(line, "fault NAME CODE [MESSAGE]");
      Object& o = m_objects[index(line, w[1])];
      o.fault = true;
      // A code of "-" asks for a null code, and "*workspace" for the workspace exception with a
      // fixed code.
      o.nullCode = w[2] == "-";
      o.workspaceFault = w[2] == "*workspace";
      o.code = o.workspaceFault ? "WORKSPACE_ERROR" : w[2];
      // Joins the remaining words with single spaces, so runs of blanks in the file's message are
      // not kept.
      for (size_t i = 3; i < w.size(); ++i) o.message += (i > 3 ? " " : "") + w[i];
    } else {
      bad(line, "unknown statement " + verb);
    }
  }

  // Answers null for an unknown class name, which statement turns into an error.
  static xptr<BinaryLink_i> create(const std::string& cls) {
    if (cls == "ReferencesLink") return xptr<BinaryLink_i>(ReferencesLink::_create());
    if (cls == "UsesLink") return xptr<BinaryLink_i>(UsesLink::_create());
    if (cls == "DrawingLink") return xptr<BinaryLink_i>(DrawingLink::_create());
    if (cls == "DescribesLink") return xptr<BinaryLink_i>(DescribesLink::_create());
    if (cls == "DescribedByLink") return xptr<BinaryLink_i>(DescribedByLink::_create());
    if (cls == "BuildsLink") return xptr<BinaryLink_i>(BuildsLink::_create());
    if (cls == "BuiltByLink") return xptr<BinaryLink_i>(BuiltByLink::_create());
    if (cls == "GenericLink") return xptr<BinaryLink_i>(GenericLink::_create());
    if (cls == "ReferencedByLink") return xptr<BinaryLink_i>(ReferencedByLink::_create());
    if (cls == "UsedByLink") return xptr<BinaryLink_i>(UsedByLink::_create());
    if (cls == "BinaryLink") return xptr<BinaryLink_i>(BinaryLink::_create());
    return xptr<BinaryLink_i>();
  }

  // The typed objects, instances attached to their owners.
  void build() {
    for (const Object& o : m_objects) {
      xptr<IteratedFolderedDBObject_i> t;
      if (o.kind == 'p') {
        t = JZVPart::_create();
        t->JZVNumber(xstring(o.id.c_str()));
      } else {
        // Both branches are cast to the shared base because the conditional needs one common type;
        // m then sets the model name for either kind.
        ModelNameIdentified_i* m = o.kind == 'i' ? static_cast<ModelNameIdentified_i*>(FamilyInstance::_create())
                                                 : static_cast<ModelNameIdentified_i*>(DXRDoc::_create());
        t = m;
        m->ModelName(xstring(modelName(o).c_str()));
        if (o.attrs.count("number")) t->JZVNumber(xstring(attr(o, "number").c_str()));
        if (o.kind == 'i') dynamic_cast<FamilyInstance_i*>(m)->Generic(xstring(attr(o, "generic").c_str()));
      }
      t->JZVName(xstring(attr(o, "name").c_str()));
      t->Version(xstring(attr(o, "version").c_str()));
      if (o.attrs.count("ref")) t->ObjReference(xstring(attr(o, "ref").c_str()));
      if (!o.noProps) {
        xptr<stringdict> props(stringdict::create());
        for (auto& p : o.props) props->set(p.first.c_str(), xstring(p.second.c_str()));
        t->Properties(props);
      }
      // Keeps m_typed parallel to m_objects, so one index serves both.
      m_typed.push_back(t);
    }
    // A second pass, because an owner usually stands before its instances: with document 0 owning
    // instance 1, m_typed[1] does not exist yet while 0 is being built.
    for (size_t i = 0; i < m_objects.size(); ++i) {
      if (m_objects[i].instances.empty()) continue;
      xptr<SeqFamilyInstance> seq(SeqFamilyInstance::_create());
      for (size_t k : m_objects[i].instances)
        seq->append(xptr<FamilyInstance>(dynamic_cast<FamilyInstance_i*>(m_typed[k].get())));
      // At most one of the two casts succeeds, as documents and instances hold their members under
      // different names.
      if (auto* d = dynamic_cast<DXRDoc_i*>(m_typed[i].get())) d->Instances(seq);
      if (auto* f = dynamic_cast<FamilyInstance_i*>(m_typed[i].get())) f->NestedInstances(seq);
    }
  }

  // Builds the node for object o and, unless it is a leaf, recurses through its links depth first.
  // The optional flag tells whether the path from the root has already passed a link that is not a
  // required dependency.
  xptr<DependencyNode> emit(size_t o, int depth, bool optional, xint levels,
                            std::set<std::pair<size_t, bool>>& sent) const {
    xptr<DependencyNode_i> node(DependencyNode::_create());
    node->Root(xptr<IteratedFolderedDBObject>(m_typed[o].get()));
    xptr<SeqBinaryLink> links(SeqBinaryLink::_create());
    node->Links(links);
    // With levels 2 the root and its children are expanded and depth 2 holds leaves; levels 0
    // makes the root a leaf. The insert must stay last: a node cut off by depth is then not
    // recorded, and can still be expanded where it appears higher up. A repeat of the same object
    // and flag is a leaf, which ends cycles: for A to B to A over required links, the second A is
    // one.
    bool leaf = (levels >= 0 && depth >= levels) || depth >= kMaxSentDepth || !sent.insert({o, optional}).second;
    node->IsLeaf(leaf ? 1 : 0);
    // A leaf still carries its empty link sequence, not a null one.
    if (leaf) return xptr<DependencyNode>(node.get());
    for (size_t li : m_objects[o].links) {
      const Link& l = m_links[li];
      bool dependency = l.cls == "ReferencesLink" || l.cls == "UsesLink";
      // Once optional, a path stays so. If A requires B, B refers to C without required, and C
      // requires D, then B gets false and both C and D get true. Link classes other than the two
      // dependency ones make their target optional regardless of the flag.
      bool childOptional = dependency ? (optional || !l.required) : true;
      xptr<BinaryLink_i> link = create(l.cls);
      link->From(xstring(modelName(m_objects[o]).c_str()));
      link->To(emit(l.to, depth + 1, childOptional, levels, sent));
      if (auto* r = dynamic_cast<ReferencesLink_i*>(link.get())) {
        r->IsRequired(l.required ? 1 : 0);
        r->DepType(l.depType);
        r->ComponentId(xstring(l.component.c_str()));
      } else if (auto* u = dynamic_cast<UsesLink_i*>(link.get())) {
        u->IsRequired(l.required ? 1 : 0);
        u->DepType(l.depType);
        u->ComponentId(xstring(l.component.c_str()));
        u->Quantity(l.quantity);
        u->IsSuppressed(l.suppressed ? 1 : 0);
        u->IsPlaced(l.placed ? 1 : 0);
      }
      links->append(xptr<BinaryLink>(link.get()));
    }
    return xptr<DependencyNode>(node.get());
  }

  std::vector<Object> m_objects;
  std::vector<Link> m_links;
  std::map<std::string, size_t> m_byId;
  // Filled by build alone, in the order of m_objects.
  std::vector<xptr<IteratedFolderedDBObject_i>> m_typed;
};

// Absent instructions give -1, which emit takes as no limit by level.
xint levelsOf(GetDependenciesInstructions* instructions) {
  return xisAbsent(instructions) ? -1 : instructions->Levels();
}

}  // namespace

// Tests only that the file opens; its contents are checked when an answer is asked for.
bool zomHasGraphs(const std::string& folder) {
  return !folder.empty() && static_cast<bool>(std::ifstream(folder + "/graphs.txt"));
}

// The file is read anew on each call, so an edit shows in the next answer. Graphs come in the
// order of the roots, and a fault on one root ends the whole call without the graphs already made.
xptr<SeqDependencyGraph> zomGraphsAnswer(const std::string& folder, SeqJZVIteratedObjectQuery* roots,
                                         GetDependenciesInstructions* instructions) {
  Fixture f(folder);
  xptr<SeqDependencyGraph> out(SeqDependencyGraph::_create());
  if (xisAbsent(roots)) return out;
  for (xint i = 0; i < roots->getarraysize(); ++i)
    out->append(f.graph(roots->get(i).get(), levelsOf(instructions)));
  return out;
}

xptr<DependencyGraph> zomGraphAnswer(const std::string& folder, JZVIteratedObjectQuery* root,
                                     GetDependenciesInstructions* instructions) {
  Fixture f(folder);
  return f.graph(root, levelsOf(instructions));
}

// Reads the file before looking at docs, so a malformed one raises even when there are no queries
// to answer.
xptr<SeqDependencyGraph> zomAssociatedPartsAnswer(const std::string& folder, SeqJZVIteratedObjectQuery* docs) {
  Fixture f(folder);
  xptr<SeqDependencyGraph> out(SeqDependencyGraph::_create());
  if (xisAbsent(docs)) return out;
  for (xint i = 0; i < docs->getarraysize(); ++i) out->append(f.parts(docs->get(i).get()));
  return out;
}
