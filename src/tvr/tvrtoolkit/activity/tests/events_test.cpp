// Input events reach window callbacks by kind, mask and priority.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basictk/ctmemmgr/xar.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_callback.h"
#include "tvr/tvrtoolkit/activity/tvr_events.h"
#include "tvr/tvrtoolkit/activity/tvr_graph.h"
#include "tvr/tvrtoolkit/activity/tvr_gtype.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// What one callback does when called.
struct Behaviour {
  int32_t mask;
  int32_t priority;
  int answer;             // 0 consumes
  bool remove_self = false;
};

struct Call {
  int index;
  uint32_t bits;
  bool operator==(const Call&) const = default;
};

struct Log {
  std::vector<Call> calls;
  TvrWindow* window = nullptr;
  std::vector<TvrCallback*> cbs;
  std::vector<Behaviour> behaviours;
  int index_of(TvrCallback* cb) const {
    for (size_t i = 0; i < cbs.size(); ++i)
      if (cbs[i] == cb) return static_cast<int>(i);
    return -1;
  }
};
Log* g_log;

int input_cb(TvrWindow* w, const double*, uint32_t bits, int32_t, TvrCallback* cb) {
  int i = g_log->index_of(cb);
  g_log->calls.push_back({i, bits});
  if (g_log->behaviours[i].remove_self) {
    EXPECT_EQ(TvrWindowRemoveCallback(w, cb), TVR_OK);
  }
  return g_log->behaviours[i].answer;
}
int wheel_cb(TvrWindow*, int16_t value, uint32_t bits, int32_t mods, TvrCallback* cb) {
  int i = g_log->index_of(cb);
  g_log->calls.push_back({i, bits | (static_cast<uint32_t>(value) << 16)});
  EXPECT_EQ(mods & ~0xB0000, 0);
  return g_log->behaviours[i].answer;
}
double g_axes[6];
int device_cb(TvrWindow*, uint32_t bits, const double* axes, uint32_t, int32_t, TvrCallback* cb) {
  int i = g_log->index_of(cb);
  g_log->calls.push_back({i, bits});
  for (int k = 0; k < 6; ++k) g_axes[k] = axes[k];
  return g_log->behaviours[i].answer;
}

class Events : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    itvrSetScreenSize(1300, 1000);
    ASSERT_EQ(TvrWindowCreate(&log_.window, 77, 3.0, 2.0, 0, 0.0, 0.0), TVR_OK);
    g_log = &log_;
  }
  void TearDown() override {
    for (TvrCallback* cb : log_.cbs) TvrCallbackDelete(cb);
    g_log = nullptr;
    LibraryTest::TearDown();
  }
  TvrCallback* add(int32_t kind, const Behaviour& s) {
    TvrCallback* cb = nullptr;
    EXPECT_EQ(TvrCallbackCreate(&cb, kind), TVR_OK);
    cb->event_mask = s.mask;
    cb->priority = s.priority;
    cb->event_fn = reinterpret_cast<TvrCallbackFn>(reinterpret_cast<void (*)()>(input_cb));
    cb->kind2_fn = reinterpret_cast<TvrCallbackFn>(reinterpret_cast<void (*)()>(wheel_cb));
    cb->device_fn = reinterpret_cast<TvrCallbackFn>(reinterpret_cast<void (*)()>(device_cb));
    log_.cbs.push_back(cb);
    log_.behaviours.push_back(s);
    return cb;
  }
  // The pixel that lands on window point p.
  void pixel_of(double ux, double uy, double* px, double* py) {
    const auto& m = log_.window->matrices.to_device.matrix;
    *px = ux * m[0][0] + uy * m[1][0] + m[3][0];
    *py = ux * m[0][1] + uy * m[1][1] + m[3][1];
  }
  TvrEventRecord pointer(double ux, double uy, int32_t button, int32_t wheel = 0) {
    TvrEventRecord e{};
    e.kind = TVR_EVENT_POINTER;
    pixel_of(ux, uy, &e.pointer.x, &e.pointer.y);
    e.pointer.button = button;
    e.pointer.wheel = wheel;
    return e;
  }
  Log log_;
};

TEST_F(Events, PointerDispatchByMaskAndLevel) {
  struct Case {
    const char* name;
    std::vector<Behaviour> callbacks;  // oldest first
    double last[2];               // lastPointer before the event
    double at[2];
    int32_t button, wheel;
    std::vector<Call> calls;      // index into callbacks
    int result;
    int left;                     // entries after the event
  };
  const Case kCases[] = {
      {"move without buttons, same place", {{0xC0, 50, 1}}, {0.5, 0.25}, {0.5, 0.25}, 0, 0,
       {{0, 0xC0}}, 0, 1},
      {"move in x only", {{0xC0, 50, 1}}, {0.0, 0.25}, {0.5, 0.25}, 0, 0, {{0, 0x40}}, 0, 1},
      {"move in y only", {{0xC0, 50, 1}}, {0.5, 0.0}, {0.5, 0.25}, 0, 0, {{0, 0x80}}, 0, 1},
      {"press at a new place; 0x1 leaves 0xC0 to the older one",
       {{0xC0, 50, 0}, {0x1, 50, 0}}, {0, 0}, {0.5, 0.25}, 1, 0,
       {{1, 0xC1}, {0, 0xC0}}, 1, 2},
      {"press consumed in full stops the older ones", {{0xC1, 50, 1}, {0xC1, 50, 0}}, {0, 0},
       {0.5, 0.25}, 1, 0, {{1, 0xC1}}, 1, 2},
      {"higher level first, whatever the age", {{0xC0, 200, 1}, {0xC0, 50, 1}}, {0, 0},
       {0.5, 0.25}, 0, 0, {{0, 0xC0}, {1, 0xC0}}, 0, 2},
      {"priority 60 is never called", {{0xFFFF, 60, 0}, {0xC0, 50, 1}}, {0, 0}, {0.5, 0.25},
       0, 0, {{1, 0xC0}}, 0, 2},
      {"double click and release bits", {{0x108, 50, 1}}, {0.5, 0.25}, {0.5, 0.25}, 64, 0,
       {{0, 0x100}}, 0, 1},
      {"unknown button code gives motion bits", {{0xC0, 50, 1}}, {0.5, 0.25}, {0.5, 0.25},
       3, 0, {{0, 0xC0}}, 0, 1},
      {"positive wheel", {{0x3000, 50, 0}}, {0.5, 0.25}, {0.5, 0.25}, 0, 5, {{0, 0x2000}}, 1, 1},
      {"negative wheel", {{0x3000, 50, 0}}, {0.5, 0.25}, {0.5, 0.25}, 0, -5, {{0, 0x1000}}, 1,
       1},
      {"removal during dispatch compacts afterwards", {{0xC0, 50, 1}, {0xC0, 50, 1, true}},
       {0, 0}, {0.5, 0.25}, 0, 0, {{1, 0xC0}, {0, 0xC0}}, 0, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const Behaviour& s : c.callbacks)
      ASSERT_EQ(TvrWindowAddCallback(log_.window, add(TVR_CB_WINDOW_EVENT, s)), TVR_OK);
    log_.window->last_pointer[0] = c.last[0];
    log_.window->last_pointer[1] = c.last[1];
    TvrEventRecord e = pointer(c.at[0], c.at[1], c.button, c.wheel);
    EXPECT_EQ(TvrWindowProcessEvent(&e, log_.window), c.result);
    EXPECT_EQ(log_.calls, c.calls);
    EXPECT_NEAR(log_.window->last_pointer[0], c.at[0], 1e-12);
    EXPECT_NEAR(log_.window->last_pointer[1], c.at[1], 1e-12);
    EXPECT_EQ(XAR_COUNT(&log_.window->callback_lists[0]), c.left);
    for (TvrCallback* cb : log_.cbs) {
      TvrWindowRemoveCallback(log_.window, cb);
      TvrCallbackDelete(cb);
    }
    log_.cbs.clear();
    log_.behaviours.clear();
    log_.calls.clear();
    // An emptied list costs no call; the next case starts clean.
    TvrEventRecord again = pointer(0, 0, 0);
    EXPECT_EQ(TvrWindowProcessEvent(&again, log_.window), 0);
    EXPECT_EQ(XAR_COUNT(&log_.window->callback_lists[0]), 0);
  }
}

TEST_F(Events, EventThresholdSkipsLowLevels) {
  add(TVR_CB_WINDOW_EVENT, {0xC0, 200, 1});
  add(TVR_CB_WINDOW_EVENT, {0xC0, 50, 1});
  for (TvrCallback* cb : log_.cbs) ASSERT_EQ(TvrWindowAddCallback(log_.window, cb), TVR_OK);
  itvrGetContext()->event_word = 100;
  TvrEventRecord e = pointer(0.5, 0.5, 0);
  EXPECT_EQ(TvrWindowProcessEvent(&e, log_.window), 0);
  EXPECT_EQ(log_.calls, (std::vector<Call>{{0, 0xC0}}));
}

TEST_F(Events, RoutingAndWheelAndDevice) {
  TvrCallback* wheel = add(TVR_CB_KIND2, {0x1000, 0, 0});
  TvrCallback* dev_old = add(TVR_CB_DEVICE, {0x7FFF, 0, 0});
  TvrCallback* dev_new = add(TVR_CB_DEVICE, {0x1F, 0, 1});
  ASSERT_EQ(TvrWindowAddCallback(log_.window, wheel), TVR_OK);
  ASSERT_EQ(TvrWindowAddCallback(log_.window, dev_old), TVR_OK);
  ASSERT_EQ(TvrWindowAddCallback(log_.window, dev_new), TVR_OK);
  const int32_t id = log_.window->driver_window->id;

  struct Case {
    const char* name;
    TvrEventRecord event;
    std::vector<Call> calls;
    int result;
  };
  TvrEventRecord step_one{}, step_other{}, motion{}, button{}, kind4{}, kind1{}, stale{}, zero{};
  step_one.kind = step_other.kind = TVR_EVENT_WHEEL;
  step_one.wheel = {512, 1};
  step_other.wheel = {512, -1};
  motion.kind = button.kind = TVR_EVENT_DEVICE;
  motion.device = {{1, 2, 3, 4, 5, 6}, -1};
  button.device = {{0, 0, 0, 0, 0, 0}, 3};
  kind4.kind = TVR_EVENT_REFUSED;
  kind1.kind = TVR_EVENT_IGNORED;
  stale.kind = zero.kind = TVR_EVENT_POINTER;
  for (TvrEventRecord* e : {&step_one, &step_other, &motion, &button, &kind4, &kind1})
    e->windowId = id;
  stale.windowId = id + 2;  // never handed out
  zero.windowId = 0;
  const Case kCases[] = {
      {"wheel step 1", step_one, {{0, 0x1000 | (512u << 16)}}, 1},
      {"wheel step -1 matches no mask", step_other, {}, 0},
      {"device motion, newest first", motion, {{2, 0x1F}, {1, 0x1F}}, 1},
      {"device button to the button mask only", button, {{1, 0x20u << 3}}, 1},
      {"kind 4 is ignored", kind4, {}, 0},
      {"kind 1 is ignored", kind1, {}, 0},
      {"stale driver window id", stale, {}, 0},
      {"no driver window id", zero, {}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    log_.calls.clear();
    TvrEventRecord e = c.event;
    EXPECT_EQ(tvri_process_event(&e), c.result);
    EXPECT_EQ(log_.calls, c.calls);
  }
  // The axes reach the callback reordered and signed.
  TvrEventRecord e = motion;
  tvri_process_event(&e);
  const double want[6] = {1, 2, -3, -5, -4, 6};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(g_axes[k], want[k]) << k;
}

TEST_F(Events, AttachRules) {
  struct Case {
    const char* name;
    int32_t kind, mask;
    TvrStatus add;
  };
  const Case kCases[] = {
      {"device mask 0x12", TVR_CB_DEVICE, 0x12, TVR_INVALID},
      {"device motion", TVR_CB_DEVICE, 0x1F, TVR_OK},
      {"device buttons", TVR_CB_DEVICE, 0x7FE0, TVR_OK},
      {"device both", TVR_CB_DEVICE, 0x7FFF, TVR_OK},
      {"input without input bits", TVR_CB_WINDOW_EVENT, 0x800, TVR_INVALID},
      {"input", TVR_CB_WINDOW_EVENT, 0x1, TVR_OK},
      {"wheel without wheel bits", TVR_CB_KIND2, 0xC0, TVR_INVALID},
      {"wheel", TVR_CB_KIND2, 0x2000, TVR_OK},
      {"time with a mask", TVR_CB_TIME, 0x1, TVR_INVALID},
      {"time", TVR_CB_TIME, 0, TVR_OK},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrCallback* cb = add(c.kind, {c.mask, 50, 1});
    EXPECT_EQ(TvrWindowAddCallback(log_.window, cb), c.add);
    if (c.add == TVR_OK) {
      EXPECT_EQ(TvrWindowAddCallback(log_.window, cb), TVR_OK);  // kept once
      EXPECT_EQ(TvrWindowRemoveCallback(log_.window, cb), TVR_OK);
    }
    EXPECT_EQ(TvrWindowRemoveCallback(log_.window, cb), TVR_INVALID);
  }
  int32_t n = -1;
  itvrWindowTimeCallbacks(log_.window, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(TvrWindowAddCallback(log_.window, nullptr), TVR_FAILED);
  EXPECT_EQ(itvrWindowAddTimeCallback(log_.window, log_.cbs[0]), TVR_WRONG_TYPE);
}

struct FnLog {
  std::vector<std::string> calls;
  double region[4];
  double reshape[4];
};
int expose_a(TvrWindow*, const double* r, void* d) {
  auto* l = static_cast<FnLog*>(d);
  l->calls.push_back("a");
  for (int k = 0; k < 4; ++k) l->region[k] = r[k];
  return 1;
}
int expose_b(TvrWindow*, const double*, void* d) {
  static_cast<FnLog*>(d)->calls.push_back("b");
  return 0;
}
int reshape_a(TvrWindow*, double x, double y, int32_t kind, double w, double h, void* d) {
  auto* l = static_cast<FnLog*>(d);
  l->calls.push_back("reshape" + std::to_string(kind));
  l->reshape[0] = x, l->reshape[1] = y, l->reshape[2] = w, l->reshape[3] = h;
  return 0;
}
int notify_a(TvrWindow*, void* d) {
  static_cast<FnLog*>(d)->calls.push_back("notify");
  return 1;
}

TEST_F(Events, FunctionLists) {
  TvrWindow* w = log_.window;
  FnLog first, log;
  EXPECT_EQ(TvrWindowRemoveExposeCallback(w, expose_a), TVR_INVALID);  // never made
  ASSERT_EQ(TvrWindowAddExposeCallback(w, expose_a, &first), TVR_OK);
  ASSERT_EQ(TvrWindowAddExposeCallback(w, expose_b, &log), TVR_OK);
  ASSERT_EQ(TvrWindowAddExposeCallback(w, expose_a, &log), TVR_OK);  // one entry, newest data
  const int32_t id = w->driver_window->id;
  // a is newest now and goes on; b consumes.
  EXPECT_EQ(itvrWindowDispatchExpose(id, 0, 0, 130, 100), 0);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(first.calls.empty());
  double x0, y0, x1, y1;
  const auto& m = w->matrices.from_device.matrix;
  x0 = m[3][0], y0 = m[3][1];
  x1 = 130 * m[0][0] + 100 * m[1][0] + m[3][0];
  y1 = 130 * m[0][1] + 100 * m[1][1] + m[3][1];
  EXPECT_DOUBLE_EQ(log.region[0], std::min(x0, x1));
  EXPECT_DOUBLE_EQ(log.region[1], std::min(y0, y1));
  EXPECT_DOUBLE_EQ(log.region[2], std::max(x0, x1));
  EXPECT_DOUBLE_EQ(log.region[3], std::max(y0, y1));
  EXPECT_EQ(itvrWindowDispatchExpose(id + 2, 0, 0, 1, 1), 0);  // stale id: dropped
  EXPECT_EQ(TvrWindowRemoveExposeCallback(w, expose_b), TVR_OK);
  EXPECT_EQ(TvrWindowRemoveExposeCallback(w, expose_b), TVR_INVALID);

  log.calls.clear();
  ASSERT_EQ(TvrWindowAddReshapeCallback(w, reshape_a, &log), TVR_OK);
  TvrReshapeRecord r{w, 10, 20, 100, 50};
  EXPECT_EQ(itvrWindowDispatchReshape(&r), 0);
  double px, py;
  itvrWindowPixelSize(w, &px, &py);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"reshape2"}));
  EXPECT_DOUBLE_EQ(log.reshape[2], 100 * px);
  EXPECT_DOUBLE_EQ(log.reshape[3], 50 * py);

  log.calls.clear();
  ASSERT_EQ(TvrWindowAddNotifyCallback(w, notify_a, &log), TVR_OK);
  ASSERT_EQ(TvrWindowAddDestroyCallback(w, notify_a, &log), TVR_OK);
  TvrEventRecord e{};
  e.kind = TVR_EVENT_NOTIFY;
  EXPECT_EQ(TvrWindowProcessEvent(&e, w), 1);
  EXPECT_EQ(itvrWindowDispatchDestroy(w), 0);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"notify", "notify"}));
  EXPECT_EQ(TvrWindowRemoveDestroyCallback(w, notify_a), TVR_OK);
  EXPECT_EQ(TvrWindowRemoveNotifyCallback(w, notify_a), TVR_OK);
}

}  // namespace
