// A 200 MB item saved through the Saver into the "local" database's cache
// and read back through the Reader, against cp of the same file, an fsync
// of the copy and a read of it back (the same bytes moved, synced and read;
// the peer keeps no index and renames nothing). Each iteration runs both
// sides, alternating which goes first, timed by the wall clock (the work is
// in the kernel).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kqzcc/kqzccsrc/kqzcc_connector.h"
#include "kqzcc/kqzccsrc/kqzl_cachedir.h"
#include "kqzctst/kqzctstsrc/kqzctst_loader.h"
#include "servertypes/jzvcxml/jzvcxml.h"

#include "pair.h"

// Handed to posix_spawnp, so that cp runs with this process's environment.
extern char** environ;

namespace {

// 200 * 1048576 = 209715200 bytes; both sides must read back exactly this many to count as a
// success.
constexpr size_t kItemBytes = size_t{200} << 20;
constexpr size_t kPiece = size_t{1} << 20;

struct Setup {
  Setup() {
    zom_life_start(jzvcTypesLayer);
    zom_life_start(jzvcxmlTypesLayer);
    // Cleared before the cache root is created and the connector made, so that a value inherited
    // from the shell can't affect them.
    unsetenv("QOR_KQZ_CACHE");
    dir = benchpair::scratchDir("zom_bench_readsave");
    source = dir + "/source.bin";
    // Without the full source file no row means anything, so the set-up aborts instead of going
    // on.
    if (!benchpair::writeNoiseFile(source, static_cast<int64_t>(kItemBytes))) std::abort();
    kqzl_cachedir_create_root((dir + "/root").c_str());
    db = xptr<jzvcTestDB>(new jzvcTestDB(true));
    db->open(xstring((dir + "/db").c_str()));
    cc = kqzcc_create_client_connector(int32_t{2000000000}, new jzvcTestLoader(db.get()), xptr<jzvc::JZV>(db.get()),
                                       "Default_WS", kqzcc::kqzccCachingWhole, kqzcc::kqzccUploadExplicitly, 360,
                                       "http:/0-IMMITATION", false, false, false);
    if (!cc) std::abort();
  }
  std::string dir, source;
  xptr<jzvcTestDB> db;
  xptr<kqzcc::ClientConnector> cc;
};

Setup& setup() {
  static Setup* s = new Setup;
  return *s;
}

// Stops at the end of the stream and at an error alike; an error shows up as a total short of
// kItemBytes, which the caller tests.
size_t readAll(zizIStream* in) {
  static std::vector<char> buf(kPiece);
  size_t total = 0;
  for (int64_t n; (n = in->read(buf.data(), static_cast<int64_t>(buf.size()))) > 0;) total += static_cast<size_t>(n);
  return total;
}

// The steps depend on each other: the item's stream is closed before its document is stopped, doIt
// comes after that, and reading starts only once doIt has succeeded.
bool ours() {
  Setup& s = setup();
  xptr<kqzcc::Saver> saver = s.cc->Save(nullptr, nullptr);
  if (!saver->startDocument("big", nullptr)) return false;
  zizOStream* out = saver->createItem("whole", kqzcc::kqzccKindUGC);
  if (out == nullptr) return false;
  static std::vector<char> buf(kPiece);
  // If the source can't be opened the item stays empty, and the size test at the end turns that
  // into a failure.
  FILE* f = std::fopen(s.source.c_str(), "rb");
  for (size_t n; f != nullptr && (n = std::fread(buf.data(), 1, buf.size(), f)) > 0;)
    out->write(buf.data(), static_cast<int64_t>(n));
  if (f != nullptr) std::fclose(f);
  out->close();
  delete out;
  saver->stopDocument(nullptr, nullptr);
  if (!saver->doIt()) return false;
  xptr<kqzcc::Reader> reader = s.cc->Read(true, nullptr);
  xptr<kqzcc::WSDocument> doc = s.cc->getDocument("big", false);
  if (!doc || !reader->beginDocument(doc.get())) return false;
  zizIStream* in = reader->openItemStream("whole", kqzcc::kqzccKindUGC);
  const size_t got = in != nullptr ? readAll(in) : 0;
  delete in;
  // finishIt stands first, so it's called even when the byte count is wrong.
  return reader->finishIt() && got == kItemBytes;
}

bool peer() {
  Setup& s = setup();
  const std::string copy = s.dir + "/copy.bin";
  // The list must end in a null pointer. The casts only satisfy the signature; the strings aren't
  // changed.
  std::vector<char*> argv = {const_cast<char*>("cp"), const_cast<char*>(s.source.c_str()),
                             const_cast<char*>(copy.c_str()), nullptr};
  pid_t pid;
  // posix_spawnp returns an error number, not -1, so anything but 0 is a failure.
  if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  const int fd = ::open(copy.c_str(), O_RDONLY);
  // A read-only descriptor is enough: fsync flushes the file's data, whichever process wrote it.
  if (fd < 0 || ::fsync(fd) != 0) return false;
  static std::vector<char> buf(kPiece);
  size_t total = 0;
  for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;) total += static_cast<size_t>(n);
  ::close(fd);
  return total == kItemBytes;
}

void BM_SaveAndReadBack200MB(benchmark::State& state) {
  double o = 0, p = 0;
  if (!benchpair::alternateWall(state, ours, peer, o, p, "a save, a read or cp failed")) return;
  benchpair::reportWall(state, o, p);
  state.SetLabel("peer: cp + fsync + read back");
}
BENCHMARK(BM_SaveAndReadBack200MB)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

}  // namespace
