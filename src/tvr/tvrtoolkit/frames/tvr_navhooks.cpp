// The callback objects through which a window's events reach navigation:
// their creation, attachment and release, and the adapters from the
// window's callback function types to the navigation callbacks.
#include <cstring>

#include "tvr/tvrtoolkit/core/tvr_callback.h"
#include "tvr/tvrtoolkit/frames/tvr_device3d.h"
#include "tvr/tvrtoolkit/activity/tvr_events.h"
#include "tvr/tvrtoolkit/frames/tvr_navbutton.h"
#include "tvr/tvrtoolkit/frames/tvr_navrec.h"
#include "tvr/tvrtoolkit/activity/tvr_trail.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"

namespace {

typedef int (*NavInputFn)(TvrWindow*, double*, int32_t, int32_t, TvrCallback*);

// The navigation callbacks take a position with a depth they may write.
template <NavInputFn target>
int input(TvrWindow* window, const double* position, uint32_t bits, int32_t modifiers,
          TvrCallback* cb) {
  // The window passes two const values, but the navigation callbacks may write a depth, so they
  // get a local copy whose third value starts at 0. What a callback writes there is gone when this
  // adapter returns.
  double p[3] = {position[0], position[1], 0.0};
  return target(window, p, static_cast<int32_t>(bits), modifiers, cb);
}

typedef int (*NavDeviceFn)(TvrWindow*, int32_t, const double*, int32_t, int32_t, TvrCallback*);

template <NavDeviceFn target>
int device(TvrWindow* window, uint32_t bits, const double* axes, uint32_t button_bit,
           int32_t modifiers, TvrCallback* cb) {
  return target(window, static_cast<int32_t>(bits), axes, static_cast<int32_t>(button_bit),
                modifiers, cb);
}

// "TvrTime": a replayed step time for the step that follows it.
int time_event(TvrWindow*, const wchar16*, int32_t, double real, TvrCallback* cb) {
  // client_data is the record that make() registered with the callback; without a record or its
  // motion state the event is answered 1, not consumed.
  auto* spin = static_cast<TvrSpinData*>(cb->client_data);
  if (!spin || !spin->motion) return 1;
  // itvrSpTimeStep compares this value with the measured step time, and ignores it unless it is
  // above 0.
  spin->motion->recorded_step_time = real;
  return 0;
}

// The cast only lets functions of different signatures share one table column. Calling through the
// wrong type is undefined, so the kind in a kHooks row must match the signature of its function.
template <typename F>
TvrCallbackFn stored(F fn) {
  return reinterpret_cast<TvrCallbackFn>(reinterpret_cast<void (*)()>(fn));
}

// One row per callback object: the record field that owns it, and how make() sets it up. Rows with
// attach false are only created here; "TvrMotion", for one, is attached by itvrSpBeginMotion when
// a navigation starts.
struct Hook {
  TvrCallback* TvrSpinData::*field;
  const char16_t* name;
  int32_t kind;
  TvrCallbackFn fn;
  int32_t mask;
  bool attach;
};

// In creation order.
const Hook kHooks[] = {
    {&TvrSpinData::time_cb, u"TvrTime", TVR_CB_TIME, stored(time_event), 0, true},
    {&TvrSpinData::motion_cb, u"TvrMotion", TVR_CB_WINDOW_EVENT, stored(input<itvrSpMotionCb>),
     0xC0, false},
    {&TvrSpinData::spin_cb, u"TvrSpin", TVR_CB_WINDOW_EVENT, stored(input<_itvrSpSpinCb>), 0xC0,
     false},
    {&TvrSpinData::pan_cb, u"TvrPan", TVR_CB_WINDOW_EVENT, stored(input<_itvrSpPanCb>), 0xC0,
     false},
    {&TvrSpinData::zoom_cb, u"TvrZoom", TVR_CB_WINDOW_EVENT, stored(input<_itvrSpZoomCb>), 0xC0,
     false},
    {&TvrSpinData::button_cb, u"TvrBut", TVR_CB_WINDOW_EVENT, stored(input<itvrSpButtonCb>),
     0x373F, true},
    {&TvrSpinData::device_button_cb, u"Tvr3dBut", TVR_CB_DEVICE, stored(device<itvrSp3dButtonCb>),
     0x7FE0, true},
    {&TvrSpinData::device_motion_cb, u"Tvr3dMove", TVR_CB_DEVICE, stored(device<itvrSp3dMoveCb>),
     0x1F, true},
};

// Builds one object completely before handing it out. If a setter fails, the half-built object is
// deleted and *out stays untouched, so the caller has nothing to clean up.
TvrStatus make(TvrSpinData* spin, const Hook& h, TvrCallback** out) {
  TvrCallback* cb = nullptr;
  TvrStatus rc = TvrCallbackCreate(&cb, h.kind);
  if (rc != TVR_OK) return rc;
  rc = TvrCallbackSetName(cb, h.name);
  if (rc == TVR_OK) {
    switch (h.kind) {
      case TVR_CB_TIME: rc = TvrCallbackSetTimerFunction(cb, h.fn, spin); break;
      case TVR_CB_DEVICE: rc = TvrCallbackSetDeviceFunction(cb, h.fn, spin); break;
      default: rc = TvrCallbackSetEventFunction(cb, h.fn, spin); break;
    }
  }
  // Time objects carry neither mask nor priority.
  if (rc == TVR_OK && h.kind != TVR_CB_TIME) rc = TvrCallbackSetEventMask(cb, h.mask);
  if (rc == TVR_OK && h.kind != TVR_CB_TIME) rc = TvrCallbackSetPriority(cb, 200);
  if (rc != TVR_OK) {
    TvrCallbackDelete(cb);
    return rc;
  }
  *out = cb;
  return TVR_OK;
}

// Detaches before deleting, so the window does not keep a pointer to a deleted object, then nulls
// the field. A second call, or one for a field never filled, does nothing.
void drop(TvrSpinData* spin, TvrCallback* TvrSpinData::*field) {
  TvrCallback*& cb = spin->*field;
  if (!cb) return;
  TvrWindowRemoveCallback(spin->window, cb);  // 1009 when it was not attached
  TvrCallbackDelete(cb);
  cb = nullptr;
}

}  // namespace

TvrStatus itvrSpCreateCallbacks(TvrWindow*, TvrViewref*, void*, TvrSpinData** out) {
  if (!out || !*out) return TVR_NULL_OUTPUT;
  TvrSpinData* spin = *out;
  for (const Hook& h : kHooks) {
    // A filled field is left alone, so repeated calls create no duplicates and a call after a
    // partial failure continues with the missing objects.
    if (spin->*h.field) continue;
    TvrCallback* cb = nullptr;
    TvrStatus rc = make(spin, h, &cb);
    if (rc != TVR_OK) return rc;
    // The record takes ownership before the attach, so if attaching fails the object can still be
    // released through its field.
    spin->*h.field = cb;
    if (h.attach && (rc = itvrSpAttach(spin, cb)) != TVR_OK) return rc;
  }
  return TVR_OK;
}

// Drops the callbacks of the window and puts its real-time mode back, but does not free the
// record. With no record passed in, it looks one up from the window. Of the four motion callbacks,
// only the one that belongs to the current sub-motion is dropped; the others stay in their fields,
// where itvrSpCreateCallbacks finds and keeps them.
TvrStatus itvrSpReleaseSpinData(TvrWindow* window, TvrSpinData** in) {
  TvrSpinData* spin = in ? *in : nullptr;
  if (!spin && window) itvrSpGetSpinData(window, &spin);
  if (!spin) return TVR_FAILED;
  TvrSpinMotion* m = spin->motion;
  spin->client.state_bits &= ~0x4;
  switch (m->sub_motion) {
    case TVR_SP_SUB_NONE:
      if (!m->hot) drop(spin, &TvrSpinData::motion_cb);
      break;
    case TVR_SP_SUB_WAIT_DRAG: drop(spin, &TvrSpinData::motion_cb); break;
    case TVR_SP_SUB_SPIN:
    case TVR_SP_SUB_FLY_SPIN:  // a fly also steps through "TvrSpin"
      drop(spin, &TvrSpinData::spin_cb);
      break;
    case TVR_SP_SUB_PAN: drop(spin, &TvrSpinData::pan_cb); break;
    case TVR_SP_SUB_ZOOM: drop(spin, &TvrSpinData::zoom_cb); break;
    default: break;
  }
  m->sub_motion = TVR_SP_SUB_NONE;
  // -1 means that no mode is saved. Setting it back to -1 keeps a later end of navigation from
  // restoring the same mode twice.
  if (spin->saved_real_time != -1) {
    TvrWindowSetRealTimeMode(spin->window, static_cast<int16_t>(spin->saved_real_time));
    spin->saved_real_time = -1;
  }
  drop(spin, &TvrSpinData::time_cb);
  drop(spin, &TvrSpinData::button_cb);
  drop(spin, &TvrSpinData::device_motion_cb);
  drop(spin, &TvrSpinData::device_button_cb);
  return TVR_OK;
}
