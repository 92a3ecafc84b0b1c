// The navigation marker: its scale and display switches, the fly octagon,
// and a recorded marker segment for a running navigation.
#include <gtest/gtest.h>

#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/window/tvr_navmarker.h"
#include "tvr/tvrtoolkit/window/tvr_navrec.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_window_int.h"

namespace {

// Checks the navigation marker in three tests: how its scale and display strings are read, how its
// inner shape's size depends on style and fly speed, and how long its recorded segment lives. The
// first two call functions on plain local data. The third builds a window with document, view and
// scene, then follows the segment through init, begin, record and end of a motion.
TEST(NavMarker, ScaleAndDisplaySwitches) {
  struct Case {
    const char* value;
    // A leading digit gives tenths, so "9x" is 0.9 and "1" is 0.1; "0", a leading letter and null
    // fall back to 0.6.
    double scale;
  } const kCases[] = {{"9x", 0.9}, {"1", 0.1}, {"0", 0.6}, {"", 0.6}, {"x9", 0.6}, {nullptr, 0.6}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    EXPECT_DOUBLE_EQ(itvrSpMarkerScaleOf(c.value), c.scale);
  }
  for (int element : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(element);
    EXPECT_EQ(itvrSpMarkerElementShown("00000", element, 1), 0) << "hidden while hot";
    EXPECT_EQ(itvrSpMarkerElementShown("00000", element, 0), 1) << "a lasting navigation";
  }
  // "00000" has places 0 to 4, so index 6 finds no switch and the element shows, as it does for a
  // null value.
  EXPECT_EQ(itvrSpMarkerElementShown("00000", 6, 1), 1) << "past the value";
  EXPECT_EQ(itvrSpMarkerElementShown(nullptr, 0, 1), 1);
}

TEST(NavMarker, FlyOctagonShrinksAwayFromUnitSpeed) {
  TvrSpinMotion m{};
  TvrSpinData spin{};
  spin.motion = &m;
  struct Case {
    int32_t style;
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
    // The 0.5 passed in scales the size: the first row expects 1.6 * 0.0462 * 0.5 = 0.03696.
    EXPECT_NEAR(itvrSpInnerShapeSize(&spin, 0.5), c.size * 0.5, 1e-12);
  }
}

class NavMarkerWindow : public LibraryTest {};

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
  // Value-initialised, so each client hook is null and the motion runs without client calls.
  const TvrSpinClientOps ops{};
  TvrSpinData* spin = nullptr;
  ASSERT_EQ(itvrSpInitSpinData(w, ref, 1, &ops, &spin), TVR_OK);
  ASSERT_NE(spin->motion->marker_gpu, nullptr) << "made at init";
  EXPECT_EQ(spin->motion->marker_segment, nullptr) << "no motion runs";
  ASSERT_EQ(itvrSpBeginMotion(spin), TVR_OK);
  ASSERT_EQ(itvrSpRecordMarker(w, spin), TVR_OK);
  ASSERT_NE(spin->motion->marker_segment, nullptr);
  TvrPrimdataGroup* group = nullptr;
  EXPECT_EQ(TvrSegmentGetPrimdata(spin->motion->marker_segment, 16.0, &group), TVR_OK);
  EXPECT_NE(group, nullptr);
  ASSERT_EQ(itvrSpEndMotion(spin), TVR_OK);
  EXPECT_EQ(spin->motion->marker_segment, nullptr) << "the end's redraw drops it";
  TvrWindowDelete(w);
}

}  // namespace
