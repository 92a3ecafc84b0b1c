// A 50 MB item of a workspace document read through the "ozvws:" drive
// (the file layer over the location, its implicit transaction and the
// connector's Reader on the cache file) in 64 KiB reads, and 10^4 random
// positionings each followed by a 4 KiB read, against std::ifstream doing
// the same on the cache file itself. The ifstream side is a floor: the
// bytes come from the same file with nothing in between. Each iteration
// runs both sides, alternating which goes first, timed by the wall clock.
// A positioned read outside the file layer's read-ahead window refills the
// whole window (VYK_UNI_BUFSIZE, 133120 bytes by default), so each of ours
// moves about 32 times the bytes of the floor's.
#include <benchmark/benchmark.h>

#include <ftw.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "basictk/unifiles/unifile.h"
#include "fileaccess/hfz_int.h"
#include "fileaccess/hfz_uni.h"
#include "kqzcc/kqzccsrc/kqzcc_connector.h"
#include "kqzcc/kqzccsrc/kqzl_cachedir.h"
#include "kqzctst/kqzctstsrc/kqzctst_loader.h"
#include "servertypes/jzvc/jzvc.h"
#include "servertypes/jzvcxml/jzvcxml.h"
#include "unidriver/unisrc/pdm_location.h"
#include "unidriver/unisrc/uni_rootloc.h"
#include "unidriver/unisrc/uni_wsloc.h"

#include "pair.h"

namespace {

constexpr int64_t kItemBytes = int64_t{50} << 20;
constexpr size_t kRead = size_t{64} << 10;
constexpr int kSeeks = 10000;
constexpr size_t kSeekRead = 4096;

std::string g_found;  // the cache file, found by its size

int findCacheFile(const char* path, const struct stat* st, int type, FTW*) {
  if (type == FTW_F && st->st_size == kItemBytes && std::string(path).find("/db/") == std::string::npos) {
    g_found = path;
    return 1;
  }
  return 0;
}

struct Setup {
  Setup() {
    zom_life_start(jzvcTypesLayer);
    zom_life_start(jzvcxmlTypesLayer);
    unsetenv("QOR_KQZ_CACHE");
    VykFile* any = nullptr;
    hfz_alloc_vyk_file(&any);  // the standard locations first
    hfz_free_vyk_file(&any);
    unifs_register_location();
    dir = benchpair::scratchDir("zom_bench_unisrc");
    const std::string source = dir + "/big.prt";
    if (!benchpair::writeNoiseFile(source, kItemBytes)) std::abort();
    kqzl_cachedir_create_root((dir + "/root").c_str());
    db = xptr<jzvcTestDB>(new jzvcTestDB(true));
    db->open(xstring((dir + "/db").c_str()));
    {
      jzvcTestLoader loader(db.get());
      jzvcldUploader* up = loader.newUploader(nullptr, nullptr);
      if (!up->beginItem("big.prt", nullptr) || !up->addFile("big.prt", 0, source.c_str()) || !up->endItem())
        std::abort();
      xptr<jzvc::Result> r = up->run();
      loader.releaseUploader(up);
    }
    std::remove(source.c_str());
    cc = kqzcc_create_client_connector(int32_t{2000000000}, new jzvcTestLoader(db.get()), xptr<jzvc::JZV>(db.get()),
                                       "Default_WS", kqzcc::kqzccCachingWhole, kqzcc::kqzccUploadOnSave, 360,
                                       "http:/0-IMMITATION", false, false, false);
    if (!cc) std::abort();
    root.reset(new RootUniLocation(cc.get()));
    auto* ws = new WSUniLocation(root.get(), "$ZEQ0", "http:/0-IMMITATION", 0, 0);
    drive.reset(new PdmLocation("ozvws", ws, "net_drive", "WS", nullptr, nullptr));
    if (drive->registerLocation() <= 0) std::abort();
    name = "ozvws://$ZEQ0/Default_WS/big.prt";
    // The first read brings the item into the cache.
    if (readAll() != kItemBytes) std::abort();
    ::nftw((dir + "/root").c_str(), findCacheFile, 16, FTW_PHYS);
    if (g_found.empty()) std::abort();
    cached = g_found;
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int64_t> anywhere(0, kItemBytes - static_cast<int64_t>(kSeekRead));
    for (int i = 0; i < kSeeks; ++i) positions.push_back(anywhere(random));
  }

  // Every byte through the drive in 64 KiB reads.
  int64_t readAll() {
    uniBufferedFile* f = uni_fopen(name.c_str(), 0);
    if (f == nullptr) return -1;
    static std::vector<char> buf(kRead);
    int64_t total = 0;
    for (int64_t n = 0; uni_fread(f, buf.data(), static_cast<int64_t>(kRead), &n) != 0 && n > 0;) total += n;
    uni_fclose(f);
    return total;
  }

  std::string dir, name, cached;
  std::vector<int64_t> positions;
  xptr<jzvcTestDB> db;
  xptr<kqzcc::ClientConnector> cc;
  std::unique_ptr<RootUniLocation> root;
  std::unique_ptr<PdmLocation> drive;
};

Setup& setup() {
  static Setup* s = new Setup;
  return *s;
}

bool streamReadAll() {
  std::ifstream in(setup().cached, std::ios::binary);
  static std::vector<char> buf(kRead);
  int64_t total = 0;
  while (in.read(buf.data(), static_cast<std::streamsize>(kRead)) || in.gcount() > 0) total += in.gcount();
  return total == kItemBytes;
}

// A checksum of what the positioned reads gave: both sides must agree.
uint64_t g_oursSum = 0, g_peerSum = 0;

uint64_t sumOf(const char* p, size_t n) {
  uint64_t s = 0;
  for (size_t i = 0; i < n; i += 512) s = s * 31 + static_cast<unsigned char>(p[i]);
  return s;
}

bool driveSeeks() {
  Setup& s = setup();
  uniBufferedFile* f = uni_fopen(s.name.c_str(), 0);
  if (f == nullptr) return false;
  char buf[kSeekRead];
  uint64_t sum = 0;
  bool ok = true;
  for (int64_t at : s.positions) {
    int64_t n = 0;
    ok = ok && uni_fseek(f, at) != 0 && uni_fread(f, buf, kSeekRead, &n) != 0 && n == int64_t{kSeekRead};
    sum += sumOf(buf, kSeekRead);
  }
  uni_fclose(f);
  g_oursSum = sum;
  return ok;
}

bool streamSeeks() {
  Setup& s = setup();
  std::ifstream in(s.cached, std::ios::binary);
  char buf[kSeekRead];
  uint64_t sum = 0;
  for (int64_t at : s.positions) {
    in.seekg(at);
    in.read(buf, kSeekRead);
    if (in.gcount() != static_cast<std::streamsize>(kSeekRead)) return false;
    sum += sumOf(buf, kSeekRead);
  }
  g_peerSum = sum;
  return true;
}

void BM_ReadItem50MB(benchmark::State& state) {
  setup();  // stored and cached before the clock runs
  double o = 0, p = 0;
  if (!benchpair::alternateWall(
          state, [] { return setup().readAll() == kItemBytes; }, streamReadAll, o, p, "a read fell short"))
    return;
  benchpair::reportWall(state, o, p, benchpair::Side::Floor);
  state.SetLabel("floor: std::ifstream on the cache file, 64 KiB reads");
}
BENCHMARK(BM_ReadItem50MB)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_SeekItem10k(benchmark::State& state) {
  setup();
  double o = 0, p = 0;
  if (!benchpair::alternateWall(state, driveSeeks, streamSeeks, o, p, "a positioned read failed")) return;
  if (g_oursSum != g_peerSum) {
    state.SkipWithError("the positioned reads gave other bytes");
    return;
  }
  benchpair::reportWall(state, o, p, benchpair::Side::Floor);
  state.SetLabel("floor: std::ifstream on the cache file, seekg + 4 KiB read");
}
BENCHMARK(BM_SeekItem10k)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace
