// Shared by the query layer's tests: the fixture that registers the types
// and checks that every generated object is gone at the end, a workspace
// document with settable attributes, builders of server graphs in memory,
// and the node and link tables of a result.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kqzcc/kqzccsrc/kqzcc_types.h"
#include "query/xdt_query.h"
#include "servertypes/jzvc/jzvc.h"
#include "servertypes/jzvcconfig/jzvcconfig.h"
#include "servertypes/ndpobject_r09/ndpobject_r09.h"
#include "servertypes/tests/st_test_support.h"
#include "zaz/cipstd/xdict.h"

namespace xdttest {

// The binary's table registered the types the queries read and write.
using QueryTest = sttest::LiveBalanced;

// "key=value;..." in map order.
inline std::string attrs(const XDTTextMap& m) {
  std::string out;
  for (int i = 0; i < m.count(); ++i) {
    if (!out.empty()) out += ';';
    out += std::string(m.keyAt(i).c_str()) + "=" + m.valueAt(i).c_str();
  }
  return out;
}

inline XDTNames names(std::initializer_list<const char*> list) {
  XDTNames n;
  for (const char* s : list) n.insert(s);
  return n;
}

// A workspace document: its getters answer what the test set.
class WorkspaceDoc : public virtual kqzcc::Document {
 public:
  std::map<std::string, std::string> props;
  xstring modelName, genericName, objID;

#define XDT_TEST_GETTER(name, ctype, kind, opt) \
  ctype name() override { return ctype(); }
  KQZCC_ATTRS_JZVObj(XDT_TEST_GETTER)
#undef XDT_TEST_GETTER
  xstring ModelName() override { return modelName; }
  xstring GenericName() override { return genericName; }
  xstring Identifier() override { return xstring(); }
  xstring ObjID() override { return objID; }
  xstring ClassType() override { return xstring(); }
  xstring Timestamp() override { return xstring(); }
  bool IsPartiallyCached() override { return false; }
  bool IsCompletelyCached() override { return false; }
  bool IsGhost() override { return false; }
  bool ItemsProvided() override { return false; }
  xstring getPropertyValue(const xstring& name) override {
    auto f = props.find(name.narrowText());
    return f == props.end() ? xstring() : xstring(f->second.c_str());
  }
  xstring getPropertyName(xint) override { return xstring(); }
  xptr<stringseq> getItemNames(kqzcc::DocumentItemKind) override { return xptr<stringseq>(stringseq::create()); }
};

inline xptr<stringdict> dict(std::initializer_list<std::pair<const char*, const char*>> entries) {
  xptr<stringdict> d(stringdict::create());
  for (auto& e : entries) d->set(e.first, xstring(e.second));
  return d;
}

// Server graphs in memory. Nodes may be shared (stacked diamonds) and may
// form cycles; the builder cuts every node's links when it goes, so cycles
// of references end too.
class Graphs {
 public:
  ~Graphs() {
    for (auto& n : m_nodes) n->Links(xptr<jzvcconfig::SeqBinaryLink>());
  }

  // In the workspace unless props says otherwise ("IsInWorkspace" absent
  // when props is given without it; no properties at all when null).
  template <class Impl>
  xptr<Impl> object(Impl* o, const char* number, xptr<stringdict> props) {
    xptr<Impl> p(o);
    p->JZVNumber(xstring(number));
    p->Properties(props);
    return p;
  }
  xptr<jzvcconfig::DXRDoc_i> doc(const char* model, const char* number = "") {
    xptr<jzvcconfig::DXRDoc_i> d = object(jzvcconfig::DXRDoc::_create(), number, dict({{"IsInWorkspace", "true"}}));
    d->ModelName(xstring(model));
    return d;
  }
  xptr<jzvcconfig::JZVPart_i> part(const char* number) {
    return object(jzvcconfig::JZVPart::_create(), number, dict({{"IsInWorkspace", "true"}}));
  }

  jzvcconfig::DependencyNode_i* node(jzvcconfig::IteratedFolderedDBObject* root) {
    m_nodes.emplace_back(jzvcconfig::DependencyNode::_create());
    jzvcconfig::DependencyNode_i* n = m_nodes.back().get();
    n->Root(xptr<jzvcconfig::IteratedFolderedDBObject>(root));
    n->Links(xptr<jzvcconfig::SeqBinaryLink>(jzvcconfig::SeqBinaryLink::_create()));
    return n;
  }
  jzvcconfig::DependencyNode_i* docNode(const char* model) { return node(doc(model).get()); }

  // A link from one node to another (to may be null).
  template <class Link>
  Link* link(jzvcconfig::DependencyNode_i* from, Link* l, jzvcconfig::DependencyNode_i* to) {
    xptr<Link> held(l);
    l->To(xptr<jzvcconfig::DependencyNode>(to));
    from->Links()->append(xptr<jzvcconfig::BinaryLink>(held.get()));
    return l;
  }
  jzvcconfig::ReferencesLink_i* ref(jzvcconfig::DependencyNode_i* from, jzvcconfig::DependencyNode_i* to,
                                    bool required = true, const char* componentId = "1") {
    auto* l = link(from, jzvcconfig::ReferencesLink::_create(), to);
    l->IsRequired(required ? 1 : 0);
    l->ComponentId(xstring(componentId));
    return l;
  }

  // A sequence of graphs over the given roots.
  xptr<jzvcconfig::SeqDependencyGraph> graphs(std::initializer_list<jzvcconfig::DependencyNode_i*> roots) {
    xptr<jzvcconfig::SeqDependencyGraph> s(jzvcconfig::SeqDependencyGraph::_create());
    for (auto* r : roots) {
      xptr<jzvcconfig::DependencyGraph_i> g(jzvcconfig::DependencyGraph::_create());
      g->RootNode(xptr<jzvcconfig::DependencyNode>(r));
      s->append(xptr<jzvcconfig::DependencyGraph>(g.get()));
    }
    return s;
  }

 private:
  std::vector<xptr<jzvcconfig::DependencyNode_i>> m_nodes;
};

// A document node of the list with that model name.
inline XDTAttrDict* named(XDTResultList& list, const char* model) {
  XDTAttrDict* n = list.newNode(kXDTDocumentClass, nullptr);
  n->set("ModelName", model);
  return n;
}

// What f threw, as "class message" ("nothing" when it returned), and what
// it wrote in the debug report (standard output stays empty).
template <class F>
std::string thrownBy(F&& f, std::string* console) {
  ::setenv("ZEQ_DEBUG", "1", 1);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::string got = "nothing";
  try {
    f();
  } catch (const XDTPartNotFound& e) {
    got = std::string("XDTPartNotFound ") + e.message().c_str();
  } catch (const XDTDocNotFound& e) {
    got = std::string("XDTDocNotFound ") + e.message().c_str();
  } catch (const XDTWorkspaceNotFound& e) {
    got = std::string("XDTWorkspaceNotFound ") + e.message().c_str();
  } catch (const XDTInternalError& e) {
    got = std::string("XDTInternalError ") + e.message().c_str();
  } catch (...) {
    got = "other";
  }
  *console = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ::unsetenv("ZEQ_DEBUG");
  return got;
}

// The key of a node: its model name, else its number.
inline std::string keyOf(const XDTAttrDict* n) {
  if (n == nullptr) return "-";
  zizCSBuf m = n->lookup("ModelName");
  return m.isEmptyBuf() ? std::string(n->lookup("JZVNumber").c_str()) : std::string(m.c_str());
}

// One line per node in answer order: "key class in=N out=N".
inline std::vector<std::string> nodeTable(const XDTResultList& list) {
  std::vector<std::string> out;
  for (const XDTAttrDict* n : list.nodes()) {
    out.push_back(keyOf(n) + (n->className().equalsText(kXDTPartClass) ? " part" : " doc") +
                  " in=" + std::to_string(n->incoming() ? n->incoming()->size() : 0) +
                  " out=" + std::to_string(n->outgoing() ? n->outgoing()->size() : 0));
  }
  return out;
}

// One line per outgoing record: "from kind/requirement[/r] to" (r: the
// required flag), in answer order then list order.
inline std::vector<std::string> linkTable(const XDTResultList& list) {
  std::vector<std::string> out;
  for (const XDTAttrDict* n : list.nodes()) {
    if (n->outgoing() == nullptr) continue;
    for (const XDTLink* l : *n->outgoing()) {
      out.push_back(keyOf(n) + " " + std::to_string(l->kind) + "/" + std::to_string(l->requirement) +
                    (l->required ? "/r " : " ") + keyOf(l->node));
    }
  }
  return out;
}

}  // namespace xdttest
