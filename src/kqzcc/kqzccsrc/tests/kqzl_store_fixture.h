// A cache store on a private temporary folder, with a core that records
// the conflicts the store raises, and a document record reduced to what a
// cached-file record asks of it.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "basictk/baselib/ziz_string.h"
#include "kqzcc/kqzccsrc/kqzl_cachedfile.h"
#include "kqzcc/kqzccsrc/kqzl_cachedir.h"
#include "kqzcc/kqzccsrc/kqzl_cachefolder.h"
#include "kqzcc/kqzccsrc/tests/kqzcc_test_core.h"
#include "servertypes/jzvcxml/jzvcxml.h"
#include "testsupport/scratch_dir.h"

namespace kqzltest {

// Conflicts as "CODE:severity:first" (and ":second" when given).
class RecordingCore : public kqzccConnectorCore {
 public:
  explicit RecordingCore(kqzcctest::Owner* owner)
      : kqzccConnectorCore(nullptr, nullptr, owner, "http://server", "WS1", false, false, false) {}
  void reportConflict(const char* code, xint severity, const xstring& first, const xstring& second) override {
    std::string s = std::string(code) + ":" + std::to_string(severity) + ":" + kqzcctest::text(first);
    if (!second.isNull()) s += ":" + kqzcctest::text(second);
    seen.push_back(s);
  }
  // The codes seen, in order.
  std::vector<std::string> codes() const {
    std::vector<std::string> out;
    for (const std::string& s : seen) out.push_back(s.substr(0, s.find(':')));
    return out;
  }
  std::vector<std::string> seen;
};

class TestStore : public KQZLCacheStore {
 public:
  explicit TestStore(int64_t limit = -1) : KQZLCacheStore(limit), core(&owner) {}
  kqzccConnectorCore* conflicts() override { return &core; }
  kqzcctest::Owner owner;
  RecordingCore core;
};

// The document record of the tests: one model name, its SAVED folder made
// on first use, a count of the references content handles take.
class TestDoc final : public KQZLCachedFileOwner {
 public:
  TestDoc(KQZLCacheStore* store, const char* model) : m_store(store), m_model(model) {}
  KQZLCacheStore* store() override { return m_store; }
  xstring modelName() override { return m_model; }
  std::string savedPath(const xstring& item, int32_t kind) override {
    const std::string path = m_store->savedFilePath(m_model, item, kind);
    if (path.empty()) return path;
    if (!m_folderMade) m_folderMade = m_store->ensureFolder(m_store->savedFolderPath(m_model), false);
    return m_folderMade ? path : std::string();
  }
  void addReference() override { ++references; }
  void dropReference() override { --references; }
  int references = 0;

 private:
  KQZLCacheStore* m_store;
  xstring m_model;
  bool m_folderMade = false;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Every path below dir with its kind and, for files, its bytes: equal
// listings mean equal trees.
inline std::map<std::string, std::string> tree(const std::string& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string p = it->path().string().substr(dir.size());
    if (it->is_symlink()) out[p] = "link";
    else if (it->is_directory()) out[p] = "dir";
    else out[p] = "file:" + readFile(it->path().string());
  }
  return out;
}

// A private temporary folder with a local storage root in it, removed at the end.
struct StoreTestFolder {
  StoreTestFolder() {
    unsetenv("QOR_KQZ_CACHE");
    kqzl_cachedir_create_root((tmp + "/root").c_str());
  }
  ~StoreTestFolder() {
    kqzl_cachedir_create_root(nullptr);
  }
  testsupport::ScratchDir scratch{"kqzl_store"};
  std::string tmp = scratch.path();
};

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::make_unique<StoreTestFolder>();
    tmp = folder->tmp;
    ASSERT_FALSE(tmp.empty());
  }
  void TearDown() override { folder.reset(); }
  // The folder the store gets for the test's server and workspace.
  std::string rootFor(const char* ws = "WS1") {
    zizCSBuf out;
    EXPECT_TRUE(kqzl_cache_folder_for("http://server", ws, out));
    return out.c_str();
  }
  bool locate(KQZLCacheStore& store, bool recreate = false, const char* ws = "WS1") {
    return store.locateFolders(xstring(ws), xstring("http://server"), recreate);
  }

  std::unique_ptr<StoreTestFolder> folder;
  std::string tmp;
};

// The seed of a kill test: ZOM_KILL_SEED when set, else a random one;
// printed either way so that a failed run can be repeated.
inline uint32_t killTestSeed() {
  const char* given = std::getenv("ZOM_KILL_SEED");
  const uint32_t seed = given ? static_cast<uint32_t>(std::strtoul(given, nullptr, 10))
                              : static_cast<uint32_t>(std::random_device{}());
  std::printf("kill test seed %u (ZOM_KILL_SEED=%u repeats it)\n", seed, seed);
  return seed;
}

// Forks a child that runs body(readyFd), which never returns; waits until
// the child writes a byte to readyFd (at most 5 s) when waitReady, then for
// delay, and kills it. Answers the child's wait status, or -1 when the
// fork or the wait failed.
template <class Body>
int forkAndKill(Body body, bool waitReady, std::chrono::microseconds delay) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::close(ready[0]);
    body(ready[1]);
    _exit(99);
  }
  ::close(ready[1]);
  if (waitReady) {
    pollfd p = {ready[0], POLLIN, 0};
    ::poll(&p, 1, 5000);
  }
  ::close(ready[0]);
  std::this_thread::sleep_for(delay);
  ::kill(pid, SIGKILL);
  int status = 0;
  return waitpid(pid, &status, 0) == pid ? status : -1;
}

}  // namespace kqzltest
