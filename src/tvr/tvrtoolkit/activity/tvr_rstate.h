// The render state: the drawing attributes of the window's current space
// frame and the device-facing state of the current activity's block.
//
// A setter compares the new value with the current one; when it differs it
// raises a change bit in the frame (so that leaving the frame puts the old
// value back) and one in the block (so that the device's apply_state sends
// only what changed). Matrices derived from the modelling matrix are
// recomputed on demand, each guarded by a stale bit. While the window is
// visited, setters also tell the client's visit callbacks.
//
// Every call acts on pad->window's current frame and pad->current_block, and
// does nothing while either is missing. Host thread only.
#pragma once

#include <cstdint>

#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"

struct TvrSpaceFrame;
struct TvrSurfprop;
struct TvrLinestyle;
struct TvrFont;

// Frame change bits.
enum : int32_t {
  TVR_FC_COLOR = 0x1, TVR_FC_LINESTYLE = 0x2, TVR_FC_LINE_WIDTH = 0x4, TVR_FC_POINT_SIZE = 0x8,
  TVR_FC_FONT = 0x10, TVR_FC_TEXT_HEIGHT = 0x20, TVR_FC_TEXT_THICKNESS = 0x40,
  TVR_FC_TEXT_ROTATION = 0x80, TVR_FC_TEXT_SLANT = 0x100, TVR_FC_TEXT_WIDTH = 0x200,
  TVR_FC_TEXT_MIRRORED = 0x400, TVR_FC_TEXT_UNDERLINED = 0x800, TVR_FC_TEXT_COLOR = 0x1000,
  TVR_FC_TRANSFORM = 0x2000, TVR_FC_FRONT_SURFPROP = 0x4000, TVR_FC_BACK_SURFPROP = 0x8000,
  TVR_FC_CLASS_MASK = 0x10000,
};
// Device change bits raised here.
enum : uint32_t {
  TVR_DC_TRANSFORM = 0x400, TVR_DC_FRONT_MATERIAL = 0x2000, TVR_DC_BACK_MATERIAL = 0x4000,
  TVR_DC_TRANSPARENCY = 0x8000, TVR_DC_COLOR = 0x20000, TVR_DC_LINESTYLE = 0x40000,
  TVR_DC_LINE_WIDTH = 0x80000, TVR_DC_POINT_SIZE = 0x100000,
};
// Stale bits of derived data.
enum : uint32_t {
  TVR_STALE_COMPOSITE = 0x1, TVR_STALE_INVERSE = 0x2, TVR_STALE_RASTER = 0x4,
  TVR_STALE_RASTER_INVERSE = 0x8, TVR_STALE_CLIP_PLANES = 0x10, TVR_STALE_MODEL_EYE = 0x20,
};
// Visit words told by the setters.
enum {
  TVR_VISIT_TRANSFORM = 14, TVR_VISIT_RGB = 19, TVR_VISIT_SURFPROP = 20,
  TVR_VISIT_LINE_WIDTH = 21, TVR_VISIT_LINESTYLE = 22, TVR_VISIT_POINT_SIZE = 23,
  TVR_VISIT_COLORREF = 24, TVR_VISIT_TEXT_COLOR = 25,
};

void itvrRenderStateSetColor(TvrPad* pad, int32_t color);
void itvrRenderStateApplyColor(TvrPad* pad, int32_t color);
void itvrRenderStateSetLinestyle(TvrPad* pad, TvrLinestyle* style, int32_t space);
void itvrRenderStateSetLineWidth(TvrPad* pad, double width, int32_t space);
void itvrRenderStateSetPointSize(TvrPad* pad, double size, int32_t space);
void itvrRenderStateSetFont(TvrPad* pad, TvrFont* font);
void itvrRenderStateSetTextHeight(TvrPad* pad, double height);
void itvrRenderStateSetTextThickness(TvrPad* pad, double thickness, int32_t space);
void itvrRenderStateSetTextRotAngle(TvrPad* pad, double angle);
void itvrRenderStateSetTextSlantAngle(TvrPad* pad, double angle);
void itvrRenderStateSetTextWidthFactor(TvrPad* pad, double factor);
void itvrRenderStateSetTextMirrored(TvrPad* pad, int16_t on);
void itvrRenderStateSetTextUnderlined(TvrPad* pad, int16_t on);
void itvrRenderStateSetTextColor(TvrPad* pad, int32_t color);
void itvrRenderStateSetFrontSurfprop(TvrPad* pad, TvrSurfprop* sp);
void itvrRenderStateSetBackSurfprop(TvrPad* pad, TvrSurfprop* sp);
// check: stop when sp is already the frame's.
void itvrRenderStateApplyFrontSurfprop(TvrPad* pad, TvrSurfprop* sp, int16_t check);
void itvrRenderStateApplyBackSurfprop(TvrPad* pad, TvrSurfprop* sp, int16_t check);
// sides: 1 front, 2 back; a colour whose switch is off counts as 0.
void itvrRenderStateSetMaterialColors(TvrPad* pad, int32_t sides, uint32_t ambient,
                                      int16_t ambient_on, uint32_t diffuse, int16_t diffuse_on,
                                      uint32_t specular, int16_t specular_on);
// side: 1 front, 2 back. At most six layers, kinds in the order 1, 4, 0, 2.
void itvrRenderStateSetTextures(TvrPad* pad, TvrSurfprop* sp, int32_t side);
void itvrRenderStateSetAppearanceMask(TvrPad* pad, uint32_t mask);
// The device's model transform becomes the current frame's modelling
// matrix, as a space entered or left set it without the render state (a
// window, document or picture space maps straight to the device).
void itvrRenderStateSyncDeviceTransform(TvrPad* pad);
// inverse may be null; inverse_valid says whether it is given.
void itvrRenderStateSetTransform(TvrPad* pad, const TvrM4x3* matrix, const TvrM4x3* inverse,
                                 int16_t inverse_valid);
// The classes-visible flag in the low 16 bits.
int32_t itvrRenderStateSetClassMask(TvrPad* pad, int32_t mask);

void itvrRenderStateUpdateInverseModel(TvrPad* pad);
void itvrRenderStateUpdateComposite(TvrPad* pad);
void itvrRenderStateUpdateInverse(TvrPad* pad);
void itvrRenderStateUpdateAltComposite(TvrPad* pad);
void itvrRenderStateUpdateRasterInverse(TvrPad* pad);
void itvrRenderStateUpdateClipPlanes(TvrPad* pad);
void itvrRenderStateUpdateModelEye(TvrPad* pad);

// The current frame's attributes made equal to a source frame's slots.
void itvrSpaceFrameApplyAttributes(TvrPad* pad, TvrSpaceFrame* source);
// On exit: every attribute of the change bits set back to the frame below's.
void itvrSpaceFrameRestore(TvrPad* pad, const TvrSpaceFrame* below, int32_t change_bits);
// The colour word of a frame: the default colour reference's index.
int32_t itvrRenderStateDefaultColor();

