// Keeping and reading the cache index of 10^5 cached contents and 10^4
// documents of 10 items each, against writing and reading the same lines
// raw: the lines put out one by one and synced and renamed the same way,
// and read back line by line without the grammar (a floor: it does none of
// the index's work). Each iteration alternates which side runs first.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "basictk/baselib/ziz_fileops.h"
#include "kqzcc/kqzccsrc/kqzl_cachedfile.h"
#include "kqzcc/kqzccsrc/kqzl_cachedir.h"
#include "kqzcc/kqzccsrc/kqzl_cacheindex.h"
#include "kqzcc/kqzccsrc/tests/kqzl_store_host.h"
#include "pair.h"
#include "servertypes/jzvcxml/jzvcxml.h"

namespace {

// Must equal kDocs * kItems (10000 * 10 = 100000), so that the records' d % kEntries gives each
// record an entry of its own.
constexpr int kEntries = 100000;
constexpr int kDocs = 10000;
constexpr int kItems = 10;
// keep() writes and read() reads the keys in this order, so both must go on using the one array.
// keep() picks the key that gets the model name by its first letter: a second key starting with M
// would get the name too.
const char* const kTextKeys[] = {"MDL", "GEN", "OID", "TIME", "CLASS", "CLTIME", "FOLDER", "LOC"};

// A cache with its entries and documents, on a private folder.
struct Cache {
  // doc takes the address of store, so store must be declared, and thereby constructed, before it.
  Cache() : store(-1), doc(&store) {
    zom_life_start(jzvcxmlTypesLayer);
    // A writable array, not a pointer to a literal: mkdtemp puts the folder's real name over the
    // X's in place.
    char pattern[] = "/tmp/zom_bench_cacheindex_XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    tmp = pattern;
    kqzl_cachedir_create_root(tmp.c_str());
    if (!store.locateFolders(xstring("WS"), xstring("http://bench"), true)) std::abort();
    for (int i = 0; i < kEntries; ++i) {
      const std::string id = "0x1f3a" + std::to_string(i) + "-content-version";
      KQZLCacheEntry* e = store.acquireEntry(xstring(id.c_str()), false);
      // Sizes run from 4096 to 104095, so the entries don't all carry the same number.
      e->size = 4096 + i;
      e->timeStamp = "1700000000000";
      store.releaseEntry(e, false, false);
    }
    // One running number for all items: d = 23 is item 3 of document 2, named "item3_of_document",
    // and its id is that of entry 23 from the loop above. keep() finds it again as records[2 * 10
    // + 3].
    for (int d = 0; d < kDocs * kItems; ++d) {
      const std::string name = "item" + std::to_string(d % kItems) + "_of_document";
      auto record = std::make_unique<KQZLCachedFile>(&doc, xstring(name.c_str()), d % 4);
      const std::string id = "0x1f3a" + std::to_string(d % kEntries) + "-content-version";
      record->updateFromServer(xstring(id.c_str()), 0, xstring("1700000000000"), nullptr);
      records.push_back(std::move(record));
    }
  }
  // The records were made with a pointer to doc, so they go first, while doc and store still
  // exist, and before the folder is removed.
  ~Cache() {
    records.clear();
    std::string cmd = "rm -rf '" + tmp + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", tmp.c_str());
  }

  // Writes the whole index through one writer; its result is that of the commit. The order of keys
  // and sections here is repeated call for call in read(), so a change to one must be made in the
  // other.
  bool keep() {
    std::unique_ptr<KQZLIndexWriter> w = store.openIndexWriter();
    store.writeCachedSection(*w);
    // The count is announced before the items and read() loops on it, so it must match the number
    // of beginItem calls that follow.
    w->beginSection("DOCS", kDocs);
    for (int d = 0; d < kDocs; ++d) {
      w->beginItem(xstring("-"));
      const std::string model = "document" + std::to_string(d) + ".prt";
      for (const char* key : kTextKeys) w->writeString(key, key[0] == 'M' ? xstring(model.c_str()) : xstring());
      w->writeInt("FLG", 0x22);
      w->writeInt("INST", 0);
      w->beginSection("ITEMS", kItems);
      for (int i = 0; i < kItems; ++i) {
        w->beginItem(xstring("-"));
        records[static_cast<size_t>(d * kItems + i)]->writeIndex(*w);
      }
      w->endSection();
      w->writeBool("PROP", false);
    }
    w->endSection();
    // An empty section is still written, because read() opens and closes it.
    w->beginSection("NamingOp", 0);
    w->endSection();
    w->writeBool("DISCONNECTED", false);
    return w->commit();
  }

  // A second store reads the index into its own entries and records.
  bool read() {
    // Declared so that the items go before otherDoc, and otherDoc before the store it points to.
    kqzlhost::Store other(-1);
    kqzlhost::Doc otherDoc(&other);
    std::vector<std::unique_ptr<KQZLCachedFile>> items;
    // Reserves room for all 100000 records at once, so that the timed reading isn't charged for
    // regrowing the vector.
    items.reserve(static_cast<size_t>(kDocs * kItems));
    KQZLIndexReader r(&other, store.pathOf(kqzlIndexFileName));
    if (!other.readCachedSection(r)) return false;
    const int64_t docs = r.beginSection("DOCS");
    // The reader's state is tested for each document, so a read that goes bad early doesn't run on
    // through the rest of the announced count.
    for (int64_t d = 0; d < docs && r.isGood(); ++d) {
      r.beginItem(xstring("-"));
      for (const char* key : kTextKeys) benchmark::DoNotOptimize(r.readString(key));
      r.readInt("FLG");
      r.readInt("INST");
      const int64_t n = r.beginSection("ITEMS");
      for (int64_t i = 0; i < n; ++i) {
        r.beginItem(xstring("-"));
        items.push_back(std::make_unique<KQZLCachedFile>(&otherDoc));
        items.back()->readIndex(r);
      }
      r.endSection();
      r.readBool("PROP");
    }
    r.endSection();
    r.beginSection("NamingOp");
    r.endSection();
    r.readBool("DISCONNECTED");
    items.clear();
    // The single reads above go untested; the reader's state at the end decides for all of them.
    return r.isGood();
  }

  std::string tmp;
  kqzlhost::Store store;
  kqzlhost::Doc doc;
  std::vector<std::unique_ptr<KQZLCachedFile>> records;
};

Cache& cache() {
  // Built on the first call and shared by both benchmarks, so the costly set-up of entries and
  // records happens once per process.
  static Cache* c = new Cache;
  return *c;
}

// The index's lines, as our writer made them.
std::vector<std::string> lines(const std::string& path) {
  std::vector<std::string> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  char buf[1 << 12];
  while (f && std::fgets(buf, sizeof buf, f)) out.emplace_back(buf);
  if (f) std::fclose(f);
  return out;
}

bool rawWrite(const std::string& path, const std::vector<std::string>& text) {
  // Buffered as stdio would: one write per 64 KB, not one per line.
  zizReplacement file(path, path + ".raw");
  std::string buffer;
  for (const std::string& l : text) {
    buffer += l;
    // The size is tested after the append, so a write holds at least 65536 bytes and overshoots by
    // less than one line.
    if (buffer.size() < (1 << 16)) continue;
    if (!file.write(buffer)) return false;
    buffer.clear();
  }
  // Writes what is left under 64 KB, then commits only if that write succeeded.
  return file.write(buffer) && file.commit();
}

// Adds up the line lengths without their newlines: "ab\ncd\n" gives 4. The sum gives the caller a
// result to keep, so the reading can't be dropped as unused.
size_t rawReadLines(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  size_t n = 0;
  std::string line;
  for (int c; (c = std::getc(f)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    n += line.size();
    line.clear();
  }
  std::fclose(f);
  return n;
}

// Runs ours and the peer once each, in the order given, adding their times.
template <class O, class P>
void alternate(benchpair::Pair& pair, bool oursFirst, O&& ours, P&& peer) {
  if (oursFirst) {
    pair.ours += benchpair::seconds(ours);
    pair.peer += benchpair::seconds(peer);
  } else {
    pair.peer += benchpair::seconds(peer);
    pair.ours += benchpair::seconds(ours);
  }
}

void BM_KeepIndex(benchmark::State& state) {
  Cache& c = cache();
  if (!c.keep()) state.SkipWithError("keep failed");
  // The lines come from the index just kept, so the peer writes the same text in each iteration.
  const std::vector<std::string> text = lines(c.store.pathOf(kqzlIndexFileName));
  const std::string rawPath = c.store.pathOf("raw-index");
  benchpair::Pair pair(benchpair::Side::Floor);
  pair.ops = 1;
  bool oursFirst = true;
  for (auto _ : state) {
    alternate(pair, oursFirst, [&] { benchmark::DoNotOptimize(c.keep()); },
              [&] { benchmark::DoNotOptimize(rawWrite(rawPath, text)); });
    oursFirst = !oursFirst;
  }
  pair.report(state);
  state.counters["lines"] = static_cast<double>(text.size());
}

void BM_ReadIndex(benchmark::State& state) {
  Cache& c = cache();
  // Keeps the index first, since this benchmark may be run alone and would then find none to read.
  if (!c.keep() || !c.read()) state.SkipWithError("keep or read failed");
  const std::string path = c.store.pathOf(kqzlIndexFileName);
  benchpair::Pair pair(benchpair::Side::Floor);
  pair.ops = 1;
  bool oursFirst = true;
  for (auto _ : state) {
    alternate(pair, oursFirst, [&] { benchmark::DoNotOptimize(c.read()); },
              [&] { benchmark::DoNotOptimize(rawReadLines(path)); });
    oursFirst = !oursFirst;
  }
  pair.report(state);
}

}  // namespace

// Real time, because waiting for a sync uses no processor time. Ten iterations give each side five
// turns at going first.
BENCHMARK(BM_KeepIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ReadIndex)->Unit(benchmark::kMillisecond)->Iterations(10);
