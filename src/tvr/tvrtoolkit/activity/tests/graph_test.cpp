// Driver windows: ids, the list, lookups, the dummy window and the
// wrappers that depend on the graphics type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basictk/report/dbg_err.h"
#include "basictk/report/tests/report_capture.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/activity/tvr_graph.h"
#include "tvr/tvrtoolkit/activity/tvr_gtype.h"

namespace {

using Reports = CrashReports;

class DriverWindows : public LibraryTest {};

TEST_F(DriverWindows, IdsAreOddAndNeverGivenTwice) {
  ASSERT_EQ(tvri_get_graphics_type(), 0);
  tvri_window* a = nullptr;
  tvri_window* b = nullptr;
  tvri_window* c = nullptr;
  static const wchar16 kName[] = u"w";
  EXPECT_EQ(tvri_create_window_context(kName, 0, 0, nullptr, &a), 3001);
  EXPECT_EQ(tvri_create_window_context(kName, 1, 0, nullptr, &b), 3003);
  EXPECT_EQ(tvri_first_window_id(), 3001);
  ASSERT_NE(a->device_data, nullptr) << "no-graphics create_window makes the device data";
  EXPECT_EQ(tvri_destroy_driver_window(a), 0);
  EXPECT_EQ(tvri_create_window_context(kName, 0, 0, nullptr, &c), 3005);
  EXPECT_EQ(tvri_first_window_id(), 3003);

  Reports reports;
  EXPECT_EQ(tvri_get_window_address(3003), b);
  EXPECT_EQ(tvri_resolve_window(tvriRef(c)), c) << "an even value is the record itself";
  EXPECT_EQ(tvri_resolve_window(3005), c);
  EXPECT_TRUE(reports.list().empty());

  struct Lookup {
    int32_t id;
    std::vector<std::string> reports;
  };
  const Lookup kLookups[] = {
      {0, {}},
      {-1, {"tvri_get_window_address: id = -1", "tvri_get_window_address: bad handle"}},
      {3001, {"tvri_get_window_address: stale handle"}},
      {4001, {"tvri_get_window_address: bad handle"}},
  };
  for (const Lookup& l : kLookups) {
    SCOPED_TRACE(l.id);
    reports.clear();
    EXPECT_EQ(tvri_get_window_address(l.id), nullptr);
    EXPECT_EQ(reports.list(), l.reports);
  }
  EXPECT_EQ(tvri_is_window_valid(3003), 1);
  EXPECT_EQ(tvri_is_window_valid(3001), 0);
  EXPECT_EQ(tvri_is_window_valid(0), 0);
  reports.clear();
  EXPECT_EQ(tvri_is_window_valid(3002), 0);
  EXPECT_EQ(reports.list().size(), 1u);
  EXPECT_EQ(itvrWindowIsValid(tvriRef(b)), 1);
  EXPECT_EQ(itvrWindowIsValid(3001), 0);
  tvri_destroy_driver_window(b);
  tvri_destroy_driver_window(c);
}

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

}  // namespace
