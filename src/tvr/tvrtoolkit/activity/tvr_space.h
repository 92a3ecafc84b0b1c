// The render context of a window: the space stack, the space records and
// the geometry of spaces.
//
// Drawing walks down a fixed chain of spaces (window, document, picture,
// 3-D image, camera, studio, then scene or render room, then nodes, GPUs,
// segments and symbols). The window keeps a stack of space frames
// (TvrSpaceFrame, tvr_window.h), one per space entered; leaving a space
// puts back exactly the attributes that held before (through the render
// state, tvr_rstate.h). Each frame points at the space record of its space
// (TvrSpaceRecord, tvr_pad.h), built lazily from the window space inwards
// by one builder per space, which says how the space's coordinates reach
// pixels and depth values and what of it is visible.
//
// Stack errors record 1000 with their message (the stack is unchanged) and
// answer 1025: a misused stack is the caller's error, not a broken library.
//
// Host thread only.
#pragma once

#include <cstdint>

#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"  // TVR_SPACE_NULL, TVR_SPACE_WINDOW

struct TvrWindow;
struct TvrView;
struct TvrViewref;
struct TvrSpaceFrame;
struct TvrNode;
struct TvrSegment;

enum : int32_t {
  TVR_SPACE_SCENE = 10,
  TVR_SPACE_RENDER_ROOM = 15,
  TVR_SPACE_STUDIO = 20,
  TVR_SPACE_CAMERA = 30,
  TVR_SPACE_3DIMAGE = 40,
  TVR_SPACE_PICTURE = 50,
  TVR_SPACE_DOCUMENT = 60,
  TVR_SPACE_FRUSTUM = 80,  // named only
  TVR_SPACE_RASTER = 90,   // named only
  TVR_SPACE_NODE = 0,
  TVR_SPACE_GPU = -10,
  TVR_SPACE_SEGMENT = -50,
  TVR_SPACE_SYMBOL = -100,
};
// Space kind indices of the window's per-space settings.
enum : int32_t {
  TVR_KIND_SCENE = 0, TVR_KIND_STUDIO = 1, TVR_KIND_CAMERA = 2, TVR_KIND_3DIMAGE = 3,
  TVR_KIND_PICTURE = 4, TVR_KIND_DOCUMENT = 5, TVR_KIND_WINDOW = 6, TVR_KIND_RENDER_ROOM = 7,
};
// "TVR_SPACE_NODE" for every value not above 0, "TVR_SPACE_NULL" for a
// value not in the list.
const char* itvrSpaceName(int32_t space);

// ---- The stack (pad: the window's current activity) ----
// object: the view reference for spaces 10-50, the GPU, the segment for
// segment and symbol spaces, else ignored. Spaces are entered downwards
// only; node, GPU and segment spaces may repeat; the window space may be
// entered on the base frame. 1025 for a full or damaged stack, a space
// above the current one, the same space again, or a number not in the list
// (nothing pushed). Entering a space that skips one records the skip
// (below 2000) and goes on.
TvrStatus itvrRenderContextEnterSpace(TvrPad* pad, int32_t space, void* object);
// 1025 unless the current frame is of that space (nothing popped).
TvrStatus itvrRenderContextExitSpace(TvrPad* pad, int32_t space);
// Exits until the current frame is of that space; 1025 when the current
// space is below it, or the first failing exit's status.
TvrStatus itvrRenderContextExitUptoSpace(TvrPad* pad, int32_t space);
// The current segment frame reused for another segment; 1025 outside one.
TvrStatus itvrRenderContextUpdateSegmentSpace(TvrPad* pad, TvrSegment* segment);
// Culling masks, and for spaces above 20 viewport and projection, of the
// current frame to the device (and to a visit client).
TvrStatus itvrRenderContextApplySpace(TvrPad* pad);
// The base frame alone on the stack, in window space (no device calls).
void itvrRenderContextResetStack(TvrPad* pad);
void itvrSpaceFrameInitWindow(TvrPad* pad, TvrSpaceFrame* frame);
// A node's placement and model reference multiplied into the frame, its
// containers merged.
void itvrSpaceFrameApplyTransforms(TvrSpaceFrame* frame, TvrNode* node);

// ---- Space records (10 builders; each returns at once for a prepared
// record, and passes a parent's failure on) ----
TvrStatus itvrSpaceFrameSetupWindow(TvrPad* pad);  // the in-force block's window record; 0
TvrStatus itvrSpaceFrameWindowDepth(TvrPad* pad);  // the other block's, with the window's depths
TvrStatus itvrSpaceFrameDocument(TvrPad* pad);     // 1001 without a document
TvrStatus itvrSpaceFramePicture(TvrPad* pad);      // 1001 without a view reference (and view)
TvrStatus itvrSpaceFrame3DImage(TvrPad* pad);
TvrStatus itvrSpaceFrameCamera(TvrPad* pad);
TvrStatus itvrSpaceFrameStudio(TvrPad* pad);
TvrStatus itvrSpaceFrameRenderRoom(TvrPad* pad);   // 1001 without a render room
TvrStatus itvrSpaceFrameScene(TvrPad* pad);        // 1001 without a scene
// The record of a space kind in the activity (window: the frame block's
// depth record); null for other kinds.
TvrSpaceRecord* itvrPadSpaceRecord(TvrPad* pad, int32_t kind);
// Trail window points: the matrices of a pixel and extent pair (16 doubles
// each, row after row).
TvrStatus itvrViewportMatricesFromBounds(const int32_t* pixel_x, const int32_t* pixel_y,
                                         const double* extent_x, const double* extent_y,
                                         int32_t phys_width, double* scale_x, double* scale_y,
                                         double* matrix, double* inverse);

// ---- View and viewport matrices ----
// The picture centred, shifted by the eye image's offset for eyes 1 and 2.
void itvrViewComputePictureMatrix(const TvrView* view, int32_t eye, TvrM4x3* out);
void itvrViewRefComputeViewportMatrix(const TvrViewref* ref, TvrM4x3* out);
void itvrWindowApplyViewportMatrix(const TvrWindow* window, TvrM4x3* out);
// Either output may be null; composite: view-reference mapping, then the window's.
void itvrWindowGetViewRefMatrix(const TvrWindow* window, const TvrViewref* ref, TvrM4x3* window_out,
                                TvrM4x3* composite);
// Rectangles x0, y0, x1, y1; 1 and the overlap written back when they
// overlap (touching counts), else 0 and the rectangle unchanged.
int itvrWindowIntersectExtent(const TvrWindow* window, double* rect);
int itvrWindowIntersectDocument(const TvrWindow* window, const TvrM4x3* m, double* rect);
int itvrViewIntersectPicture(const TvrView* view, const TvrM4x3* m, double* rect);
// 0, or 1011 when nothing is visible (out unwritten).
TvrStatus itvrWindowViewRefVisibleRect(const TvrWindow* window, const TvrView* view,
                                       const TvrM4x3* document_matrix,
                                       const TvrM4x3* picture_matrix, double* out);

// ---- Space geometry ----
int32_t itvrObjectGetSpace(void* object);  // 999 for an object without a space
void* itvrObjectGetView(void* object);     // the owning view of picture ... render room
// 0 when both lie on one chain (view out: the view joining them), else 1009.
TvrStatus itvrSpaceFindPath(void* lower, int32_t ls, void* higher, int32_t hs, TvrViewref* ref,
                            TvrView** view);
// p' = p x out, from the lower space to the higher (window: the higher
// object); map: the view reference's viewport or null.
void itvrSpaceTransformBetween(void* lower, int32_t ls, void* higher, int32_t hs, TvrView* view,
                               const TvrViewMap* map, TvrM4x4* out);
void itvrSpaceTransformBetweenInverse(void* lower, int32_t ls, void* higher, int32_t hs,
                                      TvrView* view, const TvrViewMap* map, TvrM4x4* out);
// object's space into other's, 16 doubles row after row; 1001 above status
// 3000; 1009 for nulls, objects without a space, a camera or 3-D image that
// is not its view's first, a view reference of another type, no path.
TvrStatus TvrObjectGetSpaceTransform(void* object, void* other, void* view_ref, double* out);
