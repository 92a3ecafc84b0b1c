// Smart navigation: the per-window navigation record, the client table of
// the embedding layer, and the camera motion that one navigation step makes
// (pan, zoom, spin, fly), with the view-space conversions and the snapshot a
// direct-style step restores.
//
// Ownership: the record owns its copy of the client table and its motion
// state; the window owns the record (app data "SPIN_DATA" whose destroy
// function is itvrSpDestroySpinData). Everything runs on the thread that
// delivers the window's events; nothing locks. The process-wide values (the
// current record, the hold values of the centre and marker holds, the saved
// target depth) assume one navigation step at a time.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_util.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"

struct TvrWindow;
struct TvrView;
struct TvrViewref;
struct TvrDocument;
struct TvrCallback;
struct TvrGPU;
struct TvrSegment;
struct TvrSpinData;

// The block whose address every client slot receives; the client may read it.
struct TvrSpinClientState {
  int32_t client_word;     // 0 at creation
  double press_x, press_y; // -999999.0 after a reset; advanced by pointer tracking
  double fly_start_x, fly_start_y;
  int32_t fly_start_flags, fly_start_modifiers;
  int32_t allow_3d;        // spin and fly need it; pan and zoom do not
  int32_t state_bits;      // bit 0: the press position is valid
  int32_t motion_running;  // 1 between begin and end of a motion
};

typedef int (*TvrSpinTimerFn)(TvrWindow* window, TvrSpinData* spin);

// Client callbacks of the embedding layer. A null slot is skipped (a null
// query slot counts as consent). Unless its comment gives the whole list,
// a slot is called with (window, view, client state) and then the listed
// arguments.
struct TvrSpinClientOps {
  void (*redraw)(TvrWindow* window);                                        // 0: a step is finished
  int (*set_studio_parallel)(TvrView* view, const double* studio);          // 1: parallel studio set
  int (*fit_clipping)(TvrView* view, int32_t kind, double* near_distance,   // 2: fits near and far
                      double* far_distance);                                //    and writes them back
  int (*pick)(TvrWindow* window, TvrView* view, const double* position, int32_t pass,  // 3: pick
              int32_t event_flags, int32_t zero, TvrSpinData* spin, int32_t* found,
              int32_t* result1, int32_t* result2, double* pick, double tol, int32_t p1,
              int32_t p2, int32_t p3, int32_t last);
  void (*clear_refit)(TvrWindow* window, int32_t zero);                     // 4: every press, device step
  int (*window_size)(TvrWindow* window, double* size);                      // 5: W of the tolerances
  int (*view_changed)(TvrWindow* window, TvrDocument* document, TvrView* view);  // 6
  int (*rebind)(TvrWindow*, TvrView*, TvrSpinClientState*, int32_t* allow_3d);   // 7
  int (*pick_options)(TvrWindow*, TvrView*, TvrSpinClientState*, int32_t* p1, int32_t* p2);  // 8
  int (*start_from_press)(TvrWindow* window, int32_t motion_id);            // 9: client starts it
  void (*motion_ended)(TvrWindow* window, int32_t motion_id);               // 10
  void (*right_press)(TvrWindow*, TvrView*, TvrSpinClientState*, int32_t* value);    // 11
  void (*right_release)(TvrWindow*, TvrView*, TvrSpinClientState*, int32_t* value);  // 12
  int (*before_step)(TvrWindow*, TvrView*, TvrSpinClientState*, int32_t* result,     // 13: non-zero
                     int32_t* allow_3d);                                              //     cancels
  void (*after_step)(TvrWindow*, TvrView*, TvrSpinClientState*, int32_t result);     // 14
  int (*begin_motion)(TvrWindow*, TvrView*, TvrSpinClientState*, int32_t* kind,      // 15: non-zero
                      int32_t* allow_3d, int32_t one);                               //     refuses
  void (*end_motion)(TvrWindow*, TvrView*, TvrSpinClientState*, int32_t* kind);      // 16
  int (*pan_begins)(TvrWindow*, TvrView*, TvrSpinClientState*);                      // 17
  int (*pan_ends)(TvrWindow*, TvrView*, TvrSpinClientState*);                        // 18
  int (*spin_begins)(TvrWindow*, TvrView*, TvrSpinClientState*);                     // 19
  int (*spin_ends)(TvrWindow*, TvrView*, TvrSpinClientState*);                       // 20
  int (*zoom_begins)(TvrWindow*, TvrView*, TvrSpinClientState*);                     // 21
  int (*zoom_ends)(TvrWindow*, TvrView*, TvrSpinClientState*);                       // 22
  int (*fly_begins)(TvrWindow*, TvrView*, TvrSpinClientState*);                      // 23
  void (*camera_report)(TvrWindow*, TvrView*, TvrSpinClientState*, int32_t centre_kind,  // 24
                        const double* centre_world, const double* direction_world,
                        const double* origin_window, const double* studio);
  int (*snapshot_taken)(TvrWindow*, TvrView*, TvrSpinClientState*);                  // 25
  int (*snapshot_restored)(TvrWindow*, TvrView*, TvrSpinClientState*);               // 26
  int (*model_centre)(TvrWindow*, TvrView*, TvrSpinClientState*, double* world);     // 27: 0 = given
  void (*place_centre)(TvrWindow*, TvrView*, TvrSpinClientState*, int32_t centre_kind,  // 28
                       const double* world, const double* direction_world,
                       const double* studio);
  int (*pan_by)(TvrWindow*, TvrView*, TvrSpinClientState*, double dx, double dy);    // 29: replaces
  int (*zoom_by)(TvrWindow*, TvrView*, TvrSpinClientState*, double factor);          // 30: replaces
  int (*spin_about)(TvrWindow*, TvrView*, TvrSpinClientState*, int32_t centre_kind,  // 31: replaces
                    const double* centre_world, const double* direction_world,
                    const double* axis, double angle);
  int (*set_camera)(TvrWindow*, TvrView*, TvrSpinClientState*, const double* camera);  // 32
  int (*set_root_node)(TvrWindow*, TvrView*, TvrSpinClientState*, const double* m);    // 33: the
                                                                                     //   client owns it
  int (*set_studio)(TvrWindow*, TvrView*, TvrSpinClientState*, const double* translation,  // 34
                    const double* anchored_translation);
  uintptr_t (*start_timer)(TvrWindow*, TvrView*, TvrSpinClientState*, int32_t interval,  // 35:
                           TvrSpinTimerFn fn, TvrWindow* window, TvrSpinData* spin);      // timer id
  void (*stop_timer)(TvrWindow*, TvrView*, TvrSpinClientState*, uintptr_t timer_id);  // 36
};
constexpr int kTvrSpinClientSlots = 37;
static_assert(sizeof(TvrSpinClientOps) == kTvrSpinClientSlots * sizeof(void (*)()),
              "one pointer per client slot");

// Navigation styles.
enum : int32_t {
  TVR_SP_STYLE_DIRECT = 0,
  TVR_SP_STYLE_DEFERRED = 1,
  TVR_SP_STYLE_RATE = 2,
  TVR_SP_STYLE_FLY = 3,
};

// Sub-motions.
enum : int32_t {
  TVR_SP_SUB_NONE = 0,
  TVR_SP_SUB_ZOOM = 1,
  TVR_SP_SUB_SPIN = 2,
  TVR_SP_SUB_PAN = 3,
  TVR_SP_SUB_WAIT_DRAG = 4,
  TVR_SP_SUB_FLY_SPIN = 5,
};

// The motion state (zero-filled at creation). Points are 3 doubles; window
// points are window coordinates with a depth.
struct TvrSpinMotion {
  int32_t motion_id;           // -1 when none
  int32_t first_step_pending;
  int32_t sub_motion;
  int32_t style;
  int32_t active;
  int32_t spring_latch;
  int32_t hot_drill;
  int32_t zoom_by_ctrl;
  int32_t held;
  int32_t pan_by_shift;
  int32_t hot;
  int32_t end_at_release;
  int32_t swallow_release;
  // Camera values.
  int32_t centre_kind;         // 0 none, 1 point, 2 point with an orientation
  int32_t roll_follow;         // the zoom gesture became a roll
  int32_t target_picked;
  int32_t target_locked;       // spins turn the camera about its eye, pans move it
  int32_t centre_pending;
  int32_t centre_saved;
  int32_t pan_follow, zoom_follow, spin_follow;  // the offset left the dead zone
  int32_t fly_armed;
  int32_t step_flag;           // the offset was in the dead zone or snapped
  int32_t step_roll;
  int32_t fly_running;
  int32_t fly_speed_change, fly_faster, fly_reset_side, fly_turn_left, fly_turn_right;
  int32_t pick_stale;
  int32_t client_motion_kind;
  int32_t skip_redraw;
  int32_t restart_step_timer;
  int32_t record_step_times;
  int32_t replay_step_times;
  int32_t right_button_value;
  double step_time_factor;
  double pending_scale;
  double fly_speed;
  TvrViewMap saved_ref_viewport;
  TvrViewMap saved_window_viewport;
  double near_distance, far_distance;  // the last values of the clipping fit
  double step_magnitude;
  double step_direction[3];
  double motion_direction[3];
  double moving_point[3];
  double centre_camera[3];
  double press_centre_world[3];
  double target_window[3];
  double pick_cache[6];
  double centre_window[3];
  double saved_centre_window[3];
  double snap_pointer[3];
  double model_centre_window[3];
  double centre_world[3];
  double saved_centre_world[3];
  double model_centre_world[3];
  double centre_plus_dir_world[3];
  double centre_direction[3];
  double studio_anchor[3];
  double spin_axis[3];          // studio space; camera space when the target is locked
  double centre_dir_world[3];
  double saved_root[12], saved_studio[12], saved_derived[12], saved_camera[12];
  double saved_focal, saved_near, saved_far;
  double recorded_step_time;
  int64_t step_timer_us;        // monotonic start of the step timing
  double last_step_time;        // seconds since that start at the last timed step
  int16_t saved_kind;
  TvrGPU* marker_gpu;
  TvrSegment* marker_segment;
};

struct TvrSpinData {
  TvrWindow* window;
  TvrDocument* document;
  TvrViewref* view_ref;
  TvrView* view;
  void* reserved;
  TvrSpinClientState client;
  int32_t saved_real_time;  // -1 when none is saved
  int32_t requested_style;
  int16_t real_time;
  TvrCallback* repeated;
  TvrCallback* time_cb;
  TvrCallback* button_cb;
  TvrCallback* motion_cb;
  TvrCallback* spin_cb;
  TvrCallback* pan_cb;
  TvrCallback* zoom_cb;
  TvrCallback* device_button_cb;
  TvrCallback* device_motion_cb;
  TvrSpinClientOps* ops;    // owned copy
  TvrSpinMotion* motion;    // owned
};

// The process-wide current record (the last initialised or given a button
// event).
TvrSpinData* itvrSpCurrent();
void itvrSpSetCurrent(TvrSpinData* spin);

// ---- View-space conversions (points of 3 doubles; in and out may alias) ----
TvrStatus itvrSpWindowToStudio(TvrSpinData* spin, const double* in, double* out);
TvrStatus itvrSpStudioToWindow(TvrSpinData* spin, const double* in, double* out);
TvrStatus itvrSpWindowToWorld(TvrSpinData* spin, const double* in, double* out);
TvrStatus itvrSpWorldToWindow(TvrSpinData* spin, const double* in, double* out);
TvrStatus itvrSpCameraToWorld(TvrSpinData* spin, const double* in, double* out);
TvrStatus itvrSpCameraToWindow(TvrSpinData* spin, const double* in, double* out);
TvrStatus itvrSpWindowToCamera(TvrSpinData* spin, const double* in, double* out);
TvrStatus itvrSpCameraToStudio(TvrSpinData* spin, const double* in, double* out);
TvrStatus itvrSpWorldToCamera(TvrSpinData* spin, const double* in, double* out);
// The homogeneous step: p (x, y, z, 1) times the 4x4 m; divides by w only
// when the last column above m33 is not all zero, and never by less than
// 1e-9 in magnitude (a w of 0 counts as positive).
void itvrSpApplyTransform(const double* m, const double* in, double* out);

// ---- Snapshot, setters, window size, step record ----
TvrStatus itvrSpTakeSnapshot(TvrSpinData* spin);
TvrStatus itvrSpSaveViewports(TvrSpinData* spin);
TvrStatus itvrSpSaveTransforms(TvrSpinData* spin);
TvrStatus itvrSpRestoreSnapshot(TvrSpinData* spin);  // style 0 only
TvrStatus itvrSpRestoreViewports(TvrSpinData* spin);
TvrStatus itvrSpRestoreTransforms(TvrSpinData* spin);
TvrStatus itvrSpSetCamera(TvrSpinData* spin, const double* camera);
TvrStatus itvrSpSetStudio(TvrSpinData* spin, const double* studio);
TvrStatus itvrSpShiftDerivedStudio(TvrView* view, const double* shift);
TvrStatus itvrSpSetRootNode(TvrSpinData* spin, const double* m);
TvrStatus itvrSpSetStudioParallel(TvrSpinData* spin, const double* studio);
TvrStatus itvrSpWindowSize(TvrSpinData* spin, double* size);
TvrStatus itvrSpSetStep(TvrSpinData* spin, const double* direction, double magnitude, int32_t roll,
                        int32_t flag);
TvrStatus itvrSpClearStep(TvrSpinData* spin);
TvrStatus itvrSpSetMotionDir(TvrSpinData* spin, const double* direction);
TvrStatus itvrSpClearMotionDir(TvrSpinData* spin);
// Copies the whole table (all 37 slots), so the repeating timer slots of the
// rate and fly styles reach the record too.
TvrStatus itvrSpCopyClientOps(TvrSpinData* spin, const TvrSpinClientOps* ops);
// Destroy function of "SPIN_DATA": deletes the callback objects present,
// frees the motion state, the table and the record, and clears the current
// record.
void itvrSpDestroySpinData(void* spin);

// ---- Camera motion (steps return 1 after a step, 0 when skipped) ----
// 0 when the position moved since the last tracked one, 1001 when not.
TvrStatus itvrSpTrackPointer(TvrSpinData* spin, double* position, double* dx, double* dy);
TvrStatus itvrSpPanAmount(TvrSpinData* spin, const double* position, double* dx, double* dy);
TvrStatus itvrSpZoomFactor(TvrSpinData* spin, const double* position, double* factor);
TvrStatus itvrSpSpinAngle(TvrSpinData* spin, const double* position, double* angle);
int itvrSpPanStep(TvrSpinData* spin, TvrWindow* window, double* position, int32_t flags,
                  int32_t modifiers, TvrCallback* cb);
int itvrSpZoomStep(TvrSpinData* spin, TvrWindow* window, double* position, int32_t flags,
                   int32_t modifiers, TvrCallback* cb);
int itvrSpSpinStep(TvrSpinData* spin, TvrWindow* window, double* position, int32_t flags,
                   int32_t modifiers, TvrCallback* cb);
TvrStatus itvrSpRotate(TvrSpinData* spin, const double* axis, double angle);
TvrStatus itvrSpFlyStep(TvrSpinData* spin);
int itvrSpPanBy(TvrSpinData* spin, double dx, double dy);
int itvrSpZoomBy(TvrSpinData* spin, double factor);
TvrStatus _itvrSpDoSpin(TvrSpinData* spin, double a, double b, double c);
TvrStatus itvrSpPanStudio(TvrSpinData* spin, double dx, double dy);
TvrStatus itvrSpPanCamera(TvrSpinData* spin, double dx, double dy);
TvrStatus itvrSpDolly(TvrSpinData* spin, const double* factor);
TvrStatus itvrSpTargetToFar(TvrSpinData* spin);
TvrStatus itvrSpTargetSettle(TvrSpinData* spin);
TvrStatus itvrSpCompensateDepth(TvrSpinData* spin, double factor);
TvrStatus itvrSpApplyPendingScale(TvrSpinData* spin);
TvrStatus itvrSpHoldCentre(TvrSpinData* spin, int32_t phase, int32_t ignored);
TvrStatus itvrSpHoldMarker(TvrSpinData* spin, int32_t phase, int32_t keep_size);
// The client's clipping fit (slot 2) with a projection kind.
TvrStatus itvrSpRefit(TvrSpinData* spin, int32_t kind);
// The camera's projection kind, 0 (parallel) when it cannot be read.
int16_t itvrSpProjectionKind(TvrSpinData* spin);
TvrStatus itvrSpDumpViewports(TvrWindow* window, TvrViewref* view_ref);
TvrStatus itvrSpDumpTransforms(TvrView* view);

// ---- Spin centre ----
TvrStatus itvrSpSetCentre(TvrSpinData* spin, const double* point, const double* direction);
TvrStatus itvrSpAnchorStudio(TvrSpinData* spin, const double* world, const double* studio_point);
TvrStatus itvrSpAnchorOffset(TvrSpinData* spin, const double* world, double* offset);
TvrStatus itvrSpTargetOnAxis(TvrSpinData* spin);
TvrStatus itvrSpCentreOnTarget(TvrSpinData* spin);
TvrStatus itvrSpCentreOnStudioOrigin(TvrSpinData* spin);
// 1011 without client slot 27; 1001 when the slot may not move an active
// navigation; else the slot's answer.
TvrStatus itvrSpRecentreOnModel(TvrSpinData* spin, int32_t force);
TvrStatus itvrSpReplaceCentre(TvrSpinData* spin);
// 0 when both distances are below the tolerance, else 1011.
TvrStatus itvrSpNearPoint(TvrSpinData* spin, const double* position, const double* reference);
TvrStatus itvrSpNearCentre(TvrSpinData* spin, const double* position);
TvrStatus itvrSpNearTarget(TvrSpinData* spin, const double* position);
TvrStatus itvrSpClearGesture(TvrWindow* window, TvrSpinData* spin);
TvrStatus itvrSpNearModelCentre(TvrSpinData* spin, const double* position);
// The last four arguments of the client's pick.
TvrStatus itvrSpPickOptions(TvrSpinData* spin, int32_t* p1, int32_t* p2, int32_t* p3, int32_t* p4);
// The centre point and direction (6 doubles) at a press.
TvrStatus itvrSpPickCentre(TvrWindow* window, const double* position, int32_t flags,
                           int32_t modifiers, TvrSpinData* spin, int32_t near,
                           const double* fallback, double* pick);
// Chooses and sets the centre at a press; 1001 in the fly style off the
// target spot.
TvrStatus itvrSpAimAtPointer(TvrWindow* window, const double* position, int32_t flags,
                             int32_t modifiers, TvrSpinData* spin);
// store set: only remembers the target-spot test of position.
TvrStatus itvrSpCycleStyle(TvrWindow* window, const double* position, int32_t flags,
                           int32_t modifiers, TvrSpinData* spin, int32_t store);
TvrStatus itvrSpLeaveFly(TvrSpinData* spin);
