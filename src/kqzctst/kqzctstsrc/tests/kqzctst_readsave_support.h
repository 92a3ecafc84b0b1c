// Test support of the Reader and Saver: a connector on the imitation
// database ("local"), and items written and read whole through them.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "kqzcc/kqzccsrc/kqzcc_connector.h"
#include "kqzcc/kqzccsrc/kqzl_cachedir.h"
#include "kqzctst/kqzctstsrc/kqzctst_loader.h"
#include "kqzctst_test_support.h"
#include "servertypes/jzvcxml/jzvcxml.h"

namespace kqzctsttest {

// The codes of a report's conflicts after "ok" or "failed".
inline std::string outcome(kqzcc::ActionReport* r, bool withObjects = true) {
  if (r == nullptr) return "(none)";
  std::string out = r->IsOK() ? "ok" : "failed";
  xptr<kqzcc::SeqConflict> c = r->Conflicts();
  for (xint i = 0; c && i < c->getarraysize(); ++i) {
    out += " " + text(c->get(i)->Code());
    xptr<stringseq> to = withObjects ? c->get(i)->AppliedObjects() : xptr<stringseq>();
    for (xint k = 0; to && k < to->count(); ++k) out += (k == 0 ? ":" : ",") + text(to->get(k));
  }
  return out;
}

// The entries of a folder, "." names aside.
inline size_t filesIn(const std::string& dir) {
  size_t n = 0;
  DIR* d = ::opendir(dir.c_str());
  while (dirent* e = d ? ::readdir(d) : nullptr)
    if (e->d_name[0] != '.') ++n;
  if (d) ::closedir(d);
  return n;
}

inline xptr<stringseq> seqOf(std::initializer_list<const char*> names) {
  xptr<stringseq> s(stringseq::create());
  for (const char* n : names) s->append(xstring(n));
  return s;
}

// One item written whole and closed; false when no stream was given.
inline bool writeItem(kqzcc::Saver* saver, const char* item, kqzcc::DocumentItemKind kind,
                      const std::string& bytes) {
  zizOStream* out = saver->createItem(item, kind);
  if (out == nullptr) return false;
  out->write(bytes.data(), static_cast<int64_t>(bytes.size()));
  const bool ok = out->good();
  out->close();
  delete out;
  return ok;
}

inline std::string drainStream(zizIStream* in) {
  std::string out;
  char buf[65536];
  for (int64_t n; (n = in->read(buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

// The item read whole through the Reader's stream; "(none)" without one.
inline std::string readItem(kqzcc::Reader* reader, const char* item, kqzcc::DocumentItemKind kind) {
  zizIStream* in = reader->openItemStream(item, kind);
  if (in == nullptr) return "(none)";
  std::string bytes = drainStream(in);
  in->close();
  delete in;
  return bytes;
}

// The sample part and assembly the mesh writer makes, as (file, bytes).
inline std::vector<std::pair<std::string, std::string>> meshSamples(const std::string& dir) {
  ::mkdir(dir.c_str(), 0700);
  std::string cmd = std::string(ZOM_TOOLS_BINARY_DIR) + "/mesh2part --sample '" + dir + "' > /dev/null";
  std::vector<std::pair<std::string, std::string>> out;
  if (std::system(cmd.c_str()) != 0) return out;
  DIR* d = ::opendir(dir.c_str());
  while (dirent* e = d ? ::readdir(d) : nullptr) {
    std::string n = e->d_name;
    if (n.rfind("sample.prt", 0) == 0 || n.rfind("sample.asm", 0) == 0) out.emplace_back(n, readFile(dir + "/" + n));
  }
  if (d) ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// A cache root of its own and the imitation database: connectors made on
// it share the database and the cache folder, as sessions one after
// another do.
class LocalSite {
 public:
  LocalSite() {
    unsetenv("QOR_KQZ_CACHE");
    kqzl_cachedir_create_root((root.path + "/root").c_str());
    db = xptr<jzvcTestDB>(new jzvcTestDB(true));
    db->open(xstring(store.path.c_str()));
  }
  ~LocalSite() { kqzl_cachedir_create_root(nullptr); }

  xptr<kqzcc::ClientConnector> connect(kqzcc::CachingLevel caching = kqzcc::kqzccCachingWhole,
                                       kqzcc::UploadMode upload = kqzcc::kqzccUploadOnSave, bool flexible = false,
                                       bool threads = false) {
    return kqzcc_create_client_connector(104857600, new jzvcTestLoader(db.get()), xptr<jzvc::JZV>(db.get()),
                                         "Default_WS", caching, upload, 360, "http:/0-IMMITATION", false, flexible,
                                         threads);
  }

  TempFolder root, store;
  xptr<jzvcTestDB> db;
};

}  // namespace kqzctsttest
