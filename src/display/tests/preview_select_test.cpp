// Picks of the Preview layer (the model a click names, the selection mode
// with its highlight), pictures opened as models or drawings, and the scene
// set-up utilities.
#include <gtest/gtest.h>

#include <string>

#include "coretools/wstr.h"
#include "display/load.h"
#include "display/picture.h"
#include "preview_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_callback.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/activity/tvr_events.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_hilite.h"
#include "tvr/tvrtoolkit/frames/tvr_nav.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_persist.h"
#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"
#include "ugc/ugc_open.h"

using namespace ptest;

namespace {

// Four rows of three: the first three are the axes, the fourth is the translation, which at()
// changes.
constexpr double kIdentity[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

// Places a part unrotated, moved by x along the first axis: at("selleaf", 5) would give the
// identity with {5, 0, 0} as its last row. The flag says that the name is an assembly's and not a
// part's.
meshpart::Placement at(const char* part, double x, bool assembly = false) {
  meshpart::Placement p{part, {}, assembly};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) p.m[r][c] = kIdentity[r][c];
  p.m[3][0] = x;
  return p;
}

// A null model gives an empty name, so a pick that finds nothing can be compared with u"" in the
// same way as a hit.
std::u16string name_of(TvrModel* m) {
  wchar16 n[80] = {};
  if (m) TvrModelGetName(m, n);
  return n;
}

// The null array asks for the count alone, so there is nothing to free.
int32_t hilites(TvrView* view) {
  int32_t n = 0;
  TvrHiliteGetItems(view, &n, nullptr);
  return n;
}

// Adds file writing and foreground loading to the window and record of PreviewGL. show_now returns
// void because the ASSERT macros need it. A failure there leaves only the helper and the test goes
// on. The two writers return a path and so use EXPECT.
class PreviewPicks : public PreviewGL {
 protected:
  // Loads a file in the foreground and shows it.
  void show_now(const std::string& path) {
    std::u16string w = dtest::wide(path);
    ASSERT_EQ(PreviewSetFilename(rec_, w.c_str(), 1), 0);
    TvrNameResData res;
    itvrNameResDataClear(&res);
    wstr_copy(res.fileName, w.c_str());
    // The 0 loads in the foreground, so the geometry is there when the call returns and the picks
    // need not wait for the background queue.
    ASSERT_EQ(PreviewLoadModelFile(rec_, 0, &res), 0);
    PreviewSetupWindowForModel(rec_);
    ASSERT_EQ(PreviewShowModelInWindow(rec_), 0);
    ASSERT_EQ(StWindowRedraw(rec_->window), 0);
  }
  std::string write(const std::string& name, const std::vector<meshpart::Placement>& places) {
    std::string error;
    std::string p = meshpart::write_assembly(dir_, name, places, {}, &error);
    EXPECT_FALSE(p.empty()) << error;
    return p;
  }
  std::string part(const std::string& name, float size = 20) {
    std::string error;
    std::string p = meshpart::write_part(dir_, name, meshpart::cube(size), {}, &error);
    EXPECT_FALSE(p.empty()) << error;
    return p;
  }
};

TEST_F(PreviewPicks, AClickNamesTheDeepestModel) {
  part("SelLeaf");
  write("SelSub", {at("selleaf", 0)});
  const std::string top = write("SelTop", {at("selsub", 0, true)});
  show_now(top);
  struct Case {
    const char* name;
    double x, y;
    int found;
    std::u16string model;
  };
  // The window is 800 x 600 pixels at 100 a unit, hence 8 x 6 units with the origin at its centre.
  // The point (3.9, 2.9) is just inside the corner at (4, 3), clear of the fitted model.
  const Case kCases[] = {
      {"the part inside the sub-assembly", 0, 0, 1, u"selleaf.prt"},
      {"empty space", 3.9, 2.9, 0, u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Starts as a non-null value so that a miss has to write null; an untouched pointer would fail
    // the check below.
    TvrModel* m = reinterpret_cast<TvrModel*>(uintptr_t{1});
    const double p[2] = {c.x, c.y};
    // The result is a found flag, 1 or 0, and not a status as with most calls here.
    EXPECT_EQ(sel_fname(rec_->window, p, nullptr, nullptr, &m), c.found);
    EXPECT_EQ(name_of(m), c.model);
    if (!c.found) { EXPECT_EQ(m, nullptr); }
  }
  // A window without a document.
  TvrWindow* bare = nullptr;
  ASSERT_EQ(TvrWindowCreate(&bare, 0, 1.0, 1.0, 0, 0, 0), 0);
  TvrModel* m = nullptr;
  const double p[2] = {0, 0};
  EXPECT_EQ(sel_fname(bare, p, nullptr, nullptr, &m), 0);
  TvrWindowDelete(bare);
}

TEST_F(PreviewPicks, SelectionModeHighlightsTheLastHitOnly) {
  show_now(part("Lit"));
  const double centre[2] = {0, 0};
  // Without a selection record: refused, events passed on.
  EXPECT_EQ(StSelectRemoveHighlight(rec_->window), 1011);
  EXPECT_EQ(StSelectAtPoint(rec_->window, centre, 0), 1);

  ASSERT_EQ(StSelectSetupHighlight(rec_->window), 0);
  // What the picks print is checked further down. Only one capture of stdout can be active at a
  // time, so this one is ended before the general mode starts its own.
  testing::internal::CaptureStdout();
  // Ctrl passes the event on and selects nothing.
  EXPECT_EQ(StSelectCallback(rec_->window, centre, 1, 0x20000, nullptr), 1);
  EXPECT_EQ(hilites(rec_->view), 0);
  // Here 0 means that the event was used up, where the 1 above left it to other handlers.
  EXPECT_EQ(StSelectCallback(rec_->window, centre, 1, 0, nullptr), 0);
  EXPECT_EQ(hilites(rec_->view), 1);
  int32_t type = 0;
  void* last = nullptr;
  ASSERT_EQ(StSelectGetLast(rec_->window, &type, &last), 0);
  EXPECT_EQ(type, 4);
  EXPECT_NE(last, nullptr);
  // A second pick removes the first highlight before making its own.
  EXPECT_EQ(StSelectAtPoint(rec_->window, centre, 0), 0);
  EXPECT_EQ(hilites(rec_->view), 1);
  const double away[2] = {3.9, 2.9};
  // A miss is still a handled pick: it returns 0 and takes away the highlight of the pick before
  // it.
  EXPECT_EQ(StSelectAtPoint(rec_->window, away, 0), 0);
  EXPECT_EQ(hilites(rec_->view), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Hit surf "), std::string::npos) << out;
  EXPECT_NE(out.find("Selected 0 items:\n"), std::string::npos) << out;
  // The miss has already removed the highlight, so this gives the same 1011 as before the set-up.
  EXPECT_EQ(StSelectRemoveHighlight(rec_->window), 1011);

  // The general mode goes through every kind with a heading each.
  ASSERT_EQ(StSelectSetup(rec_->window, 1), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(StSelectAtPoint(rec_->window, centre, 0), 0);
  const std::string all = testing::internal::GetCapturedStdout();
  // Carries the search position from one heading to the next, so the headings must appear in the
  // listed order. Once one is missing the position is npos and the later ones fail too. The name
  // hides the at() helper in this scope.
  size_t at = 0;
  for (const char* heading : {"TVR_GST_GPU\n", "TVR_GST_SEGMENT\n", "TVR_GST_GRAPHIC_PRIMITIVE\n", "TVR_GST_GC\n"}) {
    SCOPED_TRACE(heading);
    at = all.find(heading, at);
    EXPECT_NE(at, std::string::npos) << all;
  }
  EXPECT_NE(all.find("# Selectitem:   criterion = "), std::string::npos);
  EXPECT_EQ(hilites(rec_->view), 0);  // this mode does not highlight
}

TEST_F(PreviewPicks, TheNavigationPicksSurfaces) {
  show_now(part("Spun"));
  const double centre[2] = {0, 0};
  int32_t found = 0, wire = -1, second = 0;
  double hits[12] = {};
  EXPECT_EQ(StPickForSpin(rec_->window, rec_->view, centre, 0, 0, 0, nullptr, &found, &wire, &second, hits, 0.05, 0,
                          0, 0, 0),
            0);
  EXPECT_EQ(found, 1);
  // Hiding wire GPUs for the pick leaves the view's visibility as it was.
  EXPECT_EQ(StPickForSpin(rec_->window, rec_->view, centre, 0, 0, 0, nullptr, &found, &wire, &second, hits, 0.05, 0,
                          1, 1, 0),
            0);
  int16_t value = 0;
  // No entry at index 0 means that the pick left no setting of its own on the view.
  EXPECT_EQ(TvrPCGetIndexedValue(rec_->view, 0, &value, nullptr, nullptr), 1011);
  const double away[2] = {3.9, 2.9};
  // Neither 0 nor 1, so the check after the call shows that a miss writes the flag.
  found = 7;
  EXPECT_EQ(StPickForSpin(rec_->window, rec_->view, away, 0, 0, 0, nullptr, &found, &wire, &second, hits, 0.05, 0,
                          0, 0, 0),
            0);
  EXPECT_EQ(found, 0);
  // The spin navigation of a model window uses the layer's host table.
  ASSERT_EQ(PreviewSetSpinMode(rec_, 0), 0);
  ASSERT_NE(rec_->spinData, nullptr);
  EXPECT_EQ(rec_->spinData->ops->pick, StPickForSpin);
  EXPECT_EQ(rec_->spinData->ops->window_size, StSpinZoomRange);
  EXPECT_EQ(rec_->spinData->ops->start_timer, nullptr);
  // Starts away from the expected origin, so the callback has to write all three values.
  double centre_point[3] = {1, 1, 1};
  EXPECT_EQ(rec_->spinData->ops->model_centre(rec_->window, rec_->view, nullptr, centre_point), 0);
  for (double v : centre_point) EXPECT_NEAR(v, 0, 1e-6);
}

// A picture is a model when it carries model geometry, a drawing otherwise;
// classifying one on the host thread goes on while the worker reads.
TEST_F(PreviewPicks, PicturesWithAndWithoutModelGeometry) {
  std::string error;
  const std::string boxed = meshpart::write_picture(dir_, "Boxed", meshpart::cube(3), &error);
  ASSERT_FALSE(boxed.empty()) << error;
  const std::u16string flat = dtest::wide(dir_ + "/flat.pic");
  {
    // Writes a picture exactly as created, with no geometry added. It is closed before the table
    // below opens it by name.
    TvrPicObject* p = nullptr;
    ASSERT_EQ(tvri_picture_create(129, &p), 0);
    ugc_file* f = nullptr;
    ASSERT_EQ(tvri_picture_open_file(flat.c_str(), 56, 1, &f), 0);
    TvrPersistMgr* mgr = nullptr;
    ASSERT_EQ(TvrPersistmgrCreate(f, &mgr), 0);
    ASSERT_EQ(tvri_picture_save(p, mgr), 0);
    ASSERT_EQ(ugc_close_write(f), 0);
    TvrPersistmgrDelete(mgr);
    tvri_picture_delete(p);
  }
  struct Case {
    const char* name;
    std::u16string file;
    int status, isModel;
    std::u16string model;
  };
  const Case kCases[] = {
      {"model geometry", dtest::wide(boxed), 0, 1, u"boxed"},
      {"no model geometry", flat, 0, 0, u""},
      {"no such picture", dtest::wide(dir_ + "/missing.pic"), 1019, -1, u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PreviewSetFilename(rec_, c.file.c_str(), 0), c.status);
    // A refused file ends its case here, so the -1 in the last row is never compared.
    if (c.status != 0) continue;
    EXPECT_EQ(rec_->isModel, c.isModel);
    EXPECT_EQ(name_of(rec_->model), c.model);
    EXPECT_EQ(rec_->pictureHandle, nullptr);
  }

  // The window shows the sample assembly while the worker loads its parts:
  // the frame that merges the last of them needs the window's view.
  ASSERT_EQ(show(dtest::sample_dir() + "sample.asm"), 0);
  // PreviewSetFilename puts the picture's model into rec_->model, so the assembly is kept here and
  // put back after the loop.
  TvrModel* const assembly = rec_->model;
  ASSERT_NE(assembly, nullptr);
  // Each round reads a picture on this thread and then merges what the worker has finished, so the
  // two overlap at varying points of the load.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(PreviewSetFilename(rec_, dtest::wide(boxed).c_str(), 0), 0);
    EXPECT_EQ(rec_->isModel, 1);
    int32_t merged = 0;
    EXPECT_EQ(TvrBackgroundSynchronize(&merged), TVR_OK);
  }
  // frames_until_empty looks for unmerged references below rec_->model. With the picture's model
  // still there it would not check the assembly's parts. It returns -1 when 20 seconds run out,
  // hence the test for more than 0.
  rec_->model = assembly;
  EXPECT_GT(frames_until_empty(), 0);
}

// The callback that StGCRecordPrims runs to fill a segment: one line, with any failing status
// turned into 1.
int record_mark(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void*) {
  const double a[3] = {0, 0, 0}, b[3] = {1, 1, 0};
  return TvrRDCreateLine(g, a, b) == 0 ? 0 : 1;
}

TEST_F(PreviewPicks, SceneSetUpUtilities) {
  TvrModel* cube = nullptr;
  ASSERT_EQ(StCreateCube(u"testcube", &cube), 0);
  TvrMdlscheme* scheme = nullptr;
  ASSERT_EQ(TvrModelFindMdlscheme(cube, nullptr, &scheme), 0);
  int32_t shaded = 0, wire = 0;
  TvrGCGetGPUs(scheme, 1, &shaded, nullptr);
  TvrGCGetGPUs(scheme, 0, &wire, nullptr);
  EXPECT_EQ(shaded, 1);
  EXPECT_EQ(wire, 1);

  // Two set-ups, two numbers.
  TvrWindow* other = nullptr;
  ASSERT_EQ(TvrWindowCreate(&other, 0, 4.0, 3.0, 0, 0, 0), 0);
  TvrScene* s1 = nullptr;
  TvrScene* s2 = nullptr;
  TvrView* v1 = nullptr;
  TvrViewref* r2 = nullptr;
  // The two set-up calls differ in what they hand back: this one the view, the next one the view
  // reference.
  ASSERT_EQ(StWindowSetupSceneView(rec_->window, cube, &s1, &v1), 0);
  ASSERT_EQ(StWindowSetupScene(other, cube, &s2, &r2), 0);
  ASSERT_NE(v1, nullptr);
  ASSERT_NE(r2, nullptr);
  wchar16 n1[80] = {}, n2[80] = {};
  TvrSceneGetName(s1, n1);
  TvrSceneGetName(s2, n2);
  const std::u16string a(n1), b(n2);
  // A prefix test. It is an ASSERT because std::stoi below throws when no number follows the seven
  // letters of "default".
  ASSERT_EQ(a.rfind(u"default", 0), 0u);
  ASSERT_EQ(b.rfind(u"default", 0), 0u);
  // The number starts at index 7: after "default4" the second scene must be "default5".
  EXPECT_EQ(std::stoi(std::string(b.begin() + 7, b.end())), std::stoi(std::string(a.begin() + 7, a.end())) + 1);
  ASSERT_EQ(StWindowRedraw(rec_->window), 0);

  // Recording into a free segment: the first free number; none free, 1001.
  TvrModel* marks = nullptr;
  ASSERT_EQ(TvrModelCreate(u"marks.prt", &marks), 0);
  TvrMdlscheme* ms = nullptr;
  ASSERT_EQ(TvrModelFindMdlscheme(marks, nullptr, &ms), 0);
  void* seg = nullptr;
  ASSERT_EQ(StGCRecordPrims(ms, 2, record_mark, nullptr, &seg), 0);
  int32_t id = -1;
  TvrObjectGetId(seg, &id);
  EXPECT_EQ(id, 0);
  TvrGPU* gpu = nullptr;
  ASSERT_EQ(TvrGCFindGPU(ms, 0, &gpu), 0);
  int32_t mode = -1;
  TvrGPUGetMode(gpu, &mode);
  EXPECT_EQ(mode, 1);
  // The recording took number 0, so numbers 1 to 99 fill the remaining places and the next
  // recording finds none of the hundred free.
  for (int32_t i = 1; i < 100; ++i) {
    TvrSegment* s = nullptr;
    ASSERT_EQ(TvrGPUCreateSegment(gpu, i, &s), 0);
  }
  EXPECT_EQ(StGCRecordPrims(ms, 2, record_mark, nullptr, &seg), 1001);

  // Models by kind.
  TvrModel* gear = nullptr;
  // The kind chooses the suffix, ".prt" for 2. Finding by the same name and kind gives back the
  // same model, and an unknown kind is refused with 1011.
  ASSERT_EQ(StModelCreateByKind(u"gear", 2, &gear), 0);
  EXPECT_EQ(name_of(gear), u"gear.prt");
  TvrModel* again = nullptr;
  EXPECT_EQ(StModelFindByKind(u"gear", 2, &again), 0);
  EXPECT_EQ(again, gear);
  EXPECT_EQ(StModelCreateByKind(u"gear", 99999, &again), 1011);

  double r = 0;
  TvrNode* root = nullptr;
  ASSERT_EQ(TvrSceneGetRootNode(s1, &root), 0);
  TvrNode* child = nullptr;
  EXPECT_EQ(StNodeChildOfModel(root, cube, &child), 0);
  ASSERT_EQ(StNodeRadius(child, &r), 0);
  // Half the diagonal of a cube of edge 2, worked out with the rounded factor 0.8660254. The exact
  // square root of 3 is about 7.6e-9 larger and would fail this tolerance, so a more precise
  // factor in StNodeRadius needs a change here.
  EXPECT_NEAR(r, 2 * 0.8660254, 1e-9);
  EXPECT_EQ(StNodeChildOfModel(root, gear, &child), 1011);

  // The second argument is both input and result, with minima in the first three places and maxima
  // in the last three. In y the ranges 0 to 1 and 0.5 to 2 join to 0 to 2. The values are picked
  // and not computed, so they can be compared exactly.
  double box[6] = {0, 0, 0, 1, 1, 1};
  const double more[6] = {-1, 0.5, 0, 0.5, 2, 1};
  EXPECT_EQ(StBoxUnion(more, box), 0);
  const double want[6] = {-1, 0, 0, 1, 2, 1};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(box[k], want[k]);
  int32_t out = 5;
  EXPECT_EQ(StSpinSpareHook(nullptr, nullptr, nullptr, &out), 0);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(StModelDelete(nullptr), 1005);

  // Trail replay takes only lines that begin with '>'.
  struct Reader {
    static int fails(wchar16*) { return 1; }
    static int plain(wchar16* line) {
      wstr_copy(line, u"no marker");
      return 0;
    }
  };
  // A missing reader, a failing reader and a line without the marker all return 0: having nothing
  // to replay is not an error.
  EXPECT_EQ(StTrailReplayLine(nullptr), 0);
  EXPECT_EQ(StTrailReplayLine(Reader::fails), 0);
  EXPECT_EQ(StTrailReplayLine(Reader::plain), 0);

  // One camera-navigation record per window: a second replaces the first.
  StCamNavData* nav = nullptr;
  ASSERT_EQ(StCamNavCreate(other, 7, &nav), 0);
  EXPECT_EQ(nav->value, 7);
  EXPECT_EQ(nav->last[0], -999999.0);
  EXPECT_EQ(nav->active, 1);
  wchar16 name[32] = {};
  TvrCallbackGetName(nav->rot, name);
  EXPECT_EQ(std::u16string(name), u"StCamRot");
  StCamNavData* second = nullptr;
  ASSERT_EQ(StCamNavCreate(other, 8, &second), 0);
  EXPECT_EQ(StCamNavSetRealTime(second, 1), 0);
  int16_t real_time = -1;
  TvrWindowGetRealTimeMode(other, &real_time);
  EXPECT_EQ(real_time, 1);
  // Release also clears the caller's pointer, which is why the repeated call with the same
  // variable gives 1001.
  EXPECT_EQ(StCamNavRelease(other, &second), 0);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(StCamNavRelease(other, &second), 1001);
  EXPECT_EQ(StCamNavRelease(other, &nav), 0);
  TvrWindowDelete(other);
}

TEST_F(PreviewPicks, DeletingAReferencedModelTakesItsReferencesAndNodes) {
  TvrModel* assembly = nullptr;
  // Loaded in the foreground, so the part can be found by name straight away.
  ASSERT_EQ(TvrLoadDrovikModel(dtest::wide(dtest::sample_dir() + "sample.asm").c_str(), &assembly, 0), 0);
  TvrScene* scene = nullptr;
  TvrViewref* ref = nullptr;
  ASSERT_EQ(StWindowSetupScene(rec_->window, assembly, &scene, &ref), 0);
  TvrModel* part = nullptr;
  ASSERT_EQ(TvrModelFind(u"sample.prt", &part), 0);
  int32_t nodes = 0;
  ASSERT_EQ(StSceneFindModelNodes(scene, part, &nodes, nullptr), 0);
  // The assembly places one part three times: three nodes in the scene, but a single entry in the
  // list of referenced models below.
  EXPECT_EQ(nodes, 3);
  int32_t count = 0;
  TvrArray models = nullptr;
  ASSERT_EQ(StModelGetReferencedModels(assembly, 1, &count, &models), 0);
  EXPECT_EQ(count, 1);
  TvrArrayFree(&models);

  ASSERT_EQ(StModelDelete(part), 0);
  EXPECT_EQ(TvrModelFind(u"sample.prt", &part), 1011);
  // The assembly's own node stays; only those of the deleted part are gone.
  ASSERT_EQ(StSceneFindModelNodes(scene, assembly, &nodes, nullptr), 0);
  EXPECT_EQ(nodes, 1);
  TvrMdlscheme* scheme = nullptr;
  ASSERT_EQ(TvrModelFindMdlscheme(assembly, nullptr, &scheme), 0);
  TvrArray refs = nullptr;
  int32_t n = 0;
  TvrMdlschemeGetMdlrefs(scheme, &n, &refs);
  EXPECT_EQ(tvri_array_count(refs), 0);
  TvrArrayFree(&refs);
  // Drawing once more shows that the scene no longer depends on the deleted part.
  ASSERT_EQ(StWindowRedraw(rec_->window), 0);
  EXPECT_EQ(StModelDeleteTree(assembly, 1), 0);
}

// Closing the last window of a stand-alone set-up ends the program; with
// another window left only that window goes.
TEST_F(PreviewPicks, ClosingTheLastSetUpWindowEndsTheProgram) {
  // The threadsafe style starts the test program anew for the exit check and runs this test from
  // its beginning in the child, instead of going on in a fork of a process that may have other
  // threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TvrModel* cube = nullptr;
  ASSERT_EQ(StCreateCube(u"closecube", &cube), 0);
  TvrWindow* second = nullptr;
  ASSERT_EQ(TvrWindowCreate(&second, 0, 2.0, 2.0, 0, 0, 0), 0);
  ASSERT_EQ(StWindowSetupScene(second, cube, nullptr, nullptr), 0);
  int32_t before = 0;
  TvrGetWindows(&before, nullptr);
  // The fixture's window is still open, so this close removes one window and returns.
  EXPECT_EQ(itvrWindowDispatchNotify(second), 0);
  int32_t after = 0;
  TvrGetWindows(&after, nullptr);
  EXPECT_EQ(after, before - 1);
  // The fixture's window is set up only now, after the other one is gone, which makes it the last.
  ASSERT_EQ(StWindowSetupScene(rec_->window, cube, nullptr, nullptr), 0);
  // The exit happens in the child process. Here the window stays open and TearDown cleans it up as
  // usual.
  EXPECT_EXIT(itvrWindowDispatchNotify(rec_->window), testing::ExitedWithCode(1), "");
}

}  // namespace
