// The whole cache under kill -9: a child merges scripted server listings,
// saves, drops, clears and keeps in a seeded loop while the parent kills it
// at a random instant; then a fresh cache starts on the folder. It must
// start without asking the listener anything, hold the documents of a
// keep the child completed (or of the one it was writing), and every saved
// content of that keep must be there, whole, unless the child had begun to
// replace or drop it. A second process on a cache in use is refused and
// changes nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kqzcc/kqzccsrc/kqzcc_policy.h"
#include "kqzcc/kqzccsrc/kqzl_cache.h"
#include "kqzcc/kqzccsrc/kqzl_cacheindex.h"
#include "kqzcc/kqzccsrc/kqzl_doclist.h"
#include "kqzcc/kqzccsrc/kqzl_document.h"
#include "kqzcc/kqzccsrc/tests/kqzl_store_fixture.h"

namespace {

using kqzcctest::text;
using kqzltest::readFile;
using kqzltest::writeFile;

// A content that shows whether it is whole: its version, its length, the
// payload, an end mark. Versions are never reused, so a version names one
// content.
std::string content(uint64_t version, size_t length) {
  std::string s = "ZOMS " + std::to_string(version) + " " + std::to_string(length) + "\n";
  for (size_t i = 0; i < length; ++i) s += static_cast<char>('a' + (version * 7 + i) % 26);
  return s + "\nEND\n";
}

// The version of a whole content, else 0.
uint64_t versionOf(const std::string& bytes) {
  unsigned long long version = 0;
  size_t length = 0;
  if (std::sscanf(bytes.c_str(), "ZOMS %llu %zu\n", &version, &length) != 2) return 0;
  return bytes == content(version, length) ? version : 0;
}

// Counts the critical questions; answers them only when told to.
class QuietCore : public kqzltest::RecordingCore {
 public:
  using RecordingCore::RecordingCore;
  xstring askCriticalListener() override {
    ++asked;
    if (askedFd >= 0 && ::write(askedFd, "a", 1) != 1) _exit(8);
    return answer;
  }
  xstring answer;  // nil: no listener
  int asked = 0;
  int askedFd = -1;  // told of each question
};

struct Cache {
  Cache() : core(&owner) { cache.setListener(&policy); }
  explicit Cache(const char* answer) : Cache() { core.answer = answer != nullptr ? xstring(answer) : xstring(); }
  ~Cache() { cache.setListener(nullptr); }
  bool init() { return cache.init(&core, "WS1", "http://server", false); }
  KQZLWorkspaceDocuments& list() { return *cache.documents(); }
  kqzcctest::Owner owner;
  QuietCore core;
  kqzccCachePolicy policy;
  KQZLCache cache{-1, false};
};

// What a restart must find of the documents: identifier, ObjID and
// generic of each record, in list order.
std::string digest(KQZLWorkspaceDocuments& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    KQZLDocument* d = list.at(i);
    out += text(d->identifier()) + "|" + text(d->objID()) + "|" + text(d->genericName()) + ";";
  }
  return out;
}

// The versions of the saved contents the records reach; 0 for one that is
// not whole.
std::vector<uint64_t> savedVersions(KQZLWorkspaceDocuments& list) {
  std::vector<uint64_t> out;
  for (size_t i = 0; i < list.size(); ++i) {
    KQZLDocument* d = list.at(i);
    for (size_t j = 0; j < d->itemCount(); ++j)
      if (d->item(j)->hasSaved()) out.push_back(versionOf(readFile(d->item(j)->savedPath())));
  }
  return out;
}

// The child's log: one line per write(2), which a kill leaves whole or
// leaves out (a cut last line is ignored).
class Log {
 public:
  explicit Log(const std::string& path) : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600)) {}
  void line(const std::string& s) {
    const std::string l = s + "\n";
    if (::write(m_fd, l.data(), l.size()) != static_cast<ssize_t>(l.size())) _exit(9);
  }

 private:
  int m_fd;
};

constexpr int kServerDocs = 16;

// The model name of server document k; documents 2 to 11 may be renamed.
std::string serverName(int k, bool renamed) { return "m" + std::to_string(k) + (renamed ? "_r" : ""); }

xptr<jzvc::DXRDocInfo> serverAnswer(int k, bool renamed, int stamp) {
  const std::string model = serverName(k, renamed);
  const std::string objID = "O" + std::to_string(k);
  // Documents 12 to 15 are instances of m0 and m1.
  const xstring generic = k >= 12 ? xstring(serverName(k % 2, false).c_str()) : xstring();
  const std::string time = std::to_string(stamp) + "000";
  xptr<jzvc::SeqItem> items(new jzvc::SeqItem());
  items->set(0, xptr<jzvc::DocItem>(new jzvc::DocItem_i(0, model.c_str(), (objID + ":" + time).c_str(), 3,
                                                        time.c_str())));
  return xptr<jzvc::DXRDocInfo>(new jzvc::DXRWSDocInfo_i(model.c_str(), generic, objID.c_str(), "part",
                                                         time.c_str(), xptr<stringdict>(), items, false, false));
}

// The child: never returns. Versions start at the seed's own range, so no
// two runs write the same version.
[[noreturn]] void child(uint32_t seed, uint64_t firstVersion, const std::string& logPath, int ready) {
  Log log(logPath);
  Cache c;
  if (!c.init()) _exit(3);
  if (c.core.asked != 0) _exit(4);
  std::mt19937 rng(seed);
  uint64_t version = firstVersion;
  bool renamed[kServerDocs] = {};
  // The names the server uses now follow the records the last run left.
  for (int k = 2; k < 12; ++k) renamed[k] = c.list().findDocument(serverName(k, true).c_str()) != nullptr;
  int stamp = 1;
  int keeps = 0;
  if (::write(ready, "r", 1) != 1) _exit(5);
  auto anyRecord = [&]() -> KQZLDocument* {
    return c.list().size() == 0 ? nullptr : c.list().at(rng() % c.list().size());
  };
  auto savedVersion = [](KQZLCachedFile* item) {
    return item != nullptr && item->hasSaved() ? versionOf(readFile(item->savedPath())) : 0;
  };
  for (int step = 0; step < 200000; ++step) {
    switch (rng() % 10) {
      case 0:
      case 1:
      case 2: {
        // A listing: full or of some names; now and then a document renamed
        // or given a new version.
        xptr<jzvc::SeqDXRDocInfo> answers(new jzvc::SeqDXRDocInfo());
        std::vector<xstring> names;
        const bool full = rng() % 3 == 0;
        xint n = 0;
        for (int k = 0; k < kServerDocs; ++k) {
          if (rng() % 10 < 3) {
            // Unlisted; a partial listing that names it detaches it.
            if (rng() % 2 == 0) names.emplace_back(serverName(k, renamed[k]).c_str());
            continue;
          }
          if (k >= 2 && k < 12 && rng() % 8 == 0) {
            renamed[k] = !renamed[k];
            log.line("R " + serverName(k, renamed[k]));
          }
          if (rng() % 4 == 0) ++stamp;
          answers->set(n++, serverAnswer(k, renamed[k], stamp));
          names.emplace_back(serverName(k, renamed[k]).c_str());
        }
        std::vector<xstring> modified;
        c.list().mergeServerList(answers.get(), full ? nullptr : &names, 0, nullptr, full, modified);
        break;
      }
      case 3:
      case 4: {
        // A save into a listed record or a new local one.
        KQZLDocument* d = rng() % 4 == 0 ? nullptr : anyRecord();
        if (d == nullptr) {
          const xstring name(("l" + std::to_string(rng() % 6)).c_str());
          d = c.list().findDocument(name);
          if (d == nullptr) {
            d = new KQZLDocument(&c.cache, name, xstring());
            c.list().addDocument(d);
          }
        }
        KQZLCachedFile* item = d->findItem(d->identifier(), 0, true);
        KQZLSavingFile saving(&c.cache);
        writeFile(saving.path(), content(++version, 200 + rng() % 6000));
        const uint64_t old = savedVersion(item);
        if (old != 0) log.line("X " + std::to_string(old));
        (void)item->commitSaving(saving);  // in the child that is killed; the restart checks
        d->recomputeState();
        break;
      }
      case 5: {
        KQZLDocument* d = anyRecord();
        if (d == nullptr || d->itemCount() == 0) break;
        KQZLCachedFile* item = d->item(rng() % d->itemCount());
        if (const uint64_t old = savedVersion(item)) log.line("X " + std::to_string(old));
        item->dropSaved();
        d->recomputeState();
        break;
      }
      case 6: {
        KQZLDocument* d = anyRecord();
        if (d == nullptr || rng() % 3 != 0) break;
        for (size_t j = 0; j < d->itemCount(); ++j)
          if (const uint64_t old = savedVersion(d->item(j))) log.line("X " + std::to_string(old));
        std::vector<xstring> modified;
        c.list().clearLocalDocuments({d->identifier()}, modified);
        break;
      }
      default: {
        // The keep that closes an operation, announced with what it holds.
        ++keeps;
        std::ostringstream what;
        what << "E " << keeps << " " << digest(c.list());
        for (uint64_t v : savedVersions(c.list())) what << " " << v;
        log.line(what.str());
        c.cache.markChanged();
        c.cache.keepIfChanged();
        if (c.cache.changed()) _exit(6);  // the keep failed
        log.line("D " + std::to_string(keeps));
        break;
      }
    }
  }
  _exit(0);
}

// What the log allows a restart to find.
struct Expected {
  std::string digest;                // of the last completed keep
  std::vector<uint64_t> saved;       // its saved contents
  bool pending = false;              // a keep was being written
  std::string pendingDigest;
  std::vector<uint64_t> pendingSaved;
  std::set<uint64_t> mayBeGone;      // replaced or dropped after the last keep
};

void parseKeep(const std::string& line, std::string& digestOut, std::vector<uint64_t>& saved) {
  std::istringstream in(line);
  std::string mark, number;
  digestOut.clear();
  saved.clear();
  in >> mark >> number >> digestOut;  // an empty list has no digest and no saved contents
  uint64_t v = 0;
  while (in >> v) saved.push_back(v);
}

// Answers the number of keeps the child completed.
int readLog(const std::string& path, Expected& e) {
  int done = 0;
  std::istringstream in(readFile(path));
  std::string line;
  while (std::getline(in, line)) {
    if (in.eof()) break;  // a cut last line
    if (line.rfind("E ", 0) == 0) {
      e.pending = true;
      parseKeep(line, e.pendingDigest, e.pendingSaved);
    } else if (line.rfind("D ", 0) == 0) {
      e.pending = false;
      ++done;
      e.digest = e.pendingDigest;
      e.saved = e.pendingSaved;
      e.mayBeGone.clear();
    } else if (line.rfind("X ", 0) == 0) {
      e.mayBeGone.insert(std::stoull(line.substr(2)));
    }
  }
  return done;
}

// A fresh start after a kill; the expectation becomes what it found.
void checkRestart(int run, Expected& e) {
  SCOPED_TRACE("run " + std::to_string(run));
  Cache c;
  ASSERT_TRUE(c.init());
  EXPECT_EQ(c.core.asked, 0) << "the listener was asked about the index";
  for (const std::string& s : c.core.seen)
    EXPECT_TRUE(s.rfind("KQZL_FILE_EXISTS:2:", 0) == 0 || s.rfind("KQZL_CACHE_INCOMPL:2:", 0) == 0 ||
                s.rfind("KQZL_EMPTY_CACHE:1:", 0) == 0)
        << s;
  const std::string found = digest(c.list());
  const bool lastKeep = found == e.digest;
  const bool pendingKeep = e.pending && found == e.pendingDigest;
  EXPECT_TRUE(lastKeep || pendingKeep) << "found  " << found << "\nkept   " << e.digest << "\npending "
                                       << (e.pending ? e.pendingDigest : "-");
  const std::vector<uint64_t> saved = savedVersions(c.list());
  const std::set<uint64_t> present(saved.begin(), saved.end());
  EXPECT_EQ(present.count(0), 0u) << "a saved content is not whole";
  // Every content of the keep the index holds is there unless the child
  // had begun to replace or drop it.
  const std::vector<uint64_t>& kept = pendingKeep && !lastKeep ? e.pendingSaved : e.saved;
  for (uint64_t v : kept)
    EXPECT_TRUE(present.count(v) == 1 || e.mayBeGone.count(v) == 1) << "saved content " << v << " lost";
  e = Expected();
  e.digest = found;
  e.saved = saved;
}

TEST(KqzlCacheRestart, EveryKillLeavesACacheThatStartsWithoutAQuestion) {
  const uint32_t seed = kqzltest::killTestSeed();
  RecordProperty("seed", std::to_string(seed));
  kqzltest::StoreTestFolder folder;
  const std::string logPath = folder.tmp + "/child.log";
  std::mt19937 rng(seed);
  Expected expected;
  int keptRuns = 0;
  const int runs = 300;
  // The kill window widens while children die before their first keep (a
  // loaded machine), so that kills keep meeting keeps.
  uint32_t window = 15000;
  for (int run = 0; run < runs && !HasFailure(); ++run) {
    ::unlink(logPath.c_str());
    const uint32_t childSeed = rng();
    const auto delay = std::chrono::microseconds(rng() % window);
    const bool atWork = rng() % 8 != 0;  // every eighth kill may meet the start
    const int status = kqzltest::forkAndKill(
        [&](int ready) { child(childSeed, (uint64_t(run) + 1) << 32, logPath, ready); }, atWork, delay);
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status) << ", seed " << seed;
    if (readLog(logPath, expected) > 0) ++keptRuns;
    else if (run >= 10 && keptRuns < (run + 1) / 3 && window < 15000u * 64) window *= 2;
    checkRestart(run, expected);
    if (HasFailure()) {
      // The child's last steps and what the folder holds.
      const std::string log = readFile(logPath);
      ADD_FAILURE() << "seed " << seed << ", run " << run << "; the child's log ends:\n"
                    << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
      for (const auto& f : std::filesystem::recursive_directory_iterator(folder.tmp))
        std::printf("  %s\n", f.path().c_str());
    }
  }
  std::printf("%d of %d children completed a keep before the kill\n", keptRuns, runs);
  EXPECT_GE(keptRuns, runs / 4) << "the kills came before the children kept anything";
}

TEST(KqzlCacheRestart, ASecondProcessIsRefusedUntilTheOwnerDies) {
  kqzltest::StoreTestFolder folder;
  int toParent[2], toOwner[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toOwner), 0);
  std::fflush(nullptr);
  const pid_t owner = fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    Cache c;
    if (!c.init()) _exit(3);
    std::vector<xstring> modified;
    xptr<jzvc::SeqDXRDocInfo> answers(new jzvc::SeqDXRDocInfo());
    answers->set(0, serverAnswer(3, false, 1));
    c.list().mergeServerList(answers.get(), nullptr, 0, nullptr, true, modified);
    KQZLDocument* d = c.list().findDocument("m3");
    KQZLSavingFile saving(&c.cache);
    writeFile(saving.path(), content(7, 100));
    if (!d->findItem("m3", 0, true)->commitSaving(saving)) _exit(4);
    d->recomputeState();
    c.cache.keepIfChanged();
    if (::write(toParent[1], "o", 1) != 1) _exit(5);
    char x;
    (void)::read(toOwner[0], &x, 1);  // holds the cache until killed
    _exit(0);
  }
  char x = 0;
  ASSERT_EQ(::read(toParent[0], &x, 1), 1);
  zizCSBuf out;
  ASSERT_TRUE(kqzl_cache_folder_for("http://server", "WS1", out));
  const std::string root = out.c_str();
  const auto before = kqzltest::tree(root);

  // The second process: its start is refused with "KQZL_INIT".
  const pid_t second = fork();
  ASSERT_GE(second, 0);
  if (second == 0) {
    Cache c;
    const bool ok = c.init();
    const bool refused = !ok && !c.core.codes().empty() && c.core.codes().back() == "KQZL_INIT";
    _exit(refused && c.core.asked == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(second, &status, 0), second);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second process was not refused";
  EXPECT_EQ(kqzltest::tree(root), before) << "the refused process changed the cache";

  // The owner dies; its lock goes with it and the next start takes over.
  ::kill(owner, SIGKILL);
  ASSERT_EQ(waitpid(owner, &status, 0), owner);
  Cache next;
  ASSERT_TRUE(next.init());
  EXPECT_EQ(next.core.asked, 0);
  KQZLDocument* d = next.list().findDocument("m3");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(savedVersions(next.list()), std::vector<uint64_t>{7});
  for (int fd : {toParent[0], toParent[1], toOwner[0], toOwner[1]}) ::close(fd);
}

// The versions of the whole contents anywhere below dir.
std::multiset<uint64_t> contentsBelow(const std::string& dir) {
  std::multiset<uint64_t> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file())
      if (const uint64_t v = versionOf(readFile(it->path().string()))) out.insert(v);
  return out;
}

// A damaged index put aside while kills come: whatever instant the kill
// meets, every saved content is in the root or in a backup, and a later
// start gets a working cache.
TEST(KqzlCacheRestart, KillsDuringRecoveryKeepEverySavedContent) {
  const uint32_t seed = kqzltest::killTestSeed();
  RecordProperty("seed", std::to_string(seed));
  kqzltest::StoreTestFolder folder;
  zizCSBuf out;
  ASSERT_TRUE(kqzl_cache_folder_for("http://server", "WS1", out));
  const std::string root = out.c_str();
  const std::string server = std::filesystem::path(root).parent_path().string();
  std::mt19937 rng(seed);
  const int runs = 100;
  int met[3] = {};
  for (int run = 0; run < runs && !HasFailure(); ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::filesystem::remove_all(server);
    std::set<uint64_t> saved;
    {
      Cache c;
      ASSERT_TRUE(c.init());
      for (int k = 0; k < 4; ++k) {
        auto* d = new KQZLDocument(&c.cache, ("d" + std::to_string(k)).c_str(), xstring());
        c.list().addDocument(d);
        KQZLSavingFile saving(&c.cache);
        const uint64_t v = (uint64_t(run) << 8) + uint64_t(k) + 1;
        writeFile(saving.path(), content(v, 300));
        ASSERT_TRUE(d->findItem(d->identifier(), 0, true)->commitSaving(saving));
        saved.insert(v);
      }
      c.cache.markChanged();
      c.cache.keepIfChanged();
    }
    // Damaged as no write of ours leaves it: cut inside "DOCS".
    const std::string index = root + "/" + kqzlIndexFileName;
    std::string bytes = readFile(index);
    bytes.resize(bytes.find("  -") + 8);
    writeFile(index, bytes);
    const char* answer = rng() % 2 == 0 ? "IGNORE" : nullptr;
    // Timed from the question, so most kills meet the recovery itself.
    const auto delay = std::chrono::microseconds(rng() % 3000);
    const int status = kqzltest::forkAndKill(
        [&](int ready) {
          Cache c(answer);
          c.core.askedFd = ready;
          _exit(c.init() ? 0 : 3);
        },
        true, delay);
    ASSERT_NE(status, -1);
    auto allThere = [&](const char* when) {
      const std::multiset<uint64_t> found = contentsBelow(server);
      for (uint64_t v : saved) EXPECT_EQ(found.count(v), 1u) << "saved content " << v << " " << when;
    };
    allThere("after the kill");
    // Where the kill met the recovery: before it, in it, after it.
    const bool backedUp = std::filesystem::exists(root + ".CORRUPTED");
    const bool damagedLeft = readFile(index) == bytes;
    ++met[!backedUp && damagedLeft ? 0 : backedUp && !damagedLeft ? 2 : 1];
    Cache next;
    EXPECT_TRUE(next.init()) << "the start after a kill in the recovery";
    allThere("after the next start");
  }
  std::printf("kills before the recovery %d, in it %d, after it %d\n", met[0], met[1], met[2]);
}

}  // namespace
