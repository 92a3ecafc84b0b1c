// Kills during saves, reads, uploads and downloads. A child saves documents
// through the Saver into the "local" database in a seeded loop, reads them
// back, uploads and downloads, and logs (on disk before it goes on) each
// save it starts and each doIt that answered true, with the contents'
// hashes. The parent kills it after a seeded random delay; a new session
// must then start without a question and show every logged save: each
// item holds the bytes of the last save that answered true, or of the one
// the kill interrupted, never anything else.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "kqzctst_readsave_support.h"

using namespace kqzctsttest;

namespace {

const char* const kItems[] = {"a", "b"};
constexpr int kModels = 4;

uint64_t hashOf(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

void logLine(int fd, const std::string& line) {
  const std::string text = line + "\n";
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(3);
  ::fsync(fd);
}

// The cache root and the database of one test, shared by every run.
struct Site {
  TempFolder folder;
  std::string root() const { return folder.path + "/root"; }
  std::string db() const { return folder.path + "/db"; }
  std::string log() const { return folder.path + "/saves.log"; }
};

xptr<kqzcc::ClientConnector> connect(const Site& site, jzvcTestDB* db) {
  kqzl_cachedir_create_root(site.root().c_str());
  return kqzcc_create_client_connector(104857600, new jzvcTestLoader(db), xptr<jzvc::JZV>(db), "Default_WS",
                                       kqzcc::kqzccCachingWhole, kqzcc::kqzccUploadExplicitly, 360,
                                       "http:/0-IMMITATION", false, false, false);
}

[[noreturn]] void child(const Site& site, uint32_t seed, int ready) {
  xptr<jzvcTestDB> db(new jzvcTestDB(true));
  db->open(xstring(site.db().c_str()));
  xptr<kqzcc::ClientConnector> cc = connect(site, db.get());
  const int log = ::open(site.log().c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (!cc || log < 0) ::_exit(2);
  cc->IsEmpty();  // the cache is read
  logLine(log, "start");
  if (::write(ready, "r", 1) != 1) ::_exit(2);
  ::close(ready);
  std::mt19937 rng(seed);
  for (uint64_t step = 0;; ++step) {
    const std::string model = "k" + std::to_string(rng() % kModels);
    switch (rng() % 8) {
      case 0: case 1: case 2: case 3: {
        std::string contents[2];
        std::ostringstream begin;
        begin << "begin " << model;
        for (std::string& c : contents) {
          c.resize(1 + rng() % 20000);
          for (char& ch : c) ch = static_cast<char>(rng());
          begin << " " << hashOf(c);
        }
        logLine(log, begin.str());
        xptr<kqzcc::Saver> s = cc->Save(nullptr, nullptr);
        s->startDocument(model.c_str(), nullptr);
        for (int i = 0; i < 2; ++i) writeItem(s.get(), kItems[i], kqzcc::kqzccKindUGC, contents[i]);
        s->stopDocument(nullptr, nullptr);
        if (s->doIt())
          logLine(log, "done " + model);
        else
          logLine(log, "failed " + model + " " + outcome(s.get()));
        break;
      }
      case 4: {
        xptr<kqzcc::WSDocument> d = cc->getDocument(model.c_str(), false);
        if (!d) break;
        xptr<kqzcc::Reader> r = cc->Read(true, nullptr);
        if (r->beginDocument(d.get()))
          for (const char* item : kItems) readItem(r.get(), item, kqzcc::kqzccKindUGC);
        r->finishIt();
        break;
      }
      case 5:
        logLine(log, "upload " + outcome(xptr<kqzcc::ActionReport>(cc->Upload(nullptr, false, nullptr)).get()));
        break;
      case 6:
        logLine(log, "clear " + model + " " +
                         outcome(xptr<kqzcc::ActionReport>(
                                     cc->ClearCached(seqOf({model.c_str()}).get(), false, nullptr))
                                     .get()));
        break;
      case 7:
        logLine(log, "download " + outcome(xptr<kqzcc::ActionReport>(cc->Download(nullptr, false, nullptr)).get()));
        break;
    }
  }
}

struct Expected {
  std::vector<uint64_t> done;                  // the last save that answered true
  std::vector<std::vector<uint64_t>> pending;  // saves begun after it, each may have reached its items
};

std::map<std::string, Expected> readLog(const std::string& path) {
  std::map<std::string, Expected> out;
  std::istringstream in(readFile(path));
  std::vector<uint64_t> begun;
  std::string begunModel;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string what, model;
    words >> what >> model;
    if (what == "begin") {
      begun.clear();
      for (uint64_t h; words >> h;) begun.push_back(h);
      begunModel = model;
      if (begun.size() == 2) out[model].pending.push_back(begun);
    } else if (what == "done" && model == begunModel) {
      out[model].done = begun;
      out[model].pending.clear();
    }
  }
  return out;
}

class Questions : public virtual kqzcc::CriticalEventListener {
 public:
  // Every workspace check confirms; that is no question about damage.
  xstring confirmWorkspace(kqzcc::ClientConnector*) override { return xstring(); }
  xstring askDamagedCache(kqzcc::ClientConnector*) override { return count("askDamagedCache"); }
  xstring askRetry(kqzcc::ClientConnector*, const xstring&) override { return count("askRetry"); }
  xstring askCreateWorkspace(kqzcc::ClientConnector*, const xstring&) override { return count("askCreateWorkspace"); }
  xstring askWrongConnectionID(kqzcc::ClientConnector*, const xstring& id) override {
    return count(("askWrongConnectionID " + text(id)).c_str());
  }
  void documentsRenamed(kqzcc::ClientConnector*, xobject*) override {}
  void documentsSaved(kqzcc::ClientConnector*, stringseq*) override {}
  void connectorTurnedBad(kqzcc::ClientConnector*) override { count("turned bad"); }
  xstring askStopWaiting() override { return count("askStopWaiting"); }
  int asked = 0;
  std::string what;

 private:
  xstring count(const char* question) {
    ++asked;
    what += std::string(question) + "; ";
    return xstring();
  }
};

// A new session over what the kill left.
void check(const Site& site, int run, int& saves) {
  xptr<jzvcTestDB> db(new jzvcTestDB(true));
  db->open(xstring(site.db().c_str()));
  xptr<kqzcc::ClientConnector> cc = connect(site, db.get());
  ASSERT_TRUE(cc);
  xptr<Questions> questions(new Questions);
  cc->setListenerOfCriticalEvents(questions.get());
  EXPECT_TRUE(cc->IsGood());
  const std::map<std::string, Expected> expected = readLog(site.log());
  for (const auto& [model, e] : expected) {
    if (e.done.empty()) continue;
    ++saves;
    SCOPED_TRACE("run " + std::to_string(run) + ", " + model);
    xptr<kqzcc::WSDocument> d = cc->getDocument(model.c_str(), false);
    ASSERT_TRUE(d) << "a save that answered true is gone";
    xptr<kqzcc::Reader> r = cc->Read(true, nullptr);
    ASSERT_TRUE(r->beginDocument(d.get()));
    for (int i = 0; i < 2; ++i) {
      const std::string bytes = readItem(r.get(), kItems[i], kqzcc::kqzccKindUGC);
      const uint64_t h = hashOf(bytes);
      bool known = h == e.done[static_cast<size_t>(i)];
      for (const auto& p : e.pending) known = known || h == p[static_cast<size_t>(i)];
      EXPECT_TRUE(known) << "item " << kItems[i] << " holds bytes no logged save wrote: "
                         << (bytes == "(none)" ? bytes : std::to_string(bytes.size()) + " bytes, hash " +
                                                             std::to_string(h))
                         << (std::getenv("SHOW") ? "\n" + readFile(site.log()) : "");
    }
    r->finishIt();
  }
  EXPECT_EQ(questions->asked, 0) << "the start asked: " << questions->what;
  cc = nullptr;
  kqzl_cachedir_create_root(nullptr);
}

TEST(KqzctstReadSaveKill, EverySaveThatAnsweredTrueSurvivesKills) {
  unsetenv("QOR_KQZ_CACHE");
  const char* given = std::getenv("ZOM_KILL_SEED");
  const uint32_t seed = given ? static_cast<uint32_t>(std::strtoul(given, nullptr, 10))
                              : static_cast<uint32_t>(std::random_device{}());
  std::printf("kill test seed %u (ZOM_KILL_SEED=%u repeats it)\n", seed, seed);
  RecordProperty("seed", std::to_string(seed));
  Site site;
  std::mt19937 rng(seed);
  int saves = 0;
  const int runs = 200;
  for (int run = 0; run < runs; ++run) {
    const uint32_t childSeed = rng();
    const auto delay = std::chrono::microseconds(rng() % 20000);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      child(site, childSeed, ready[1]);
    }
    ::close(ready[1]);
    pollfd p = {ready[0], POLLIN, 0};
    ::poll(&p, 1, 10000);
    ::close(ready[0]);
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status) << ", seed " << seed;
    check(site, run, saves);
    if (HasFailure()) {
      ADD_FAILURE() << "seed " << seed << ", run " << run;
      break;
    }
  }
  std::printf("%d logged saves checked in %d runs\n", saves, runs);
  EXPECT_GT(saves, 0) << "seed " << seed;
}

}  // namespace
