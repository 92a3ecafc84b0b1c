// Life of a window's navigation record: creation and refresh, begin and end
// of a navigation, the client timer of the rate and fly styles, step timing
// on the monotonic clock, and the public queries and settings.
//
// Window calls answer 1001 when the window has no record.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/frames/tvr_nav.h"

// Creates the record (app data "SPIN_DATA") or rebinds and resets it; the
// record comes back in out and becomes current. The window's document
// lookup status on failure; 1006 for a null out.
TvrStatus itvrSpInitSpinData(TvrWindow* window, TvrViewref* view_ref, int16_t allow_3d,
                             const TvrSpinClientOps* ops, TvrSpinData** out);
TvrStatus itvrSpResetState(TvrSpinData* spin);
// The app-data lookup status with a null record when absent; 1006 for null out.
TvrStatus itvrSpGetSpinData(TvrWindow* window, TvrSpinData** out);
TvrStatus itvrSpSetRealTime(TvrSpinData* spin, int16_t flag);
// The client's refusal code (slot 15), else 0.
TvrStatus itvrSpBeginMotion(TvrSpinData* spin);
TvrStatus itvrSpEndMotion(TvrSpinData* spin);
TvrStatus itvrSpEndMotionNotify(TvrSpinData* spin);
// The repeating timer of slots 35 and 36; one per process.
TvrStatus itvrSpStartClientTimer(TvrSpinData* spin, int32_t interval, TvrSpinTimerFn fn);
TvrStatus itvrSpStopClientTimer(TvrSpinData* spin);
TvrStatus itvrSpReportEnd(TvrSpinData* spin);
TvrStatus itvrSpFinishStep(TvrSpinData* spin);
TvrStatus itvrSpTimeStep(TvrSpinData* spin);

// A null window sets the default of records created later.
TvrStatus TvrSpSetRecordTimes(TvrWindow* window, int32_t flag);
// A factor of 0 stores flag 0 and factor 1.0; others their absolute value.
TvrStatus TvrSpSetReplayTimes(TvrWindow* window, int32_t flag, double factor);

int32_t tvri_set_spin_button_mode(int32_t value);
int32_t tvri_get_spin_button_mode();
int32_t tvri_set_spin_fixed_centre(int32_t value);
int32_t tvri_get_spin_fixed_centre();

TvrStatus TvrSpIsActive(TvrWindow* window);  // 0 while a navigation is active
TvrStatus TvrSpIsStyle0(TvrWindow* window);
TvrStatus TvrSpIsStyle1(TvrWindow* window);
TvrStatus TvrSpIsStyle2(TvrWindow* window);
TvrStatus TvrSpIsStyle3(TvrWindow* window);
TvrStatus TvrSpIsFlyable(TvrWindow* window);
TvrStatus TvrSpIsMoving(TvrWindow* window, int32_t* flag);
TvrStatus TvrSpIsMovingRecord(TvrSpinData* spin, int32_t* flag);
TvrStatus TvrSpSetRequestedStyle(TvrWindow* window, int32_t style);
// Stored unless a navigation is active; 1006 for a null record.
TvrStatus TvrSpSetPendingScale(void* ignored, TvrSpinData** spin, double scale);
TvrStatus TvrSpEnd(TvrWindow* window, int32_t how);  // 1001 when not active
TvrStatus TvrSpEndMotion(TvrWindow* window);
TvrStatus TvrSpWindowToWorld(TvrWindow* window, const double* point, double* out);

// The settings read from the environment with the first record.
struct TvrSpinSettings {
  int32_t hot_middle;          // a middle drag starts a navigation ("NOT_HOT_MIDDLE" clears it)
  int32_t spring;              // "SMART_SPRING"
  int32_t hot_drill;           // "SMART_HOT_DRILL"
  int32_t hot_drill_modified;  // "SMART_HOT_DRILL_MOD"
};
TvrSpinSettings itvrSpGetSettings();

// 1 when run mode is 1 and a trail older than version 1251 is being
// replayed (its navigation events are not valid), else 0.
int32_t TvrSpTrailTooOld();
// Draws the window's navigation marker GPU straight into the window
// (direct display, outside frames): the display's status; 0 with nothing
// drawn when the window has no navigation record or no marker.
TvrStatus TvrSpShowMarker(TvrWindow* window);
// A navigation callback object into or out of the record's window lists
// (the window's add and remove statuses).
TvrStatus itvrSpAttach(TvrSpinData* spin, TvrCallback* cb);
TvrStatus itvrSpDetach(TvrSpinData* spin, TvrCallback* cb);
// Creates the callback objects the record lacks ("TvrTime", "TvrMotion",
// "TvrSpin", "TvrPan", "TvrZoom", "TvrBut", "Tvr3dBut", "Tvr3dMove"; data =
// the record) and attaches "TvrTime", "TvrBut" and both device ones. 1006
// for a null record; else the first failing creation or attach status.
TvrStatus itvrSpCreateCallbacks(TvrWindow* window, TvrViewref* view_ref, void* ignored,
                                TvrSpinData** spin);
// Detaches and deletes the callback objects (the current sub-motion's
// first) and restores a saved real-time mode; the record stays. 1001
// without a record.
TvrStatus itvrSpReleaseSpinData(TvrWindow* window, TvrSpinData** spin);
// The "TvrBut" event mask, when the record has that callback object.
void itvrSpSetButtonMask(TvrSpinData* spin, int32_t mask);

// Set the style, clear the gesture and finish the step; leaving the fly
// first, or for the fly centring on the camera target and arming it.
TvrStatus TvrSpSetStyle0(TvrWindow* window);
TvrStatus TvrSpSetStyle1(TvrWindow* window);
TvrStatus TvrSpSetStyle2(TvrWindow* window);
TvrStatus TvrSpSetStyle3(TvrWindow* window);
// Begins a navigation from the program with the requested style; 1001
// without a record or while one runs (the motion id then becomes -1).
TvrStatus TvrSpBegin(TvrWindow* window, int32_t motion_id);
// The document's extents status when it has none; 1001 for a null record.
TvrStatus itvrSpAttachView(TvrSpinData* spin, TvrDocument* document, TvrViewref* view_ref);
TvrStatus TvrSpSetClientPointer(TvrViewref* view_ref, void* pointer, TvrSpinData** spin);
// On the current record: the centre placed again and the marker re-recorded.
TvrStatus itvrSpFinishSpin();
TvrStatus itvrSpRefreshCentre(TvrSpinData* spin);
TvrStatus itvrSpCreateMarker(TvrWindow* window, TvrSpinData** spin);
TvrStatus itvrSpFitClipping(void* ignored, TvrSpinData* spin);
// A point of the scene root node's space in the studio or camera space.
TvrStatus TvrSpPointToStudio(TvrViewref* view_ref, TvrView* view, const double* in, double* out);
TvrStatus TvrSpPointToCamera(TvrViewref* view_ref, TvrView* view, const double* in, double* out);
TvrStatus TvrSpDumpViewports(TvrWindow* window, TvrViewref* view_ref);
TvrStatus TvrSpDumpTransforms(TvrView* view);
// Rebinds the record to the first view reference of the window's document
// (none: no view), asks client slot 7 for 3-D, and resets when the reference
// changed or no navigation runs. 1001 without a record.
TvrStatus itvrSpRefreshView(TvrWindow* window);
