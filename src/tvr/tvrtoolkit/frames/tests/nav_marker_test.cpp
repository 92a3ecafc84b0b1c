// The navigation marker: its scale and display switches, the fly octagon,
// a recorded marker segment for a running navigation, and the marker shown
// straight into an OpenGL window.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "platform/wgl/wgl.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_surface.h"
#include "tvr/tvrtoolkit/activity/tvr_gtype.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/tvr_opengl/tvr_ogl.h"

#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/frames/tvr_frame.h"
#include "tvr/tvrtoolkit/frames/tvr_navmarker.h"
#include "tvr/tvrtoolkit/frames/tvr_navrec.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_window_int.h"

// Mesa keeps driver state for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libLLVM\n"; }

namespace {

// The scale comes from the leading digit, in tenths: "9x" gives 0.9 and "1" gives 0.1. A zero, a
// leading letter or a null falls back to 0.6, so the marker can't shrink to nothing.
TEST(NavMarker, ScaleAndDisplaySwitches) {
  struct Case {
    const char* value;
    double scale;
  } const kCases[] = {{"9x", 0.9}, {"1", 0.1}, {"0", 0.6}, {"", 0.6}, {"x9", 0.6}, {nullptr, 0.6}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    EXPECT_DOUBLE_EQ(itvrSpMarkerScaleOf(c.value), c.scale);
  }
  for (int element : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(element);
    // Each character of the value switches the element at its position, and '0' hides it. That
    // counts only while the last argument is 1; with 0 the element is shown whatever the value
    // says.
    EXPECT_EQ(itvrSpMarkerElementShown("00000", element, 1), 0) << "hidden while hot";
    EXPECT_EQ(itvrSpMarkerElementShown("00000", element, 0), 1) << "a lasting navigation";
  }
  // The value covers positions 0 to 4, so element 6 has no switch and is shown, as is every
  // element tested with a null value.
  EXPECT_EQ(itvrSpMarkerElementShown("00000", 6, 1), 1) << "past the value";
  EXPECT_EQ(itvrSpMarkerElementShown(nullptr, 0, 1), 1);
}

TEST(NavMarker, FlyOctagonShrinksAwayFromUnitSpeed) {
  // Zeroed records on the stack are enough, as the size is worked out without a window.
  TvrSpinMotion m{};
  TvrSpinData spin{};
  spin.motion = &m;
  struct Case {
    int32_t style;
    // In style 3 the factor is 1.6 at speed 1.0 and loses 0.5 at 1.001. At that rate 1.1 would
    // fall far below zero, so the size stops at 0. Style 2 at the same speed keeps its full
    // 0.0462: speed matters only to the fly.
    double speed, size;
  } const kCases[] = {
      {3, 1.0, 1.6 * 0.0462},
      {3, 1.001, (1.6 - 0.5) * 0.0462},
      {3, 1.1, 0.0},
      {2, 1.1, 0.0462},
      {0, 1.0, 0.042},
      {1, 1.0, 0.0399},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.speed);
    m.style = c.style;
    m.fly_speed = c.speed;
    // The result also scales with the second argument: 1.6 * 0.0462 * 0.5 = 0.03696 in the first
    // case.
    EXPECT_NEAR(itvrSpInnerShapeSize(&spin, 0.5), c.size * 0.5, 1e-12);
  }
}

class NavMarkerWindow : public LibraryTest {};

// Follows the marker's two lifetimes: its GPU exists from init on, while its segment exists only
// from the recording until the motion ends.
TEST_F(NavMarkerWindow, RecordedWhileMotionRuns) {
  TvrWindow* w = nullptr;
  TvrDocument* doc = nullptr;
  TvrView* view = nullptr;
  TvrScene* scene = nullptr;
  TvrViewref* ref = nullptr;
  ASSERT_EQ(TvrMemWindowCreate(&w, 1.0, 0.8, 0), TVR_OK);
  ASSERT_EQ(TvrDocumentCreate(u"page", &doc), TVR_OK);
  ASSERT_EQ(TvrViewCreate(u"front", &view), TVR_OK);
  ASSERT_EQ(TvrSceneCreate(u"world", &scene), TVR_OK);
  ASSERT_EQ(TvrViewSetScene(view, scene), TVR_OK);
  ASSERT_EQ(TvrDocumentAddView(doc, view, &ref), TVR_OK);
  ASSERT_EQ(TvrWindowSetDocument(w, doc), TVR_OK);
  w->current->view_ref = ref;
  const TvrSpinClientOps ops{};
  TvrSpinData* spin = nullptr;
  ASSERT_EQ(itvrSpInitSpinData(w, ref, 1, &ops, &spin), TVR_OK);
  ASSERT_NE(spin->motion->marker_gpu, nullptr) << "made at init";
  EXPECT_EQ(spin->motion->marker_segment, nullptr) << "no motion runs";
  // The recording belongs to a running motion, so the motion is begun first.
  ASSERT_EQ(itvrSpBeginMotion(spin), TVR_OK);
  ASSERT_EQ(itvrSpRecordMarker(w, spin), TVR_OK);
  ASSERT_NE(spin->motion->marker_segment, nullptr);
  TvrPrimdataGroup* group = nullptr;
  // Asking for the primitives shows that the segment has content; a non-null segment pointer alone
  // would not.
  EXPECT_EQ(TvrSegmentGetPrimdata(spin->motion->marker_segment, 16.0, &group), TVR_OK);
  EXPECT_NE(group, nullptr);
  ASSERT_EQ(itvrSpEndMotion(spin), TVR_OK);
  // A segment pointer taken during the motion must not be used after this call.
  EXPECT_EQ(spin->motion->marker_segment, nullptr) << "the end's redraw drops it";
  TvrWindowDelete(w);
}

// Shown on an OpenGL window (OSMesa): the marker GPU drawn straight into the
// window lands on its pixels; before a navigation records it there is
// nothing to draw.
class NavMarkerOpengl : public LibraryTest {
 protected:
  void SetUp() override {
    reset();
    // Registered before the library starts, so that it comes up with OpenGL as its graphics type;
    // the assertions below check this and that the window has OpenGL data.
    tvri_ogl_register();
    LibraryTest::SetUp();
    itvrSetScreenSize(1300, 1000);
    ASSERT_EQ(tvri_get_graphics_type(), TVR_GTYPE_OPENGL);
    ASSERT_EQ(TvrWindowCreate(&w_, 0, 1.0, 0.8, 0, 0.0, 0.0), TVR_OK);
    ASSERT_NE(tvri_ogl_data(w_->driver_window), nullptr);
  }
  // Order matters: the window goes while the library is still up, and the emulated host is reset
  // last, when nothing uses its surfaces.
  void TearDown() override {
    if (w_) {
      EXPECT_EQ(TvrWindowDelete(w_), TVR_OK);
    }
    LibraryTest::TearDown();
    reset();
  }
  static void reset() {
    wgl_test_reset();
    w32_test_reset();
    tvri_ogl_test_reset_config();
  }
  // The window's pixels as the host sees them.
  std::vector<uint32_t> pixels() {
    // Waits until all issued drawing is done; otherwise the surface could be read before the
    // marker reaches it.
    glFinish();
    const HWND canvas = tvri_ogl_data(w_->driver_window)->w32.canvas;
    std::vector<uint32_t> px;
    int width = 0, height = 0;
    EXPECT_TRUE(w32_read_surface(canvas, &px, &width, &height));
    return px;
  }
  // How many of them differ from an earlier picture.
  int changed(const std::vector<uint32_t>& before) {
    const std::vector<uint32_t> now = pixels();
    // -1 satisfies neither "equal to 0" nor "greater than 0", so a changed window size fails
    // either kind of check.
    if (now.size() != before.size()) return -1;
    int n = 0;
    // Only the low 24 bits are compared; the top byte of a pixel carries no visible colour here.
    for (size_t i = 0; i < now.size(); ++i) n += (now[i] & 0xFFFFFF) != (before[i] & 0xFFFFFF);
    return n;
  }
  TvrWindow* w_ = nullptr;
};

TEST_F(NavMarkerOpengl, ShowMarkerDrawsTheRecordedMarkerIntoTheWindow) {
  TvrDocument* doc = nullptr;
  TvrView* view = nullptr;
  TvrScene* scene = nullptr;
  TvrViewref* ref = nullptr;
  ASSERT_EQ(TvrDocumentCreate(u"page", &doc), TVR_OK);
  ASSERT_EQ(TvrViewCreate(u"front", &view), TVR_OK);
  ASSERT_EQ(TvrSceneCreate(u"world", &scene), TVR_OK);
  ASSERT_EQ(TvrViewSetScene(view, scene), TVR_OK);
  ASSERT_EQ(TvrDocumentAddView(doc, view, &ref), TVR_OK);
  ASSERT_EQ(TvrWindowSetDocument(w_, doc), TVR_OK);
  w_->current->view_ref = ref;
  // No navigation record yet: nothing to show, and no failure.
  EXPECT_EQ(TvrSpShowMarker(w_), TVR_OK);
  // A missing window is a failure, while a window without a navigation record is not.
  EXPECT_EQ(TvrSpShowMarker(nullptr), TVR_FAILED);
  const TvrSpinClientOps ops{};
  TvrSpinData* spin = nullptr;
  ASSERT_EQ(itvrSpInitSpinData(w_, ref, 1, &ops, &spin), TVR_OK);
  ASSERT_EQ(TvrWindowStartFrame(w_), TVR_OK);
  ASSERT_EQ(TvrWindowDraw(w_), TVR_OK);
  ASSERT_EQ(TvrWindowEndFrame(w_), TVR_OK);
  // Taken after a complete frame, so any later difference comes from the marker and not from the
  // first drawing of the scene.
  const std::vector<uint32_t> frame = pixels();
  // Two empty pictures would compare as unchanged and let the zero checks pass without testing
  // anything.
  ASSERT_FALSE(frame.empty());
  EXPECT_EQ(TvrSpShowMarker(w_), TVR_OK);
  EXPECT_EQ(changed(frame), 0) << "no navigation runs: the marker holds no segment";
  ASSERT_EQ(itvrSpBeginMotion(spin), TVR_OK);
  ASSERT_EQ(itvrSpRecordMarker(w_, spin), TVR_OK);
  ASSERT_NE(spin->motion->marker_segment, nullptr);
  // Recording only fills the segment; the pixels change when TvrSpShowMarker draws it.
  EXPECT_EQ(changed(frame), 0) << "recording draws nothing yet";
  EXPECT_EQ(TvrSpShowMarker(w_), TVR_OK);
  EXPECT_GT(changed(frame), 0) << "the marker is on the window";
  ASSERT_EQ(itvrSpEndMotion(spin), TVR_OK);
}

}  // namespace
