// Kill -9 at any instant: a child saves, downloads, drops, uploads and keeps
// the index of one cache in a seeded loop while the parent kills it after a
// seeded random delay, then reopens the cache and checks what a kill may
// leave: an index that reads whole, saved files that are each one complete
// version, no file of a download or save in progress referenced, and no
// temporary, partial or unreferenced file after the next start.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "basictk/baselib/ziz_fileops.h"
#include "kqzcc/kqzccsrc/kqzl_cachedfile.h"
#include "kqzcc/kqzccsrc/kqzl_cacheindex.h"
#include "kqzcc/kqzccsrc/tests/kqzl_store_fixture.h"

namespace {

using kqzcctest::text;
using kqzltest::readFile;
using kqzltest::writeFile;

constexpr int kItems = 4;

// A content that shows whether it is whole: a header with its version and
// length, the payload, an end mark.
std::string content(uint64_t version, size_t length) {
  std::string s = "ZOMV " + std::to_string(version) + " " + std::to_string(length) + "\n";
  for (size_t i = 0; i < length; ++i) s += static_cast<char>('a' + (version + i) % 26);
  return s + "\nEND\n";
}

bool whole(const std::string& bytes) {
  unsigned long long version = 0;
  size_t length = 0;
  if (std::sscanf(bytes.c_str(), "ZOMV %llu %zu\n", &version, &length) != 2) return false;
  return bytes == content(version, length);
}

// The items of the one document, kept in the index as an "ITEMS" section.
struct State {
  explicit State(KQZLCacheStore* store) : doc(store, "model.prt") {}
  kqzltest::TestDoc doc;
  std::vector<std::unique_ptr<KQZLCachedFile>> items;
};

bool readState(KQZLCacheStore& store, State& state) {
  std::unique_ptr<KQZLIndexReader> r = store.openIndexReader();
  if (!r) return true;  // a new cache
  if (!store.readCachedSection(*r)) return false;
  const int64_t count = r->beginSection("ITEMS");
  for (int64_t i = 0; i < count && r->isGood(); ++i) {
    r->beginItem(xstring("-"));
    auto record = std::make_unique<KQZLCachedFile>(&state.doc);
    if (!record->readIndex(*r)) return false;
    state.items.push_back(std::move(record));
  }
  r->endSection();
  return r->isGood();
}

bool keep(KQZLCacheStore& store, State& state) {
  std::unique_ptr<KQZLIndexWriter> w = store.openIndexWriter();
  store.writeCachedSection(*w);
  w->beginSection("ITEMS", static_cast<int64_t>(state.items.size()));
  for (auto& item : state.items) {
    w->beginItem(xstring("-"));
    item->writeIndex(*w);
  }
  w->endSection();
  return w->commit();
}

// The child: tells the parent through ready once it is at work; never returns.
[[noreturn]] void child(uint32_t seed, int ready) {
  kqzltest::TestStore store(64 * 1024);
  if (!store.locateFolders(xstring("WS1"), xstring("http://server"), false)) _exit(3);
  State state(&store);
  if (!readState(store, state)) _exit(4);
  while (state.items.size() < kItems) {
    const std::string name = "item" + std::to_string(state.items.size());
    state.items.push_back(std::make_unique<KQZLCachedFile>(&state.doc, xstring(name.c_str()), kqzcc::kqzccKindUGC));
  }
  std::mt19937 rng(seed);
  uint64_t version = uint64_t(seed) << 20;
  if (::write(ready, "r", 1) != 1) _exit(5);
  for (int step = 0; step < 100000; ++step) {
    KQZLCachedFile& item = *state.items[rng() % kItems];
    const size_t length = 1000 + rng() % 30000;
    switch (rng() % 6) {
      case 0:
      case 1: {
        KQZLSavingFile saving(&store);
        writeFile(saving.path(), content(++version, length));
        (void)item.commitSaving(saving);  // killed at any point; the restart checks
        break;
      }
      case 2: {
        // A download as the loader makes one: a partial file renamed when whole.
        const std::string id = "id" + std::to_string(++version);
        item.updateFromServer(xstring(id.c_str()), 0, xstring("1000"), nullptr);
        KQZLDownloadBatch batch(&store);
        const std::string target = batch.targetFor(&item);
        if (!target.empty()) {
          zizReplacement part(target, target + ".part");
          (void)(part.write(content(version, length)) && part.commit());
        }
        batch.finish(true);
        break;
      }
      case 3:
        item.dropSaved();
        break;
      case 4: {
        // The server accepts the saved content as a new version.
        if (!item.hasSaved()) break;
        KQZLContentHandleList handles(nullptr);
        handles.add(new KQZLContentHandle(&item));
        const std::string id = "id" + std::to_string(++version);
        item.updateFromServer(xstring(id.c_str()), 0, xstring("2000"), &handles);
        break;
      }
      default:
        keep(store, state);
        break;
    }
  }
  _exit(0);
}

// What the next start finds; failures name the run.
void check(int run, std::set<std::string>& indexes) {
  SCOPED_TRACE("run " + std::to_string(run));
  kqzltest::TestStore store(64 * 1024);
  ASSERT_TRUE(store.locateFolders(xstring("WS1"), xstring("http://server"), false));
  const std::string root = store.root();
  if (kqzltest::exists(store.pathOf(kqzlIndexFileName))) indexes.insert(readFile(store.pathOf(kqzlIndexFileName)));
  EXPECT_FALSE(kqzltest::exists(store.pathOf(kqzlIndexFileName) + kqzlIndexTempSuffix));
  EXPECT_TRUE(std::filesystem::is_empty(store.pathOf(kqzlSavingFolder)));

  State state(&store);
  ASSERT_TRUE(readState(store, state)) << "the index does not read whole";
  // Every conflict a kill may cause is a warning about one file.
  for (const std::string& c : store.core.seen)
    EXPECT_TRUE(c.rfind("KQZL_FILE_EXISTS:2:", 0) == 0 || c.rfind("KQZL_CACHE_INCOMPL:2:", 0) == 0) << c;

  // CACHE holds exactly the entries' files, each whole.
  std::set<std::string> held;
  for (KQZLCacheEntry* e = store.firstEntry(); e; e = e->next)
    if (e->fileNumber > 0) held.insert(store.cacheFilePath(e->fileNumber));
  std::set<std::string> present;
  for (const auto& f : std::filesystem::directory_iterator(store.pathOf(kqzlCacheFolder)))
    present.insert(f.path().string());
  EXPECT_EQ(present, held);
  for (const std::string& f : present) EXPECT_TRUE(whole(readFile(f))) << f;

  // Saved files, named in the index or not, are each one whole version.
  for (const auto& f : std::filesystem::recursive_directory_iterator(store.pathOf(kqzlSavedFolder))) {
    if (f.is_regular_file()) {
      EXPECT_TRUE(whole(readFile(f.path().string()))) << f.path();
    }
  }
  for (auto& item : state.items) {
    if (item->hasSaved()) {
      EXPECT_EQ(item->size(), static_cast<int64_t>(readFile(item->savedPath()).size()));
    }
  }
}

TEST(KqzlCacheKill, IndexAndSavedFilesSurviveKills) {
  const uint32_t seed = kqzltest::killTestSeed();
  RecordProperty("seed", std::to_string(seed));

  kqzltest::StoreTestFolder folder;
  std::mt19937 rng(seed);
  std::set<std::string> indexes;
  const int runs = 300;
  for (int run = 0; run < runs && !HasFatalFailure(); ++run) {
    const uint32_t childSeed = rng();
    const auto delay = std::chrono::microseconds(rng() % 12000);
    // Most kills come while the child works; every eighth may meet its start.
    const bool atWork = rng() % 8 != 0;
    const int status = kqzltest::forkAndKill([&](int ready) { child(childSeed, ready); }, atWork, delay);
    ASSERT_NE(status, -1);
    // A child that ended by itself failed to start.
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status) << ", seed " << seed;
    check(run, indexes);
    if (HasFailure()) {
      ADD_FAILURE() << "seed " << seed << ", run " << run;
      break;
    }
  }
  // The kills met the child at work: many different indexes were kept (a
  // loaded machine slows the child, so the bar is low).
  std::printf("%zu different indexes kept in %d runs\n", indexes.size(), runs);
  EXPECT_GE(indexes.size(), 10u) << "seed " << seed;
}

}  // namespace
