// Windows on the null device: creation, sizes, type rows, the activity
// stack and its brackets, the null device's tables, detaching and deletion;
// the public view calls and the documents of the context.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tvr/tvrtoolkit/print/tvr_export.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorpack.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_window_int.h"

namespace {

// Turns the library's recorded status text into a string for comparison. It reads whatever was
// recorded last, so tests that loop or push repeatedly first call tvrSetStatus(TVR_OK, nullptr) to
// keep an older message from passing as the new one.
std::string status_message() {
  char buffer[TVR_STATUS_MESSAGE_SIZE];
  tvrGetStatusMessage(buffer, sizeof buffer);
  return buffer;
}

// The activity kinds on a window's stack, bottom first.
std::vector<int32_t> stack_kinds(const TvrWindow* w) {
  std::vector<int32_t> kinds;
  // stack_top is the index of the top entry, not a count, hence the <=. An emptied stack has
  // stack_top -1 and gives an empty vector.
  for (int32_t i = 0; i <= w->stack_top; ++i) kinds.push_back(w->stack[i]->activity);
  return kinds;
}

// A started library with a screen of 1300 by 1000 pixels (13 by 10 units).
class Windows : public LibraryTest {
 protected:
  // The base set-up must come first, since it starts the library that the screen size is then
  // given to. The size fixes one pixel at 13 / 1300 = 0.01 units, and the pixel counts and extents
  // expected in these tests follow from that. A failed ASSERT here makes the framework skip the
  // test body.
  void SetUp() override {
    LibraryTest::SetUp();
    itvrSetScreenSize(1300, 1000);
    ASSERT_EQ(tvri_get_graphics_type(), 0) << "no display driver is bound in this build";
  }
  // The default size comes to 200 by 150 pixels. It checks with EXPECT because an ASSERT cannot be
  // used in a function that returns a value, so a failed creation comes back as null and the
  // caller has to notice. Callers may leave the window undeleted; shutdown collects it.
  TvrWindow* mem_window(double w = 2.0, double h = 1.5) {
    TvrWindow* window = nullptr;
    EXPECT_EQ(TvrMemWindowCreate(&window, w, h, 0), TVR_OK);
    return window;
  }
  // Makes a window of 300 by 200 pixels at a position given in units. The parent 77 stands for no
  // real host window; it is a number that TypeRowsSeparateScreenCalls finds again in
  // native_window.
  TvrWindow* screen_window(double x = 0.0, double y = 0.0, TvrNativeHandle parent = 77) {
    TvrWindow* window = nullptr;
    EXPECT_EQ(TvrWindowCreate(&window, parent, 3.0, 2.0, 0, x, y), TVR_OK);
    return window;
  }
};

TEST_F(Windows, ExtentsSnapToWholePixels) {
  struct Case {
    double ex, ey;
    TvrStatus rc;
    int32_t width, height;
    double extent_x;
  };
  // Sizes round to the nearest pixel at 100 pixels per unit, and the extent read back is the
  // rounded one. 1.004 units is 100.4 pixels, so 100 pixels and 1.0 units; 0.005 is half a pixel
  // and rounds up to 1 pixel, or 0.01 units. 0.004 is 0.4 of a pixel and rounds to 0, which is
  // refused in either direction.
  const Case kCases[] = {
      {1.004, 1.0, TVR_OK, 100, 100, 1.0},
      {0.005, 0.005, TVR_OK, 1, 1, 0.01},
      {0.004, 1.0, TVR_INVALID, 0, 0, 0.0},  // below half a pixel
      {1.0, 0.004, TVR_INVALID, 0, 0, 0.0},
      {13.0, 10.0, TVR_OK, 1300, 1000, 13.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.ex);
    TvrWindow* w = nullptr;
    ASSERT_EQ(itvrMemWindowCreate(&w, c.ex, c.ey, 0), c.rc);
    if (c.rc != TVR_OK) {
      EXPECT_EQ(w, nullptr);
      // The same refusal has two codes: the internal creation says TVR_INVALID, while the public
      // call reports plain TVR_FAILED.
      EXPECT_EQ(TvrMemWindowCreate(&w, c.ex, c.ey, 0), TVR_FAILED);
      continue;
    }
    double x = 0, y = 0;
    EXPECT_EQ(TvrWindowGetExtent(w, &x, &y), TVR_OK);
    EXPECT_NEAR(x, c.extent_x, 1e-12);
    EXPECT_EQ(w->matrices.width, c.width);
    EXPECT_EQ(w->matrices.height, c.height);
    double px = 0, py = 0;
    // The pixel size comes from the screen, so it is the same 0.01 for a window of one pixel as
    // for one that fills the screen.
    EXPECT_EQ(itvrWindowPixelSize(w, &px, &py), TVR_OK);
    EXPECT_NEAR(px, 0.01, 1e-15);
    EXPECT_NEAR(py, 0.01, 1e-15);
    EXPECT_EQ(itvrWindowDelete(w), TVR_OK);
  }
}

TEST_F(Windows, NewWindowState) {
  TvrWindow* w = mem_window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->device_kind, TVR_DRAWPLATFORM_NODEVICE);
  EXPECT_EQ(stack_kinds(w), std::vector<int32_t>{TVR_ACTIVITY_DRAW_FOREGROUND});
  // The window starts with its own device activity for the foreground as the single stack entry,
  // and current points at that same object, not at a copy.
  EXPECT_EQ(w->current, w->device_activities[0]);
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(w->device_activities[i], nullptr);
    ASSERT_NE(w->null_activities[i], nullptr);
    // Both tables are indexed by activity kind less one: slot 0 holds the foreground kind and slot
    // 1 the background kind. Other tests rely on this when they pick an activity by index.
    EXPECT_EQ(w->null_activities[i]->activity, i + 1);
    EXPECT_NE(w->device_activities[i], w->null_activities[i]) << "each has its own table";
  }
  EXPECT_EQ(w->selection_mode, 0xFFFFFFFFu);
  EXPECT_EQ(w->lod_scale_setting, 1.0);
  EXPECT_EQ(w->real_time, 0);
  EXPECT_EQ(w->redraw_set, 0);
  EXPECT_EQ(w->background_kind, 1);
  // The window keeps the packed colour with bit 0x20000000 cleared, so the bit has to be masked
  // off before the two can be compared.
  EXPECT_EQ(w->background_color,
            static_cast<uint32_t>(tvri_get_pack_color(3)) & ~0x20000000u);
  EXPECT_NE(w->background_image, nullptr);
  EXPECT_EQ(w->near_depth, -1000000.0);
  EXPECT_EQ(w->dirty, 1);
  ASSERT_NE(w->driver_window, nullptr);
  // The link runs both ways: the window holds its driver record and the record names the window as
  // owner. DetachDevice checks that this still holds after the record is replaced.
  EXPECT_EQ(w->driver_window->owner, w);
  EXPECT_EQ(w->driver_window->id % 2, 1);

  // Registered, in order.
  TvrWindow* second = mem_window();
  int32_t count = 0;
  // A null array argument asks for the count alone. With an array argument the caller receives a
  // list in creation order and has to release it with TvrArrayFree.
  EXPECT_EQ(TvrGetWindows(&count, nullptr), TVR_OK);
  EXPECT_EQ(count, 2);
  TvrArray array = nullptr;
  EXPECT_EQ(TvrGetWindows(&count, &array), TVR_OK);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(array[0], w);
  EXPECT_EQ(array[1], second);
  TvrArrayFree(&array);
  EXPECT_EQ(TvrWindowDelete(second), TVR_OK);
  EXPECT_EQ(TvrGetWindows(&count, nullptr), TVR_OK);
  EXPECT_EQ(count, 1);
}

// A host's window handle is a pointer-width word: one with bits above 32
// (and the 32-bit sign bit set) reaches the window and its driver record
// unchanged, neither cut nor sign-extended.
TEST_F(Windows, AHostHandleKeepsEveryBit) {
  // The value is 0x5A0080000001. Cutting it to 32 bits would leave 0x80000001, and widening that
  // as a signed number would fill the upper half with ones; both differ from the original, so
  // either mistake fails the comparison.
  const TvrNativeHandle host = (TvrNativeHandle{0x5A} << 40) | 0x80000001u;
  TvrWindow* screen = screen_window(0.0, 0.0, host);
  ASSERT_NE(screen, nullptr);
  TvrNativeHandle parent = 0;
  ASSERT_EQ(TvrScreenWindowGetParent(screen, &parent), TVR_OK);
  EXPECT_EQ(parent, host);
  ASSERT_NE(screen->driver_window, nullptr);
  EXPECT_EQ(screen->driver_window->native_handle, host);
}

TEST_F(Windows, TypeRowsSeparateScreenCalls) {
  TvrWindow* mem = mem_window();
  TvrWindow* screen = screen_window(1.0, 0.5);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->device_kind, TVR_DRAWPLATFORM_NODEVICE) << "graphics type 0";
  EXPECT_EQ(screen->native_window, TvrNativeHandle{77});
  struct Case {
    TvrWindow* window;
    TvrStatus window_call, screen_call;
  };
  // A screen window passes the calls meant for windows in general as well as its own, whereas a
  // memory window is turned away from the screen calls by its type.
  const Case kCases[] = {{mem, TVR_OK, TVR_WRONG_TYPE}, {screen, TVR_OK, TVR_OK}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.window == mem ? "memory" : "screen");
    double x, y;
    EXPECT_EQ(TvrWindowGetExtent(c.window, &x, &y), c.window_call);
    EXPECT_EQ(TvrWindowStartFrame(c.window), c.window_call);
    EXPECT_EQ(TvrWindowEndFrame(c.window), c.window_call);
    EXPECT_EQ(TvrScreenWindowShow(c.window), c.screen_call);
    TvrNativeHandle parent = 0;
    EXPECT_EQ(TvrScreenWindowGetParent(c.window, &parent), c.screen_call);
  }
  TvrTypeInfo* row = tvrTypeRow(TVR_T_SCREEN_WINDOW);
  EXPECT_STREQ(row->name, "TVR_T_SCREEN_WINDOW");
  // This base type is the relation behind the table above: a screen window counts as a window, but
  // not the other way round.
  EXPECT_EQ(row->base_type, TVR_T_WINDOW);
  EXPECT_EQ(tvrTypeRow(TVR_T_MEM_WINDOW)->subtype, 4);
  EXPECT_STREQ(tvrTypeRow(TVR_T_PAD)->name, "TVR_T_PAD");
  // Ties the size in the type row to the real struct, so the two cannot drift apart unnoticed.
  EXPECT_EQ(tvrTypeRow(TVR_T_PAD)->instance_size, static_cast<int32_t>(sizeof(TvrPad)));
  int32_t kind = -1;
  EXPECT_EQ(TvrPadGetActivity(mem->current, &kind), TVR_OK);
  EXPECT_EQ(kind, TVR_ACTIVITY_DRAW_FOREGROUND);
  EXPECT_EQ(TvrPadGetActivity(mem->current, nullptr), TVR_NULL_OUTPUT);
  // The pointer is to a live object of another type, and the call reports the mismatch instead of
  // reading it as an activity.
  EXPECT_EQ(TvrPadGetActivity(reinterpret_cast<TvrPad*>(mem), &kind), TVR_WRONG_TYPE);

  // Positions snap to whole pixels; -99999 keeps a coordinate.
  double px = 0, py = 0;
  int32_t pk = 0;
  EXPECT_EQ(TvrScreenWindowGetPosition(screen, &pk, &px, &py), TVR_OK);
  EXPECT_EQ(pk, 2);
  EXPECT_NEAR(px, 1.0, 1e-12);
  EXPECT_NEAR(py, 0.5, 1e-12);
  EXPECT_EQ(TvrScreenWindowSetPosition(screen, -99999.0, -99999.0), TVR_OK);
  // Only x moves here: 2.004 units is 200.4 pixels, which snaps to 200 and reads back as 2.0. The
  // y of 0.5 units stays at pixel 50. The call before it kept both coordinates and so changed
  // nothing.
  EXPECT_EQ(TvrScreenWindowSetPosition(screen, 2.004, -99999.0), TVR_OK);
  EXPECT_EQ(TvrScreenWindowGetPosition(screen, nullptr, &px, &py), TVR_OK);
  EXPECT_NEAR(px, 2.0, 1e-12);
  EXPECT_NEAR(py, 0.5, 1e-12);
  EXPECT_EQ(screen->x, 200);
  EXPECT_EQ(screen->y, 50);

  static const wchar16 kTitle[] = u"Viewer1";
  // The first character starts out non-zero, so the buffer does not already look like an empty
  // title.
  wchar16 title[16] = {1};
  EXPECT_EQ(TvrScreenWindowSetTitle(screen, kTitle), TVR_OK);
  EXPECT_EQ(TvrScreenWindowGetTitle(screen, title), TVR_OK);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(title)), u"Viewer1");
  EXPECT_EQ(TvrScreenWindowSetColorMode(screen, 1), TVR_NOT_SUPPORTED);
  int32_t position_kind_refused = 0;
  TvrWindow* none = nullptr;
  EXPECT_EQ(itvrScreenWindowCreate(&none, 0, 1.0, 1.0, 5, 0.0, 0.0), TVR_INVALID);
  (void)position_kind_refused;
}

// Each bracket from each current activity: status, message, stack after.
TEST_F(Windows, BracketLegality) {
  // The starting state of a case, reached by real bracket calls on a new window; BG_OVER_DYN is a
  // frame opened inside dynamic drawing. A failure trace prints these and the calls below as
  // numbers counted from 0, so "from 3 call 1" is BG_OVER_DYN with END_FRAME.
  enum From { FG, BG, DYN, BG_OVER_DYN, VISIT };
  enum Call { START_FRAME, END_FRAME, START_DYN, END_DYN, FLUSH_DYN, END_VISIT, END_EXPORT };
  const int32_t F = TVR_ACTIVITY_DRAW_FOREGROUND, B = TVR_ACTIVITY_DRAW_BACKGROUND,
                D = TVR_ACTIVITY_DRAW_DYNAMIC, V = TVR_ACTIVITY_VISIT;
  struct Case {
    From from;
    Call call;
    TvrStatus rc;
    const char* message;  // recorded at 1000 on refusal
    std::vector<int32_t> after;
  };
  // A frame may start over the foreground or a dynamic activity, but dynamic drawing starts over
  // the foreground alone. An end call needs its own kind on top. FlushDynamic is looser: it
  // accepts a dynamic activity below the top, as in BG_OVER_DYN. For example, DYN holds {F, D},
  // START_FRAME makes it {F, D, B}, and END_FRAME from there goes back to {F, D}, not to the
  // foreground. Every refusal leaves the stack as it was.
  const Case kCases[] = {
      {FG, START_FRAME, TVR_OK, nullptr, {F, B}},
      {FG, END_FRAME, TVR_FAILED, "TvrWindowEndFrame: Not in TVR_ACTIVITY_DRAW_BACKGROUND.", {F}},
      {FG, START_DYN, TVR_OK, nullptr, {F, D}},
      {FG, END_DYN, TVR_FAILED, "TvrWindowEndDynamic: Not in TVR_ACTIVITY_DRAW_DYNAMIC.", {F}},
      {FG, FLUSH_DYN, TVR_STATE, nullptr, {F}},
      {FG, END_VISIT, TVR_FAILED, "TvrWindowEndVisit: Not in TVR_ACTIVITY_VISIT.", {F}},
      {FG, END_EXPORT, TVR_FAILED, "TvrWindowEndExport: Not in TVR_ACTIVITY_EXPORT.", {F}},
      {BG, START_FRAME, TVR_FAILED, "TvrWindowStartFrame: Not in TVR_ACTIVITY_DRAW_FOREGROUND.",
       {F, B}},
      {BG, END_FRAME, TVR_OK, nullptr, {F}},
      {BG, START_DYN, TVR_FAILED, "TvrWindowStartDynamic: Not in TVR_ACTIVITY_DRAW_FOREGROUND.",
       {F, B}},
      {BG, END_VISIT, TVR_FAILED, "TvrWindowEndVisit: Not in TVR_ACTIVITY_VISIT.", {F, B}},
      {DYN, START_FRAME, TVR_OK, nullptr, {F, D, B}},
      {DYN, END_DYN, TVR_OK, nullptr, {F}},
      {DYN, FLUSH_DYN, TVR_OK, nullptr, {F, D}},
      {DYN, START_DYN, TVR_FAILED, "TvrWindowStartDynamic: Not in TVR_ACTIVITY_DRAW_FOREGROUND.",
       {F, D}},
      {BG_OVER_DYN, END_FRAME, TVR_OK, nullptr, {F, D}},
      {BG_OVER_DYN, FLUSH_DYN, TVR_OK, nullptr, {F, D, B}},
      {VISIT, END_VISIT, TVR_OK, nullptr, {F}},
      {VISIT, START_FRAME, TVR_FAILED, "TvrWindowStartFrame: Not in TVR_ACTIVITY_DRAW_FOREGROUND.",
       {F, V}},
      {VISIT, END_FRAME, TVR_FAILED, "TvrWindowEndFrame: Not in TVR_ACTIVITY_DRAW_BACKGROUND.",
       {F, V}},
  };
  TvrVisitCallbacks block;
  // One cleared block serves all the visit cases. Its callbacks are empty, which a visit accepts;
  // a null block pointer is refused, as NoGraphicsModeAndVisits shows.
  itvrVisitBlockClear(&block);
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "from " << c.from << " call " << c.call);
    // A new window for each case keeps the stack and the change count of one case out of the next.
    TvrWindow* w = mem_window();
    switch (c.from) {
      case FG: break;
      case BG: ASSERT_EQ(TvrWindowStartFrame(w), TVR_OK); break;
      case DYN: ASSERT_EQ(TvrWindowStartDynamic(w), TVR_OK); break;
      case BG_OVER_DYN:
        ASSERT_EQ(TvrWindowStartDynamic(w), TVR_OK);
        ASSERT_EQ(TvrWindowStartFrame(w), TVR_OK);
        break;
      case VISIT: ASSERT_EQ(TvrWindowStartVisit(w, &block), TVR_OK); break;
    }
    // Clearing the status after the set-up calls means that a message found later was recorded by
    // the call under test.
    tvrSetStatus(TVR_OK, nullptr);
    int32_t revision = w->hdr.change_count;
    TvrStatus rc = TVR_OK;
    switch (c.call) {
      case START_FRAME: rc = TvrWindowStartFrame(w); break;
      case END_FRAME: rc = TvrWindowEndFrame(w); break;
      case START_DYN: rc = TvrWindowStartDynamic(w); break;
      case END_DYN: rc = TvrWindowEndDynamic(w); break;
      case FLUSH_DYN: rc = TvrWindowFlushDynamic(w); break;
      case END_VISIT: rc = TvrWindowEndVisit(w); break;
      case END_EXPORT: rc = TvrWindowEndExport(w); break;
    }
    EXPECT_EQ(rc, c.rc);
    // The return value and the recorded status differ for these refusals: the call returns
    // TVR_FAILED, while the library's status becomes TVR_FAILED_WITH_MESSAGE. The TVR_STATE
    // refusal of FlushDynamic has no message in the table, so only its return code and the stack
    // are checked.
    if (c.message) {
      EXPECT_EQ(tvrGetStatus(), TVR_FAILED_WITH_MESSAGE);
      EXPECT_EQ(status_message(), c.message);
      if (c.call != END_VISIT) {
        // A refused call still raises change_count by one, so a higher count does not prove that
        // the stack changed. TvrWindowEndVisit is exempt from this check.
        EXPECT_EQ(w->hdr.change_count, revision + 1);
      }
    }
    EXPECT_EQ(stack_kinds(w), c.after);
    // current has to match the top of the stack after refusals as well as successes, because
    // drawing goes through current.
    EXPECT_EQ(w->current, w->stack[w->stack_top]);
    EXPECT_EQ(itvrWindowDelete(w), TVR_OK);
  }
}

TEST_F(Windows, NoGraphicsModeAndVisits) {
  TvrWindow* w = mem_window();
  ASSERT_EQ(TvrWindowStartFrame(w), TVR_OK);
  EXPECT_EQ(TvrWindowStartNoGraphics(w), TVR_OK);
  // The null activity is chosen by what the stack holds: with a frame open it is slot 1, the
  // background kind, rather than the foreground slot.
  EXPECT_EQ(w->current, w->null_activities[1]) << "a background activity was on the stack";
  EXPECT_EQ(tvri_get_graphics_type(), 0);
  EXPECT_EQ(TvrWindowStartNoGraphics(w), TVR_FAILED);
  EXPECT_EQ(status_message(), "TvrWindowStartNoGraphics: Already in nographics mode.");
  EXPECT_EQ(TvrWindowEndNoGraphics(w), TVR_OK);
  EXPECT_EQ(w->no_graphics, 0);
  // The type in force before comes back, whatever the window's device.
  tvri_set_graphics_type(9);
  ASSERT_EQ(TvrWindowStartNoGraphics(w), TVR_OK);
  EXPECT_EQ(tvri_get_graphics_type(), 0);
  ASSERT_EQ(TvrWindowEndNoGraphics(w), TVR_OK);
  EXPECT_EQ(tvri_get_graphics_type(), 9);
  // The graphics type belongs to the library and not to this window, so the marker is removed
  // before further calls run under it.
  tvri_set_graphics_type(0);
  EXPECT_EQ(TvrWindowEndNoGraphics(w), TVR_FAILED);
  EXPECT_EQ(status_message(), "TvrWindowEndNoGraphics: Not in nographics mode.");
  ASSERT_EQ(TvrWindowEndFrame(w), TVR_OK);

  EXPECT_EQ(TvrWindowStartVisit(w, nullptr), TVR_FAILED);
  EXPECT_EQ(status_message(), "TvrWindowStartVisit: visit callbacks not specified.");

  // A visit reports the window's viewport to the client.
  static std::vector<double> seen;
  seen.clear();
  TvrVisitWord words[TVR_VISIT_SHORT_WORDS] = {};
  static int client = 5;
  words[0].data = &client;
  TvrVisitCallbacks full;
  itvrVisitBlockClear(&full);
  // Word 0 carries the client's own pointer, which the library hands back as the last argument of
  // the viewport callback.
  full.words[0].data = &client;
  // The unary plus turns the lambda into a function pointer, which the cast to the generic entry
  // type needs. The compiler no longer checks the signature after that, so the arguments must stay
  // in the order x0, x1, y0, y1, data.
  full.words[TVR_VISIT_VIEWPORT].fn = reinterpret_cast<TvrVisitFn>(
      +[](double x0, double x1, double y0, double y1, void* data) {
        EXPECT_EQ(data, &client);
        seen = {x0, x1, y0, y1};
      });
  ASSERT_EQ(TvrWindowStartVisit(w, &full), TVR_OK);
  EXPECT_TRUE(w->current->owned);
  EXPECT_EQ(w->client_output, 1);
  EXPECT_EQ(w->visit_event_mask, 0x1EFu);
  // The viewport is reported during TvrWindowStartVisit itself, in pixels: 2.0 by 1.5 units gives
  // 0 to 200 and 0 to 150.
  EXPECT_EQ(seen, (std::vector<double>{0.0, 200.0, 0.0, 150.0}));
  EXPECT_EQ(itvrPADStackHasActivity(w, TVR_ACTIVITY_VISIT), 1);
  EXPECT_EQ(TvrWindowEndVisit(w), TVR_OK);
  EXPECT_EQ(w->client_output, 0);
  EXPECT_EQ(itvrPADStackHasActivity(w, TVR_ACTIVITY_VISIT), 0);

  // The short block: 27 words copied, the others null.
  ASSERT_EQ(TvrWindowStartVisitBlock(w, words), TVR_OK);
  // The activity keeps a full-size block even when the client passes the short one, so entries
  // past the short part can be looked up by index and found null.
  auto* copy = static_cast<TvrVisitCallbacks*>(w->current->client_block);
  EXPECT_EQ(copy->words[0].data, &client);
  EXPECT_EQ(copy->words[TVR_VISIT_VIEWPORT].fn, nullptr);
  EXPECT_EQ(TvrWindowEndVisitBlock(w), TVR_OK);

  // Export needs the picture output's set-up and a printer.
  EXPECT_EQ(TvrWindowStartExport(w, nullptr), TVR_FAILED);
  EXPECT_EQ(stack_kinds(w), std::vector<int32_t>{TVR_ACTIVITY_DRAW_FOREGROUND});
}

TEST_F(Windows, StackLimitsBothWays) {
  TvrWindow* w = mem_window();
  TvrPad* extra = w->null_activities[0];
  // Starts at 1 because the new window already holds its foreground entry; nine pushes then fill
  // the ten places, leaving stack_top at 9. One activity may be on the stack several times.
  for (int i = 1; i < TVR_PAD_STACK_SIZE; ++i) ASSERT_EQ(itvrWindowPushPAD(w, extra), TVR_OK);
  EXPECT_EQ(w->stack_top, 9);
  tvrSetStatus(TVR_OK, nullptr);
  // The refused push uses a different activity from the ones below it, so current still being
  // extra proves that nothing was replaced.
  EXPECT_EQ(itvrWindowPushPAD(w, w->null_activities[1]), TVR_STATE);
  EXPECT_EQ(status_message(), "itvrWindowPushPAD: stack overflow.");
  EXPECT_LT(tvrGetStatus(), 2000) << "an overflow does not close the library";
  EXPECT_EQ(w->stack_top, 9);
  EXPECT_EQ(w->current, extra);
  // Takes off all ten entries, the foreground one included. Popping the last is allowed and leaves
  // current null; it is the next pop that is refused.
  for (int i = 0; i < TVR_PAD_STACK_SIZE; ++i) EXPECT_EQ(itvrWindowPopPAD(w), TVR_OK);
  EXPECT_EQ(w->current, nullptr);
  EXPECT_EQ(w->stack_top, -1);
  EXPECT_EQ(itvrWindowPopPAD(w), TVR_STATE);
  EXPECT_EQ(status_message(), "itvrWindowPopPAD: stack underflow.");
  EXPECT_LT(tvrGetStatus(), 2000);
  // An emptied stack accepts a push again, and the window has its foreground activity back before
  // shutdown deletes it.
  EXPECT_EQ(itvrWindowPushPAD(w, w->device_activities[0]), TVR_OK);
}

TvrStatus failing_begin(TvrPad*) { return TVR_FAILED; }
// 1025 differs from TVR_FAILED, so the test can see that the push passes on the hook's own code
// instead of a general failure.
TvrStatus failing_limits(TvrPad*) { return 1025; }

TEST_F(Windows, FailedPushLeavesTheStack) {
  TvrWindow* w = mem_window();
  struct Case {
    const char* name;
    TvrStatus (*begin)(TvrPad*);
    TvrStatus (*limits)(TvrPad*);
    TvrStatus rc;
  };
  const Case kCases[] = {{"begin", failing_begin, nullptr, TVR_FAILED},
                         {"init_limits", nullptr, failing_limits, 1025}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrPad* pad = nullptr;
    ASSERT_EQ(itvrCreatePlatformActivityData(&pad, w, TVR_ACTIVITY_DRAW_BACKGROUND,
                                             TVR_DRAWPLATFORM_NODEVICE, nullptr),
              TVR_OK);
    // Each case replaces a single hook and leaves the other as the null device set it, which shows
    // that a failure in either one alone undoes the push.
    if (c.begin) pad->ops.begin = c.begin;
    if (c.limits) pad->ops.init_limits = c.limits;
    TvrPad* before = w->current;
    // Eleven pushes are more than the ten places of the stack. If a failed push left its entry
    // behind, stack_top would rise and the later pushes would report an overflow instead of the
    // hook's code.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(itvrWindowPushPAD(w, pad), c.rc);
    EXPECT_EQ(w->stack_top, 0);
    EXPECT_EQ(w->current, before);
    // The activity never stayed on the stack, so the test still owns it. Destroying it also sets
    // the caller's pointer to null.
    EXPECT_EQ(itvrDestroyPlatformActivityData(&pad), TVR_OK);
    EXPECT_EQ(pad, nullptr);
  }
}

// Records what reaches draw_polyline.
std::vector<int32_t> g_polylines;
TvrStatus record_polyline(TvrPad*, const TvrPipePolyline* p) {
  g_polylines.push_back(p->count);
  return TVR_OK;
}

TEST_F(Windows, NullDeviceTables) {
  TvrWindow* w = mem_window();
  TvrPad* p = w->current;
  const TvrCapabilities& c = p->caps;
  EXPECT_EQ(c.depth_mask, 0xFFFFFFFFu);
  EXPECT_EQ(c.words[TVR_CAP_CLIP_LEVEL], 1);
  EXPECT_EQ(c.words[TVR_CAP_USER_PLANES], 6);
  EXPECT_EQ(c.words[TVR_CAP_FOG], 0);
  EXPECT_EQ(c.words[TVR_CAP_LIGHTS], 8);
  EXPECT_EQ(c.applied_groups, 0u);
  EXPECT_EQ(c.line_level, 0);
  EXPECT_EQ(c.draws_images, 0);
  EXPECT_NEAR(c.pixel_size, 0.01, 1e-15);
  // Half of the pixel size of 0.01.
  EXPECT_EQ(c.tolerance, 0.005);
  EXPECT_EQ(c.max_line_width, c.pixel_size);
  EXPECT_EQ(c.depth_words[0], 4294u);
  // The full 32-bit range less four times the first word: 4294967295 - 17176 = 4294950119.
  EXPECT_EQ(c.depth_words[2], 0xFFFFFFFFu - 4 * 4294);
  EXPECT_EQ(p->fb.red_bits, 8);
  EXPECT_EQ(p->fb.stencil_bits, 0);
  EXPECT_EQ(p->fb.buffer_level, 1);
  EXPECT_EQ(p->fb.stereo_level, 0);
  EXPECT_EQ(p->fb.viewport[1], 200.0);
  EXPECT_EQ(p->fb.viewport[3], 150.0) << "rows counted from the bottom";
  EXPECT_EQ(p->clip_plane_mask, 0u);
  EXPECT_EQ(p->applied_state, 608u) << "reset_state ran at the push";
  EXPECT_EQ(p->current_block, &p->blocks[TVR_PAD_DRAW_BLOCK]);
  EXPECT_EQ(p->blocks[0].gpu_clip_state, TVR_CLIP_STATE_RESET);
  EXPECT_EQ(p->blocks[1].device_change_bits, TVR_RS_ALL_CHANGED);
  // These bounds are inclusive, so 200 columns end at 199, while the viewport above gives the far
  // edge as 200.0.
  EXPECT_EQ(p->blocks[1].window_space.pixel_bounds[1], 199);

  // Every drawing entry accepts and draws nothing; the empty slots 1024.
  const float pts[6] = {0, 0, 0, 1, 1, 0};
  TvrPipeVertex v[3] = {};
  EXPECT_EQ(p->ops.draw_points(p, 2, pts), TVR_OK);
  EXPECT_EQ(p->ops.draw_triangle(p, 0, 1, 0, &v[0], &v[1], &v[2]), TVR_OK);
  EXPECT_EQ(p->ops.clear(p, nullptr, 3, 1.0), TVR_OK);
  EXPECT_EQ(p->ops.restore_static(p), TVR_OK);
  uint32_t enabled = 0;
  EXPECT_EQ(p->ops.enable_clip_planes(p, 6, 0x3F, nullptr, &enabled), TVR_OK);
  EXPECT_EQ(enabled, 0x3Fu);
  // The accepted planes are written even when the call fails: asked for 0x0F with a limit argument
  // of 1, it returns TVR_FAILED and reports 0x03. A caller that ignores the mask on failure would
  // miss the planes that were taken.
  EXPECT_EQ(p->ops.enable_clip_planes(p, 1, 0x0F, nullptr, &enabled), TVR_FAILED);
  EXPECT_EQ(enabled, 0x03u);
  EXPECT_EQ(p->ops.reserved, nullptr);
  // The wrappers answer for an empty slot with TVR_NOT_SUPPORTED, so callers should go through
  // them rather than call a slot that may be null.
  EXPECT_EQ(itvrPadReserved(p), TVR_NOT_SUPPORTED);
  EXPECT_EQ(itvrPadClearStencil(p), TVR_NOT_SUPPORTED);
  EXPECT_EQ(itvrPadSetStencilTest(p, 1), TVR_NOT_SUPPORTED);
  EXPECT_EQ(itvrPadSetStencilMode(p, 0), TVR_NOT_SUPPORTED);

  // Generic entries build polylines for the current activity's entry.
  TvrPad* g = nullptr;
  ASSERT_EQ(itvrCreatePlatformActivityData(&g, w, TVR_ACTIVITY_DRAW_FOREGROUND,
                                           TVR_DRAWPLATFORM_NODEVICE, nullptr),
            TVR_OK);
  itvrGenericInitActivityFunctions(g);
  // The recorder goes on p, the window's current activity, and not on g. The generic entries
  // called on g build a polyline and pass it to the current activity, so a hook on g would see
  // nothing.
  p->ops.draw_polyline = record_polyline;
  g_polylines.clear();
  EXPECT_EQ(g->ops.draw_segments(g, pts, 0), TVR_OK);
  EXPECT_TRUE(g_polylines.empty());
  const float line6[18] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
  const int32_t counts[2] = {2, 4};
  EXPECT_EQ(g->ops.draw_polylines(g, line6, counts, 2), TVR_OK);
  EXPECT_EQ(g->ops.draw_line(g, pts, pts + 3), TVR_OK);
  // The recorded count leaves out the two end points. Of the six points in line6, the first
  // polyline takes 2 and records 0, the second takes the other 4 and records 2, and the single
  // line records 0 again.
  EXPECT_EQ(g_polylines, (std::vector<int32_t>{0, 2, 0}));
  EXPECT_EQ(g->ops.draw_polygon(g, nullptr, nullptr, 0), TVR_OK)
      << "the triangle-strip pipeline takes an empty set";
  itvrDestroyPlatformActivityData(&g);

  // Kinds and device kinds a set-up does not take.
  struct Bad {
    int32_t activity, device;
    TvrStatus rc;
  };
  // An export without a printer is refused by the picture output's set-up.
  const Bad kBad[] = {{0, 0, TVR_FAILED}, {4, 0, TVR_FAILED}, {1, 1, TVR_NOT_SUPPORTED},
                      {1, 3, TVR_NOT_SUPPORTED}, {1, 4, TVR_FAILED}, {7, 0, TVR_FAILED}};
  for (const Bad& b : kBad) {
    SCOPED_TRACE(testing::Message() << b.activity << "/" << b.device);
    // A non-null start value makes it visible that a refused creation sets the pointer to null.
    TvrPad* pad = reinterpret_cast<TvrPad*>(1);
    EXPECT_EQ(itvrCreatePlatformActivityData(&pad, w, b.activity, b.device, nullptr), b.rc);
    EXPECT_EQ(pad, nullptr);
  }
  TvrPad* sel = nullptr;
  ASSERT_EQ(itvrCreatePlatformActivityData(&sel, w, TVR_ACTIVITY_SELECTION, 0, nullptr), TVR_OK);
  EXPECT_EQ(sel->ops.clear, nullptr) << "selection never draws";
  itvrDestroyPlatformActivityData(&sel);
}

TEST_F(Windows, DetachDevice) {
  TvrWindow* w = screen_window();
  ASSERT_EQ(TvrWindowStartDynamic(w), TVR_OK);
  // The id is saved now because detaching replaces the whole driver record. Afterwards the old id
  // must no longer lead to a window.
  int32_t old_id = w->driver_window->id;
  EXPECT_EQ(itvrWindowDetachDevice(w), TVR_OK);
  ASSERT_NE(w->driver_window, nullptr);
  EXPECT_NE(w->driver_window->id, old_id);
  EXPECT_EQ(w->driver_window->owner, w);
  EXPECT_EQ(tvri_get_window_address(old_id), nullptr);
  // The depth of the stack survives but the kinds do not: with dynamic drawing open there were two
  // entries, and both now point at the null foreground activity. That is why a frame can be
  // started straight afterwards.
  for (int32_t i = 0; i <= w->stack_top; ++i) EXPECT_EQ(w->stack[i], w->null_activities[0]);
  EXPECT_EQ(w->current, w->null_activities[0]);
  EXPECT_EQ(w->device_activities[0]->device_kind, TVR_DRAWPLATFORM_NODEVICE);
  ASSERT_EQ(TvrWindowStartFrame(w), TVR_OK);
  EXPECT_EQ(w->current->device_kind, TVR_DRAWPLATFORM_NODEVICE);
  EXPECT_EQ(TvrWindowEndFrame(w), TVR_OK);
}

TEST_F(Windows, DeletionRunsEveryStep) {
  // A window showing a document keeps the document with one use less.
  static const wchar16 kDoc[] = u"Sheet";
  TvrDocument* doc = nullptr;
  ASSERT_EQ(TvrDocumentCreate(kDoc, &doc), TVR_OK);
  TvrWindow* w = mem_window();
  w->document = doc;
  // The document is attached by hand, so its use has to be counted by hand too. Deleting the
  // window takes one use away, and without this line the count would fall below the real number of
  // holders.
  doc->hdr.ref_count += 1;
  int32_t uses = doc->hdr.ref_count;
  EXPECT_EQ(TvrWindowDelete(w), TVR_OK);
  EXPECT_EQ(doc->hdr.ref_count, uses - 1);

  // A GPU that cannot be deleted: the window still goes and the list
  // forgets it; the first failure is the answer.
  w = mem_window();
  TvrGPU* gpu = nullptr;
  // The GPU belongs to the window, so deleting the window tries to delete it as well.
  ASSERT_EQ(TvrGCCreateGPU(w, 0, 0, 1, &gpu), TVR_OK);
  static const wchar16 kKey[] = u"keep";
  ASSERT_EQ(TvrObjectSetAppdataDword(gpu, kKey, 7), TVR_OK);
  tvrHeader(gpu)->appdata[0]->num_associations = 0;  // its release now refuses
  EXPECT_EQ(itvrWindowDelete(w), TVR_FAILED);
  int32_t count = -1;
  EXPECT_EQ(TvrGetWindows(&count, nullptr), TVR_OK);
  EXPECT_EQ(count, 0);
  // The GPU outlived its window, so the test has to free it. The association count must be put
  // back first, or this release would be refused like the one before.
  tvrHeader(gpu)->appdata[0]->num_associations = 1;
  void* handle = gpu;
  EXPECT_EQ(itvrObjectFree(&handle), TVR_OK);

  EXPECT_EQ(TvrWindowDelete(nullptr), TVR_FAILED);
  EXPECT_EQ(TvrWindowDelete(reinterpret_cast<TvrWindow*>(doc)), TVR_WRONG_TYPE);
  // Windows left at shutdown are deleted by the document manager.
  mem_window();
  screen_window();
}

TEST_F(Windows, EventsWithoutADriver) {
  TvrWindow* w = mem_window();
  // The outputs start with values that are not neutral, so the checks prove that the call wrote
  // them. Without a driver the wait succeeds and reports no window, position -1, and zero for the
  // mask and the button.
  TvrWindow* got = w;
  double pos[2] = {3, 3};
  uint32_t mask = 9, mods = 9;
  int16_t button = 9;
  EXPECT_EQ(TvrWaitEvent(&got, pos, &mask, &button, &mods), TVR_OK);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(pos[0], -1.0);
  EXPECT_EQ(mask, 0u);
  EXPECT_EQ(button, 0);
  EXPECT_EQ(TvrWindowProcessEvent(nullptr, w), TVR_FAILED);
  EXPECT_EQ(TvrWindowClearDirect(w), TVR_OK);
  // Clearing directly drops the activity's current block, which NullDeviceTables finds set on a
  // newly pushed activity.
  EXPECT_EQ(w->current->current_block, nullptr);
}

TEST_F(Windows, ViewCallsAndDocuments) {
  static const wchar16 kFront[] = u"Front";
  TvrView* view = nullptr;
  ASSERT_EQ(TvrViewCreate(kFront, &view), TVR_OK);
  wchar16 name[80];
  EXPECT_EQ(TvrViewGetName(view, name), TVR_OK);
  // The name is stored in lower case, so what is read back is not what was passed in.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name)), u"front");
  EXPECT_EQ(TvrViewCreate(kFront, nullptr), TVR_NULL_OUTPUT);
  TvrView* none = view;
  static const wchar16 kEmpty[] = u"";
  EXPECT_EQ(TvrViewCreate(kEmpty, &none), TVR_INVALID);
  EXPECT_EQ(none, nullptr);

  TvrScene* scene = nullptr;
  EXPECT_EQ(TvrViewGetScene(view, &scene), TVR_NOT_FOUND);
  static const wchar16 kSheet[] = u"Sheet1";
  TvrDocument* doc = nullptr;
  ASSERT_EQ(TvrDocumentCreate(kSheet, &doc), TVR_OK);
  EXPECT_EQ(TvrViewSetScene(view, reinterpret_cast<TvrScene*>(doc)), TVR_WRONG_TYPE);
  // The refused assignment left the view as it was, still without a scene.
  EXPECT_EQ(TvrViewGetScene(view, &scene), TVR_NOT_FOUND);
  EXPECT_EQ(TvrViewDelete(reinterpret_cast<TvrView*>(doc)), TVR_WRONG_TYPE);
  EXPECT_EQ(TvrViewDelete(view), TVR_OK);

  // Documents by name: case-blind, unique, 1 to 79 characters.
  TvrDocument* again = reinterpret_cast<TvrDocument*>(1);
  static const wchar16 kSheetUpper[] = u"SHEET1";
  EXPECT_EQ(TvrDocumentCreate(kSheetUpper, &again), TVR_EXISTS);
  EXPECT_EQ(again, nullptr);
  TvrDocument* found = nullptr;
  EXPECT_EQ(TvrDocumentFind(kSheetUpper, &found), TVR_OK);
  EXPECT_EQ(found, doc);
  static const wchar16 kOther[] = u"other";
  EXPECT_EQ(TvrDocumentFind(kOther, &found), TVR_NOT_FOUND);
  EXPECT_EQ(found, nullptr);
  // 80 characters is one more than the longest name allowed.
  std::u16string long_name(80, u'a');
  EXPECT_EQ(TvrDocumentCreate(reinterpret_cast<const wchar16*>(long_name.c_str()), &again),
            TVR_INVALID);
  int32_t count = 0;
  TvrArray array = nullptr;
  EXPECT_EQ(TvrGetDocuments(&count, &array), TVR_OK);
  // Neither the duplicate nor the overlong name left a document behind.
  EXPECT_EQ(count, 1);
  TvrArrayFree(&array);
}

TEST_F(Windows, ActivityListingUnderTheDebugOption) {
  TvrWindow* w = mem_window();
  w->name[0] = u'w';
  w->name[1] = 0;
  tvrSetDebugOption(TVR_DBG_ACTIVITY, 1);
  // Only the push is captured. The option is switched off again before the frame ends, so the pop
  // adds no listing to the test output.
  testing::internal::CaptureStdout();
  ASSERT_EQ(TvrWindowStartFrame(w), TVR_OK);
  fflush(stdout);
  std::string pushed = testing::internal::GetCapturedStdout();
  tvrSetDebugOption(TVR_DBG_ACTIVITY, 0);
  // The listing is printed after the push, top entry first, so it already counts two entries and
  // begins with the background one. Searching for the text instead of comparing the whole output
  // tolerates other lines around it.
  EXPECT_NE(pushed.find("Push PAD\n"
                        "Window w: 2 entries on the stack and no-graphics is inactive\n"
                        "entry 1: TVR_DRAWPLATFORM_NODEVICE, TVR_ACTIVITY_DRAW_BACKGROUND\n"
                        "entry 0: TVR_DRAWPLATFORM_NODEVICE, TVR_ACTIVITY_DRAW_FOREGROUND\n"),
            std::string::npos)
      << pushed;
  EXPECT_EQ(TvrWindowEndFrame(w), TVR_OK);
}

int g_clears;
// Also checks how a starting frame asks for its clear: no rectangle, mask 1 and depth 0.0.
TvrStatus counting_clear(TvrPad*, const double* rect, uint32_t mask, double depth) {
  EXPECT_EQ(rect, nullptr);
  EXPECT_EQ(mask, 1u);
  EXPECT_EQ(depth, 0.0);
  ++g_clears;
  return TVR_OK;
}

TEST_F(Windows, FramesInsideDynamicDrawingDoNotClear) {
  TvrWindow* w = mem_window();
  // The hook sits on slot 1, the background activity that a frame normally makes current. The null
  // device would accept a clear silently, so counting is the only way to see one.
  w->device_activities[1]->ops.clear = counting_clear;
  g_clears = 0;
  ASSERT_EQ(TvrWindowStartFrame(w), TVR_OK);
  EXPECT_EQ(g_clears, 1);
  ASSERT_EQ(TvrWindowEndFrame(w), TVR_OK);
  ASSERT_EQ(TvrWindowStartDynamic(w), TVR_OK);
  ASSERT_EQ(TvrWindowStartFrame(w), TVR_OK);
  EXPECT_EQ(g_clears, 1) << "a dynamic activity on the stack keeps the picture";
  ASSERT_EQ(TvrWindowEndFrame(w), TVR_OK);
  ASSERT_EQ(TvrWindowEndDynamic(w), TVR_OK);
  // With the front-buffer option a frame draws into the foreground activity.
  tvrSetDebugOption(TVR_DBG_FORCE_FRONTBUFFER, 1);
  ASSERT_EQ(TvrWindowStartFrame(w), TVR_OK);
  // With the option set, current is slot 0 instead of slot 1, yet TvrWindowEndFrame still closes
  // the frame.
  EXPECT_EQ(w->current, w->device_activities[0]);
  EXPECT_EQ(TvrWindowEndFrame(w), TVR_OK);
  tvrSetDebugOption(TVR_DBG_FORCE_FRONTBUFFER, 0);
  EXPECT_EQ(stack_kinds(w), std::vector<int32_t>{TVR_ACTIVITY_DRAW_FOREGROUND});
}

// The picture output's export set-up, for the bracket: null entries.
int g_export_clears;
TvrStatus count_clear(TvrPad*, const double*, uint32_t, double) {
  ++g_export_clears;
  return TVR_OK;
}
// Starts from the null device's table and then overrides parts of it. The counting clear has to be
// set after that call, which would otherwise put the null entry back over it.
TvrStatus test_export_setup(TvrPad* pad, void* printer) {
  itvrNodevInitActivityFunctions(pad);
  pad->activity = TVR_ACTIVITY_EXPORT;
  pad->client_block = nullptr;
  pad->device = printer;
  pad->ops.clear = count_clear;
  return TVR_OK;
}

TEST_F(Windows, ExportBracket) {
  TvrWindow* w = mem_window();
  // A printer record as the printer manager would hand it out.
  void* printer = getmem(64);
  // The header turns the raw block into an object of the printer type, which TvrWindowStartExport
  // checks; the window passed further down fails that check.
  ASSERT_EQ(itvrObjectInitHeader(printer, TVR_T_PRINTER), TVR_OK);
  // The export set-up is one hook for the whole library. Without it even a valid printer is
  // refused, so the test puts the standard one back before it ends.
  itvrPadSetExportSetup(nullptr);
  EXPECT_EQ(TvrWindowStartExport(w, printer), TVR_NOT_SUPPORTED) << "no export set-up";
  itvrPadSetExportSetup(test_export_setup);
  EXPECT_EQ(TvrWindowStartExport(w, w), TVR_WRONG_TYPE);
  g_export_clears = 0;
  ASSERT_EQ(TvrWindowStartExport(w, printer), TVR_OK);
  EXPECT_EQ(stack_kinds(w),
            (std::vector<int32_t>{TVR_ACTIVITY_DRAW_FOREGROUND, TVR_ACTIVITY_EXPORT}));
  EXPECT_EQ(w->current->device, printer);
  EXPECT_EQ(g_export_clears, 0) << "an export push does not clear";
  // An export on top blocks frames in the same way as a visit does.
  EXPECT_EQ(TvrWindowStartFrame(w), TVR_FAILED);
  EXPECT_EQ(TvrWindowEndExport(w), TVR_OK);  // the owned activity goes (LSan)
  EXPECT_EQ(stack_kinds(w), std::vector<int32_t>{TVR_ACTIVITY_DRAW_FOREGROUND});
  itvrExportInstall();  // the picture output's own, as start-up left it
  void* handle = printer;
  EXPECT_EQ(itvrObjectFree(&handle), TVR_OK);
}

TEST_F(Windows, PixelSizeChangesReachTheActivity) {
  TvrWindow* w = screen_window();
  ASSERT_EQ(TvrWindowStartDynamic(w), TVR_OK);
  // Resizes while dynamic drawing is open. At 0.01 units per pixel, 400 pixels make the extent 4.0
  // units.
  EXPECT_EQ(itvrWindowSetPixelSize(w, 400, 100), TVR_OK);
  EXPECT_EQ(w->matrices.width, 400);
  EXPECT_EQ(w->matrices.height, 100);
  EXPECT_EQ(w->current->fb.viewport[1], 400.0) << "init_buffers ran again";
  double extent[2];
  EXPECT_EQ(TvrWindowGetExtent(w, &extent[0], &extent[1]), TVR_OK);
  EXPECT_NEAR(extent[0], 4.0, 1e-12);
  // Popping back re-runs init_buffers on the foreground activity.
  EXPECT_EQ(TvrWindowEndDynamic(w), TVR_OK);
  EXPECT_EQ(w->current->fb.viewport[3], 100.0);

  double x = 0, y = 0;
  EXPECT_EQ(TvrWindowGetPixelSize(w, &x, &y), TVR_OK);
  EXPECT_NEAR(x, 0.01, 1e-15);
  EXPECT_NEAR(y, 0.01, 1e-15);
  int32_t px = 0, py = 0;
  EXPECT_EQ(TvrWindowGetPixelExtent(w, &px, &py), TVR_OK);
  // These are the pixels of the screen and not of the window, which is 400 by 100 by now. A null
  // window is therefore accepted and gives the same answer.
  EXPECT_EQ(px, 1300);
  EXPECT_EQ(py, 1000);
  EXPECT_EQ(TvrWindowGetPixelExtent(nullptr, &px, &py), TVR_OK);
  EXPECT_EQ(px, 1300);
  double pw = 0, ph = 0;
  EXPECT_EQ(TvrWindowGetPhysicalSize(nullptr, &pw, &ph), TVR_OK);
  EXPECT_EQ(pw, 13.0);
  EXPECT_EQ(ph, 10.0);

  // Buffer modes: only over the foreground activity, 2 only when allowed.
  EXPECT_EQ(TvrWindowSetBufferMode(w, 1), TVR_OK);
  EXPECT_EQ(TvrWindowSetBufferMode(w, 2), TVR_INVALID);
  int32_t mode = -1;
  EXPECT_EQ(TvrWindowGetBufferMode(w, &mode), TVR_OK);
  // The refused mode 2 did not replace the mode set before it.
  EXPECT_EQ(mode, 1);
  ASSERT_EQ(TvrWindowStartFrame(w), TVR_OK);
  EXPECT_EQ(TvrWindowSetBufferMode(w, 0), TVR_STATE);
  ASSERT_EQ(TvrWindowEndFrame(w), TVR_OK);

  // Reading a window without graphics gives an empty image of its size.
  TvrImage* image = nullptr;
  ASSERT_EQ(TvrImageCreate(&image), TVR_OK);
  // A null rectangle reads the whole window, so the image takes the resized 400 by 100 pixels.
  EXPECT_EQ(TvrWindowReadImage(w, nullptr, image), TVR_OK);
  EXPECT_EQ(image->width, 400);
  EXPECT_EQ(image->height, 100);
  const int32_t bad[4] = {5, 5, 4, 9};
  EXPECT_EQ(TvrWindowReadImage(w, bad, image), TVR_INVALID);
  EXPECT_EQ(TvrImageDelete(image), TVR_OK);
}

}  // namespace
