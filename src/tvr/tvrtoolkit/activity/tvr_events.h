// Input events and the callback lists of screen windows.
//
// The host hands each native event, as a TvrEventRecord, to
// TvrWindowProcessEvent; tvri_process_event routes it by kind. Pointer,
// wheel-step and 3-D device events go to callback objects (tvr_callback.h)
// by event mask (pointer events also by priority level); exposure, size
// changes, notifications and destruction go to plain function lists. Every
// list runs newest entry first.
//
// The lists live in the window record (callback_lists), are created on the
// first addition and freed with the window. Removing a callback object only
// clears its entry, so a callback may remove itself or another one while it
// runs; the dispatcher compacts its list after each event.
//
// Host-thread only: nothing here locks.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrWindow;
struct TvrCallback;

enum TvrEventKind {
  TVR_EVENT_NONE = -1,
  TVR_EVENT_IGNORED = 1,
  TVR_EVENT_DEVICE = 3,
  TVR_EVENT_REFUSED = 4,
  TVR_EVENT_POINTER = 5,
  TVR_EVENT_WHEEL = 6,
  TVR_EVENT_NOTIFY = 7,
};

struct TvrEventRecord {
  int32_t kind;        // TvrEventKind
  int32_t modifiers;   // modifier bits as the host translates them
  int32_t windowId;    // driver-window id; TvrWindowProcessEvent fills it
  int32_t reserved;
  union {
    struct {
      double x, y;     // pixels
      int32_t button;  // low 16 bits: 1/2/4 press, 8/16/32 release, 64/128/256 double click
      int32_t wheel;
    } pointer;
    struct {
      int16_t value;   // handed to the callback as it stands
      int32_t step;    // 1 or -1
    } wheel;
    struct {
      double axes[6];
      int32_t deviceButton;  // 0-9, -1 none
    } device;
  };
};

// Event bits: the masks of callback objects speak them.
enum : uint32_t {
  TVR_EV_LEFT_PRESS = 0x1,
  TVR_EV_RIGHT_PRESS = 0x2,
  TVR_EV_MIDDLE_PRESS = 0x4,
  TVR_EV_LEFT_RELEASE = 0x8,
  TVR_EV_RIGHT_RELEASE = 0x10,
  TVR_EV_MIDDLE_RELEASE = 0x20,
  TVR_EV_MOVE_X = 0x40,
  TVR_EV_MOVE_Y = 0x80,
  TVR_EV_LEFT_DOUBLE = 0x100,
  TVR_EV_RIGHT_DOUBLE = 0x200,
  TVR_EV_MIDDLE_DOUBLE = 0x400,
  TVR_EV_WHEEL_ONE = 0x1000,
  TVR_EV_WHEEL_OTHER = 0x2000,
  TVR_EV_INPUT_BITS = 0x37FF,
  TVR_EV_DEVICE_MOTION = 0x1F,
  TVR_EV_DEVICE_BUTTONS = 0x7FE0,
};

// The functions a callback object holds (stored as TvrCallbackFn; clients
// cast their function of the kind's type). Each answers 0 when it consumed
// what it was given.
typedef int (*TvrInputCallbackFn)(TvrWindow* window, const double* position, uint32_t bits,
                                  int32_t modifiers, TvrCallback* callback);
typedef int (*TvrWheelCallbackFn)(TvrWindow* window, int16_t value, uint32_t bits,
                                  int32_t modifiers, TvrCallback* callback);
typedef int (*TvrDeviceCallbackFn)(TvrWindow* window, uint32_t bits, const double* axes,
                                   uint32_t button_bit, int32_t modifiers, TvrCallback* callback);
// Function lists. region: x min, y min, x max, y max in window units.
typedef int (*TvrExposeFn)(TvrWindow* window, const double* region, void* data);
typedef int (*TvrReshapeFn)(TvrWindow* window, double x, double y, int32_t position_kind,
                            double width, double height, void* data);
typedef int (*TvrWindowFn)(TvrWindow* window, void* data);

// Attaching callback objects: 1001 null or closed gate, 1005 not a screen
// window or wrong type/kind, 1009 a kind other than 0, 1, 2, 7 or a mask
// the list does not take. An object already listed stays once.
TvrStatus TvrWindowAddCallback(TvrWindow* window, TvrCallback* callback);
// 1009 also when the object is not listed.
TvrStatus TvrWindowRemoveCallback(TvrWindow* window, TvrCallback* callback);
TvrStatus itvrWindowAddInputCallback(TvrWindow* window, TvrCallback* callback);
TvrStatus itvrWindowAddDeviceCallback(TvrWindow* window, TvrCallback* callback);
TvrStatus itvrWindowAddWheelCallback(TvrWindow* window, TvrCallback* callback);
TvrStatus itvrWindowAddTimeCallback(TvrWindow* window, TvrCallback* callback);
TvrStatus itvrWindowRemoveInputCallback(TvrWindow* window, TvrCallback* callback);
TvrStatus itvrWindowRemoveDeviceCallback(TvrWindow* window, TvrCallback* callback);
TvrStatus itvrWindowRemoveWheelCallback(TvrWindow* window, TvrCallback* callback);
TvrStatus itvrWindowRemoveTimeCallback(TvrWindow* window, TvrCallback* callback);
// The slot of callback_lists that holds callback objects of a kind (trail
// replay walks it); -1 for a kind without a list.
int32_t itvrWindowCallbackListSlot(int32_t kind);
// The time callbacks in order (for trail replay); count 0 and null without.
TvrCallback* const* itvrWindowTimeCallbacks(const TvrWindow* window, int32_t* count);

// Function lists: an entry with the same function is replaced (moved to the
// newest place with the new data). Remove: 1009 when absent.
TvrStatus TvrWindowAddExposeCallback(TvrWindow* window, TvrExposeFn fn, void* data);
TvrStatus TvrWindowAddReshapeCallback(TvrWindow* window, TvrReshapeFn fn, void* data);
TvrStatus TvrWindowAddNotifyCallback(TvrWindow* window, TvrWindowFn fn, void* data);
TvrStatus TvrWindowAddDestroyCallback(TvrWindow* window, TvrWindowFn fn, void* data);
TvrStatus TvrWindowRemoveExposeCallback(TvrWindow* window, TvrExposeFn fn);
TvrStatus TvrWindowRemoveReshapeCallback(TvrWindow* window, TvrReshapeFn fn);
TvrStatus TvrWindowRemoveNotifyCallback(TvrWindow* window, TvrWindowFn fn);
TvrStatus TvrWindowRemoveDestroyCallback(TvrWindow* window, TvrWindowFn fn);

// Routing: 1 or 0 as the dispatcher answers; events of other kinds, for a
// missing or stale driver window or with no interested callback give 0.
TvrStatus tvri_process_event(TvrEventRecord* event);
// 1 when a callback consumed (part of) the event, else 0.
TvrStatus itvrWindowDispatchPointer(TvrWindow* window, const TvrEventRecord* event);
TvrStatus itvrWindowDispatchWheel(TvrWindow* window, const TvrEventRecord* event);
TvrStatus itvrWindowDispatchDevice(TvrWindow* window, const TvrEventRecord* event);
// Called by the display driver; each answers 0.
TvrStatus itvrWindowDispatchNotify(TvrWindow* window);
TvrStatus itvrWindowDispatchExpose(int32_t driver_id, int32_t x, int32_t y, int32_t width,
                                   int32_t height);
struct TvrReshapeRecord {
  TvrWindow* window;
  int32_t x, y, width, height;  // pixels
};
TvrStatus itvrWindowDispatchReshape(const TvrReshapeRecord* record);
TvrStatus itvrWindowDispatchDestroy(TvrWindow* window);
// The screen window owning a live driver window of that id, or null.
TvrWindow* itvrWindowFindByDriverId(int32_t driver_id);

// Installs tvri_process_event as the window's event dispatch (start-up).
void itvrEventsInstall();
