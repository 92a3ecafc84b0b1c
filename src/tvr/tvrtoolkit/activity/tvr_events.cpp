// Input events and the callback lists of screen windows.
#include "tvr/tvrtoolkit/activity/tvr_events.h"

#include <cstdio>
#include <cstdlib>

#include "basictk/life/zom_life.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_callback.h"
#include "tvr/tvrtoolkit/activity/tvr_graph.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// Slots of TvrWindow::callback_lists.
enum ListSlot {
  LIST_INPUT = 0,
  LIST_RESHAPE = 1,
  LIST_EXPOSE = 2,
  LIST_DEVICE = 3,
  LIST_WHEEL = 4,
  LIST_NOTIFY = 5,
  LIST_DESTROY = 6,
  LIST_TIME = 7,
};

// The one type under which the function lists store their entries; each dispatcher casts back to
// the list's real function type before it calls.
typedef void (*AnyFn)();
struct FnEntry {
  AnyFn fn;
  void* data;
  int32_t zero;
};

TvrStatus write_check(TvrWindow* w) { return itvrObjectBeginChange(w, TVR_T_SCREEN_WINDOW); }

void** list_of(TvrWindow* w, ListSlot slot) { return &w->callback_lists[slot]; }
// A list that was never filled is a null pointer and counts as empty, so the holder is tested
// before its header is read.
int32_t count_of(void* const* holder) { return *holder ? XAR_COUNT(holder) : 0; }
TvrCallback** objects(void** holder) { return static_cast<TvrCallback**>(*holder); }
FnEntry* entries(void** holder) { return static_cast<FnEntry*>(*holder); }

int find_object(void** holder, const TvrCallback* cb) {
  for (int i = 0, n = count_of(holder); i < n; ++i)
    if (objects(holder)[i] == cb) return i;
  return -1;
}

// Adding a callback that is already listed answers TVR_OK and leaves it at its old place, so it is
// neither called twice nor moved to the newest end.
TvrStatus add_object(TvrWindow* w, ListSlot slot, TvrCallback* cb) {
  void** holder = list_of(w, slot);
  if (find_object(holder, cb) >= 0) return TVR_OK;
  if (!xar_alloc_or_append(holder, 1, sizeof(TvrCallback*), 4, &cb)) return TVR_FAILED;
  return TVR_OK;
}

// Deferred removal: the dispatcher of the list compacts it.
TvrStatus clear_object(void** holder, const TvrCallback* cb) {
  int i = find_object(holder, cb);
  if (i < 0) return TVR_INVALID;
  // The slot is emptied but not deleted, so the indices of a dispatch loop that is running stay
  // valid. Such loops skip null slots, and find_object no longer matches the callback, so it can
  // be added again at once.
  objects(holder)[i] = nullptr;
  return TVR_OK;
}

void compact(void** holder) {
  // Walking down means a deletion shifts only entries that were already looked at.
  for (int i = count_of(holder) - 1; i >= 0; --i)
    if (!objects(holder)[i]) xar_delete(holder, i, 1, nullptr);
}

TvrStatus check_callback(TvrCallback* cb) { return itvrObjectCheckReadable(cb, TVR_T_CALLBACK); }

TvrStatus add_fn(TvrWindow* w, ListSlot slot, AnyFn fn, void* data) {
  TvrStatus rc = write_check(w);
  if (rc != TVR_OK) return rc;
  void** holder = list_of(w, slot);
  // A function is listed once at most. Adding it again drops the old entry and appends a new one,
  // which replaces its data and makes it the newest: with A, B in the list, adding A gives B, A,
  // and run_fns then calls A first.
  for (int i = count_of(holder) - 1; i >= 0; --i)
    if (entries(holder)[i].fn == fn) xar_delete(holder, i, 1, nullptr);
  FnEntry e{fn, data, 0};
  if (!xar_alloc_or_append(holder, 1, sizeof(FnEntry), 4, &e)) return TVR_FAILED;
  return TVR_OK;
}

// Matches on the function alone, whatever data it was added with. The entry goes at once, unlike
// clear_object's emptied slots, and the first match is enough because add_fn keeps no duplicates.
TvrStatus remove_fn(TvrWindow* w, ListSlot slot, AnyFn fn) {
  TvrStatus rc = write_check(w);
  if (rc != TVR_OK) return rc;
  void** holder = list_of(w, slot);
  for (int i = 0, n = count_of(holder); i < n; ++i) {
    if (entries(holder)[i].fn == fn) {
      xar_delete(holder, i, 1, nullptr);
      return TVR_OK;
    }
  }
  return TVR_INVALID;
}

// Calls f(entry) newest first until one answers 0. The entry is copied:
// a function may change the list it is called from.
template <typename F>
void run_fns(TvrWindow* w, ListSlot slot, F&& f) {
  void** holder = list_of(w, slot);
  for (int i = count_of(holder) - 1; i >= 0; --i) {
    // The count is read again because a function may have shortened the list. With three entries,
    // if the call at index 2 removes two, index 1 is skipped and index 0 still runs. Entries
    // appended during the run lie above the index and wait for the next one.
    if (i >= count_of(holder)) continue;
    FnEntry e = entries(holder)[i];
    if (f(e) == 0) break;
  }
}

// Clears the driver window's pending-exposure word (the driver's to read).
void clear_driver_word(TvrWindow* w) {
  if (w->driver_window) w->driver_window->word1 = 0;
}

// Multiplies the row vector (x, y, 0, 1) by the device matrix, so row 3 holds the translation.
// There is no division by a fourth coordinate.
void pixels_to_window(const TvrWindow* w, double x, double y, double* out) {
  const auto& m = w->matrices.from_device.matrix;
  out[0] = x * m[0][0] + y * m[1][0] + m[3][0];
  out[1] = x * m[0][1] + y * m[1][1] + m[3][1];
}

// Only the low 16 bits count, and only a single button value is recognised: 4 passes through as 4,
// 64 becomes the left double click, and a combination such as 3 gives 0.
uint32_t button_bits(int32_t button) {
  switch (button & 0xFFFF) {
    case 1: case 2: case 4: case 8: case 16: case 32: return static_cast<uint32_t>(button & 0xFFFF);
    case 64: return TVR_EV_LEFT_DOUBLE;
    case 128: return TVR_EV_RIGHT_DOUBLE;
    case 256: return TVR_EV_MIDDLE_DOUBLE;
    default: return 0;
  }
}

// Callback objects store every function as TvrCallbackFn; clients store
// the function of the kind's type, so it is called as that type.
template <typename Fn>
Fn as(TvrCallbackFn f) {
  // A function pointer survives a cast to another function type and back, but calling it through a
  // type it does not have is undefined, hence the cast before the call.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(f));
}

// Priorities in the order the pointer dispatch visits them. A callback's priority has to equal one
// of these values; one of 110, say, is accepted into the list but not called by that dispatch.
const int32_t kLevels[] = {200, 150, 120, 100, 50, 0};

}  // namespace

// ---- Callback objects ----

TvrStatus TvrWindowAddCallback(TvrWindow* w, TvrCallback* cb) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  TvrStatus rc = check_callback(cb);
  if (rc != TVR_OK) return rc;
  // The callback's kind picks the list. The window itself is checked in the function called, so a
  // bad callback is reported before a bad window.
  switch (cb->kind) {
    case TVR_CB_WINDOW_EVENT: return itvrWindowAddInputCallback(w, cb);
    case TVR_CB_DEVICE: return itvrWindowAddDeviceCallback(w, cb);
    case TVR_CB_KIND2: return itvrWindowAddWheelCallback(w, cb);
    case TVR_CB_TIME: return itvrWindowAddTimeCallback(w, cb);
    default: return TVR_INVALID;
  }
}

TvrStatus TvrWindowRemoveCallback(TvrWindow* w, TvrCallback* cb) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  TvrStatus rc = check_callback(cb);
  if (rc != TVR_OK) return rc;
  switch (cb->kind) {
    case TVR_CB_WINDOW_EVENT: return itvrWindowRemoveInputCallback(w, cb);
    case TVR_CB_DEVICE: return itvrWindowRemoveDeviceCallback(w, cb);
    case TVR_CB_KIND2: return itvrWindowRemoveWheelCallback(w, cb);
    case TVR_CB_TIME: return itvrWindowRemoveTimeCallback(w, cb);
    default: return TVR_INVALID;
  }
}

TvrStatus itvrWindowAddInputCallback(TvrWindow* w, TvrCallback* cb) {
  TvrStatus rc = write_check(w);
  if (rc == TVR_OK) rc = check_callback(cb);
  if (rc != TVR_OK) return rc;
  if (cb->kind != TVR_CB_WINDOW_EVENT) return TVR_WRONG_TYPE;
  // One input bit is enough; other bits in the mask do not cause a refusal.
  if (!(static_cast<uint32_t>(cb->event_mask) & TVR_EV_INPUT_BITS)) return TVR_INVALID;
  return add_object(w, LIST_INPUT, cb);
}

TvrStatus itvrWindowAddDeviceCallback(TvrWindow* w, TvrCallback* cb) {
  TvrStatus rc = write_check(w);
  if (rc == TVR_OK) rc = check_callback(cb);
  if (rc != TVR_OK) return rc;
  uint32_t m = static_cast<uint32_t>(cb->event_mask);
  // The mask must be exactly motion, buttons or both; zero or any additional bit is refused.
  if (m != TVR_EV_DEVICE_MOTION && m != TVR_EV_DEVICE_BUTTONS &&
      m != (TVR_EV_DEVICE_MOTION | TVR_EV_DEVICE_BUTTONS))
    return TVR_INVALID;
  return add_object(w, LIST_DEVICE, cb);
}

TvrStatus itvrWindowAddWheelCallback(TvrWindow* w, TvrCallback* cb) {
  TvrStatus rc = write_check(w);
  if (rc == TVR_OK) rc = check_callback(cb);
  if (rc != TVR_OK) return rc;
  if (!(static_cast<uint32_t>(cb->event_mask) & (TVR_EV_WHEEL_ONE | TVR_EV_WHEEL_OTHER)))
    return TVR_INVALID;
  return add_object(w, LIST_WHEEL, cb);
}

TvrStatus itvrWindowAddTimeCallback(TvrWindow* w, TvrCallback* cb) {
  TvrStatus rc = write_check(w);
  if (rc == TVR_OK) rc = check_callback(cb);
  if (rc != TVR_OK) return rc;
  if (cb->kind != TVR_CB_TIME) return TVR_WRONG_TYPE;
  // Time callbacks take no event mask, so anything but 0 is refused.
  if (cb->event_mask != 0) return TVR_INVALID;
  return add_object(w, LIST_TIME, cb);
}

TvrStatus itvrWindowRemoveInputCallback(TvrWindow* w, TvrCallback* cb) {
  TvrStatus rc = write_check(w);
  if (rc == TVR_OK) rc = check_callback(cb);
  if (rc != TVR_OK) return rc;
  if (cb->kind != TVR_CB_WINDOW_EVENT) return TVR_WRONG_TYPE;
  return clear_object(list_of(w, LIST_INPUT), cb);
}

TvrStatus itvrWindowRemoveDeviceCallback(TvrWindow* w, TvrCallback* cb) {
  TvrStatus rc = write_check(w);
  if (rc == TVR_OK) rc = check_callback(cb);
  if (rc != TVR_OK) return rc;
  return clear_object(list_of(w, LIST_DEVICE), cb);
}

TvrStatus itvrWindowRemoveWheelCallback(TvrWindow* w, TvrCallback* cb) {
  TvrStatus rc = write_check(w);
  if (rc == TVR_OK) rc = check_callback(cb);
  if (rc != TVR_OK) return rc;
  return clear_object(list_of(w, LIST_WHEEL), cb);
}

TvrStatus itvrWindowRemoveTimeCallback(TvrWindow* w, TvrCallback* cb) {
  TvrStatus rc = write_check(w);
  if (rc == TVR_OK) rc = check_callback(cb);
  if (rc != TVR_OK) return rc;
  if (cb->kind != TVR_CB_TIME) return TVR_WRONG_TYPE;
  void** holder = list_of(w, LIST_TIME);
  int i = find_object(holder, cb);
  if (i < 0) return TVR_INVALID;
  // Deleted at once, because no dispatcher here walks the time list and would compact an emptied
  // slot later. Entries after it move down by one.
  xar_delete(holder, i, 1, nullptr);
  return TVR_OK;
}

int32_t itvrWindowCallbackListSlot(int32_t kind) {
  switch (kind) {
    case TVR_CB_WINDOW_EVENT: return LIST_INPUT;
    case TVR_CB_DEVICE: return LIST_DEVICE;
    case TVR_CB_KIND2: return LIST_WHEEL;
    case TVR_CB_TIME: return LIST_TIME;
    default: return -1;
  }
}

// Hands out the list's own storage, not a copy: adding or removing a time callback may move or
// shorten it, so fetch it again afterwards. An empty list can give null with a count of 0.
TvrCallback* const* itvrWindowTimeCallbacks(const TvrWindow* w, int32_t* count) {
  void* const* holder = &w->callback_lists[LIST_TIME];
  if (count) *count = count_of(holder);
  return static_cast<TvrCallback* const*>(*holder);
}

// ---- Function lists ----

#define TVR_FN_LIST(Name, Slot, Type)                                         \
  TvrStatus TvrWindowAdd##Name##Callback(TvrWindow* w, Type fn, void* data) { \
    return add_fn(w, Slot, reinterpret_cast<AnyFn>(fn), data);                \
  }                                                                           \
  TvrStatus TvrWindowRemove##Name##Callback(TvrWindow* w, Type fn) {          \
    return remove_fn(w, Slot, reinterpret_cast<AnyFn>(fn));                   \
  }
// Each line defines an add and a remove function for one list. Slot and type must agree with the
// cast in that list's dispatcher, since the stored pointer carries no type.
TVR_FN_LIST(Expose, LIST_EXPOSE, TvrExposeFn)
TVR_FN_LIST(Reshape, LIST_RESHAPE, TvrReshapeFn)
TVR_FN_LIST(Notify, LIST_NOTIFY, TvrWindowFn)
TVR_FN_LIST(Destroy, LIST_DESTROY, TvrWindowFn)
#undef TVR_FN_LIST

// ---- Routing ----

TvrWindow* itvrWindowFindByDriverId(int32_t id) {
  // Ids are odd; an even, deleted or unknown one names no window.
  if (id <= 0 || !(id & 1) || !tvri_is_window_valid(id)) return nullptr;
  tvri_window* d = tvri_get_window_address(id);
  if (!d || !d->owner) return nullptr;
  return static_cast<TvrWindow*>(d->owner);
}

// Here and in the dispatchers the answer is 1 for a handled event and 0 otherwise, not a status
// code; errors also come back as 0.
TvrStatus tvri_process_event(TvrEventRecord* e) {
  if (!e || e->kind == TVR_EVENT_NONE || e->kind == TVR_EVENT_IGNORED) return 0;
  if (e->windowId <= 0) return 0;
  TvrWindow* w = itvrWindowFindByDriverId(e->windowId);
  if (!w) return 0;
  switch (e->kind) {
    case TVR_EVENT_DEVICE: return itvrWindowDispatchDevice(w, e);
    case TVR_EVENT_POINTER: return itvrWindowDispatchPointer(w, e);
    case TVR_EVENT_WHEEL: return itvrWindowDispatchWheel(w, e);
    // A notify event counts as handled whatever the functions answered, even when the list is
    // empty.
    case TVR_EVENT_NOTIFY: itvrWindowDispatchNotify(w); return 1;
    case TVR_EVENT_REFUSED: dbg_err_crash("tvri_process_event", "D_THERMO_TOOL"); return 0;
    default: return 0;
  }
}

TvrStatus itvrWindowDispatchPointer(TvrWindow* w, const TvrEventRecord* e) {
  if (write_check(w) != TVR_OK) return 0;
  int32_t threshold = 0;
  // Without a readable threshold no level is held back, since the lowest level is 0.
  if (itvrContextGetEventWord(&threshold) != TVR_OK) threshold = 0;
  void** holder = list_of(w, LIST_INPUT);
  // With no input callbacks the event ends here and last_pointer keeps its old value.
  if (count_of(holder) == 0 || e->kind != TVR_EVENT_POINTER) return 0;

  double p[2];
  pixels_to_window(w, e->pointer.x, e->pointer.y, p);
  uint32_t bits = button_bits(e->pointer.button);
  // The wheel counts only when no button was recognised, so one event does not carry both.
  if (bits == 0 && e->pointer.wheel != 0)
    bits = e->pointer.wheel > 0 ? TVR_EV_WHEEL_OTHER : TVR_EV_WHEEL_ONE;
  // Movement is judged per axis in window coordinates against the previous event: from (3, 4) to
  // (3, 5) sets only TVR_EV_MOVE_Y.
  if (p[0] != w->last_pointer[0]) bits |= TVR_EV_MOVE_X;
  if (p[1] != w->last_pointer[1]) bits |= TVR_EV_MOVE_Y;
  // An event with no button, wheel or change of position is passed on as a move, because a
  // callback is called only when its mask shares a bit with the event.
  if (bits == 0) bits = TVR_EV_MOVE_X | TVR_EV_MOVE_Y;
  // Stored before any callback runs, so a callback that causes another pointer event has it
  // compared with this position.
  w->last_pointer[0] = p[0];
  w->last_pointer[1] = p[1];

  bool stopped = false, consumed = false;
  for (int32_t level : kLevels) {
    // Levels fall, so the first one below the threshold ends the search: with a threshold of 110,
    // levels 200, 150 and 120 run and 100 stops the loop.
    if (stopped || level < threshold) break;
    for (int i = count_of(holder) - 1; i >= 0 && !stopped; --i) {
      if (i >= count_of(holder)) continue;
      TvrCallback* cb = objects(holder)[i];
      if (!cb || cb->priority != level) continue;
      uint32_t mask = static_cast<uint32_t>(cb->event_mask);
      if (!(mask & bits) || !cb->event_fn) continue;
      auto fn = as<TvrInputCallbackFn>(cb->event_fn);
      // Non-zero means the callback declined, and the next one sees the same bits. The callback is
      // given all remaining bits, including those outside its mask.
      if (fn(w, p, bits, e->modifiers, cb) != 0) continue;
      // Accepting takes away only the bits in the callback's mask. For a left click that also
      // moved in x, a callback for the button alone leaves TVR_EV_MOVE_X to the callbacks after
      // it; one that covers both ends the dispatch.
      if (bits & ~mask) {
        bits &= ~mask;
        consumed = true;
      } else {
        stopped = true;
      }
    }
  }
  // Emptied slots are deleted only now that the loop no longer depends on the indices.
  compact(holder);
  return stopped || consumed ? 1 : 0;
}

TvrStatus itvrWindowDispatchWheel(TvrWindow* w, const TvrEventRecord* e) {
  if (write_check(w) != TVR_OK) return 0;
  void** holder = list_of(w, LIST_WHEEL);
  if (count_of(holder) == 0 || e->kind != TVR_EVENT_WHEEL) return 0;
  // Any step other than 1 or -1 gives no bits, and then no mask matches and nothing is called.
  uint32_t bits = e->wheel.step == -1 ? TVR_EV_WHEEL_OTHER
                  : e->wheel.step == 1 ? TVR_EV_WHEEL_ONE
                                       : 0u;
  bool consumed = false;
  for (int i = count_of(holder) - 1; i >= 0 && !consumed; --i) {
    if (i >= count_of(holder)) continue;
    TvrCallback* cb = objects(holder)[i];
    if (!cb || !(static_cast<uint32_t>(cb->event_mask) & bits) || !cb->kind2_fn) continue;
    auto fn = as<TvrWheelCallbackFn>(cb->kind2_fn);
    // Only modifier bits 16, 17 and 19 are passed on, while the pointer dispatch passes the whole
    // word. The first callback to answer 0 takes the event; priorities play no part.
    consumed = fn(w, e->wheel.value, bits, e->modifiers & 0xB0000, cb) == 0;
  }
  compact(holder);
  return consumed ? 1 : 0;
}

TvrStatus itvrWindowDispatchDevice(TvrWindow* w, const TvrEventRecord* e) {
  if (write_check(w) != TVR_OK) return 0;
  void** holder = list_of(w, LIST_DEVICE);
  if (e->kind != TVR_EVENT_DEVICE || count_of(holder) == 0) return 0;
  const double* a = e->device.axes;
  bool motion = false;
  for (int k = 0; k < 6; ++k) motion = motion || a[k] != 0.0;
  int32_t button = e->device.deviceButton;
  // Buttons 0 to 9 map to bits 0x20 to 0x4000; button 3, for example, gives 0x100. Any other
  // number gives 0, which also keeps the shift in range.
  uint32_t button_bit = button >= 0 && button <= 9 ? 0x20u << button : 0u;
  bool consumed = false;
  for (int i = count_of(holder) - 1; i >= 0 && !consumed; --i) {
    if (i >= count_of(holder)) continue;
    TvrCallback* cb = objects(holder)[i];
    if (!cb) continue;
    uint32_t mask = static_cast<uint32_t>(cb->event_mask);
    // Bits and axis values are built afresh for each callback, so one that asks only for buttons
    // gets six zeros even when the device moved.
    uint32_t bits = 0;
    double v[6] = {0, 0, 0, 0, 0, 0};
    if (motion && (mask & TVR_EV_DEVICE_MOTION)) {
      bits = TVR_EV_DEVICE_MOTION;
      // Axes 3 and 4 change places and, like axis 2, change sign: 1, 2, 3, 4, 5, 6 becomes 1, 2,
      // -3, -5, -4, 6.
      const double m[6] = {a[0], a[1], -a[2], -a[4], -a[3], a[5]};
      for (int k = 0; k < 6; ++k) v[k] = m[k];
    }
    if (button != -1 && (mask & TVR_EV_DEVICE_BUTTONS)) bits |= button_bit;
    if (bits == 0 || !cb->device_fn) continue;
    auto fn = as<TvrDeviceCallbackFn>(cb->device_fn);
    // button_bit is passed even if the mask leaves out buttons; the bits argument tells what the
    // callback was called for.
    consumed = fn(w, bits, v, button_bit, e->modifiers, cb) == 0;
  }
  compact(holder);
  return consumed ? 1 : 0;
}

TvrStatus itvrWindowDispatchNotify(TvrWindow* w) {
  if (write_check(w) != TVR_OK) return 0;
  run_fns(w, LIST_NOTIFY, [&](const FnEntry& f) {
    return reinterpret_cast<TvrWindowFn>(f.fn)(w, f.data);
  });
  return 0;
}

TvrStatus itvrWindowDispatchDestroy(TvrWindow* w) {
  // Only null is turned away; unlike the other window dispatchers, this one does not open a change
  // on the window first.
  if (!w) return 0;
  run_fns(w, LIST_DESTROY, [&](const FnEntry& f) {
    return reinterpret_cast<TvrWindowFn>(f.fn)(w, f.data);
  });
  return 0;
}

TvrStatus itvrWindowDispatchExpose(int32_t driver_id, int32_t x, int32_t y, int32_t width,
                                   int32_t height) {
  TvrWindow* w = itvrWindowFindByDriverId(driver_id);
  if (!w) return 0;
  // Cleared before the list is looked at, so the word is reset even when no function is
  // registered.
  clear_driver_word(w);
  if (count_of(list_of(w, LIST_EXPOSE)) == 0) return 0;
  double a[2], b[2];
  pixels_to_window(w, x, y, a);
  // Converting to double before adding keeps a large x plus width from overflowing an int.
  pixels_to_window(w, static_cast<double>(x) + width, static_cast<double>(y) + height, b);
  // The matrix may flip an axis, so the corners are sorted into minimum and maximum: (-1, 1) and
  // (1, -1) give the region -1, -1, 1, 1.
  double region[4] = {a[0] < b[0] ? a[0] : b[0], a[1] < b[1] ? a[1] : b[1],
                      a[0] < b[0] ? b[0] : a[0], a[1] < b[1] ? b[1] : a[1]};
  if (getenv("QOR_EVENT_DEBUG")) {
    std::fprintf(stderr, "itvrWindowDispatchExpose: region\n");
    tvri_print_double_matrix(region, 2, 2);
  }
  run_fns(w, LIST_EXPOSE, [&](const FnEntry& f) {
    return reinterpret_cast<TvrExposeFn>(f.fn)(w, region, f.data);
  });
  return 0;
}

TvrStatus itvrWindowDispatchReshape(const TvrReshapeRecord* r) {
  if (!r || !r->window) return 0;
  TvrWindow* w = r->window;
  clear_driver_word(w);
  if (count_of(list_of(w, LIST_RESHAPE)) == 0) return 0;
  double x = 0, y = 0, width = 0, height = 0;
  // Origin and size go through the same conversion; if either fails, no function is called, so
  // they do not see half-converted values.
  if (itvrWindowPixelsToUnits(w, r->x, r->y, &x, &y) != TVR_OK) return 0;
  if (itvrWindowPixelsToUnits(w, r->width, r->height, &width, &height) != TVR_OK) return 0;
  run_fns(w, LIST_RESHAPE, [&](const FnEntry& f) {
    return reinterpret_cast<TvrReshapeFn>(f.fn)(w, x, y, 2, width, height, f.data);
  });
  return 0;
}

namespace {
TvrStatus dispatch_hook(TvrEventRecord* e, int32_t window_id) {
  // The id given by the caller replaces the one in the record, and tvri_process_event then finds
  // the window by it.
  e->windowId = window_id;
  return tvri_process_event(e);
}
}  // namespace

void itvrEventsInstall() { itvrWindowSetEventDispatch(dispatch_hook); }
