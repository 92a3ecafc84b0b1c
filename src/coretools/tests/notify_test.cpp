/*
 * Exercises a registry of callbacks in which an application key and an event number together
 * select a list of attached functions. The tests add applications, attach functions with a data
 * value, and then look at the list through Walk, through the has query or by calling the event.
 * The registry is global state, so the fixture resets it around each test; that is why keys start
 * at 0 again. Callbacks and release routines leave their traces in g_calls and g_released, which
 * SetUp clears as well.
 */
#include "coretools/notify.h"

#include <gtest/gtest.h>

#include <vector>

#include "core_misc_reports.h"

namespace {

std::vector<int> g_calls;
// Packs both arguments into one number, so the log shows order, data and id together: data 2 with
// id 1 gives 201.
void F0(int id, intptr_t data) { g_calls.push_back(static_cast<int>(data) * 100 + id); }
void F1(int id, intptr_t data) { g_calls.push_back(static_cast<int>(data) * 100 + id); }
// Not attached by any test; it serves as the function that lookups and removals must fail to find.
void F2(int, intptr_t) {}

int g_released = 0;
// Sums the data values, so the total tells which entries were released and not just how many.
void Release(intptr_t* data) { g_released += static_cast<int>(*data); }
const VykNotifyRelease kRelease = {Release};

class NotifyTest : public testing::Test {
 protected:
  void SetUp() override {
    vyk_notification_reset();
    g_calls.clear();
    g_released = 0;
  }
  void TearDown() override { vyk_notification_reset(); }
  // Returns the ids in visiting order without running the attached functions, so g_calls stays
  // untouched.
  std::vector<int> Walk(int key, int event) {
    std::vector<int> ids;
    Vyk_notify_pos pos;
    vyk_notifications_init_loop(key, event, &pos);
    VykNotifyFunc f;
    int id;
    intptr_t data;
    while (vyk_notifications_get_next(key, event, &pos, &f, &id, &data)) ids.push_back(id);
    return ids;
  }
};

TEST_F(NotifyTest, ApplicationsGetKeysInOrderAndNamesAreChecked) {
  EXPECT_EQ(vyk_notification_add_application("first"), 0);
  EXPECT_EQ(vyk_notification_add_application("second"), 1);
  ReportCapture cap;
  EXPECT_EQ(vyk_notification_add_application("first"), -1);
  EXPECT_EQ(vyk_notification_add_application("  \t"), -1);
  EXPECT_EQ(vyk_notification_add_application(nullptr), -1);
  std::string out = cap.Take();
  EXPECT_NE(out.find("attempted to duplicate application name first!"), std::string::npos);
  EXPECT_NE(out.find("invalid app_name"), std::string::npos);
  // The three refused names used up no key, so this one gets 2.
  EXPECT_EQ(vyk_notification_add_application("First"), 2);  // exact comparison
}

TEST_F(NotifyTest, AttachGrowsEventsAndGivesGrowingIds) {
  int key = vyk_notification_add_application("app");
  EXPECT_EQ(vyk_notification_add(key, 5, F0, 1, nullptr), 0);
  EXPECT_EQ(vyk_notification_add(key, 5, F1, 2, nullptr), 1);
  EXPECT_EQ(vyk_notification_add(key, 5, F0, 3, nullptr), 2);
  EXPECT_EQ(vyk_notification_add(key, 0, F0, 1, nullptr), 0);  // events 0..5 exist, own ids
  EXPECT_EQ(Walk(key, 5), (std::vector<int>{0, 1, 2}));
  // Attaching to event 5 created the events below it too; event 3 exists but is empty.
  EXPECT_TRUE(Walk(key, 3).empty());
  EXPECT_EQ(vyk_notification_has(key, 5, F1), 1);
  EXPECT_EQ(vyk_notification_has(key, 5, F2), 0);
  EXPECT_EQ(vyk_notification_has(key, 3, F0), 0);
  vyk_notifications_call(key, 5);
  EXPECT_EQ(g_calls, (std::vector<int>{100, 201, 302}));
  ReportCapture cap;
  EXPECT_EQ(vyk_notification_add(key, 5, nullptr, 0, nullptr), -1);
  EXPECT_EQ(vyk_notification_add(9, 5, F0, 0, nullptr), -1);
  std::string out = cap.Take();
  EXPECT_NE(out.find("invalid NULL function"), std::string::npos);
  EXPECT_NE(out.find("invalid application key 9"), std::string::npos);
}

TEST_F(NotifyTest, RemovalByFunctionTakesTheLastAndRunsTheRelease) {
  int key = vyk_notification_add_application("app");
  vyk_notification_add(key, 1, F0, 10, &kRelease);
  vyk_notification_add(key, 1, F1, 20, &kRelease);
  vyk_notification_add(key, 1, F0, 30, &kRelease);
  vyk_notification_remove(key, 1, F0);
  // F0 is attached as ids 0 and 2. Data 30 belongs to id 2, so the later entry went and id 0
  // stays.
  EXPECT_EQ(g_released, 30);
  EXPECT_EQ(Walk(key, 1), (std::vector<int>{0, 1}));
  vyk_notification_remove_id(key, 1, 0);
  // Removing id 0 by its id releases its data 10, on top of the 30 from before.
  EXPECT_EQ(g_released, 40);
  EXPECT_EQ(Walk(key, 1), (std::vector<int>{1}));
  ReportCapture cap;
  // Three different misses: a function not attached, an id not given out and an event beyond those
  // created. Each has its own message.
  vyk_notification_remove(key, 1, F2);
  vyk_notification_remove_id(key, 1, 7);
  vyk_notification_remove(key, 8, F0);
  std::string out = cap.Take();
  EXPECT_NE(out.find("failed to find func to remove"), std::string::npos);
  EXPECT_NE(out.find("notify id 7 not found"), std::string::npos);
  EXPECT_NE(out.find("event_id 8 was never defined?"), std::string::npos);
}

TEST_F(NotifyTest, WalkSurvivesAttachAndDetachOnTheWay) {
  int key = vyk_notification_add_application("app");
  for (int i = 0; i < 4; ++i) vyk_notification_add(key, 2, F0, i, nullptr);
  Vyk_notify_pos pos;
  vyk_notifications_init_loop(key, 2, &pos);
  VykNotifyFunc f;
  int id;
  intptr_t data;
  ASSERT_EQ(vyk_notifications_get_next(key, 2, &pos, &f, &id, &data), 1);
  EXPECT_EQ(id, 0);
  // The walk stands on id 0 here, so its position must not depend on the entry that followed.
  vyk_notification_remove_id(key, 2, 1);  // the next one goes away
  ASSERT_EQ(vyk_notifications_get_next(key, 2, &pos, &f, &id, &data), 1);
  EXPECT_EQ(id, 2);
  vyk_notification_remove_id(key, 2, 2);  // the current one goes away
  // Two entries are left, yet the new id is 4 and not 2: ids of removed entries are not given out
  // again, which lets a walk tell new entries from visited ones.
  vyk_notification_add(key, 2, F1, 9, nullptr);  // id 4, still visited
  ASSERT_EQ(vyk_notifications_get_next(key, 2, &pos, &f, &id, &data), 1);
  EXPECT_EQ(id, 3);
  ASSERT_EQ(vyk_notifications_get_next(key, 2, &pos, &f, &id, &data), 1);
  EXPECT_EQ(id, 4);
  EXPECT_EQ(f, F1);
  EXPECT_EQ(data, 9);
  EXPECT_EQ(vyk_notifications_get_next(key, 2, &pos, &f, &id, &data), 0);
  // The end of the walk also resets the outputs and the position, so no stale function or id is
  // left behind.
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(pos.index, -1);
  EXPECT_EQ(pos.last_id, -1);
  // Bad key or event: 0 silently.
  EXPECT_EQ(vyk_notifications_get_next(7, 2, &pos, &f, &id, &data), 0);
  EXPECT_EQ(vyk_notifications_get_next(key, 99, &pos, &f, &id, &data), 0);
}

}  // namespace
