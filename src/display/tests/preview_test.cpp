// The Preview layer: viewer records and their set-up and clean-up, opening
// files, the history, and models shown in an OSMesa window through the
// frame update with the background queue.
#include <gtest/gtest.h>

#include <string>

#include "coretools/wstr.h"
#include "display/load.h"
#include "display/nameres.h"
#include "meshpart.h"
#include "preview_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/appearance/tvr_light.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"

// Mesa keeps driver state for the life of the process, and its rasteriser
// threads share state the way Mesa means them to.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libLLVM\n"; }
extern "C" const char* __tsan_default_suppressions() { return "race:libOSMesa.so\n"; }

using namespace ptest;

namespace {

std::string part(const std::string& dir, const std::string& name) {
  std::string error;
  std::string p = meshpart::write_part(dir, name, meshpart::cube(20), {}, &error);
  EXPECT_FALSE(p.empty()) << error;
  return p;
}

std::vector<TvrNode*> children(TvrNode* node) {
  int32_t n = 0;
  TvrArray a = nullptr;
  std::vector<TvrNode*> out;
  if (TvrNodeGetChildren(node, &n, &a) == 0)
    for (int32_t i = 0; i < n; ++i) out.push_back(static_cast<TvrNode*>(a[i]));
  TvrArrayFree(&a);
  return out;
}

std::vector<double> studio_of(TvrView* view) {
  TvrStudio* s = nullptr;
  EXPECT_EQ(TvrViewGetStudio(view, &s), 0);
  std::vector<double> m(12);
  TvrStudioGetTransform(s, m.data());
  return m;
}

void expect_near(const std::vector<double>& a, const std::vector<double>& b, double tol = 1e-9) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}

TEST(PreviewRecords, InitialValuesAndSupportedKinds) {
  PreviewData* r = nullptr;
  ASSERT_EQ(PreviewDataCreate(&r), 0);
  EXPECT_EQ(r->currentSheet, -1);
  EXPECT_EQ(r->state, nullptr);
  EXPECT_EQ(r->window, nullptr);
  EXPECT_EQ(r->model, nullptr);
  EXPECT_EQ(r->fileName[0], 0);
  r->currentSheet = 3;
  r->isModel = 1;
  EXPECT_EQ(PreviewDataInit(r), 0);
  EXPECT_EQ(r->currentSheet, -1);
  EXPECT_EQ(r->isModel, 0);
  PreviewDataFree(r);

  const int32_t* table = nullptr;
  int32_t count = 0;
  ASSERT_EQ(PreviewGetSupportedKinds(&table, &count), 0);
  ASSERT_EQ(count, 13);
  const int32_t expected[13] = {2, 1, 10017, 10016, 4, 129, 19, 33, 105, 121, 122, 11, 37};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(table[i], expected[i]);
  EXPECT_EQ(PreviewGetSupportedKinds(nullptr, nullptr), 0);
}

class Preview : public PreviewGL {};

TEST_F(Preview, ASecondSetUpIsRefusedAndKeepsTheState) {
  PreviewState* first = rec_->state;
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->renderStyle, "Shading");
  EXPECT_STREQ(first->projection, "Orthographic");
  EXPECT_EQ(first->historyCurrent, -1);
  EXPECT_EQ(PreviewGraphicsSetup(0, rec_), 1001);
  EXPECT_EQ(rec_->state, first);
}

// An assembly whose levels each place the next twice has more paths than a
// scene takes: showing it fails with the status, and the scene that could
// not be filled goes with the failure (its nodes name the references).
TEST_F(Preview, AnAssemblyTooLargeToExpandLeavesNoScene) {
  std::string below = "preshleaf";
  std::string error;
  ASSERT_FALSE(meshpart::write_part(dir_, below, meshpart::cube(2), {}, &error).empty()) << error;
  for (int i = 19; i >= 0; --i) {
    const std::string name = "preshared" + std::to_string(i);
    const bool sub = i < 19;
    ASSERT_FALSE(meshpart::write_assembly(dir_, name,
                                          {{below, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}, sub},
                                           {below, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 0, 0}}, sub}},
                                          {}, &error)
                     .empty())
        << error;
    below = name;
  }
  auto scenes = [] {
    int32_t n = 0;
    TvrArray a = nullptr;
    EXPECT_EQ(TvrSceneMgrGetScenes(&n, &a), 0);
    TvrArrayFree(&a);
    return n;
  };
  const int32_t before = scenes();
  const std::u16string path = dtest::wide(dir_ + "/preshared0.asm");
  ASSERT_EQ(PreviewSetFilename(rec_, path.c_str(), 1), 0);
  ASSERT_EQ(PreviewLoadModelFile(rec_, 0, nullptr), 0);  // in the foreground: every level at once
  EXPECT_EQ(PreviewShowModelInWindow(rec_), TVR_STRUCTURE_LIMIT);
  EXPECT_EQ(scenes(), before);
}

TEST_F(Preview, CleanUpDeletesExactlyThePreviewsObjects) {
  ASSERT_EQ(show(dtest::sample_dir() + "sample.asm"), 0);
  ASSERT_GT(frames_until_empty(), 0);
  TvrModel* own = nullptr;
  ASSERT_EQ(TvrModelCreate(u"hosts.prt", &own), 0);
  TvrDocument* doc = nullptr;
  ASSERT_EQ(TvrDocumentCreate(u"hostsdoc", &doc), 0);
  int32_t before = 0;
  TvrModelMgrGetModels(&before, nullptr);
  ASSERT_GE(before, 3);  // the assembly, its part, the host's (and the placeholder)

  PreviewState* state = rec_->state;
  PreviewStateAttachData(state);
  state->ownData->window = rec_->window;
  ASSERT_EQ(PreviewGraphicsCleanup(5, &state, nullptr), 0);
  EXPECT_EQ(state, nullptr);
  rec_->state = nullptr;
  rec_->window = nullptr;

  TvrModel* found = nullptr;
  EXPECT_EQ(TvrModelFind(u"hosts.prt", &found), 0);
  EXPECT_EQ(TvrModelFind(u"sample.asm", &found), 1011);
  EXPECT_EQ(TvrModelFind(u"sample.prt", &found), 1011);
  TvrDocument* d = nullptr;
  EXPECT_EQ(TvrDocumentFind(u"hostsdoc", &d), 0);
  EXPECT_NE(TvrDocumentFind(rec_->documentName, &d), 0);
  // Null arguments: nothing of the preview's is left, nothing else goes.
  EXPECT_EQ(PreviewGraphicsCleanup(0, nullptr, nullptr), 0);
  EXPECT_EQ(TvrModelFind(u"hosts.prt", &found), 0);
}

// The worker may be converting a model when the clean-up starts: it waits
// for that task before anything is deleted (run under ASan and TSan).
TEST_F(Preview, CleanUpWhileTheWorkerLoads) {
  std::string error;
  std::vector<meshpart::Placement> places;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "busy" + std::to_string(i);
    ASSERT_FALSE(meshpart::write_part(dir_, name, meshpart::sphere(5, 12, 24), {}, &error).empty()) << error;
    places.push_back({name, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {12.0 * i, 0, 0}}});
  }
  const std::string top = meshpart::write_assembly(dir_, "BusyTop", places, {}, &error);
  ASSERT_FALSE(top.empty()) << error;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    TvrModel* m = nullptr;
    ASSERT_EQ(TvrLoadDrovikModel(dtest::wide(top).c_str(), &m, 1), 0);
    // Tasks still queued and one perhaps running: the flush drops the queued
    // ones, whose load records go with the deleted models.
    ASSERT_EQ(PreviewGraphicsCleanup(0, nullptr, nullptr), 0);
    TvrModel* found = nullptr;
    EXPECT_EQ(TvrModelFind(u"busytop.asm", &found), 1011);
    TvrBgqState4 st{};
    EXPECT_EQ(itvrBGQGetState(&st), TVR_OK);
    EXPECT_EQ(st.queued, 0);
    EXPECT_EQ(st.running, 0);
    int32_t merged = 0;
    EXPECT_EQ(TvrBackgroundSynchronize(&merged), 0);
    TvrSetModelLoadedCallback(PreviewModelLoaded, nullptr);
  }
}

TEST_F(Preview, FileNamesAndKinds) {
  const std::string prt = part(dir_, "Named");
  struct Case {
    const char* name;
    std::u16string file;
    int status;
    int isModel;
  };
  const std::u16string long_name = u"/tmp/" + std::u16string(600, u'a') + u".prt";
  const std::u16string long_doc = u"/tmp/" + std::u16string(90, u'a') + u".prt";
  const Case kCases[] = {
      {"a part", dtest::wide(prt), 0, 1},
      {"an assembly", u"/tmp/x/top.asm", 0, 1},
      {"a drawing", u"/tmp/x/sheet.drw", 0, 0},
      {"a layout", u"/tmp/x/plan.lay", 0, 0},
      {"both angle brackets", u"/tmp/x/bolt<m10>.prt", 1001, -1},
      {"only a less-than sign", u"/tmp/x/bolt<m10.prt", 0, 1},
      {"only a greater-than sign", u"/tmp/x/boltm10>.prt", 0, 1},
      {"an unknown kind", u"/tmp/x/notes.txt", 1001, -1},
      {"empty", u"", 1001, -1},
      {"longer than the field", long_name, 1001, -1},
      {"a document name beyond its field", long_doc, 1001, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    wstr_copy(rec_->fileName, u"before");
    rec_->isModel = -1;
    EXPECT_EQ(PreviewSetFilename(rec_, c.file.c_str(), 0), c.status);
    if (c.status == 0) {
      EXPECT_EQ(rec_->isModel, c.isModel);
      EXPECT_EQ(std::u16string(rec_->fileName), c.file);
    }
    if (c.file.size() >= 512 || c.file.empty() || std::string(c.name).find("document") != std::string::npos) {
      EXPECT_EQ(std::u16string(rec_->fileName), u"before");  // nothing changed
    }
  }
  EXPECT_EQ(PreviewSetFilename(rec_, nullptr, 0), 1001);
  // The document name: the name part and the serial.
  ASSERT_EQ(PreviewSetFilename(rec_, dtest::wide(prt).c_str(), 0), 0);
  EXPECT_EQ(std::u16string(rec_->documentName), u"named.prt_" + dtest::wide(std::to_string(rec_->serial)));
}

TEST_F(Preview, HistoryPushesBackAndForward) {
  const std::string a = part(dir_, "HistA"), b = part(dir_, "HistB"), c = part(dir_, "HistC"),
                    d = part(dir_, "HistD");
  auto names = [&] {
    std::vector<std::u16string> out;
    PreviewState* s = rec_->state;
    for (int32_t i = 0; i < s->historyCount; ++i) out.push_back(s->history[i].fileName);
    return out;
  };
  for (const std::string& f : {a, a, b, c}) ASSERT_EQ(PreviewSetFilename(rec_, dtest::wide(f).c_str(), 1), 0);
  EXPECT_EQ(names(), (std::vector<std::u16string>{dtest::wide(a), dtest::wide(b), dtest::wide(c)}));
  ASSERT_EQ(show(c), 0);
  EXPECT_EQ(PreviewHistoryBack(rec_), 0);
  EXPECT_EQ(PreviewHistoryBack(rec_), 0);
  EXPECT_EQ(rec_->state->historyCurrent, 0);
  EXPECT_EQ(std::u16string(rec_->fileName), dtest::wide(a));
  EXPECT_EQ(PreviewHistoryBack(rec_), 0);  // at the first entry: shown again
  EXPECT_EQ(rec_->state->historyCurrent, 0);
  ASSERT_EQ(show(d), 0);
  EXPECT_EQ(names(), (std::vector<std::u16string>{dtest::wide(a), dtest::wide(d)}));
  EXPECT_EQ(rec_->state->historyCurrent, 1);
  EXPECT_EQ(PreviewHistoryForward(rec_), 0);  // at the last entry
  EXPECT_EQ(rec_->state->historyCurrent, 1);
  testing::internal::CaptureStdout();
  PreviewHistoryPrint(&rec_->state);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("PREVIEW HISTORY: [2]\n"), std::string::npos) << out;
}

TEST_F(Preview, ShowingAModelTwiceReusesItsDocument) {
  const std::string p = part(dir_, "Twice");
  ASSERT_EQ(show(p), 0);
  TvrDocument* doc = rec_->document;
  wchar16 first[80] = {};
  TvrSceneGetName(rec_->scene, first);
  auto lights = [&] {
    TvrStudio* studio = nullptr;
    EXPECT_EQ(TvrViewGetStudio(rec_->view, &studio), 0);
    int32_t n = 0;
    TvrArray a = nullptr;
    TvrLightMgrGetLights(studio, &n, &a);
    TvrArrayFree(&a);
    return n;
  };
  EXPECT_EQ(lights(), 2);
  EXPECT_EQ(PreviewAttachModelDocument(rec_, rec_->documentName), 1010);
  ASSERT_EQ(PreviewShowModelInWindow(rec_), 0);
  EXPECT_EQ(rec_->document, doc);
  wchar16 second[80] = {};
  TvrSceneGetName(rec_->scene, second);
  const std::u16string a(first), b(second);
  ASSERT_EQ(a.rfind(u"qjdefscene_", 0), 0u);
  EXPECT_EQ(std::stoi(std::string(b.begin() + 11, b.end())), std::stoi(std::string(a.begin() + 11, a.end())) + 1);
  TvrScene* old = nullptr;
  EXPECT_NE(TvrSceneFind(first, &old), 0);  // the first scene is gone
  EXPECT_EQ(lights(), 2);  // made only the first time
  EXPECT_EQ(PreviewModelHasContent(rec_), 1);
}

// From opening to history: the sample assembly opened in a viewer record,
// frames until the background queue is empty, all three parts on the
// screen; history back and forward restore the saved views.
TEST_F(Preview, TheSampleAssemblyShowsAllThreePartsAndTheHistoryRestoresViews) {
  // The background alone, for comparison.
  rec_->isModel = 1;
  PreviewSetupWindowForModel(rec_);
  ASSERT_EQ(StWindowRedraw(rec_->window), 0);
  const Image background = read();

  ASSERT_EQ(show(dtest::sample_dir() + "sample.asm"), 0);
  int32_t refit = 0;
  EXPECT_EQ(StWindowGetRefit(rec_->window, &refit), 0);
  EXPECT_EQ(refit, 1);
  ASSERT_GT(frames_until_empty(), 0);
  const Image frame = read();
  const Coverage all = differing(frame, background);
  ASSERT_GT(all.count, 1000);
  // Fitted to 0.85 of the limiting side, centred.
  const double width = all.x1 - all.x0 + 1, height = all.y1 - all.y0 + 1;
  EXPECT_TRUE(std::fabs(width - 0.85 * kW) < 12 || std::fabs(height - 0.85 * kH) < 12) << width << " x " << height;
  EXPECT_NEAR((all.x0 + all.x1) / 2.0, kW / 2.0, 12);
  EXPECT_NEAR((all.y0 + all.y1) / 2.0, kH / 2.0, 12);
  EXPECT_GT(channel_diff(frame.at(kW / 2, kH / 2), background.at(kW / 2, kH / 2)), 12);

  // Each of the three parts draws pixels of its own: taking them away one by
  // one leaves fewer each time and none at the end.
  TvrScene* scene = nullptr;
  ASSERT_EQ(TvrViewGetScene(rec_->view, &scene), 0);
  TvrNode* root = nullptr;
  ASSERT_EQ(TvrSceneGetRootNode(scene, &root), 0);
  ASSERT_EQ(children(root).size(), 1u);
  std::vector<TvrNode*> parts = children(children(root)[0]);
  ASSERT_EQ(parts.size(), 3u);

  // History: the assembly's view is changed, a part is shown, back restores
  // the changed view, forward the part's.
  ASSERT_EQ(StCamResetIsometric(rec_->view), 0);
  ASSERT_EQ(StCamFit(rec_->view), 0);
  const std::vector<double> assembly_view = studio_of(rec_->view);
  ASSERT_EQ(show(part(dir_, "Single")), 0);
  ASSERT_GT(frames_until_empty(), 0);
  const std::vector<double> part_view = studio_of(rec_->view);
  ASSERT_EQ(PreviewHistoryBack(rec_), 0);
  ASSERT_GT(frames_until_empty(), 0);
  expect_near(studio_of(rec_->view), assembly_view);
  ASSERT_EQ(PreviewHistoryForward(rec_), 0);
  ASSERT_GT(frames_until_empty(), 0);
  expect_near(studio_of(rec_->view), part_view);

  // Back on the assembly: its parts one by one.
  ASSERT_EQ(PreviewHistoryBack(rec_), 0);
  ASSERT_GT(frames_until_empty(), 0);
  ASSERT_EQ(TvrViewGetScene(rec_->view, &scene), 0);
  ASSERT_EQ(TvrSceneGetRootNode(scene, &root), 0);
  parts = children(children(root)[0]);
  ASSERT_EQ(parts.size(), 3u);
  ASSERT_EQ(StWindowRedraw(rec_->window), 0);
  int64_t last = differing(read(), background).count;
  EXPECT_GT(last, 1000);
  for (TvrNode* node : parts) {
    ASSERT_EQ(TvrNodeDelete(node), 0);
    ASSERT_EQ(StWindowRedraw(rec_->window), 0);
    const int64_t now = differing(read(), background).count;
    EXPECT_LT(now, last);
    last = now;
  }
  EXPECT_EQ(last, 0);
}

}  // namespace
