// Driver windows: ids, the list and lookups; what a memory window refuses.
// A software window takes the software device's drawing functions, so these
// run over the device layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basictk/report/dbg_err.h"
#include "basictk/report/tests/report_capture.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/activity/tvr_graph.h"
#include "tvr/tvrtoolkit/activity/tvr_gtype.h"
#include "tvr/tvrtoolkit/activity/tvr_events.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/core/tvr_callback.h"

namespace {

using Reports = CrashReports;

class DriverWindows : public LibraryTest {};

// Three windows show that ids rise by two and are not reused: a gets 3001 and b 3003, and after a
// is destroyed c gets 3005 rather than 3001.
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
  // With a gone, the first id moves on to b, the oldest window left.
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
  // Each kind of bad id has its own reports: 0 is silent, a negative id is reported twice, a
  // destroyed window's id is stale, and an odd id that was never given out is just bad.
  const Lookup kLookups[] = {
      {0, {}},
      {-1, {"tvri_get_window_address: id = -1", "tvri_get_window_address: bad handle"}},
      {3001, {"tvri_get_window_address: stale handle"}},
      {4001, {"tvri_get_window_address: bad handle"}},
  };
  for (const Lookup& l : kLookups) {
    SCOPED_TRACE(l.id);
    // Cleared for each case, so the comparison sees only the reports of that lookup.
    reports.clear();
    EXPECT_EQ(tvri_get_window_address(l.id), nullptr);
    EXPECT_EQ(reports.list(), l.reports);
  }
  EXPECT_EQ(tvri_is_window_valid(3003), 1);
  EXPECT_EQ(tvri_is_window_valid(3001), 0);
  EXPECT_EQ(tvri_is_window_valid(0), 0);
  reports.clear();
  // 3002 is even, so it is not an id, and it matches no window record either. The check answers 0
  // and files one report.
  EXPECT_EQ(tvri_is_window_valid(3002), 0);
  EXPECT_EQ(reports.list().size(), 1u);
  // This check takes a record's reference as well as an id.
  EXPECT_EQ(itvrWindowIsValid(tvriRef(b)), 1);
  EXPECT_EQ(itvrWindowIsValid(3001), 0);
  tvri_destroy_driver_window(b);
  tvri_destroy_driver_window(c);
}

// Callbacks go to screen windows: a memory window refuses every kind that a
// screen window takes.
TEST_F(DriverWindows, AMemoryWindowTakesNoCallbacks) {
  TvrWindow* mem = nullptr;
  // The window is made once and must refuse every case in turn, so a refusal may not depend on the
  // one before.
  ASSERT_EQ(TvrMemWindowCreate(&mem, 2.0, 1.5, 0), TVR_OK);
  struct Case {
    const char* name;
    int32_t kind, mask;
  } const kCases[] = {
      {"device motion", TVR_CB_DEVICE, 0x1F},    {"device buttons", TVR_CB_DEVICE, 0x7FE0},
      {"device both", TVR_CB_DEVICE, 0x7FFF},    {"input", TVR_CB_WINDOW_EVENT, 0x1},
      {"wheel", TVR_CB_KIND2, 0x2000},           {"time", TVR_CB_TIME, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrCallback* cb = nullptr;
    ASSERT_EQ(TvrCallbackCreate(&cb, c.kind), TVR_OK);
    cb->event_mask = c.mask;
    EXPECT_EQ(TvrWindowAddCallback(mem, cb), TVR_WRONG_TYPE);
    // A refused callback still belongs to the test, which has to delete it.
    EXPECT_EQ(TvrCallbackDelete(cb), TVR_OK);
  }
  EXPECT_EQ(TvrWindowDelete(mem), TVR_OK);
}

}  // namespace
