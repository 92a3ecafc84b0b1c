// Window objects: screen windows (type 24) and memory windows (type 68),
// both of the window base type 9 and one record.
//
// A window is created with its driver window (tvr_graph.h), its device draw
// data and six activity data objects (tvr_pad.h), of which the device
// foreground activity is pushed at once; it is registered in the document
// manager's window list and deleted with TvrWindowDelete. A memory window and
// every window under graphics type 0 draw on the null device.
//
// Window coordinates are units with the origin at the window centre and y
// upwards; the screen counts as 13 units wide. The screen map gives pixels
// from the top-left corner, y downwards.
//
// Windows are host-thread objects: nothing here locks.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "numerics/tvrdmat.h"
#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/activity/tvr_graph.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/activity/tvr_rate.h"
#include "tvr/tvrtoolkit/activity/tvr_space.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"

// ---- Space frames of the window's render-context stack ----
// Inherited slots are render attributes filled by property containers
// (itvrPCPropagate): 0 GPU drawing (5 suppresses it), 1 GPU groups drawn,
// 2 primitive filter, 3 detail size, 4 colour reference, 5 and 6 front and
// back surface property (objects in .object), 7-14 face values.
enum { TVR_INHERITED_SLOTS = 15, TVR_SPACE_FRAMES = 96, TVR_SPACE_KINDS = 7 };

struct TvrFont;

struct TvrFrameAttributes {
  int32_t color;           // packed 0xRRGGBB, or a colour-reference index with bit 31
  void* line_style;
  int32_t line_style_revision;
  int32_t line_style_space;
  int16_t line_style_window_units;
  double line_style_scale;
  double line_width;
  int32_t line_width_space;
  double line_width_units;
  int16_t line_too_wide;
  int32_t line_width_hundredths;
  double point_size;
  int32_t point_size_space;
  double point_size_units;
  int16_t point_too_large;
  int32_t point_size_hundredths;
  TvrFont* font;           // null: the default font
  double text_height;
  double text_thickness;
  int32_t text_thickness_space;
  double text_rotation, text_slant, text_width_factor;
  int16_t text_mirrored, text_underlined;
  int32_t text_color;
  uint32_t materials[6];   // front ambient, diffuse, specular; back the same
  void* front_surfprop;
  void* back_surfprop;
};

struct TvrSpaceFrame {
  int32_t index;            // the frame's position, checked on every enter and exit
  int32_t change_bits;
  int32_t space;
  int32_t kind;             // space kind index, -1 none
  TvrSpaceRecord* record;
  TvrM4x3 modelling;
  TvrM4x3 inverse;
  int16_t inverse_valid;
  TvrRenderAttrs slots;
  int32_t class_mask;
  uint8_t culling;
  uint32_t clip_state;
  uint32_t clip_state_in_use;
  double lod_threshold;
  double threshold2;
  TvrFrameAttributes attributes;
  int32_t primitive_filter;
  int16_t classes_visible;
  // Modelling-space modes (bit 1 the model, bit 2 placements in a target
  // space) whose primitives this frame leaves out; 0, as a frame starts,
  // draws both.
  uint8_t modes_hidden;
  // 2: strip sets that bring their own edge colours draw their silhouettes
  // only. No frame sets it yet; 0 draws every edge.
  int16_t edge_display;
};

enum { TVR_WINDOW_NAME_SIZE = 80, TVR_WINDOW_CALLBACK_LISTS = 9 };

struct TvrWindow {
  TvrObjectHeader hdr;                  // type 24 or 68
  wchar16 name[TVR_WINDOW_NAME_SIZE];
  TvrChildList gpus;                    // the window's own GPUs
  TvrChildList hilites;                 // highlight items kept in the window
  TvrPropContainer properties;          // the window's own property entries
  void* document;                       // holds one use of it
  TvrViewMap view_map;                  // places the document in the window
  TvrNativeHandle native_window;        // host window (screen windows); 0 none
  wchar16* title;                       // getmem copy or null
  int32_t device_kind;
  int32_t words[3];
  TvrPad* device_activities[3];         // foreground, background, dynamic
  TvrPad* null_activities[3];           // the same on the null device
  int16_t no_graphics;
  int32_t x, y;                         // position in pixels
  TvrScreenMap screen_map;
  TvrViewportMatrices matrices;         // extent, pixel span, matrices, size, bounds
  int16_t redraw_set;                   // the redraw region: flag and corners
  double redraw_rect[4];                // x0, y0, x1, y1 in window units
  double near_depth, far_depth;
  int16_t clip_rect_on;                 // the optional clip rectangle
  double clip_rect[4];                  // x0, y0, x1, y1 in window units
  int32_t background_kind;              // 0 solid, 1 gradient, 2 and 3 images
  uint32_t background_color;
  uint32_t gradient_colors[2];
  void* background_texture;             // type 42, owned
  void* background_texplace;            // type 43, owned
  void* background_image;               // type 20, owned
  int16_t line_smoothing;
  uint32_t selection_mode;
  uint32_t class_mask;
  uint32_t appearance_mask;
  uint32_t texture_mask;
  uint32_t space_class_masks[TVR_SPACE_KINDS];
  uint8_t space_culling[TVR_SPACE_KINDS][3];  // space, GPU, segment byte
  int32_t target_frame_rate;
  int16_t wait_switch;
  int16_t real_time;
  int32_t stack_top;                    // -1 when empty
  TvrPad* stack[TVR_PAD_STACK_SIZE];
  TvrPad* current;
  TvrSpaceFrame frames[TVR_SPACE_FRAMES];
  TvrSpaceFrame* current_frame;
  int16_t draw_batch;
  int32_t last_direction;
  int16_t fine_step;
  double lod_accumulator, reject_accumulator;
  double lod_scale, reject_scale, reject_scale_copy;
  tvri_window* driver_window;
  void* draw_data;                      // device draw data; first word: no-graphics' saved type
  double frame_rate;
  double lod_scale_setting;
  int16_t lod_scaling, reject_scaling, third_scaling;
  int16_t needs_clear;
  void* callback_lists[TVR_WINDOW_CALLBACK_LISTS];
  void* trail_functions[5];
  double last_pointer[2];
  int16_t stereo;
  double stereo_eye_factor, stereo_focal_factor;
  int32_t stereo_mode;
  int16_t spare_switch;
  int32_t shadow_mode, mirror_mode;
  int16_t spare_switch2;
  int16_t transparency_mode;
  int16_t texture_refresh;
  // The visit switch, client_output: on from a visit pad's begin to its
  // end, it hands the traversal's events (those in visit_event_mask) to the
  // client's callback block, and keeps the rate control and the texture
  // reload out of the visited frame.
  TvrVisitCallbacks* visit_callbacks;
  uint32_t visit_event_mask;
  int16_t client_output;
  int32_t current_prim_id;              // id of the primitive visited, -1 none
  int32_t stereo_eye;
  void* camera;
  int32_t buffer_mode;
  int16_t buffer_mode2_allowed;
  int16_t dirty;                        // pushed on or drawn into since the last clear
  // Culling thresholds the traversal sets per document pass: the squared
  // sphere size and the projected box size below which bounds are skipped.
  double reject_size_threshold;
  double reject_pixel_threshold;
  uint32_t enabled_lights;  // bit (light number mod 32): handed to the driver this frame
  TvrFrameControl frame;                // rate control and frame statistics
};

struct TvrImage;

// ---- Draw-state brackets ----
// Each answers 0. Prepare: the current activity set for a frame (frame
// block, space records to rebuild); begin: for drawing outside a frame
// (draw block, the current space applied again unless a draw batch is
// open); end: flushed unless batched, no block current.
TvrStatus itvrWindowPrepareFrame(TvrWindow* window);
TvrStatus itvrWindowBeginDrawState(TvrWindow* window);
TvrStatus itvrWindowEndDrawState(TvrWindow* window);
TvrStatus itvrWindowMakeCurrent(TvrWindow* window);

// ---- Set-up and teardown ----
// Common initialisation of a zero-filled record with its header set: 0, the
// matrices' status, or 1009 when the size is below one pixel.
TvrStatus itvrWindowInit(TvrWindow* window, int32_t device_kind, double extent_x,
                         double extent_y);
TvrStatus itvrWindowCreateActivities(TvrWindow* window);
TvrStatus itvrWindowDetachDevice(TvrWindow* window);  // 0
TvrStatus itvrWindowSetPixelSize(TvrWindow* window, int32_t width, int32_t height);
// Every step runs; the first failure is returned. The record is freed.
TvrStatus itvrWindowDelete(TvrWindow* window);
TvrStatus TvrWindowDelete(TvrWindow* window);
TvrStatus itvrWindowCreateDrawData(TvrWindow* window);
TvrStatus itvrWindowDestroyDrawData(TvrWindow* window);
// The device draw data routines of the drivers above (1 OpenGL, 3 GDI).
struct TvrDrawDataOps {
  TvrStatus (*create)(TvrWindow* window);
  TvrStatus (*destroy)(TvrWindow* window);
};
void itvrWindowSetDrawDataOps(int32_t device_kind, const TvrDrawDataOps* ops);

// ---- Creation and registration ----
TvrStatus TvrWindowCreate(TvrWindow** out, TvrNativeHandle parent, double width, double height,
                          int32_t position_kind, double x, double y);
TvrStatus TvrWindowCreateHidden(TvrWindow** out, TvrNativeHandle parent, double width, double height,
                                int32_t position_kind, double x, double y);
TvrStatus TvrMemWindowCreate(TvrWindow** out, double width, double height, int32_t unused);
TvrStatus itvrScreenWindowCreate(TvrWindow** out, TvrNativeHandle parent, double width, double height,
                                 int32_t position_kind, double x, double y);
TvrStatus itvrMemWindowCreate(TvrWindow** out, double width, double height, int32_t unused);
TvrStatus itvrWindowUnregister(TvrWindow* window);
TvrStatus itvrWindowRemoveFromContext(TvrWindow* window);
// The registered windows in order; array null: the count only.
TvrStatus TvrGetWindows(int32_t* count, TvrArray* array);

// The first registered window of exactly that name: 1002 not started, 1006
// null output, 1011 none.
TvrStatus TvrWindowFind(const wchar16* name, TvrWindow** out);
// Every window reloads its textures before it next draws.
void itvrWindowsSetRefreshFlag();
// Every window with a driver window releases the textures it made from
// the image (the image's data is being cleared).
void itvrWindowsReleaseTextures(TvrImage* image);

// ---- Sizes ----
TvrStatus itvrWindowPixelSize(const TvrWindow* window, double* x, double* y);
TvrStatus itvrWindowUnitsToPixels(const TvrWindow* window, double x, double y, double* out_x,
                                  double* out_y);
TvrStatus itvrWindowPixelsToUnits(const TvrWindow* window, double x, double y, double* out_x,
                                  double* out_y);
TvrStatus itvrWindowGetPixelGeometry(const TvrWindow* window, int32_t* width, int32_t* height,
                                     int32_t* x, int32_t* y);
TvrStatus TvrWindowGetExtent(const TvrWindow* window, double* x, double* y);
// Without a window the screen defaults.
TvrStatus TvrWindowGetPhysicalSize(const TvrWindow* window, double* width, double* height);
TvrStatus TvrWindowGetPixelExtent(const TvrWindow* window, int32_t* width, int32_t* height);

// ---- Buffer mode and pixels ----
// 1022 unless the foreground activity is current; 1009 for a mode outside
// 0-2 (2 only when allowed).
TvrStatus TvrWindowSetBufferMode(TvrWindow* window, int32_t mode);
TvrStatus TvrWindowGetBufferMode(const TvrWindow* window, int32_t* out);  // 1009 null output
TvrStatus TvrWindowGetBufferMode2Allowed(const TvrWindow* window, int16_t* out);
// rect: x0, y0, x1, y1 in pixels, or null for the whole window; 1009 for a
// bad rectangle; 1001 when the driver cannot read.
TvrStatus TvrWindowReadImage(const TvrWindow* window, const int32_t* rect, TvrImage* image);
TvrStatus TvrWindowNoop(const TvrWindow* window);

// ---- Screen-window operations ----
TvrStatus TvrScreenWindowShow(TvrWindow* window);
TvrStatus TvrScreenWindowHide(TvrWindow* window);
TvrStatus TvrScreenWindowRaise(TvrWindow* window);
TvrStatus TvrScreenWindowLower(TvrWindow* window);
TvrStatus TvrScreenWindowGetTitle(const TvrWindow* window, wchar16* buffer);
TvrStatus TvrScreenWindowSetTitle(TvrWindow* window, const wchar16* title);
TvrStatus TvrScreenWindowGetParent(const TvrWindow* window, TvrNativeHandle* out);
TvrStatus TvrScreenWindowGetPosition(const TvrWindow* window, int32_t* kind, double* x, double* y);
TvrStatus TvrScreenWindowSetPosition(TvrWindow* window, double x, double y);
TvrStatus TvrScreenWindowProcessExposures(const TvrWindow* window);
// Stereo drawing on or off: 1024 without a stereo-capable driver window.
TvrStatus TvrScreenWindowSetColorMode(TvrWindow* window, int16_t on);

// ---- Native events ----
struct TvrEventRecord;
// The driver-window id into the record, then the event dispatch (installed
// by the event layer; empty: 1024). Null record: 1001.
TvrStatus TvrWindowProcessEvent(TvrEventRecord* event, TvrWindow* window);
typedef TvrStatus (*TvrProcessEventFn)(TvrEventRecord* event, int32_t window_id);
void itvrWindowSetEventDispatch(TvrProcessEventFn fn);
// No driver waits for events: a kind -1 event at once, every output cleared.
TvrStatus TvrWaitEvent(TvrWindow** window, double* position, uint32_t* mask, int16_t* button,
                       uint32_t* modifiers);

