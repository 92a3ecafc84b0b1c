// Driver windows and the graph_fns table.
//
// Every graphics window owns one driver window (tvri_window): the record
// that ties the window object to its native window and its device, with its
// own copy of graph_fns, the 21 window-management operations of the graphics
// type it was made under. Records live in one process-wide list and are
// known by an odd id (3001, 3003, ...; an entry keeps its id after its
// record is gone, so ids are never given twice, and 65535 is never handed
// out) or by their own (even) address: functions that take a driver window
// take a TvriWindowRef and resolve an odd value through the list. A stale or
// unknown id is reported through dbg_err_crash and yields null.
//
// The list and the prototypes are driver state of the host thread.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"

struct tvri_window;

// An odd driver-window id, or the address of a record.
typedef uintptr_t TvriWindowRef;
inline TvriWindowRef tvriRef(tvri_window* w) { return reinterpret_cast<uintptr_t>(w); }

// Slot 8 and 9 answers.
struct TvriExtent {
  double a, b;
  int32_t w1, w2;
};

// The window-management operations. Each takes the record first; 0 is
// success unless the slot says otherwise. Every slot a driver leaves holds
// the no-op that answers 0.
struct TvriGraphFns {
  // 0: makes the device data (slot 11) and the native windows; non-zero fails.
  int32_t (*create_window)(tvri_window* w, int32_t id, const wchar16* title, int16_t kind);
  // 1: releases the native windows (unless gone) and the device data; -1
  // without device data.
  int32_t (*destroy_window)(tvri_window* w);
  int32_t (*raise_window)(tvri_window* w);   // 2: to the top, foreground
  int32_t (*lower_window)(tvri_window* w);   // 3: to the bottom, not activated
  int32_t (*hide_window)(tvri_window* w);    // 4: unless minimised
  int32_t (*show_window)(tvri_window* w);    // 5: 100 when the placement is unreadable
  int32_t (*move_window)(tvri_window* w);    // 6: follow the owner's position and size
  int32_t (*set_draw_mode)(tvri_window* w, int32_t mode);  // 7: 0 XOR, 1 normal
  int32_t (*get_y_extent)(tvri_window* w, TvriExtent* out);  // 8
  int32_t (*get_x_extent)(tvri_window* w, TvriExtent* out);  // 9
  int32_t (*get_screen_size)(tvri_window* w, double* x, double* y);  // 10
  void* (*alloc_device_data)(tvri_window* w);  // 11: new zeroed device data or null
  int32_t (*spare12)(tvri_window* w);          // 12: no driver fills it
  int32_t (*set_titles)(tvri_window* w, const wchar16* title, const wchar16* icon_title);  // 13
  // 14: the window's pixels into an image object; non-zero fails.
  int32_t (*read_pixels)(tvri_window* w, const int32_t* rect, void* image);
  int32_t (*write_image)(tvri_window* w, void* image, int32_t x, int32_t y,
                         const int32_t* rect);  // 15
  int32_t (*reset_pending_events)(tvri_window* w);  // 16
  int32_t (*process_exposures)(tvri_window* w);     // 17: 100 without device data
  int32_t (*shutdown)(tvri_window* w);              // 18
  int32_t (*release_textures)(tvri_window* w, void* object);  // 19
  int32_t (*spare20)(tvri_window* w);               // 20
};
enum { TVRI_GRAPH_FNS_COUNT = 21 };
static_assert(sizeof(TvriGraphFns) == TVRI_GRAPH_FNS_COUNT * sizeof(void*));

// A host's native window handle (a pointer-width word, as every platform
// handle here); 0 means none. Drivers turn it back into their own handle
// type without any narrowing on the way.
typedef uintptr_t TvrNativeHandle;

struct tvri_window {
  int32_t id;                 // odd
  void* owner;                // the window object; null for the dummy window
  TvriGraphFns graph_fns;
  int32_t native_window;      // 1: the driver made its native window (set by the Win32
                              // creation, cleared by OpenGL's); no handle
  void* device_data;          // made by slot 11, owned by the device
  int32_t* block;             // four zeroed words owned by the record
  TvrNativeHandle native_handle;  // host window; 0 for memory and dummy windows
  int32_t word1;
  double d1, d2;              // -1.0 at creation
  const int32_t* graphics_type;  // the process's current type, read at each use
  void* pointer;
  void* image;                // attached image object (the software frame buffer)
  int32_t word2;
  int32_t stage;              // 2 just before create_window
  int32_t native_gone;        // 1: the host window is gone, do not destroy it again
};

enum : int32_t { TVRI_FIRST_WINDOW_ID = 3001, TVRI_NEVER_REUSED_ID = 65535 };

// ---- Records and ids ----
// The new id, 0 on failure (nothing left registered). out may be null.
int32_t tvri_create_window_context(const wchar16* title, int16_t software,
                                   TvrNativeHandle native_handle,
                                   void* owner, tvri_window** out);
void tvri_destroy_window_context(tvri_window* w);  // id marked deleted, record freed
int32_t tvri_create_driver_window(tvri_window* w, const wchar16* title, int16_t software);
int32_t tvri_destroy_driver_window(tvri_window* w);  // 0
tvri_window* tvri_alloc_window_record();
int32_t tvri_init_window_list();      // 0
int32_t tvri_delete_all_windows();    // 0; the list stays
// Shutdown: every record destroyed and the list dropped, so the next start
// counts ids from 3001 again.
int32_t tvri_free_window_list();
int32_t tvri_first_window_id();       // first entry with a record, or 0
int32_t tvri_mark_window_as_deleted(int32_t id);  // 0
tvri_window* tvri_get_window_address(int32_t id);
tvri_window* tvri_resolve_window(TvriWindowRef ref);  // odd: by id; even: the address
int32_t tvri_is_window_valid(int32_t id);
tvri_window* tvri_create_dummy_window();

// ---- graph_fns prototypes ----
// 1, or 100 (reported) for a type without a prototype.
int32_t tvri_gfn_copy_graphics_fns(tvri_window* w);
typedef int32_t (*TvriGraphFnsFiller)(TvriGraphFns* destination);  // 1
int32_t tvri_nograph_fill_graphics_fns(TvriGraphFns* destination);
int32_t tvri_soft_fill_graphics_fns(TvriGraphFns* destination);
// The GDI and OpenGL drivers install their fillers (7, 9); null removes.
void tvri_set_graphics_fns_filler(int32_t type, TvriGraphFnsFiller filler);
// The software renderer (a module above this one) fills the table of
// software-shaded windows; start-up installs it. Without it such a window
// cannot be created.
void tvri_set_softshade_fns_filler(TvriGraphFnsFiller filler);
int32_t tvri_gfn_noop(tvri_window* w);

// ---- Wrappers ----
int32_t tvri_window_process_exposures(TvriWindowRef window);
int32_t tvri_window_release_textures(TvriWindowRef window, void* object);
int32_t tvri_window_set_stereo(TvriWindowRef window, int32_t flag);  // 1024 but under OpenGL
int32_t tvri_window_stereo_available(TvriWindowRef window);
int32_t tvri_window_draw_left_eye(TvriWindowRef window);
int32_t tvri_window_draw_right_eye(TvriWindowRef window);
int32_t tvri_window_has_stereo_driver(TvriWindowRef window);  // 1 exactly under type 7
// Per-window operations of the OpenGL driver (stereo); installed by it.
struct TvriStereoOps {
  int32_t (*set_stereo)(tvri_window* w, int32_t flag);
  int32_t (*stereo_available)(tvri_window* w);
  int32_t (*draw_left_eye)(tvri_window* w);
  int32_t (*draw_right_eye)(tvri_window* w);
};
void tvri_set_stereo_ops(const TvriStereoOps* ops);  // copied; null clears

// Driver-window fields handed out to the picture code.
void* tvri_get_window_image(TvriWindowRef window);
int32_t itvrWindowIsValid(TvriWindowRef window);
