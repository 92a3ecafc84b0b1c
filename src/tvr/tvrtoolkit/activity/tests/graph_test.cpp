// Driver windows: the dummy window and the wrappers that depend on the
// graphics type; the window case of the screen's pixel size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basictk/report/dbg_err.h"
#include "basictk/report/tests/report_capture.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/activity/tvr_graph.h"
#include "tvr/tvrtoolkit/activity/tvr_gtype.h"
#include "tvr/tvrtoolkit/activity/tvr_activity_startup.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"

namespace {

using Reports = CrashReports;

class DriverWindows : public LibraryTest {};

TEST_F(DriverWindows, DummyWindowAndTypeWrappers) {
  int32_t saved = tvri_set_graphics_type(9);
  tvri_window* dummy = tvri_create_dummy_window();
  ASSERT_NE(dummy, nullptr) << "the dummy window uses the no-graphics table";
  EXPECT_EQ(tvri_get_graphics_type(), 9) << "the type comes back";
  EXPECT_EQ(dummy->owner, nullptr);
  EXPECT_EQ(dummy->graph_fns.shutdown(dummy), 1);

  EXPECT_EQ(tvri_window_set_stereo(tvriRef(dummy), 1), TVR_NOT_SUPPORTED);
  EXPECT_EQ(tvri_window_has_stereo_driver(dummy->id), 0);
  EXPECT_EQ(tvri_window_stereo_available(dummy->id), 0);

  // Under GDI no table was given: copying graph_fns reports and answers 100.
  tvri_window* w = tvri_alloc_window_record();
  {
    Reports reports;
    EXPECT_EQ(tvri_gfn_copy_graphics_fns(w), 100);
    ASSERT_EQ(reports.list().size(), 1u);
    EXPECT_EQ(reports.list()[0], "tvri_gfn_copy_graphics_fns: invalid graphics type");
  }
  EXPECT_EQ(w->graph_fns.show_window(w), 0) << "the table stays all no-ops";
  tvri_destroy_window_context(w);

  tvri_set_graphics_type(0);
  // Without graphics the wrappers answer 0 and never reach the slot.
  EXPECT_EQ(tvri_window_process_exposures(tvriRef(dummy)), 0);
  EXPECT_EQ(tvri_window_release_textures(dummy->id, nullptr), 0);
  EXPECT_EQ(tvri_get_window_image(dummy->id), nullptr);
  tvri_destroy_driver_window(dummy);
  tvri_set_graphics_type(saved);
}

// The windows answer the window case of the screen's pixel size: outside a
// started library their read check refuses.
TEST(ScreenDefaults, AWindowOutsideAStartedLibraryIsRefused) {
  itvrActivityRegister();
  int dummy;
  double x = 0, y = 0;
  EXPECT_EQ(TvrWindowGetPixelSize(&dummy, &x, &y), TVR_FAILED);
  EXPECT_EQ(TvrWindowGetPixelSize(nullptr, nullptr, &y), TVR_NULL_OUTPUT);
}

}  // namespace
