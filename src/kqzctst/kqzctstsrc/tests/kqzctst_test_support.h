// Test support of the imitation database: a fresh cache folder per test,
// operations written as one-line commands, and the lists as short texts.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <cstdlib>
#include <unistd.h>

#include "kqzctst/kqzctstsrc/kqzctst_db.h"
#include "testsupport/scratch_dir.h"

namespace kqzctsttest {

inline std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// A temporary folder, removed with everything in it.
struct TempFolder {
  std::string db() const { return path + "/DB"; }
  testsupport::ScratchDir scratch{"kqzctst"};
  std::string path = scratch.path();
};

inline xstring prop(jzvc::DXRDocInfo* d, const char* key) { return kqzctstProperty(d, key); }

inline std::string text(const xstring& s) { return s.isNull() ? "(null)" : s.narrowText(); }

// A list as "name*iteration" (editable) or "name:iteration@location"
// (read-only), separated by blanks.
inline std::string summary(jzvc::SeqDXRDocInfo* list) {
  std::string out;
  for (xint i = 0; list != nullptr && i < list->getarraysize(); ++i) {
    xptr<jzvc::DXRDocInfo> d = list->get(i);
    if (!out.empty()) out += " ";
    out += text(d->ModelName());
    if (jzvc::DXRWSDocInfo::_cast(d.get()) != nullptr) {
      out += "*" + text(prop(d.get(), "Iteration"));
    } else {
      out += ":" + text(prop(d.get(), "Iteration")) + "@" + text(jzvc::DXRJZVDocInfo::_cast(d.get())->Location());
    }
  }
  return out;
}

// The failures of a result as "CODE:a,b CODE2", in their order.
inline std::string failures(jzvc::Result* r) {
  std::string out;
  if (r == nullptr || !r->Failures()) return out;
  xptr<jzvc::SeqConflict> f = r->Failures();
  for (xint i = 0; i < f->getarraysize(); ++i) {
    xptr<jzvc::Conflict> c = f->get(i);
    if (!out.empty()) out += " ";
    out += text(c->Code());
    xptr<stringseq> to = c->AppliesTo();
    for (xint k = 0; to && k < to->count(); ++k) out += (k == 0 ? ":" : ",") + text(to->get(k));
  }
  return out;
}

inline xptr<stringseq> names(const std::vector<std::string>& w, size_t from) {
  xptr<stringseq> s(stringseq::create());
  for (size_t i = from; i < w.size(); ++i) s->append(xstring(w[i].c_str()));
  return s;
}

// key=value words from position from into a dictionary; a value "@name"
// is the ObjID of the first document of either list with that model name
// ("@name:iteration" of that iteration, "@ws:name" of the workspace one).
class Runner {
 public:
  explicit Runner(jzvcTestDB* db) : m_db(db), m_jzv(db) {}
  // The operations then name that workspace (Default_WS by default).
  Runner& in(const char* workspace) {
    m_workspace = workspace;
    return *this;
  }
  // Over any implementation of the interface (no "@" references, no "save").
  static Runner on(jzvc::JZV* jzv) {
    Runner r(nullptr);
    r.m_jzv = jzv;
    return r;
  }

  xptr<stringdict> options(const std::vector<std::string>& w, size_t from) {
    xptr<stringdict> d(stringdict::create());
    for (size_t i = from; i < w.size(); ++i) {
      size_t eq = w[i].find('=');
      if (eq == std::string::npos) continue;
      std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
      if (!value.empty() && value[0] == '@') value = objIDOf(value.substr(1));
      d->set(key.c_str(), xstring(value.c_str()));
    }
    return d;
  }

  std::string objIDOf(const std::string& ref) {
    if (m_db == nullptr) return "none";
    if (ref.rfind("ws:", 0) == 0) {
      xptr<jzvc::SeqDXRDocInfo> list = m_db->docList(true);
      for (xint i = 0; i < list->getarraysize(); ++i) {
        if (text(list->get(i)->ModelName()) == ref.substr(3)) return text(list->get(i)->ObjID());
      }
      return "none";
    }
    std::string name = ref, iteration;
    if (size_t colon = ref.find(':'); colon != std::string::npos) {
      name = ref.substr(0, colon);
      iteration = ref.substr(colon + 1);
    }
    for (bool ws : {false, true}) {
      xptr<jzvc::SeqDXRDocInfo> list = m_db->docList(ws);
      for (xint i = 0; i < list->getarraysize(); ++i) {
        xptr<jzvc::DXRDocInfo> d = list->get(i);
        if (text(d->ModelName()) != name) continue;
        if (!iteration.empty() && text(prop(d.get(), "Iteration")) != iteration) continue;
        return text(d->ObjID());
      }
    }
    return "none";
  }

  // One operation: "name M key=value...", "add key=value... [co]",
  // "edit|erase|update|undo names...", "checkin M [folder]",
  // "save M[@generic] kind:itemname..." (content items recorded as the
  // uploader does).
  xptr<jzvc::Result> run(const std::string& line) {
    std::vector<std::string> w = words(line);
    const std::string& op = w[0];
    xptr<jzvc::WS> ws;
    if (!m_workspace.empty()) ws = xptr<jzvc::WS>(new jzvc::WS_i(m_workspace.c_str()));
    if (op == "name") {
      xptr<jzvc::DictDocNamingInstruction> in(jzvc::DictDocNamingInstruction::_create());
      in->set(w[1].c_str(), options(w, 2));
      return m_jzv->wsNamingProcessDocs(ws, in, nullptr);
    }
    if (op == "add") {
      xptr<jzvc::SeqDocAddInstruction> docs(jzvc::SeqDocAddInstruction::_create());
      bool co = w.back() == "co";
      docs->append(xptr<jzvc::DocAddInstruction>(new jzvc::DocAddInstruction_i(options(w, 1), co ? 1 : 0)));
      return m_jzv->wsAddDocs(ws, docs, 0, 0, nullptr);
    }
    if (op == "checkin") {
      xptr<jzvc::SeqDocCheckinInstruction> docs(jzvc::SeqDocCheckinInstruction::_create());
      for (size_t i = 1; i < w.size(); ++i) {
        std::string name = w[i], folder;
        if (size_t to = name.find("->"); to != std::string::npos) {
          folder = name.substr(to + 2);
          name = name.substr(0, to);
        }
        docs->append(xptr<jzvc::DocCheckinInstruction>(new jzvc::DocCheckinInstruction_i(
            xstring(name.c_str()), folder.empty() ? xstring() : xstring(folder.c_str()))));
      }
      return m_jzv->wsCheckinDocs(ws, docs, nullptr, nullptr);
    }
    if (op == "edit") return m_jzv->wsMakeEditableDocs(ws, names(w, 1), nullptr);
    if (op == "erase") return m_jzv->wsEraseDocs(ws, names(w, 1), nullptr);
    if (op == "update") return m_jzv->wsUpdateDocs(ws, names(w, 1), 0, 0, nullptr);
    if (op == "undo") return m_jzv->wsUndoDocs(ws, names(w, 1), nullptr);
    if (op == "save" && m_db != nullptr) {
      xptr<jzvc::SeqItem> items(jzvc::SeqItem::_create());
      for (size_t i = 2; i < w.size(); ++i) {
        size_t colon = w[i].find(':');
        int kind = std::atoi(w[i].substr(0, colon).c_str());
        std::string name = w[i].substr(colon + 1);
        items->append(xptr<jzvc::DocItem>(
            new jzvc::DocItem_i(kind, xstring(name.c_str()), xstring(("f-" + name).c_str()), 0, xstring("0"))));
      }
      xptr<jzvc::SeqDXRDocInfo> up(jzvc::SeqDXRDocInfo::_create());
      // "inst@gen": the instance inst of the generic gen.
      std::string model = w[1], generic;
      if (size_t at = model.find('@'); at != std::string::npos) {
        generic = model.substr(at + 1);
        model = model.substr(0, at);
      }
      up->append(xptr<jzvc::DXRDocInfo>(new jzvc::DXRWSDocInfo_i(xstring(model.c_str()),
                                                                 generic.empty() ? xstring() : xstring(generic.c_str()),
                                                                 xstring(),
                                                                 xstring(), xstring(), nullptr, items, 0, 0)));
      return m_db->recordContents(up.get(), nullptr,
                                  m_workspace.empty() ? kJzvcTestDefaultWorkspace : m_workspace);
    }
    ADD_FAILURE() << "unknown step " << line;
    return nullptr;
  }

 private:
  jzvcTestDB* m_db;
  jzvc::JZV* m_jzv;
  std::string m_workspace;
};

// The workspace document named, or null.
inline xptr<jzvc::DXRDocInfo> wsDoc(jzvcTestDB* db, const char* name) {
  xptr<jzvc::SeqDXRDocInfo> list = db->docList(true);
  for (xint i = 0; i < list->getarraysize(); ++i) {
    if (list->get(i)->ModelName().equalsNarrow(name)) return list->get(i);
  }
  return nullptr;
}

// The names of the items of a document as "kind:name ...".
inline std::string itemsOf(jzvc::DXRDocInfo* d) {
  std::string out;
  xptr<jzvc::SeqItem> items = d ? d->ContentItems() : nullptr;
  for (xint i = 0; items && i < items->getarraysize(); ++i) {
    if (!out.empty()) out += " ";
    out += std::to_string(items->get(i)->Kind()) + ":" + text(items->get(i)->Name());
  }
  return out;
}

}  // namespace kqzctsttest
