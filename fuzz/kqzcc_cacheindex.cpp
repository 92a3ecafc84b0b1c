// The cache index ".cachinfo" read as a cache starts: the "Cached" section
// into the store (file numbers checked against CACHE), documents with their
// items and property dictionaries, the naming table and the disconnected
// flag. The same bytes are then the note of saved-folder moves
// (".cachmoves", same line grammar) that the next start reads. Seeds come
// from our own writers.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "basictk/baselib/ziz_string.h"
#include "kqzcc/kqzccsrc/kqzcc_docobj.h"
#include "kqzcc/kqzccsrc/kqzl_cachedfile.h"
#include "kqzcc/kqzccsrc/kqzl_cachedir.h"
#include "kqzcc/kqzccsrc/kqzl_cacheindex.h"
#include "kqzcc/kqzccsrc/kqzl_naming.h"
#include "kqzcc/kqzccsrc/tests/kqzl_store_host.h"
#include "servertypes/jzvcxml/jzvcxml.h"
#include "zom_fuzz.h"

namespace {

const char* const kTextKeys[] = {"MDL", "GEN", "OID", "TIME", "CLASS", "CLTIME", "FOLDER", "LOC"};

using Store = kqzlhost::Store;
using Doc = kqzlhost::Doc;

// A store on a private folder, made once per process.
Store& store() {
  static Store* s = [] {
    zom_life_start(jzvcxmlTypesLayer);
    static char pattern[] = "/tmp/zom_fuzz_cacheindex_XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(pattern, ec);
    });
    kqzl_cachedir_create_root(pattern);
    auto* made = new Store(1 << 20);
    if (!made->locateFolders(xstring("WS"), xstring("http://fuzz"), true)) std::abort();
    return made;
  }();
  return *s;
}

// Reads the whole index as the cache does.
bool readIndex(Store& s) {
  std::unique_ptr<KQZLIndexReader> r = s.openIndexReader();
  if (!r || !s.readCachedSection(*r)) return false;
  Doc doc(&s);
  std::vector<std::unique_ptr<KQZLCachedFile>> items;
  const int64_t docs = r->beginSection("DOCS");
  for (int64_t d = 0; d < docs && r->isGood(); ++d) {
    r->beginItem(xstring("-"));
    for (const char* key : kTextKeys) {
      const xstring t = r->readString(key);
      if (key[0] == 'M') doc.model = t;
    }
    r->readInt("FLG");
    r->readInt("INST");
    const int64_t n = r->beginSection("ITEMS");
    for (int64_t i = 0; i < n && r->isGood(); ++i) {
      r->beginItem(xstring("-"));
      items.push_back(std::make_unique<KQZLCachedFile>(&doc));
      if (!items.back()->readIndex(*r)) return false;
    }
    r->endSection();
    KQZLPropertyDict props;
    props.read(*r, "PROP");
    props.size();
  }
  r->endSection();
  xptr<kqzccNamingTable_i> naming(new kqzccNamingTable_i(nullptr));
  naming->readNamingSection(*r);
  r->readBool("DISCONNECTED");
  return r->isGood();
}

std::string fileBytes(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
  }
  return bytes;
}

// Our writer's files: the one the seeds are.
std::string written(Store& s, int variant) {
  Doc doc(&s);
  doc.model = variant == 2 ? "two\nlines.prt" : "box.prt";
  KQZLCacheEntry* e = s.acquireEntry(xstring("v1"), false);
  e->size = 2048;
  e->timeStamp = "1700000000000";
  KQZLCachedFile item(&doc, xstring("box"), variant == 1 ? kqzcc::kqzccKindNeutralData : kqzcc::kqzccKindUGC);
  item.updateFromServer(xstring("v1"), 2048, xstring("1700000000000"), nullptr);
  s.releaseEntry(e, false, false);
  xptr<stringdict> props(stringdict::create());
  props->set("JZVNumber", xstring(variant == 2 ? "?nil?" : "0001"));
  props->set("Note", xstring("with\r\nline ends"));
  xptr<kqzccNamingTable_i> naming(new kqzccNamingTable_i(nullptr));
  if (variant > 0) naming->addInstruction(xstring("new.prt"), props.get());
  {
    std::unique_ptr<KQZLIndexWriter> w = s.openIndexWriter();
    s.writeCachedSection(*w);
    w->beginSection("DOCS", variant == 0 ? 0 : 1);
    if (variant != 0) {
      w->beginItem(xstring("-"));
      for (const char* key : kTextKeys) w->writeString(key, key[0] == 'M' ? doc.model : xstring());
      w->writeInt("FLG", 0x22);
      w->writeInt("INST", 0);
      w->beginSection("ITEMS", 1);
      w->beginItem(xstring("-"));
      item.writeIndex(*w);
      w->endSection();
      KQZLPropertyDict p(variant == 1 ? props.get() : nullptr);
      p.write(*w, "PROP");
    }
    w->endSection();
    naming->writeNamingSection(*w);
    w->writeBool("DISCONNECTED", variant == 2);
    (void)w->commit();  // a seed that was not written is only a smaller corpus
  }
  item.forgetEntry();
  return fileBytes(s.pathOf(kqzlIndexFileName));
}

void seeds(ZomSeeds& out) {
  Store& s = store();
  s.noteSavedFolderMove(xstring("old.prt"), xstring("new.prt"));
  s.noteSavedFolderMove(xstring("new.prt"), xstring("two\nlines.prt"));
  out.add("moves", fileBytes(s.pathOf(kqzlMovesFileName)));
  s.savedFolderMovesKept();
  for (int v = 0; v < 3; ++v) {
    const std::string bytes = written(s, v);
    out.add("written" + std::to_string(v), bytes);
    std::string lf = bytes;
    for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.replace(at, 2, "\n");
    out.add("written" + std::to_string(v) + "-lf", lf);
  }
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (size_t(1) << 22)) return 0;
  Store& s = store();
  if (FILE* f = std::fopen(s.pathOf(kqzlIndexFileName).c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  readIndex(s);
  // Start again from an empty cache on the same folder, the bytes taken as
  // the note of moves the start puts back.
  const std::string moves = s.pathOf(kqzlMovesFileName);
  (void)s.resetFolders(xstring(), xstring());  // the reads are what is fuzzed
  if (FILE* f = std::fopen(moves.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  (void)s.locateFolders(xstring("WS"), xstring("http://fuzz"), false);
  return 0;
}
