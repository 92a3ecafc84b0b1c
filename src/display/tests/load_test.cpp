// Loading part and assembly files into graphics models: conversion into
// shaded and wire GPUs, the foreground queue and the background worker
// (these run under ThreadSanitizer too), re-reads, reference cycles.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "coretools/wstr.h"
#include "display/convert.h"
#include "display/datum.h"
#include "display/display_hooks.h"
#include "basictk/baselib/ziz_reason.h"
#include "display/load.h"
#include "display/mdd.h"
#include "display/nameres.h"
#include "display/preview.h"
#include "basictk/bind/vyk_bind.h"
#include "basictk/ctmemmgr/xar.h"
#include "display_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"
#include "tvr/tvrtoolkit/scene/tvr_bgq.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"

using namespace dtest;

namespace {

TvrMdlscheme* scheme_of(TvrModel* m) {
  TvrMdlscheme* s = nullptr;
  EXPECT_EQ(TvrModelFindMdlscheme(m, nullptr, &s), 0);
  return s;
}

std::vector<TvrMdlref*> refs_of(TvrModel* m) {
  int32_t n = 0;
  TvrArray a = nullptr;
  std::vector<TvrMdlref*> out;
  if (TvrMdlschemeGetMdlrefs(scheme_of(m), &n, &a) == 0)
    for (int32_t i = 0; i < tvri_array_count(a); ++i) out.push_back(static_cast<TvrMdlref*>(a[i]));
  TvrArrayFree(&a);
  return out;
}

int gpu_count(TvrModel* m, int kind) {
  int32_t n = 0;
  TvrGCGetGPUs(scheme_of(m), kind, &n, nullptr);
  return n;
}

// The writer numbers the versions of the files it writes.
std::string on_disk(const std::string& p) { return p + ".1"; }

bool placeholder(TvrMdlref* r) {
  return r->model == static_cast<TvrModel*>(itvrGetContext()->placeholder_model);
}

// A converted part: the shaded GPU 20 with one segment per surface (its
// feature id as app data) and the wire GPU.
void expect_part(TvrModel* m, int surfaces) {
  ASSERT_NE(m, nullptr);
  TvrGPU* g20 = nullptr;
  ASSERT_EQ(TvrGCFindGPU(scheme_of(m), CONV_GPU_PLAIN, &g20), 0);
  EXPECT_EQ(g20->gpu_type, CONV_GPU_SHADED);
  EXPECT_EQ(g20->num_segs, surfaces);
  int32_t feat = -1;
  EXPECT_EQ(TvrObjectGetAppdataDword(g20->pp_segs[0], u"surf_feat_id", &feat), 0);
  EXPECT_EQ(gpu_count(m, CONV_GPU_SHADED), 1);  // 21 and 22 unused: deleted
  EXPECT_EQ(gpu_count(m, CONV_GPU_WIRE), 1);
}

class Load : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    dir_ = temp_dir();
    TvrSetNameResolver(nullptr, nullptr);
    TvrSetModelLoadedCallback(nullptr, nullptr);
  }
  void TearDown() override {
    TvrSetNameResolver(nullptr, nullptr);
    TvrSetModelLoadedCallback(nullptr, nullptr);
    (void)itvrBGQResume();  // a test may end paused: none is left behind
    GraphicsTest::TearDown();
  }
  std::string part(const std::string& name, meshpart::PartOptions o = {}) {
    std::string error;
    std::string p = meshpart::write_part(dir_, name, meshpart::cube(2), o, &error);
    EXPECT_FALSE(p.empty()) << error;
    return p;
  }
  std::string assembly(const std::string& name, const std::vector<meshpart::Placement>& places) {
    std::string error;
    std::string p = meshpart::write_assembly(dir_, name, places, {}, &error);
    EXPECT_FALSE(p.empty()) << error;
    return p;
  }
  // Merges on this thread until no reference of m waits or 20 s pass.
  bool merge_all(TvrModel* m) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      int32_t merged = 0;
      EXPECT_EQ(TvrBackgroundSynchronize(&merged), TVR_OK);
      bool waiting = false;
      for (TvrMdlref* r : refs_of(m)) waiting |= placeholder(r);
      if (!waiting) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  std::string dir_;
};

TEST_F(Load, APartBecomesShadedAndWireGpus) {
  meshpart::PartOptions o;
  o.levels = 3;
  TvrModel* m = nullptr;
  ASSERT_EQ(TvrLoadDrovikModel(wide(part("Bracket", o)).c_str(), &m, 0), 0);
  expect_part(m, 6);
  wchar16 name[80] = {};
  TvrModelGetName(m, name);
  EXPECT_EQ(std::u16string(name), u"bracket.prt");
  EXPECT_EQ(tvri_mdd_count(), 0);  // a foreground load clears the table
}

TEST_F(Load, TheSampleAssemblyInTheForeground) {
  TvrModel* a = nullptr;
  ASSERT_EQ(TvrLoadDrovikModel(wide(sample_dir() + "sample.asm").c_str(), &a, 0), 0);
  std::vector<TvrMdlref*> refs = refs_of(a);
  ASSERT_EQ(refs.size(), 3u);
  for (TvrMdlref* r : refs) {
    ASSERT_FALSE(placeholder(r));
    EXPECT_EQ(r->model, refs[0]->model);
    expect_part(r->model, 6);
  }
  EXPECT_EQ(refs[2]->placement.matrix[3][0], 60.0);
}

TEST_F(Load, TheSampleAssemblyInTheBackgroundIsMergedByTheHost) {
  std::atomic<int> loaded{0};
  TvrSetModelLoadedCallback(
      [](TvrModel*, void* n) {
        ++*static_cast<std::atomic<int>*>(n);
        return 0;
      },
      &loaded);
  TvrModel* a = nullptr;
  ASSERT_EQ(TvrLoadDrovikModel(wide(sample_dir() + "sample.asm").c_str(), &a, 1), 0);
  std::vector<TvrMdlref*> refs = refs_of(a);
  ASSERT_EQ(refs.size(), 3u);
  for (TvrMdlref* r : refs) EXPECT_TRUE(placeholder(r));  // until the host merges
  ASSERT_TRUE(merge_all(a));
  for (TvrMdlref* r : refs) expect_part(r->model, 6);
  EXPECT_EQ(loaded.load(), 2);  // the assembly and the part, once
}

// The host's frame loop while an assembly's sub-models load on the worker:
// pause, read a drawing's sheets, merge, resume, again and again. No task
// runs inside a pause, every part ends loaded, and ThreadSanitizer (CI) sees
// no race between the host's reads and the worker's loads.
TEST_F(Load, ThreadTheHostPausesReadsAPictureAndMergesWhileSubModelsLoad) {
  std::vector<meshpart::Placement> places;
  for (int i = 0; i < 8; ++i) {
    std::string name = "stressp" + std::to_string(i);
    part(name);
    places.push_back({name, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {4.0 * i, 0, 0}}});
  }
  const std::u16string top = wide(assembly("stresstop", places));
  const std::u16string drawing = wide(sample_dir() + "sample.drw");
  ASSERT_EQ(itvrVykdlInitialize(), 0);
  TvrModel* a = nullptr;
  ASSERT_EQ(TvrLoadDrovikModel(top.c_str(), &a, 1), 0);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int rounds = 0;
  bool waiting = true;
  while (waiting && std::chrono::steady_clock::now() < end) {
    {
      TvrBgqPause pause;
      ASSERT_EQ(pause.status(), TVR_OK);
      TvrBgqState4 st{};
      ASSERT_EQ(itvrBGQGetState(&st), TVR_OK);
      EXPECT_EQ(st.running, 0);
      int32_t type = 0, count = 0;
      PicSheetSize* sizes = nullptr;
      ASSERT_EQ(itvrReadPictureSheets(drawing.c_str(), &type, &count, &sizes), 0);
      EXPECT_GT(count, 0);
      if (sizes) XAR_FREE(&sizes);
      int32_t merged = 0;
      ASSERT_EQ(TvrBackgroundSynchronize(&merged), TVR_OK);
    }
    ++rounds;
    waiting = false;
    for (TvrMdlref* r : refs_of(a)) waiting |= placeholder(r);
  }
  EXPECT_FALSE(waiting) << "after " << rounds << " rounds";
  for (TvrMdlref* r : refs_of(a)) expect_part(r->model, 6);
}

// Assembly levels that each place the next twice: 2^20 paths to the part
// at the bottom. The background load and the completeness check of a
// repeated load go into each model once; the scene's expansion of every
// path stops with a status instead of exhausting memory.
TEST_F(Load, SharedSubAssembliesAreWalkedOncePerModel) {
  constexpr int kLevels = 20;
  std::string below = "sharedleaf";
  part(below);
  for (int i = kLevels - 1; i >= 0; --i) {
    const std::string name = "shared" + std::to_string(i);
    const bool sub = i < kLevels - 1;
    assembly(name, {{below, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}, sub},
                    {below, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 0, 0}}, sub}});
    below = name;
  }
  const std::u16string top = wide(dir_ + "/shared0.asm");
  TvrModel* a = nullptr;
  ASSERT_EQ(TvrLoadDrovikModel(top.c_str(), &a, 1), 0);
  ASSERT_TRUE(merge_all(a));
  TvrModel* m = a;
  for (int i = 1; i <= kLevels; ++i) {
    ASSERT_TRUE(merge_all(m)) << "level " << i;
    std::vector<TvrMdlref*> refs = refs_of(m);
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0]->model, refs[1]->model);
    m = refs[0]->model;
  }
  expect_part(m, 6);
  // Loaded again unchanged: the completeness check runs over the graph.
  TvrModel* again = nullptr;
  ASSERT_EQ(TvrLoadDrovikModel(top.c_str(), &again, 1), 0);
  EXPECT_EQ(again, a);
  EXPECT_EQ(tvri_verify_model_completeness(a), TVR_OK);
  TvrScene* scene = nullptr;
  ASSERT_EQ(TvrSceneCreate(u"sharedscene", &scene), 0);
  EXPECT_EQ(TvrSceneSyncWithModel(scene, a, nullptr), TVR_STRUCTURE_LIMIT);
  EXPECT_EQ(TvrSceneDelete(scene), 0);
}

// Two sheets of a drawing naming one stored GPU: each sheet's share is
// released once; the GPU a document took stays the document's.
TEST_F(Load, SheetsSharingAStoredGpuReleaseItOnce) {
  ASSERT_EQ(itvrVykdlInitialize(), 0);
  std::string bytes = read_all(sample_dir() + "sample.drw.1");
  const std::string second = "5 83 0\n5 84 1\n";
  const size_t at = bytes.find(second);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, second.size(), "5 83 0\n5 84 0\n");
  write_all(dir_ + "/shared.drw", bytes);
  const std::u16string path = wide(dir_ + "/shared.drw");
  int32_t type = 0, count = 0;
  PicSheetSize* sizes = nullptr;
  ASSERT_EQ(itvrReadPictureSheets(path.c_str(), &type, &count, &sizes), 0);
  EXPECT_EQ(count, 2);
  if (sizes) XAR_FREE(&sizes);
  for (int sheet = 0; sheet < 2; ++sheet) {
    SCOPED_TRACE(sheet);
    TvrDocument* doc = nullptr;
    ASSERT_EQ(TvrDocumentCreate((u"shareddoc" + std::u16string(1, u'0' + sheet)).c_str(), &doc), 0);
    EXPECT_EQ(itvrLoadPictureSheet(path.c_str(), sheet, doc), 0);
    int32_t n = 0;
    TvrArray gpus = nullptr;
    ASSERT_EQ(TvrGCGetGPUList(doc, &n, &gpus), 0);
    ASSERT_EQ(tvri_array_count(gpus), 1);
    EXPECT_GE(static_cast<TvrGPU*>(gpus[0])->num_segs, 0);  // alive: ASan watches
    TvrArrayFree(&gpus);
    EXPECT_EQ(TvrDocumentDelete(doc), 0);
  }
}

// Sub-model loads queued with no worker to take them: a flush drops the
// tasks, and each load record goes once, with its reference (LeakSanitizer
// runs at the end of this process) or with the load when a later visit
// queues it again.
class FlushedLoads : public Load {
 protected:
  TvrModel* load_held(const std::string& top_name) {
    std::vector<meshpart::Placement> places;
    for (int i = 0; i < 6; ++i) {
      std::string name = top_name + "p" + std::to_string(i);
      part(name);
      places.push_back({name, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {4.0 * i, 0, 0}}});
    }
    top_ = assembly(top_name, places);
    EXPECT_EQ(itvrBGQShutdown(itvrGetContext()), TVR_OK);
    TvrModel* a = nullptr;
    EXPECT_EQ(TvrLoadDrovikModel(wide(top_).c_str(), &a, 1), 0);
    int32_t queued = 0;
    EXPECT_EQ(itvrBGQGetTaskCount(&queued), TVR_OK);
    EXPECT_EQ(queued, 6);
    EXPECT_EQ(itvrBGQFlush(), 0);
    EXPECT_EQ(itvrBGQGetTaskCount(&queued), TVR_OK);
    EXPECT_EQ(queued, 0);
    return a;
  }
  void TearDown() override {
    EXPECT_EQ(itvrBGQStart(itvrGetContext()), TVR_OK);
    Load::TearDown();
  }
  std::string top_;
};

TEST_F(FlushedLoads, GoWithTheirReferences) {
  TvrModel* a = load_held("heldtop");
  ASSERT_NE(a, nullptr);
  for (TvrMdlref* r : refs_of(a)) EXPECT_TRUE(placeholder(r));
  EXPECT_EQ(itvrBGQStart(itvrGetContext()), TVR_OK);
  EXPECT_EQ(TvrModelDelete(a), 0);
}

TEST_F(FlushedLoads, FinishWhenTheModelIsLoadedAgain) {
  TvrModel* a = load_held("againtop");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(itvrBGQStart(itvrGetContext()), TVR_OK);
  TvrModel* again = nullptr;
  ASSERT_EQ(TvrLoadDrovikModel(wide(top_).c_str(), &again, 1), 0);
  EXPECT_EQ(again, a);
  ASSERT_TRUE(merge_all(a));
  for (TvrMdlref* r : refs_of(a)) expect_part(r->model, 6);
}

// A load kept after a flush resolves through the resolver it began under
// while that stands, whatever was set since; once that resolver's data is
// withdrawn the search alone names the file, and the load still finishes.
TEST_F(FlushedLoads, KeepTheResolverTheyBeganUnder) {
  static int began, later;
  const TvrNameResolver count = [](const wchar16*, TvrNameResData* candidate, TvrNameResData*,
                                   TvrNameResData* out, void* calls) {
    ++*static_cast<int*>(calls);
    itvrNameResDataCopy(candidate, out);
    return 0;
  };
  for (bool withdrawn : {false, true}) {
    SCOPED_TRACE(withdrawn ? "withdrawn" : "standing");
    const std::string pre = withdrawn ? "gone" : "kept";
    part(pre + "leaf");
    assembly(pre + "sub", {{pre + "leaf", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}}});
    top_ = assembly(pre + "top", {{pre + "sub", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 0, 0}}, true}});
    began = later = 0;
    TvrSetNameResolver(count, &began);
    EXPECT_EQ(itvrBGQShutdown(itvrGetContext()), TVR_OK);
    TvrModel* a = nullptr;
    ASSERT_EQ(TvrLoadDrovikModel(wide(top_).c_str(), &a, 1), 0);
    EXPECT_EQ(began, 1);  // the sub-assembly's name
    EXPECT_EQ(itvrBGQFlush(), 0);
    TvrSetNameResolver(count, &later);
    if (withdrawn) { EXPECT_EQ(itvrRevokeNameResolver(&began), 1); }
    EXPECT_EQ(itvrBGQStart(itvrGetContext()), TVR_OK);
    TvrModel* again = nullptr;
    ASSERT_EQ(TvrLoadDrovikModel(wide(top_).c_str(), &again, 1), 0);
    ASSERT_EQ(again, a);
    ASSERT_TRUE(merge_all(a));
    TvrModel* sub = refs_of(a)[0]->model;
    ASSERT_TRUE(merge_all(sub));
    EXPECT_EQ(began, withdrawn ? 1 : 2) << "the leaf's name";
    EXPECT_EQ(later, 0);
    TvrModel* leaf = refs_of(sub)[0]->model;
    expect_part(leaf, 6);
    TvrModelDelete(leaf);
    TvrModelDelete(sub);
    TvrModelDelete(a);
    tvri_mdd_clear();
  }
  EXPECT_EQ(itvrRevokeNameResolver(&later), 1);
  EXPECT_EQ(itvrRevokeNameResolver(&began), 0) << "withdrawn once";
}

// A flush while a sub-model load runs waits for it: the running load frees
// its own record, the queued ones go with their references.
TEST_F(FlushedLoads, WhileOneRuns) {
  std::vector<meshpart::Placement> places;
  for (int i = 0; i < 6; ++i) {
    std::string name = "runp" + std::to_string(i);
    part(name);
    places.push_back({name, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {4.0 * i, 0, 0}}});
  }
  top_ = assembly("runtop", places);
  static std::atomic<int> running;
  running = 0;
  // Called on the worker at the end of each sub-model's load.
  TvrSetModelLoadedCallback(
      [](TvrModel*, void*) {
        if (running.fetch_add(1) == 1) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return 0;
      },
      nullptr);
  TvrModel* a = nullptr;
  ASSERT_EQ(TvrLoadDrovikModel(wide(top_).c_str(), &a, 1), 0);  // the top counts once
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (running.load() < 2 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(running.load(), 2) << "the worker took no task";
  EXPECT_EQ(itvrBGQFlush(), 0);
  TvrBgqState4 st{};
  EXPECT_EQ(itvrBGQGetState(&st), TVR_OK);
  EXPECT_EQ(st.queued, 0);
  EXPECT_EQ(st.running, 0);
  int loaded = 0;
  for (TvrMdlref* r : refs_of(a)) loaded += placeholder(r) ? 0 : 1;
  EXPECT_GE(loaded, 1);  // the running one was merged
  EXPECT_LT(loaded, 6);
  TvrSetModelLoadedCallback(nullptr, nullptr);
  EXPECT_EQ(TvrModelDelete(a), 0);
}

// Counts the file-time reads of the splits (each load's look at its file)
// while it lives, and whether each found the file.
class TimeReads {
 public:
  TimeReads() { previous_ = tvri_set_file_time_reader(&TimeReads::read); }
  ~TimeReads() { tvri_set_file_time_reader(previous_); }
  static int count() { return count_.load(); }
  static int found() { return found_.load(); }

 private:
  static int read(const char* name, TvrFileTime* out) {
    ++count_;
    const int rc = previous_(name, out);
    if (rc == 0) ++found_;
    return rc;
  }
  static inline TvrFileTimeReader previous_ = nullptr;
  static inline std::atomic<int> count_{0}, found_{0};
};

TEST_F(Load, ASecondLoadReusesTheModelUntilItsFileChanges) {
  std::string p = part("Twice");
  static std::atomic<int> loaded{0};
  loaded = 0;
  TvrSetModelLoadedCallback(
      [](TvrModel*, void*) {
        ++loaded;
        return 0;
      },
      nullptr);
  TvrModel* m = nullptr;
  ASSERT_EQ(TvrLoadDrovikModel(wide(p).c_str(), &m, 0), 0);
  EXPECT_EQ(loaded, 1);
  TvrGPU* first = nullptr;
  ASSERT_EQ(TvrGCFindGPU(scheme_of(m), CONV_GPU_PLAIN, &first), 0);
  TvrModel* again = nullptr;
  ASSERT_EQ(TvrLoadDrovikModel(wide(p).c_str(), &again, 0), 0);
  TvrGPU* same = nullptr;
  ASSERT_EQ(TvrGCFindGPU(scheme_of(again), CONV_GPU_PLAIN, &same), 0);
  EXPECT_EQ(again, m);
  EXPECT_EQ(same, first);  // not read again
  EXPECT_EQ(loaded, 1);

  // Another time and another size: each alone is a change.
  struct timespec t[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, on_disk(p).c_str(), t, 0), 0);
  ASSERT_EQ(TvrLoadDrovikModel(wide(p).c_str(), &again, 0), 0);
  EXPECT_EQ(again, m);
  EXPECT_EQ(loaded, 2);
  expect_part(m, 6);  // read into the same model, the old shaded GPUs gone
  {
    struct stat st {};
    ASSERT_EQ(stat(on_disk(p).c_str(), &st), 0);
    const int fd = open(on_disk(p).c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "\n", 1), 1);
    close(fd);
    struct timespec keep[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, on_disk(p).c_str(), keep, 0), 0);
  }
  ASSERT_EQ(TvrLoadDrovikModel(wide(p).c_str(), &again, 0), 0);
  EXPECT_EQ(loaded, 3);
  TvrSetModelLoadedCallback(nullptr, nullptr);
}

TEST_F(Load, ALoadLooksAtEachFileOnce) {
  // A part, and an assembly of two parts beside it.
  std::string p = part("Once");
  part("left");
  part("right");
  std::string a = assembly("Pair", {{"left", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}},
                                    {"right", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 0, 0}}}});
  TimeReads reads;
  TvrModel* m = nullptr;
  ASSERT_EQ(TvrLoadDrovikModel(wide(p).c_str(), &m, 0), 0);
  EXPECT_EQ(TimeReads::count(), 1);
  EXPECT_EQ(TimeReads::found(), 1);  // the file is there: its time counts

  TvrModel* pair = nullptr;
  ASSERT_EQ(TvrLoadDrovikModel(wide(a).c_str(), &pair, 0), 0);
  EXPECT_EQ(refs_of(pair).size(), 2u);
  EXPECT_EQ(TimeReads::count(), 4);  // the assembly and each of its parts
  EXPECT_EQ(TimeReads::found(), 4);
}

TEST_F(Load, AssembliesThatReferToEachOtherLoadOnce) {
  meshpart::Placement to_b{"loopb", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}, true};
  meshpart::Placement to_a{"loopa", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 0, 0}}, true};
  std::string a_path = assembly("LoopA", {to_b});
  assembly("LoopB", {to_a});
  for (int background : {0, 1}) {
    SCOPED_TRACE(background);
    TvrModel* a = nullptr;
    ASSERT_EQ(TvrLoadDrovikModel(wide(a_path).c_str(), &a, background), 0);
    ASSERT_TRUE(merge_all(a));
    std::vector<TvrMdlref*> refs = refs_of(a);
    ASSERT_EQ(refs.size(), 1u);
    ASSERT_FALSE(placeholder(refs[0]));
    // B's reference back to A is not followed.
    EXPECT_TRUE(refs_of(refs[0]->model).empty());
    TvrModelDelete(refs[0]->model);
    TvrModelDelete(a);
    tvri_mdd_clear();
  }
}

TEST_F(Load, FailuresAndVersions) {
  EXPECT_EQ(TvrLoadDrovikModel(nullptr, nullptr, 0), 1001);
  EXPECT_EQ(TvrLoadDrovikModel(wide(dir_ + "/missing.prt").c_str(), nullptr, 0), 1001);
  EXPECT_EQ(TvrLoadDrovikModel(wide(dir_ + "/picture.txt").c_str(), nullptr, 0), 1001);
  // A file written by a newer program: the header's long-term number.
  std::string bytes = read_all(on_disk(part("Newer")));
  size_t at = bytes.find(" 540 ");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 5, " 999 ");
  write_all(dir_ + "/newer2.prt", bytes);
  EXPECT_EQ(TvrLoadDrovikModel(wide(dir_ + "/newer2.prt").c_str(), nullptr, 0), 1027);
  // Component names become file names: a path in a name is not followed.
  part("Inside");
  int n = 0;
  for (const char* name : {"../inside", "sub/inside", ".."}) {
    SCOPED_TRACE(name);
    std::string file = "escape" + std::to_string(n++);
    TvrModel* a = nullptr;
    ASSERT_EQ(TvrLoadDrovikModel(wide(assembly(file, {{name, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}}})).c_str(),
                                 &a, 0),
              0);
    EXPECT_TRUE(refs_of(a).empty());
  }
}

// The reason of a failed load names what happened to the file that was
// opened: by a bare name, its newest version.
TEST_F(Load, TheReasonNamesTheFileThatWasOpened) {
  const std::string whole = read_all(on_disk(part("Whole")));
  const std::string cut = whole.substr(0, whole.size() / 2);
  write_all(dir_ + "/cut.prt.1", cut);
  write_all(dir_ + "/cutonly.prt", cut);
  write_all(dir_ + "/junk.prt.3", "hello\n");
  const struct Case {
    const char* name;
    std::string reason;
  } kCases[] = {
      {"missing.prt", "file not found"},
      {"missing.prt.2", "file not found"},
      {"cut.prt", dir_ + "/cut.prt.1: the file is damaged or cut short"},
      {"cut.prt.1", "the file is damaged or cut short"},
      {"cutonly.prt", "the file is damaged or cut short"},
      {"junk.prt", dir_ + "/junk.prt.3: not a data file of its kind"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(TvrLoadDrovikModel(wide(dir_ + "/" + c.name).c_str(), nullptr, 0), 0);
    EXPECT_EQ(std::string(zizReason()), c.reason);
  }
}

TEST_F(Load, AResolverThatRaisesLeavesTheLoadGoingOn) {
  TvrSetNameResolver(
      [](const wchar16*, TvrNameResData*, TvrNameResData*, TvrNameResData*, void*) -> int {
        throw 7;
      },
      nullptr);
  TvrModel* a = nullptr;
  ASSERT_EQ(TvrLoadDrovikModel(wide(sample_dir() + "sample.asm").c_str(), &a, 1), 0);
  ASSERT_TRUE(merge_all(a));
  for (TvrMdlref* r : refs_of(a)) expect_part(r->model, 6);
}

TEST_F(Load, AResolverChoosesTheFileOfAComponent) {
  meshpart::Mesh ball = meshpart::sphere(1, 3, 6);
  std::string error;
  static std::u16string other;
  other = wide(meshpart::write_part(dir_, "Other", ball, {}, &error));
  struct Seen {
    int calls = 0;
    std::u16string candidate;
  };
  static Seen seen;
  seen = {};
  TvrSetNameResolver(
      [](const wchar16* name, TvrNameResData* candidate, TvrNameResData* parent, TvrNameResData* out,
         void*) {
        ++seen.calls;
        seen.candidate = name;
        EXPECT_NE(parent, nullptr);
        itvrNameResDataCopy(candidate, out);
        wstr_copy(out->fileName, other.c_str());
        return 0;
      },
      nullptr);
  TvrModel* a = nullptr;
  ASSERT_EQ(TvrLoadDrovikModel(wide(sample_dir() + "sample.asm").c_str(), &a, 0), 0);
  EXPECT_EQ(seen.calls, 3);
  EXPECT_EQ(seen.candidate, u"sample.prt");
  std::vector<TvrMdlref*> refs = refs_of(a);
  ASSERT_EQ(refs.size(), 3u);
  expect_part(refs[0]->model, static_cast<int>(ball.surfaces.size()));
}

TEST_F(Load, ThePreviewResolverAndCallback) {
  // Without the host's meta-data functions the candidate comes back as it is.
  TvrNameResData candidate{}, parent{}, out{};
  itvrNameResDataClear(&candidate);
  itvrNameResDataClear(&parent);
  wstr_copy(candidate.fileName, u"/tmp/x/gear.prt");
  EXPECT_EQ(PreviewNameRes(nullptr, &candidate, &parent, &out, nullptr), 0);
  EXPECT_EQ(std::u16string(out.fileName), u"/tmp/x/gear.prt");
  EXPECT_EQ(itvrNameResDataCopy(nullptr, &out), 1006);
  std::u16string too_long(300, u'a');
  wstr_copy(candidate.fileName, too_long.c_str());
  EXPECT_EQ(itvrNameResDataCopy(&candidate, &out), 1014);  // refused, not cut
  EXPECT_EQ(std::u16string(out.fileName), u"/tmp/x/gear.prt");

  // A part without shaded data is shown as wireframe.
  TvrModel* m = nullptr;
  ASSERT_EQ(TvrModelCreate(u"wire.prt", &m), 0);
  ASSERT_EQ(PreviewModelLoaded(m, nullptr), 0);
  int16_t flag = 0;
  EXPECT_EQ(TvrObjectGetAppdataBool(m, u"TVR_LOADED_BY_PREVIEW", &flag), 0);
  EXPECT_EQ(flag, 1);
  int16_t value = 0;
  int32_t use = -1, push = -1;
  ASSERT_EQ(TvrPCGetIndexedValue(scheme_of(m), 0, &value, &use, &push), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(push, 3);
  TvrModel* shaded = nullptr;
  ASSERT_EQ(TvrLoadDrovikModel(wide(part("Shaded")).c_str(), &shaded, 0), 0);
  ASSERT_EQ(PreviewModelLoaded(shaded, nullptr), 0);
  EXPECT_NE(TvrPCGetIndexedValue(scheme_of(shaded), 0, &value, &use, &push), 0);
}

}  // namespace

namespace {

int g_meta_calls = 0;
int meta_seen(int, const wchar16*, void** meta) {
  static int token;
  ++g_meta_calls;
  *meta = &token;
  return 0;
}

// Run in a fresh process; the exit code names the first check that failed.
int bound_meta_is_called_and_missing_rename_is_skipped() {
  vyk_bind_as("tvrvyk_extract_p_meta", &meta_seen);
  const DisplayHostHooks& hooks = display_host_hooks();
  if (hooks.extract_p_meta != &meta_seen || hooks.repl_model_name) return 3;
  wchar16 gear[] = u"gear.prt";
  wchar16 top_name[] = u"top.asm";
  disp_data child{};
  disp_data top{};
  child.model_name = gear;
  top.model_name = top_name;
  TvrNameResData candidate{};
  TvrNameResData parent{};
  TvrNameResData out{};
  wstr_copy(candidate.fileName, u"/tmp/x/gear.prt");
  candidate.entry = &child;
  parent.entry = &top;
  if (PreviewNameRes(nullptr, &candidate, &parent, &out, nullptr) != 0) return 4;
  if (g_meta_calls != 1) return 5;
  if (std::u16string(tvri_mdd_get_name(&child)) != u"gear.prt") return 6;
  return std::u16string(out.fileName) == u"/tmp/x/gear.prt" ? 0 : 7;
}

}  // namespace

// The host's functions are taken once, before the display first needs them:
// in a fresh process the one bound beforehand is called, and the unbound
// rename leaves the candidate as it was.
TEST(DisplayHostHooksTest, ABindingMadeBeforeSetUpIsCalledAndAMissingOneIsNotAvailable) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(bound_meta_is_called_and_missing_rename_is_skipped()),
              testing::ExitedWithCode(0), "");
}
