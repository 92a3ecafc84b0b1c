// Activity data objects (TVR_T_PAD), the activity operation table, the
// records that cross it, and a window's activity stack with its brackets.
//
// Everything a window draws goes through an activity: one activity kind
// (front buffer, back buffer, dynamic drawing, export, selection, visit) on
// one device kind, with that device's table of 44 operations. A window keeps
// a stack of at most ten; the top entry, the current activity, receives
// every drawing call. Callers reach a device only through TvrPadOps; a
// device fills the table when the activity is made, layer over layer (null
// device, then generic, then the device's own), so a slot a device does not
// set keeps the null device's operation, which answers 0. Slots 3 and 11-13
// may be empty: call them through itvrPadCall... helpers, which answer 1024
// for an empty slot.
//
// Ownership: a window owns its six standing activities; export and visit
// activities are made by their bracket, marked owned, and destroyed when
// popped. An activity owns its client block copy.
#pragma once

#include <cstdint>

#include "numerics/tvrdmat.h"
#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/scene/tvr_dash.h"
#include "tvr/tvrtoolkit/activity/tvr_gtype.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"

struct TvrWindow;          // tvr_window.h
struct TvrSession;
struct TvrLibraryContext;
struct TvrPad;

// Records of the primitive data handed through the table; their layout
// belongs to the primitive data (scene/tvr_primkinds.h).
struct TvrTriStripSet;
struct TvrStripAttributes;
struct TvrPrimAttrArray;

// The table's own records, which the pipelines and the fonts above fill.

// A set of polylines, one after the other in points (3 floats each);
// colours (one word per point) with flags 0x20.
struct TvrPolylineSet {
  int32_t count;
  const int32_t* point_counts;
  uint32_t flags;
  const float* points;
  const uint32_t* colors;
};

// A glyph bitmap (for the device's text-bitmap operation).
struct TvrGlyphBitmap {
  int32_t words[4];          // the transform words: the cache key
  double advance;            // escapement / units per em
  int32_t width;             // bytes per row x 8
  int32_t rows;
  int32_t x_offset, y_offset;
  uint8_t* bits;             // bytes per row x rows, from the font's glyph area
  uintptr_t device_bitmap;   // 0: not made (no device layer yet)
  int32_t capacity;          // bytes of bits
  int32_t cap_height;        // -10000000 for bitmap selections
  double top, descent;
  int32_t units_per_em;
};


enum TvrActivity : int32_t {
  TVR_ACTIVITY_NONE = 0,
  TVR_ACTIVITY_DRAW_FOREGROUND = 1,
  TVR_ACTIVITY_DRAW_BACKGROUND = 2,
  TVR_ACTIVITY_DRAW_DYNAMIC = 3,
  TVR_ACTIVITY_EXPORT = 4,
  TVR_ACTIVITY_SELECTION = 5,
  TVR_ACTIVITY_VISIT = 6,
};
const char* itvrActivityName(int32_t activity);  // "" outside 0-6

// ---- Records that cross the table ----

// The polyline of the line pipeline and of draw_polyline.
enum : uint32_t {
  TVR_PIPE_COLOR_NONE = 0,       // the device's current colour
  TVR_PIPE_COLOR_POINT = 32,     // one colour per point
  TVR_PIPE_COLOR_SEGMENT = 128,  // one colour per segment
  TVR_PIPE_COLOR_WHOLE = 512,    // the first colour for the whole polyline
};
struct TvrPipePolyline {
  uint32_t mode;
  float first[3];
  uint32_t first_color;
  int32_t stride;        // points between middle points
  int32_t count;         // middle points; 0: one segment
  const float* middle;   // element k * stride
  const uint32_t* middle_colors;
  float last[3];
  uint32_t last_color;
};

// The vertex block of the clipper and of draw_triangle (18 doubles).
struct TvrPipeVertex {
  double position[3];
  double normal[3];
  double front_uv[2];
  double back_uv[2];
  double front_color[3];
  double back_color[3];
  double unused;
  double cut_plane;  // index of the plane whose cut made the vertex, -1 none
};
static_assert(sizeof(TvrPipeVertex) == 18 * sizeof(double));

// Triangles over one vertex array, each as draw_triangle would get it: its
// corners are three indices into the array, in the order draw_triangle takes
// them, and its side picks the lit flag and colour mask. The array does not
// change while the run is drawn.
struct TvrTriangleRun {
  const TvrPipeVertex* vertices;
  const uint32_t* corners;  // three per triangle
  const uint8_t* sides;     // one per triangle: 1 front, 0 back
  int32_t count;            // triangles
  int16_t lit[2];           // by side: back, front
  uint32_t color_mask[2];   // by side
  // Null, or a name for each vertex that stands for the same vertex (every
  // field the same) wherever it appears in this run and, when continues is
  // set, in the runs before it since one without: runs that one caller
  // hands over in a row, with nothing else drawn between them.
  const uint64_t* names;
  int16_t continues;
};

// A large draw's runs in parts that can be made apart, on any thread:
// make(data, first, last, emit, sink) hands the runs of parts first ..
// last - 1, made in one go, to emit(sink, run) in order, the first not
// continuing a run before it. The runs of all parts made at once, or of
// each part made alone one after another, are the runs of one draw.
typedef void (*TvrTriangleRunEmit)(void* sink, const TvrTriangleRun* run);
struct TvrTriangleParts {
  int32_t count;
  void* data;
  void (*make)(void* data, int32_t first, int32_t last, TvrTriangleRunEmit emit, void* sink);
};

// One device-space point of the software rasteriser's entries. Pixel (i, j)
// covers x in [i, i + 1) and y in [j, j + 1), as OpenGL's window
// coordinates: triangles take the position as it stands, lines and the GDI
// device the pixel that holds it.
struct TvrRasterPoint {
  double x, y;
  double depth;
  double color[3];
};

// The client callback block of visits: word 0 the client data, the others
// functions (each word's arguments are given where it is called).
typedef void (*TvrVisitFn)();
union TvrVisitWord {
  void* data;
  TvrVisitFn fn;
};
enum { TVR_VISIT_WORDS = 45, TVR_VISIT_SHORT_WORDS = 27 };
struct TvrVisitCallbacks {
  TvrVisitWord words[TVR_VISIT_WORDS];
};
enum {
  TVR_VISIT_PROJECTION_MATRIX = 13,
  TVR_VISIT_PARALLEL = 27,
  TVR_VISIT_PERSPECTIVE = 28,
  TVR_VISIT_VIEWPORT = 29,
};
typedef void (*TvrVisitViewportFn)(double x0, double x1, double y0, double y1, void* client);
typedef void (*TvrVisitProjectionFn)(double left, double right, double bottom, double top,
                                     double near_z, double far_z, void* client);
typedef void (*TvrVisitMatrixFn)(const double* m16, TvrWindow* window, void* client);
// The walk's words: an object entered or left (container, scene, node,
// GPU, render room), a segment with its scale, a view pass's step. Each
// word is called through its own type, the type it was set with.
typedef void (*TvrVisitObjectFn)(void* object, TvrWindow* window, void* client);
typedef void (*TvrVisitSegmentFn)(void* segment, TvrWindow* window, double scale, void* client);
typedef void (*TvrVisitStepFn)(int32_t step, TvrWindow* window, void* client);
void itvrVisitBlockClear(TvrVisitCallbacks* block);

// ---- The activity's device records ----

// Support levels: 0 absent, 1 null device, 2 software renderer, 3 OpenGL.
struct TvrCapabilities {
  uint32_t depth_mask;   // largest depth-buffer value
  int32_t words[16];     // words[1] clip-plane level (3: the device clips the
                         // view volume), [3] max user clip planes, [5] fog
                         // kinds mask, [11] max lights (indices from 0)
  int32_t line_level;
  int32_t spare_word;
  uint32_t applied_groups;  // render-state groups the device takes in apply_state
  double max_point_size;    // window units
  double max_line_width;
  double pixel_size;        // mean size of one pixel in window units
  double tolerance;         // half a pixel, at least 0.005
  // m, m, depth_mask - 4m with m = trunc(depth_mask * 1e-6): the depth
  // tolerance, then the depths of the front and the back of a space. Unsigned
  // like the mask: a 32-bit buffer's back lies above INT32_MAX.
  uint32_t depth_words[3];
  int16_t draws_images;
  int16_t foreground;
  int16_t buffer_region;
};
enum { TVR_CAP_CLIP_LEVEL = 1, TVR_CAP_USER_PLANES = 3, TVR_CAP_FOG = 5, TVR_CAP_LIGHTS = 11 };

struct TvrFrameBuffer {
  void* buffer;  // device buffer record (the software frame buffer image), or null
  int32_t word;
  int32_t red_bits, green_bits, blue_bits, alpha_bits, stencil_bits;
  int32_t buffer_level, double_buffer_level, stereo_level;
  double viewport[4];  // the window's pixel ranges, y from the bottom
  int16_t word16;
  int32_t changed[4];  // changed area: x-min, x-max, y-min, y-max
  int16_t changed_flag;
};

// A screen map: where the screen and the window lie in pixels, and the view
// map that places the document in the window.
struct TvrScreenMap {
  double phys_width, phys_height;  // the screen in window units
  double screen_x[2], screen_y[2];  // from, to
  double window_x[2], window_y[2];
  TvrViewMap view_map;
};

// What itvrComputeViewportMatrices derives from a screen map.
struct TvrViewportMatrices {
  double extent[2];       // window size in window units
  double pixel_span[2];
  TvrM4x4 to_device;      // window units to device pixels
  TvrM4x4 from_device;
  int32_t width, height;  // pixels, at least 1 for a usable window
  int32_t bounds[4];      // first and last column, first and last row (inclusive)
};
TvrStatus itvrComputeViewportMatrices(const TvrScreenMap* map, TvrViewportMatrices* out);

// The record of one space: how its coordinates reach pixels and depth.
// A plane keeps inside where normal . p + distance >= 0; id: enabled, or
// the user plane's identifier.
struct TvrSpacePlane {
  double plane[4];  // normal x, y, z, distance
  int32_t id;
};
enum { TVR_SPACE_PLANES = 12, TVR_SPACE_USER_PLANES = 6 };
struct TvrSpaceRecord {
  int16_t prepared;
  int32_t space;
  int16_t visible;          // the space's region overlaps the window's visible one
  TvrM4x3 matrix;           // space to the window's device units
  TvrM4x3 inverse;
  uint16_t perspective;     // camera record only
  double eye[2];            // eye offset of a perspective record
  double box[6];            // visible x0, x1, y0, y1 in device units, far (z-min), near (z-max)
  TvrM4x4 to_device;        // the projection (identity unless perspective)
  TvrM4x4 from_device;
  double y_sign;            // not above 0: device y grows downwards
  TvrM4x4 device;           // device units to pixels and depth values
  TvrM4x4 device_inverse;
  TvrM4x4 to_raster;        // to_device x device
  TvrM4x4 from_raster;
  double viewport[4];       // x0, x1, y0, y1 in pixels
  int32_t pixel_bounds[4];  // x-min, x-max, y-min, y-max inclusive
  int32_t user_plane_count;
  uint32_t user_plane_mask;
  TvrSpacePlane planes[TVR_SPACE_PLANES];  // the view volume's six, then the user planes
};

// One texture layer of a side.
struct TvrTextureLayer {
  void* placement;  // TvrTexplace
  void* texture;    // TvrTexture
  int32_t kind;
};
enum { TVR_TEXTURE_LAYERS = 6 };

// A render-state block. The draw block (the second) is in force outside
// frames; the frame block between frame preparation and the frame's end.
struct TvrRenderState {
  int16_t base_saved;
  TvrM4x3 base_matrix;
  TvrM4x3 base_inverse;
  int16_t base_inverse_saved;
  TvrLineAttributes line;     // copy of the current line style, dash continuation
  int16_t in_placement;
  int16_t placed_elsewhere;
  int32_t placement_class_bit;
  uint32_t stale_bits;        // all set by every transform change
  TvrSpacePlane clip_planes[TVR_SPACE_PLANES];
  double eye[3];
  double view_direction[3];
  TvrM4x4 model_to_device, device_to_model, model_to_raster, raster_to_model;
  int16_t fog_on;
  int32_t fog_kind;  // of the pass that switched fog on
  double fog_start, fog_end, fog_density, fog_color[3];
  int32_t device_words[13];
  // The device section (itvrRenderStateInitDevice).
  uint32_t device_change_bits;  // groups changed since the device last applied them
  TvrM4x3 device_transform;
  int32_t lit_sides;
  int32_t face_selection;     // bit 1 front faces drawn, bit 2 back faces
  int32_t blend_mode, blend_source, blend_destination;
  uint32_t back_colors[3];
  int32_t back_shine;
  double back_reflection, back_alpha;
  uint32_t front_colors[3];
  int32_t front_shine;
  double front_reflection, front_alpha;
  int32_t transparency;
  int32_t back_texture_count, front_texture_count;
  TvrTextureLayer back_textures[TVR_TEXTURE_LAYERS];
  TvrTextureLayer front_textures[TVR_TEXTURE_LAYERS];
  int16_t same_textures;
  uint32_t device_color;
  int32_t dash_length;
  int32_t dash_pattern;
  int32_t device_line_width, device_point_size;  // tenths of a pixel
  int32_t device_code[3];
  TvrSpaceRecord window_space;
  int16_t device_code16;
  uint32_t pass_flags_word;
  // Raised by a caller before a record is played back; every display
  // handler that takes the record clears it.
  int16_t draw_marker;
  // Drawing that marks nothing: target-space placements then hide nothing
  // in the passes after the first.
  int16_t no_mark;
  int32_t occlusion_pass;     // 1 at push
  int32_t sub_pass;           // 0 at push
  uint32_t gpu_clip_state;    // 0xAAA777 at push
  uint8_t segment_culling;
  int16_t transparent_deferred;
  int16_t transparency_mode;
  int32_t pass_kind;
  uint32_t pass_flags;
  // What the pass set-up hands the software pipeline: depth cueing, the
  // texturing switch (0x2) and, per side (back, then front), the texture
  // layers chosen for the pass (bits 0-5 name layers of the side).
  int16_t depth_cue;
  double depth_cue_near, depth_cue_far;
  double depth_cue_color[3];
  uint32_t texture_flags;
  uint32_t texture_select[2];
  // Transparent strips left until the opaque ones are drawn (tvr_stripset.h):
  // an expandable array of entry pointers while a view pass draws, else null.
  void** deferred_strips;
  int16_t transparency_flags;  // bit 0: the deferred strips are being drawn
};
enum : uint32_t {
  TVR_RS_ALL_CHANGED = 0x1efc00,  // every attribute group applied again
  TVR_CLIP_STATE_RESET = 0xAAA777,
  // Every plane's "within" bit: a classification that reached every plane.
  TVR_CLIP_STATE_WITHIN = 0xAAA222,
};
void itvrRenderStateInitDevice(TvrRenderState* block);
// Both blocks of an activity as a push leaves them.
void itvrRenderStateReset(TvrPad* pad, TvrRenderState* block);

// ---- The operation table ----
struct TvrPadOps {
  TvrStatus (*begin)(TvrPad* pad);                      // 0: select draw and read buffers
  TvrStatus (*init_limits)(TvrPad* pad);                // 1: capability record, scale
  TvrStatus (*init_buffers)(TvrPad* pad);               // 2: frame-buffer description, viewport
  TvrStatus (*reserved)(TvrPad* pad);                   // 3: never filled
  TvrStatus (*end)(TvrPad* pad);                        // 4: what popping returns
  TvrStatus (*destroy)(TvrPad* pad);                    // 5: releases the device part
  TvrStatus (*restore_static)(TvrPad* pad);             // 6: 1001 without a saved picture
  // 7: rect (window units, range form x-from, x-to, y-from, y-to; the
  // device converts it with itvrActivityRectToPixels) or null for the whole
  // window; mask bit 0 colour to the background, bit 1 depth.
  TvrStatus (*clear)(TvrPad* pad, const double* rect, uint32_t mask, double depth);
  TvrStatus (*set_depth_test)(TvrPad* pad, int16_t on);     // 8
  TvrStatus (*set_depth_write)(TvrPad* pad, int16_t on);    // 9
  TvrStatus (*set_depth_compare)(TvrPad* pad, int16_t le);  // 10: 1 less-or-equal, 0 always
  TvrStatus (*clear_stencil)(TvrPad* pad);                  // 11: may be empty
  TvrStatus (*set_stencil_test)(TvrPad* pad, int16_t on);   // 12: may be empty
  TvrStatus (*set_stencil_mode)(TvrPad* pad, int32_t mode); // 13: may be empty
  TvrStatus (*flush)(TvrPad* pad);                          // 14: complete pending output
  TvrStatus (*set_clear_color)(TvrPad* pad, int16_t first, int16_t apply);  // 15
  TvrStatus (*make_current)(TvrPad* pad);                   // 16: result ignored
  TvrStatus (*fog_off)(TvrPad* pad);                        // 17
  TvrStatus (*fog_on)(TvrPad* pad, int32_t kind, double start, double end, double density,
                      const double color[3]);               // 18
  TvrStatus (*set_line_smooth)(TvrPad* pad, int16_t on);    // 19
  TvrStatus (*reset_state)(TvrPad* pad);                    // 20: forget cached device state
  TvrStatus (*apply_state)(TvrPad* pad, uint32_t groups);   // 21
  TvrStatus (*raster_line)(TvrPad* pad, const TvrRasterPoint* a, const TvrRasterPoint* b);  // 22
  TvrStatus (*raster_triangle)(TvrPad* pad, const TvrRasterPoint* v, int16_t no_color);     // 23
  TvrStatus (*draw_points)(TvrPad* pad, int32_t count, const float* xyz);                 // 24
  TvrStatus (*draw_line)(TvrPad* pad, const float* p0, const float* p1);                  // 25
  TvrStatus (*draw_polyline)(TvrPad* pad, const TvrPipePolyline* polyline);               // 26
  TvrStatus (*draw_segments)(TvrPad* pad, const float* pairs, int32_t count);             // 27
  TvrStatus (*draw_polylines)(TvrPad* pad, const float* points, const int32_t* counts,
                              int32_t n);                                                 // 28
  TvrStatus (*draw_polyline_set)(TvrPad* pad, const TvrPolylineSet* set,
                                 const TvrPrimAttrArray* attributes, uint32_t clip_mask,
                                 int16_t styled);                                         // 29
  TvrStatus (*draw_triangle)(TvrPad* pad, int16_t side, int16_t lit, uint32_t color_mask,
                             const TvrPipeVertex* v0, const TvrPipeVertex* v1,
                             const TvrPipeVertex* v2);                                    // 30
  TvrStatus (*draw_polygon)(TvrPad* pad, const TvrTriStripSet* strips,
                            const TvrStripAttributes* attributes, uint32_t clip_mask);    // 31
  TvrStatus (*draw_colored_segments)(TvrPad* pad, intptr_t ignored, const float* color,
                                     int32_t count, const float* vertices, int16_t one_color,
                                     const uint32_t* colors);                             // 32
  TvrStatus (*draw_image)(TvrPad* pad, void* image, const double* position,
                          const int32_t* rect);                                           // 33
  TvrStatus (*set_cur_texplace)(TvrPad* pad, int32_t pass);                               // 34
  TvrStatus (*set_viewport)(TvrPad* pad, double x0, double x1, double y0, double y1);     // 35
  TvrStatus (*set_projection)(TvrPad* pad, int16_t perspective, double left, double right,
                              double bottom, double top, double near_z, double far_z);    // 36
  TvrStatus (*set_color_mask)(TvrPad* pad, int16_t no_colors);                            // 37
  TvrStatus (*set_light)(TvrPad* pad, int32_t index, int32_t operation, int32_t kind,
                         int32_t on, const double* color, const double* position,
                         const double* direction, double spot_angle);                     // 38
  TvrStatus (*enable_clip_planes)(TvrPad* pad, int32_t max, uint32_t mask,
                                  const double* planes, uint32_t* enabled);               // 39
  TvrStatus (*disable_clip_planes)(TvrPad* pad, int32_t max, uint32_t mask);              // 40
  TvrStatus (*erase_rect)(TvrPad* pad, const float* lower_left, const float* upper_right);// 41
  TvrStatus (*draw_bitmaps)(TvrPad* pad, int32_t count, const double* positions,
                            const TvrGlyphBitmap* glyphs);                                // 42
  TvrStatus (*set_front_face)(TvrPad* pad);                                               // 43
  // 44: a device's own way to draw many triangles at once, as many calls of
  // draw_triangle would; null where it has none, and whoever puts their own
  // draw_triangle in a table empties it, so that the two never disagree.
  TvrStatus (*draw_triangles)(TvrPad* pad, const TvrTriangleRun* run);
  // 45: the parts' runs drawn as draw_triangles draws them in part order,
  // the same pixels, with parts made on helper threads where the device
  // can; null where it has none. Callers use it only beside draw_triangles,
  // and whoever sets their own draw_triangles empties it.
  TvrStatus (*draw_triangle_parts)(TvrPad* pad, const TvrTriangleParts* parts);
};
enum { TVR_PAD_OPS_COUNT = 46 };
static_assert(sizeof(TvrPadOps) == TVR_PAD_OPS_COUNT * sizeof(void*));

// The slots that may be empty: 1024 when they are.
TvrStatus itvrPadReserved(TvrPad* pad);
TvrStatus itvrPadClearStencil(TvrPad* pad);
TvrStatus itvrPadSetStencilTest(TvrPad* pad, int16_t on);
TvrStatus itvrPadSetStencilMode(TvrPad* pad, int32_t mode);

// What GPU drawing is restricted to while one highlighted item or one
// directly displayed object is drawn (tvr_routing.h). All zero: no routing,
// so a new activity draws everything.
struct TvrRouting {
  void* item;              // the highlight item drawn, or null
  void* start_node;        // where the scene walk starts (null: the root)
  int16_t node_only;       // the walk takes only the start node's own contents
  int16_t no_scheme_gpus;  // GPUs held by model schemes are not drawn
  int16_t no_node_gpus;    // GPUs held by scene nodes are not drawn
  void* gpu;               // only this GPU is drawn, or null
  void* segment;           // only this segment is drawn, or null
  int16_t by_mark;         // only the primitives under mark are drawn
  int32_t mark;
};

// ---- The activity data object ----
struct TvrPad {
  TvrObjectHeader hdr;            // type 124
  TvrSession* session;
  TvrLibraryContext* context;
  TvrWindow* window;
  int32_t activity;               // TvrActivity
  int32_t activity2;              // second activity word
  int32_t device_kind;            // TvrDeviceKind
  int16_t owned;                  // destroyed when popped
  TvrPadOps ops;
  TvrCapabilities caps;           // init_limits
  TvrFrameBuffer fb;              // init_buffers
  TvrScreenMap viewport;          // the window's, y ranges from the bottom
  TvrViewportMatrices matrices;   // of viewport
  int32_t clip_plane_count;
  uint32_t clip_plane_mask;       // clip bits the device clips itself
  uint32_t applied_state;         // groups the device applied
  TvrRenderState blocks[2];       // frame block, draw block
  TvrRenderState* current_block;  // null outside drawing
  int16_t draw_block_in_use;
  int16_t immediate_mode;
  int16_t output_suppressed;      // nothing drawn reaches the window
  // Space records by space kind (tvr_space.h); the window's (kind 6) live
  // in the blocks, so that entry stays unused.
  TvrSpaceRecord spaces[8];
  int32_t window_frame_marker;
  uint8_t gpu_culling;
  void* view_ref;                 // the view reference being drawn
  void* picture_view_ref;
  void* client_block;             // visit callbacks copy / export data
  void* device;                   // device-private data
  TvrRouting routing;
};
enum { TVR_PAD_FRAME_BLOCK = 0, TVR_PAD_DRAW_BLOCK = 1 };

void itvrPadRegisterType(TvrSession* session);  // row 124 "TVR_T_PAD"
// The activity kind; read check on row 124, 1006 for a null output.
TvrStatus TvrPadGetActivity(const TvrPad* pad, int32_t* out);

// Creates an activity and fills its table. extra: the printer for export,
// the visit callback block for a visit. 1001 for a kind or device kind the
// set-up does not take, or when the object cannot be made (out null then).
TvrStatus itvrCreatePlatformActivityData(TvrPad** out, TvrWindow* window, int32_t activity,
                                         int32_t device_kind, void* extra);
// destroy, then the object freed and *pad cleared; a failing destroy keeps it.
TvrStatus itvrDestroyPlatformActivityData(TvrPad** pad);

// The export set-up belongs to the picture output, installed at its start;
// empty, an export activity cannot be made (1024).
typedef TvrStatus (*TvrExportSetupFn)(TvrPad* pad, void* printer);
void itvrPadSetExportSetup(TvrExportSetupFn fn);
// Device set-ups of the drivers above (1 OpenGL, 3 GDI); empty: 1024.
typedef TvrStatus (*TvrDeviceActivitySetupFn)(TvrPad* pad, int32_t activity, void* ignored);
void itvrPadSetDeviceSetup(int32_t device_kind, TvrDeviceActivitySetupFn fn);

// ---- The null device and the generic entries ----
TvrStatus tvri_nodev_init_activity(TvrPad* pad, int32_t activity, void* ignored);
TvrStatus tvri_soft_init_activity(TvrPad* pad, int32_t activity, void* ignored);
TvrStatus itvrNodevNoop(TvrPad* pad);
TvrStatus itvrNodevInitActivityFunctions(TvrPad* pad);
TvrStatus itvrGenericInitActivityFunctions(TvrPad* pad);
TvrStatus itvrNodevInitLimits(TvrPad* pad);
TvrStatus itvrNodevInitBuffers(TvrPad* pad);
TvrStatus itvrGenericDrawLine(TvrPad* pad, const float* p0, const float* p1);
TvrStatus itvrGenericDrawSegments(TvrPad* pad, const float* pairs, int32_t count);
TvrStatus itvrGenericDrawPolylines(TvrPad* pad, const float* points, const int32_t* counts,
                                   int32_t n);
// The pipeline stages behind generic entries 29, 31 and 32 belong to the
// primitive pipelines, installed at their start; empty, the entries 1024.
struct TvrPipelineStages {
  TvrStatus (*polyline_set)(TvrPad* pad, const TvrPolylineSet* set,
                            const TvrPrimAttrArray* attributes, uint32_t clip_mask,
                            int16_t styled);
  TvrStatus (*tri_strips)(TvrPad* pad, const TvrTriStripSet* strips,
                          const TvrStripAttributes* attributes, uint32_t clip_mask);
  TvrStatus (*segments)(TvrPad* pad, const float* color, int32_t count, const float* vertices,
                        int16_t one_color, const uint32_t* colors);
};
void itvrPadSetPipelineStages(const TvrPipelineStages* stages);  // copied; null clears
// Null and X Windows device draw data of a window.
TvrStatus itvrNodevCreateDrawData(TvrWindow* window);
TvrStatus itvrNodevDestroyDrawData(TvrWindow* window);
TvrStatus tvri_soft_create_draw_data(TvrWindow* window);
TvrStatus tvri_soft_destroy_draw_data(TvrWindow* window);

// ---- The render context set-up the push runs ----
TvrStatus itvrRenderContextSetupScale(TvrPad* pad);
TvrStatus itvrRenderContextSetupViewport(TvrPad* pad);
// The space stack back to the window's base frame, and that frame applied.
TvrStatus itvrRenderContextReset(TvrPad* pad);

// ---- The activity stack ----
enum { TVR_PAD_STACK_SIZE = 10 };
int16_t itvrPADStackHasActivity(const TvrWindow* window, int32_t activity);
TvrStatus itvrWindowPushPAD(TvrWindow* window, TvrPad* pad);
TvrStatus itvrWindowPopPAD(TvrWindow* window);
TvrStatus itvrWindowListStack(const TvrWindow* window);

TvrStatus TvrWindowStartFrame(TvrWindow* window);
TvrStatus TvrWindowEndFrame(TvrWindow* window);
// What the end of a frame frees above this module (the font manager's
// glyph caches and text tables, which live for one frame); start-up
// installs it, null removes.
typedef TvrStatus (*TvrFrameEndFn)(TvrLibraryContext* context);
void itvrWindowSetFrameEndHook(TvrFrameEndFn fn);
TvrStatus TvrWindowStartDynamic(TvrWindow* window);
TvrStatus TvrWindowEndDynamic(TvrWindow* window);
TvrStatus TvrWindowFlushDynamic(TvrWindow* window);
TvrStatus TvrWindowStartNoGraphics(TvrWindow* window);
TvrStatus TvrWindowEndNoGraphics(TvrWindow* window);
TvrStatus TvrWindowStartExport(TvrWindow* window, void* printer);
TvrStatus TvrWindowEndExport(TvrWindow* window);
TvrStatus TvrWindowStartVisit(TvrWindow* window, const TvrVisitCallbacks* callbacks);
TvrStatus TvrWindowEndVisit(TvrWindow* window);
// The caller's block holds the first 27 words; the other 18 stay null.
TvrStatus TvrWindowStartVisitBlock(TvrWindow* window, const TvrVisitWord* callbacks);
TvrStatus TvrWindowEndVisitBlock(TvrWindow* window);
TvrStatus TvrWindowClearDirect(TvrWindow* window);

// The visit activity's set-up (its begin, end and destroy).
TvrStatus itvrVisitCreateDrawData(TvrPad* pad, TvrWindow* window, const TvrVisitCallbacks* block);
