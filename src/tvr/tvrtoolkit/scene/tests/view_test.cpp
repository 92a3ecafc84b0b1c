// Documents, view references, views and the objects a view owns, the
// projection matrices, and a view showing an assembly that the background
// worker loads (the "Thread" test also runs under TSan).
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/scene/tvr_bgq.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/appearance/tvr_light.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"

namespace {

// What the window layer's public creators do: make, then list.
TvrDocument* make_document(const char16_t* name) {
  // Once appended, the document can be found by name, and the manager deletes it at shutdown if
  // the test does not.
  TvrDocument* d = nullptr;
  EXPECT_EQ(itvrDocumentCreate(itvrGetContext(), name, &d), TVR_OK);
  EXPECT_EQ(itvrDocumentMgrAppend(d), TVR_OK);
  return d;
}
// Nothing lists the view here, so each test deletes it with itvrViewDelete.
TvrView* make_view(const char16_t* name) {
  TvrView* v = nullptr;
  EXPECT_EQ(itvrViewCreate(name, &v), TVR_OK);
  return v;
}

// A rigid placement: a turn of angle about axis (0 x, 1 y, 2 z), then t.
void rigid(int axis, double angle, double tx, double ty, double tz, double* app) {
  // The matrix is stored row by row, so r(1, 2) goes to app[5]. The shift follows in entries 9 to
  // 11.
  Eigen::Matrix3d r = Eigen::AngleAxisd(angle, Eigen::Vector3d::Unit(axis)).toRotationMatrix();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) app[3 * i + j] = r(i, j);
  app[9] = tx;
  app[10] = ty;
  app[11] = tz;
}
// Row-vector homogeneous form of a 12-double placement.
Eigen::Matrix4d homogeneous(const double* app) {
  // Rows 0 to 2 take the turn and row 3 the shift, so app[11] lands in h(3, 2). The last column is
  // 0, 0, 0, 1, and a point is multiplied from the left as a row.
  Eigen::Matrix4d h = Eigen::Matrix4d::Zero();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) h(i, j) = app[3 * i + j];
  h(3, 3) = 1.0;
  return h;
}

using ViewTest = LibraryTest;

TEST_F(ViewTest, DocumentsListViewReferencesInCreationOrder) {
  TvrDocument* d = make_document(u"page");
  double w = 0, h = 0;
  // Either output may be null, but not both. A new document measures 100 by 100.
  EXPECT_EQ(TvrDocumentGetExtents(d, nullptr, &h), TVR_OK);
  EXPECT_EQ(h, 100.0);
  EXPECT_EQ(TvrDocumentGetExtents(d, &w, nullptr), TVR_OK);
  EXPECT_EQ(w, 100.0);
  EXPECT_EQ(TvrDocumentGetExtents(d, nullptr, nullptr), TVR_NULL_OUTPUT);
  EXPECT_EQ(TvrDocumentSetExtents(d, 640.0, 480.0), TVR_OK);
  EXPECT_EQ(TvrDocumentGetExtents(d, &w, &h), TVR_OK);
  EXPECT_EQ(w, 640.0);
  EXPECT_EQ(h, 480.0);
  wchar16 name[80] = {};
  EXPECT_EQ(TvrDocumentGetName(d, name), TVR_OK);
  EXPECT_EQ(std::u16string(name), u"page");

  TvrView* a = make_view(u"front");
  TvrView* b = make_view(u"side");
  TvrViewref *ra = nullptr, *rb = nullptr;
  // A null view is refused, and the document must stay without a reference: the list below has
  // exactly the two added afterwards.
  EXPECT_EQ(TvrDocumentAddView(d, nullptr, &ra), TVR_NULL_OUTPUT);
  ASSERT_EQ(TvrDocumentAddView(d, a, &ra), TVR_OK);
  ASSERT_EQ(TvrDocumentAddView(d, b, &rb), TVR_OK);
  EXPECT_EQ(ra->hh.p_host_object, d);
  EXPECT_EQ(ra->hh.hdr.ref_count, 1);
  TvrView* got = nullptr;
  EXPECT_EQ(TvrViewrefGetView(rb, &got), TVR_OK);
  EXPECT_EQ(got, b);

  TvrArray refs = nullptr;
  int32_t count = 0;
  EXPECT_EQ(TvrDocumentGetViewrefs(d, &count, nullptr), TVR_NULL_OUTPUT);
  ASSERT_EQ(TvrDocumentGetViewrefs(d, &count, &refs), TVR_OK);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(refs[0], ra);
  EXPECT_EQ(refs[1], rb);
  // The array is a copy for the caller. Freeing it leaves the references alone, and rb is used
  // again right below.
  TvrArrayFree(&refs);

  // The id is set by hand to have something to look up. found starts as ra, so the null after the
  // miss proves that the output is cleared.
  ASSERT_EQ(itvrObjectSetId(rb, 7), TVR_OK);
  TvrViewref* found = ra;
  EXPECT_EQ(TvrDocumentFindViewref(d, 8, &found), TVR_NOT_FOUND);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(TvrDocumentFindViewref(d, 7, &found), TVR_OK);
  EXPECT_EQ(found, rb);

  // The document owns its references, not their views.
  EXPECT_EQ(TvrDocumentDelete(d), TVR_OK);
  EXPECT_EQ(itvrInstanceCount(TVR_T_VIEW_REF), 0);
  // Reading the mode shows that the view is still usable after its document is gone.
  int32_t mode = -1;
  EXPECT_EQ(TvrViewGetMode(a, &mode), TVR_OK);
  EXPECT_EQ(itvrViewDelete(a), TVR_OK);
  EXPECT_EQ(itvrViewDelete(b), TVR_OK);
}

TEST_F(ViewTest, ViewportsAreCheckedBeforeTheyAreCopied) {
  TvrDocument* d = make_document(u"page");
  TvrView* v = make_view(u"front");
  TvrViewref* r = nullptr;
  ASSERT_EQ(TvrDocumentAddView(d, v, &r), TVR_OK);
  TvrViewMap m{};
  ASSERT_EQ(TvrViewrefGetViewport(r, &m), TVR_OK);
  EXPECT_EQ(m.scale, 1.0);
  EXPECT_EQ(m.orientation, 0);
  // All four values differ from the defaults, so a refused map that was copied even in part would
  // show up below.
  const TvrViewMap good{2.5, 3, 10.0, -4.0};
  ASSERT_EQ(TvrViewrefSetViewport(r, &good), TVR_OK);
  struct Case {
    const char* name;
    TvrViewMap map;
  } const kRefused[] = {
      {"scale 0", {0.0, 0, 0, 0}},
      {"negative scale", {-1.0, 1, 0, 0}},
      {"orientation 4", {1.0, 4, 0, 0}},
      {"orientation -1", {1.0, -1, 0, 0}},
  };
  // The scale must be above 0, and 4 and -1 lie outside the orientations. Reading the map back
  // after each refusal checks that the check runs before the copy.
  for (const Case& c : kRefused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TvrViewrefSetViewport(r, &c.map), TVR_FAILED);
    ASSERT_EQ(TvrViewrefGetViewport(r, &m), TVR_OK);
    EXPECT_EQ(m.scale, 2.5);
    EXPECT_EQ(m.orientation, 3);
    EXPECT_EQ(m.x_offset, 10.0);
  }
  EXPECT_EQ(TvrViewrefSetViewport(r, nullptr), TVR_NULL_OUTPUT);
  EXPECT_EQ(TvrViewrefGetViewport(r, nullptr), TVR_NULL_OUTPUT);
  // Deleting a reference also takes it out of its document's list, while the view stays and is
  // deleted separately.
  EXPECT_EQ(TvrViewrefDelete(r), TVR_OK);
  EXPECT_EQ(d->viewrefs.count, 0);
  EXPECT_EQ(itvrViewDelete(v), TVR_OK);
}

TEST_F(ViewTest, AViewMakesAndDeletesTheObjectsItOwns) {
  TvrView* v = make_view(u"front");
  EXPECT_EQ(std::u16string(v->name), u"front");
  TvrPicture* pic = nullptr;
  TvrCamera* cam = nullptr;
  TvrStudio* studio = nullptr;
  TvrRenderRoom* room = nullptr;
  ASSERT_EQ(TvrViewGetPicture(v, &pic), TVR_OK);
  ASSERT_EQ(TvrViewGetCamera(v, &cam), TVR_OK);
  ASSERT_EQ(TvrViewGetStudio(v, &studio), TVR_OK);
  ASSERT_EQ(TvrViewGetRenderRoom(v, &room), TVR_OK);
  // The cast relies on the hosted header lying at the start of each of these types.
  for (void* owned : {static_cast<void*>(pic), static_cast<void*>(cam),
                      static_cast<void*>(studio), static_cast<void*>(room)})
    EXPECT_EQ(static_cast<TvrHostedHeader*>(owned)->p_host_object, v);
  EXPECT_EQ(TvrViewGetPicture(v, nullptr), TVR_NULL_OUTPUT);
  EXPECT_EQ(TvrViewGetCamera(v, nullptr), TVR_NULL_OUTPUT);

  // Eye cameras are numbered 1 and 2; 0 is refused here although cameras[0] exists. eye starts
  // non-null so that the null check proves the output is cleared on refusal.
  TvrCamera* eye = cam;
  EXPECT_EQ(TvrViewGetEyeCamera(v, 0, &eye), TVR_INVALID);
  EXPECT_EQ(eye, nullptr);
  EXPECT_EQ(TvrViewGetEyeCamera(v, 3, &eye), TVR_INVALID);
  EXPECT_EQ(TvrViewGetEyeCamera(v, 2, &eye), TVR_OK);
  EXPECT_EQ(eye, v->cameras[2]);
  EXPECT_NE(eye, cam);

  // The images are numbered 0 to 2. Image 0 can be fetched but takes no offset, while image 2
  // does.
  Tvr3DImage* img = nullptr;
  EXPECT_EQ(TvrViewGet3DImage(v, 3, &img), TVR_INVALID);
  EXPECT_EQ(TvrViewGet3DImage(v, 0, nullptr), TVR_NULL_OUTPUT);
  ASSERT_EQ(TvrViewGet3DImage(v, 0, &img), TVR_OK);
  const double pair[2] = {0.25, -0.5};
  double back[2] = {};
  EXPECT_EQ(Tvr3DImageSetOffset(img, pair), TVR_INVALID);
  ASSERT_EQ(TvrViewGet3DImage(v, 2, &img), TVR_OK);
  EXPECT_EQ(Tvr3DImageSetOffset(img, nullptr), TVR_NULL_OUTPUT);
  EXPECT_EQ(Tvr3DImageSetOffset(img, pair), TVR_OK);
  EXPECT_EQ(Tvr3DImageGetOffset(img, back), TVR_OK);
  EXPECT_EQ(back[0], 0.25);
  EXPECT_EQ(back[1], -0.5);

  double pw = 0, ph = 0;
  // Both outputs are needed here, unlike the document's extents, where one may be null.
  EXPECT_EQ(TvrPictureGetRect(pic, &pw, nullptr), TVR_NULL_OUTPUT);
  EXPECT_EQ(TvrPictureGetRect(pic, &pw, &ph), TVR_OK);
  EXPECT_EQ(pw, 100.0);
  EXPECT_EQ(TvrPictureSetDepth(pic, 3.0, 4.0), TVR_OK);
  EXPECT_EQ(TvrPictureGetDepth(pic, &pw, &ph), TVR_OK);
  EXPECT_EQ(pw, 3.0);
  EXPECT_EQ(ph, 4.0);

  int32_t mode = -1;
  // 4 is refused and 3 is taken. The mode is read back to see that 3 was stored.
  EXPECT_EQ(TvrViewSetMode(v, 4), TVR_INVALID);
  EXPECT_EQ(TvrViewSetMode(v, 3), TVR_OK);
  EXPECT_EQ(TvrViewGetMode(v, &mode), TVR_OK);
  EXPECT_EQ(mode, 3);

  // GPUs of the owned containers go with the view.
  TvrGPU* g = nullptr;
  // Picture, studio and room each take GPUs. g is overwritten each time because nothing here
  // deletes them singly; the view's deletion has to.
  ASSERT_EQ(TvrGCCreateGPU(pic, 1, 0, 5, &g), TVR_OK);
  ASSERT_EQ(TvrGCCreateGPU(studio, 1, 0, 6, &g), TVR_OK);
  ASSERT_EQ(TvrGCCreateGPU(room, 1, 0, 0, &g), TVR_OK);
  EXPECT_EQ(itvrInstanceCount(TVR_T_GPU), 3);
  const int32_t kOwned[] = {TVR_T_VIEW, TVR_T_PICTURE, TVR_T_3DIMAGE, TVR_T_CAMERA,
                            TVR_T_STUDIO, TVR_T_RENDER_ROOM};
  // Paired with kOwned by position: three images and three cameras, one of each other type. A new
  // kind of owned object needs an entry in both arrays and a longer first loop.
  const int32_t kCounts[] = {1, 1, 3, 3, 1, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(itvrInstanceCount(kOwned[i]), kCounts[i]) << kOwned[i];
  ASSERT_EQ(itvrViewDelete(v), TVR_OK);
  for (int32_t t : kOwned) EXPECT_EQ(itvrInstanceCount(t), 0) << t;
  EXPECT_EQ(itvrInstanceCount(TVR_T_GPU), 0);
}

TEST_F(ViewTest, ProjectionOfTheCentreAndEyeCameras) {
  TvrView* v = make_view(u"front");
  double m[16];
  EXPECT_EQ(TvrViewGetProjectionMatrix(v, 3, m), TVR_INVALID);
  EXPECT_EQ(TvrViewGetProjectionMatrix(v, 0, nullptr), TVR_NULL_OUTPUT);
  // Each camera turns about a different axis and shifts differently, so taking the wrong camera or
  // the wrong order of factors changes the result.
  double place[3][12];
  rigid(2, 0.5, 1.0, 2.0, 3.0, place[0]);
  rigid(1, -0.3, -4.0, 0.5, 2.0, place[1]);
  rigid(0, 1.1, 0.0, -2.0, 7.0, place[2]);
  for (int c = 0; c < 3; ++c) {
    // The distances are focal -2, near -1 and far -10. They give focal / near = 2 in the first two
    // diagonal entries, (near + far) * 2 / near = -11 * 2 / -1 = 22 in the third, and 1 / near =
    // -1 beside it.
    ASSERT_EQ(TvrCameraSetProjectionParams(v->cameras[c], 1, -2.0, -1.0, -10.0), TVR_OK);
    ASSERT_EQ(TvrCameraSetTransform(v->cameras[c], place[c]), TVR_OK);
  }
  ASSERT_EQ(TvrViewGetProjectionMatrix(v, 0, m), TVR_OK);
  Eigen::Matrix4d expect_m = Eigen::Matrix4d::Identity();
  expect_m(0, 0) = expect_m(1, 1) = 2.0;
  expect_m(2, 2) = 22.0;
  expect_m(2, 3) = -1.0;
  expect_m(3, 2) = 20.0;
  expect_m(3, 3) = 0.0;
  // The 16 values are stored row by row: m[11] is row 2, column 3. The centre camera's matrix is
  // the plain projection, without its placement.
  for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(m[i], expect_m(i / 4, i % 4)) << i;
  for (int eye = 1; eye <= 2; ++eye) {
    SCOPED_TRACE(eye);
    ASSERT_EQ(TvrViewGetProjectionMatrix(v, eye, m), TVR_OK);
    // With row vectors the factors apply from left to right: a point first leaves the centre
    // camera's placement, then enters the eye's, then is projected. For the centre camera itself
    // the first two would cancel, which agrees with the plain matrix above. The inverse adds
    // rounding, hence a tolerance instead of the exact comparison.
    Eigen::Matrix4d want = homogeneous(place[0]).inverse() * homogeneous(place[eye]) * expect_m;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], want(i / 4, i % 4), 1e-12) << i;
  }
  // Near and far scaled, s kept at focal / near.
  ASSERT_EQ(TvrViewGetScaledProjectionMatrix(v, 2.0, m), TVR_OK);
  // A factor of 2 takes near to -2 and far to -20. The first entry stays 2 and m[10] stays 22,
  // while m[11] = 1 / near halves to -0.5 and m[14] doubles from 20 to 40.
  EXPECT_DOUBLE_EQ(m[0], 2.0);
  EXPECT_DOUBLE_EQ(m[10], (-2.0 - 20.0) * 2.0 / -2.0);
  EXPECT_DOUBLE_EQ(m[11], -0.5);
  EXPECT_DOUBLE_EQ(m[14], 40.0);
  // A factor of 0 would make the near distance 0, which the matrix divides by.
  EXPECT_EQ(TvrViewGetScaledProjectionMatrix(v, 0.0, m), TVR_INVALID);
  EXPECT_EQ(itvrViewDelete(v), TVR_OK);
}

TEST_F(ViewTest, AZeroNearDistanceIsRefusedNotDividedBy) {
  TvrView* v = make_view(u"front");
  // Kind 0 takes any order of distances with near - far >= 1e-8.
  ASSERT_EQ(TvrCameraSetProjectionParams(v->cameras[0], 0, 5.0, 0.0, -1.0), TVR_OK);
  double m[16] = {};
  // The camera accepted these distances, since 0 - (-1) is 1, but focal / near and 1 / near have
  // no value. The refusal therefore comes when a matrix is asked for, in both functions.
  EXPECT_EQ(TvrViewGetProjectionMatrix(v, 0, m), TVR_INVALID);
  EXPECT_EQ(TvrViewGetScaledProjectionMatrix(v, 1.0, m), TVR_INVALID);
  EXPECT_EQ(itvrViewDelete(v), TVR_OK);
}

TEST_F(ViewTest, DeletingAViewLeavesItsReferencesWithoutAView) {
  // The life-cycle log names views through their references, deleted ones
  // too.
  tvrSetDebugOption(TVR_DBG_LIFECYCLE, 1);
  TvrDocument* d = make_document(u"page");
  TvrView* gone = make_view(u"gone");
  TvrView* kept = make_view(u"kept");
  // gone is shown twice, on either side of kept, so deleting it has to clear every reference to it
  // and not just the first.
  TvrViewref *r1 = nullptr, *r2 = nullptr, *r3 = nullptr;
  ASSERT_EQ(TvrDocumentAddView(d, gone, &r1), TVR_OK);
  ASSERT_EQ(TvrDocumentAddView(d, kept, &r2), TVR_OK);
  ASSERT_EQ(TvrDocumentAddView(d, gone, &r3), TVR_OK);
  ASSERT_EQ(itvrViewDelete(gone), TVR_OK);
  // A frame's walk: every reference, skipping those without a view (ASan
  // catches a read of the freed view).
  TvrArray refs = nullptr;
  int32_t count = 0;
  ASSERT_EQ(TvrDocumentGetViewrefs(d, &count, &refs), TVR_OK);
  int shown = 0;
  for (int32_t i = 0; i < count; ++i) {
    // v starts as a live view, so the null check below proves that a reference without a view
    // clears the output.
    TvrView* v = kept;
    TvrStatus rc = TvrViewrefGetView(static_cast<TvrViewref*>(refs[i]), &v);
    if (rc == TVR_NOT_FOUND) {
      EXPECT_EQ(v, nullptr);
      continue;
    }
    ASSERT_EQ(rc, TVR_OK);
    int32_t mode = -1;
    EXPECT_EQ(TvrViewGetMode(v, &mode), TVR_OK);
    ++shown;
  }
  // Three references are listed, but only r2 still has a view.
  EXPECT_EQ(shown, 1);
  TvrArrayFree(&refs);
  // The references without a view are deleted here while the log is still on, which is the case
  // the log has to cope with.
  EXPECT_EQ(TvrDocumentDelete(d), TVR_OK);
  EXPECT_EQ(itvrViewDelete(kept), TVR_OK);
  tvrSetDebugOption(TVR_DBG_LIFECYCLE, 0);
}

TEST_F(ViewTest, ASceneShownByAViewIsNotDeleted) {
  TvrScene* scene = nullptr;
  ASSERT_EQ(TvrSceneCreate(u"main", &scene), TVR_OK);
  TvrView* a = make_view(u"a");
  TvrView* b = make_view(u"b");
  itvrViewAttachScene(a, scene);
  itvrViewAttachScene(b, scene);
  itvrViewAttachScene(b, scene);  // the scene already shown: no second use
  // One from the creation and one for each of the two views make 3. Attaching the same scene to b
  // again must not add a fourth, or the last delete below would be refused.
  EXPECT_EQ(scene->hdr.ref_count, 3);
  EXPECT_EQ(TvrSceneDelete(scene), TVR_IN_USE);
  // Attaching null gives up the view's use: the count goes from 3 to 2, and b still keeps the
  // scene from being deleted.
  itvrViewAttachScene(a, nullptr);
  EXPECT_EQ(TvrSceneDelete(scene), TVR_IN_USE);
  // Deleting the view releases its use.
  EXPECT_EQ(itvrViewDelete(b), TVR_OK);
  // The count is back at 1, which also shows that the two refused deletes took nothing off it.
  EXPECT_EQ(scene->hdr.ref_count, 1);
  EXPECT_EQ(TvrSceneDelete(scene), TVR_OK);
  EXPECT_EQ(itvrViewDelete(a), TVR_OK);
}

TEST_F(ViewTest, DocumentCreationRefusesBadNames) {
  TvrDocument* d = nullptr;
  // 80 characters leave no room for the terminator in an 80-unit name buffer such as the one
  // passed to TvrDocumentGetName above.
  std::u16string long_name(80, u'x');
  EXPECT_EQ(itvrDocumentCreate(itvrGetContext(), nullptr, &d), TVR_INVALID);
  EXPECT_EQ(itvrDocumentCreate(itvrGetContext(), long_name.c_str(), &d), TVR_INVALID);
  // This internal creator answers TVR_INVALID for a null output, not the TVR_NULL_OUTPUT of the
  // document getters.
  EXPECT_EQ(itvrDocumentCreate(itvrGetContext(), u"page", nullptr), TVR_INVALID);
  make_document(u"page");
  TvrDocument* found = nullptr;
  EXPECT_EQ(itvrDocumentFindByName(u"page", &found), TVR_OK);
  EXPECT_NE(found, nullptr);
  EXPECT_EQ(itvrDocumentFindByName(u"other", &found), TVR_NOT_FOUND);
  // Left listed: the manager's shutdown deletes it (LeakSanitizer checks).
}

TEST_F(ViewTest, TheClientHookIsCalledWhenSet) {
  // With no hook set the call succeeds and writes 0. The 5 is there to show that the output really
  // is written.
  int16_t answer = 5;
  EXPECT_EQ(TvrCallClientHook(&answer), TVR_OK);
  EXPECT_EQ(answer, 0);
  // The hook is a plain function pointer, so the lambda may not capture, and the counter has to be
  // static. It is reset because a static keeps its value when the test is repeated in one process.
  static int calls = 0;
  calls = 0;
  EXPECT_EQ(TvrSetClientHook([]() -> int16_t { ++calls; return 42; }), TVR_OK);
  EXPECT_EQ(TvrCallClientHook(&answer), TVR_OK);
  EXPECT_EQ(answer, 42);
  // The null output makes the call fail, yet the hook has run, so the count below is 2.
  EXPECT_EQ(TvrCallClientHook(nullptr), TVR_FAILED);
  EXPECT_EQ(calls, 2);
  int data = 0;
  EXPECT_EQ(TvrSetClientHookData(&data), TVR_OK);
  EXPECT_EQ(itvrGetClientHookData(), &data);
  // Both are cleared before the test ends: the data pointer refers to a local variable.
  TvrSetClientHook(nullptr);
  TvrSetClientHookData(nullptr);
}

// ---- A view showing an assembly the worker loads ----

using Clock = std::chrono::steady_clock;

// Handed to the worker as the client pointer, so it has to outlive every queued load. The counter
// is atomic because build_part adds to it on the worker while the test's thread owns the object.
struct Assembly {
  std::atomic<int> created{0};
};

TvrMdlscheme* scheme_of(TvrModel* m) {
  TvrMdlscheme* s = nullptr;
  EXPECT_EQ(TvrModelFindMdlscheme(m, nullptr, &s), TVR_OK);
  return s;
}

// The host's completion callback, on the worker: geometry, an image (a
// texture), and two sub-parts for each top-level part.
void build_part(TvrModel* model, int32_t, void* client) {
  auto* assembly = static_cast<Assembly*>(client);
  // This runs once per loaded part: 4 times for the top-level parts and 8 times for their
  // sub-parts.
  assembly->created++;
  TvrMdlscheme* scheme = scheme_of(model);
  TvrGPU* g = nullptr;
  EXPECT_EQ(TvrGCCreateGPU(scheme, 1, 0, 1, &g), TVR_OK);
  TvrSegment* s = nullptr;
  EXPECT_EQ(TvrGPUCreateSegment(g, 1, &s), TVR_OK);
  const double box[6] = {0, 0, 0, 1, 1, 1};
  EXPECT_EQ(TvrSegmentAddToOutline(s, box), TVR_OK);
  EXPECT_EQ(itvrGPUComputeOutline(g, 0), TVR_OK);
  TvrImage* texture = nullptr;
  EXPECT_EQ(TvrImageCreate(&texture), TVR_OK);
  // No pixel data is passed. The image is not deleted here either, because the test counts one
  // image per part at the end.
  EXPECT_EQ(TvrImageSetData(texture, TVR_PIXEL_ARGB, 4, 4, nullptr), TVR_OK);
  wchar16 name[80] = {};
  TvrModelGetName(model, name);
  std::u16string n(name);
  // The underscore marks a sub-part and ends the nesting: "part0" goes on to queue "part0_0" and
  // "part0_1", and those return here. Without this line each sub-part would queue two more without
  // end.
  if (n.find(u'_') != std::u16string::npos) return;
  for (int k = 0; k < 2; ++k) {
    std::u16string sub = n + u"_" + char16_t(u'0' + k);
    TvrMdlref* ref = nullptr;
    // The load is queued from within a callback, so the queue has to accept new work while it runs
    // this one. The same callback and client are passed on.
    EXPECT_EQ(itvrBGQQueueModel(sub.c_str(), scheme, k + 1, nullptr, build_part, &ref, client),
              TVR_OK);
  }
}

int count_nodes(TvrNode* node) {
  int n = 0;
  // The lambda captures nothing and reaches the counter through the client pointer. Its answer of
  // 0 lets the walk go on.
  TvrNodeVisit(node, &n, nullptr, nullptr,
               [](TvrNode*, void* c, int32_t) { ++*static_cast<int*>(c); return 0; }, nullptr);
  return n;
}

// One frame's walk of the page: references, views, cameras, studio, lights
// and the scene's tree. Answers the number of nodes shown.
int walk_page(TvrDocument* d) {
  TvrArray refs = nullptr;
  int32_t count = 0;
  EXPECT_EQ(TvrDocumentGetViewrefs(d, &count, &refs), TVR_OK);
  int nodes = 0;
  for (int32_t i = 0; i < count; ++i) {
    TvrView* v = nullptr;
    // A reference whose view was deleted is skipped, not treated as an error.
    if (TvrViewrefGetView(static_cast<TvrViewref*>(refs[i]), &v) != TVR_OK) continue;
    TvrCamera* cam = nullptr;
    TvrStudio* studio = nullptr;
    EXPECT_EQ(TvrViewGetCamera(v, &cam), TVR_OK);
    EXPECT_EQ(TvrViewGetStudio(v, &studio), TVR_OK);
    // The values are not looked at. The reads themselves matter, because the worker may be loading
    // at the same time and TSan watches both threads.
    double placement[12], proj[16];
    EXPECT_EQ(TvrCameraGetTransform(cam, placement), TVR_OK);
    EXPECT_EQ(TvrStudioGetTransform(studio, placement), TVR_OK);
    EXPECT_EQ(TvrViewGetProjectionMatrix(v, 0, proj), TVR_OK);
    int32_t lights = 0;
    TvrArray list = nullptr;
    EXPECT_EQ(TvrLightMgrGetLights(studio, &lights, &list), TVR_OK);
    // Exactly one light is expected on the studio and one on the camera, so this walk only fits a
    // page set up as in the test below.
    EXPECT_EQ(lights, 1);
    TvrArrayFree(&list);
    EXPECT_EQ(TvrLightMgrGetLights(cam, &lights, nullptr), TVR_OK);
    EXPECT_EQ(lights, 1);
    TvrNode* root = nullptr;
    // A view may have no scene, and such a view adds no nodes.
    if (v->scene && TvrSceneGetRootNode(v->scene, &root) == TVR_OK) {
      nodes += count_nodes(root);
      double outline[6];
      TvrNodeGetOutline(root, outline);
    }
  }
  TvrArrayFree(&refs);
  return nodes;
}

TEST_F(ViewTest, ThreadAViewShowsAnAssemblyTheWorkerLoads) {
  TvrModel* top = nullptr;
  ASSERT_EQ(TvrModelCreate(u"asm", &top), TVR_OK);
  Assembly assembly;
  // The parts are queued before the scene exists, so loading may overlap with the whole setup that
  // follows. Their names, part0 to part3, have no underscore, which makes build_part add
  // sub-parts.
  for (int i = 0; i < 4; ++i) {
    std::u16string name = u"part" + std::u16string(1, char16_t(u'0' + i));
    TvrMdlref* ref = nullptr;
    ASSERT_EQ(itvrBGQQueueModel(name.c_str(), scheme_of(top), i + 1, nullptr, build_part, &ref,
                                &assembly),
              TVR_OK);
  }
  TvrScene* scene = nullptr;
  ASSERT_EQ(TvrSceneCreate(u"main", &scene), TVR_OK);
  ASSERT_EQ(TvrSceneSyncWithModel(scene, top, nullptr), TVR_OK);
  TvrDocument* page = make_document(u"page");
  TvrView* view = make_view(u"front");
  itvrViewAttachScene(view, scene);
  ASSERT_EQ(TvrDocumentAddView(page, view, nullptr), TVR_OK);
  TvrStudio* studio = nullptr;
  TvrCamera* camera = nullptr;
  ASSERT_EQ(TvrViewGetStudio(view, &studio), TVR_OK);
  ASSERT_EQ(TvrViewGetCamera(view, &camera), TVR_OK);
  // The shift of -20 along z lies between the near distance of -1 and the far distance of -100 set
  // next.
  const double kFit[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -20};
  ASSERT_EQ(TvrCameraSetTransform(camera, kFit), TVR_OK);
  ASSERT_EQ(TvrCameraSetProjectionParams(camera, 1, -2.0, -1.0, -100.0), TVR_OK);
  TvrLight *ambient = nullptr, *head = nullptr;
  // One light goes to the studio and one to the camera, the numbers walk_page checks in each
  // frame.
  ASSERT_EQ(TvrAmbientLightCreate(studio, u"Ambient", &ambient), TVR_OK);
  const double from[3] = {0, 0, 0}, to[3] = {0, 0, -1};
  ASSERT_EQ(TvrDirectionalLightCreate(camera, u"Head", from, to, &head), TVR_OK);
  ASSERT_EQ(TvrLightSetMode(head, TVR_LIGHT_SPACE_CAMERA), TVR_OK);

  // Two sub-parts for each of the 4 parts make 8, so 13 nodes in all.
  const int kExpected = 1 + 4 + 8;  // the assembly, parts, sub-parts
  int nodes = 0, frames = 0;
  auto end = Clock::now() + std::chrono::seconds(20);
  TvrBgqState4 st{};
  // Each turn is one frame: merge what the worker has finished, then walk the page. The loop ends
  // at 13 nodes with nothing queued, running or unmerged, so the counts checked afterwards can no
  // longer change. The time limit makes a lost load fail the checks instead of hanging.
  while (Clock::now() < end) {
    int32_t merged = 0;
    ASSERT_EQ(TvrBackgroundSynchronize(&merged), TVR_OK);
    ++frames;
    nodes = walk_page(page);
    // The result is dropped on purpose: the count is read while the worker may be adding images.
    itvrImageMgrCount(itvrGetContext());
    ASSERT_EQ(itvrBGQGetState(&st), TVR_OK);
    if (nodes == kExpected && st.queued == 0 && st.running == 0 && st.unmerged == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(nodes, kExpected) << "frames " << frames;
  // 4 parts and 8 sub-parts went through build_part. The assembly itself was created directly, so
  // it counts as a node but not here, and it has no image.
  EXPECT_EQ(assembly.created.load(), 12);
  EXPECT_EQ(itvrImageMgrCount(itvrGetContext()), 12);
  EXPECT_EQ(tvrGetStatus(), TVR_OK);
  // The view still shows the scene, so the scene cannot be deleted before the view is.
  EXPECT_EQ(TvrSceneDelete(scene), TVR_IN_USE);
  EXPECT_EQ(itvrViewDelete(view), TVR_OK);
  EXPECT_EQ(head->hh.p_host_object, nullptr);  // its camera went with the view
}

}  // namespace
