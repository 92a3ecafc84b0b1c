// The wgl layer: pixel formats, rendering contexts, shared lists and buffer
// swaps of windows of the win32 layer, over Mesa's off-screen renderer
// (OSMesa), so that drawing is real OpenGL.
//
// Our own declarations, with the meanings of the Windows calls of the same
// names. What differs, and why:
// - The pixel formats come from a table tests may replace; by default two
//   formats OSMesa serves (wgl_default_formats). Stereo formats can be
//   listed and chosen but never set: there is no stereo.
// - A context's display lists and textures are shared when its OSMesa
//   context is made, at its first wgl_make_current; wgl_share_lists after
//   that fails.
// - Buffers: the front buffer of a window is its win32 surface, which GDI
//   also draws into and tests read; a double-buffered window renders into a
//   back block of its own, and wgl_swap_buffers makes it the front, as a
//   copy would (the back keeps the frame): the context that drew it hands
//   the block over and takes the old front as its next back, so the frame
//   is not copied on its way to the screen; other swaps copy. The front
//   then holds the frame's alpha in each pixel's unused top byte.
//   OpenGL draws into and reads from one of the two at a time, chosen with
//   wgl_draw_buffer; the left and right eyes map to the same buffers.
//   OSMesa has one colour buffer, so glDrawBuffer and glReadBuffer with
//   GL_FRONT or GL_BACK are accepted and change nothing.
// - GL output reaches the surface at glFlush or glFinish, when the context
//   moves to another buffer or is released, before GDI touches the window
//   and before wgl_swap_buffers copies. Pixels GDI writes into a window whose
//   front buffer a context on the same thread draws into are loaded into
//   that context at once, so GL and GDI drawing mix as on a real window.
//   Mixing a window with a context current on another thread is not
//   supported (its picture would not follow).
//
// Handles: HGLRC values are small integers of this layer, 0 for none.
// Failing calls set the win32 layer's last error of the calling thread.
// Contexts are current per thread; every call may come from any thread.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "platform/win32/win32_gdi.h"

using HGLRC = uintptr_t;

struct PIXELFORMATDESCRIPTOR {
  uint16_t nSize;  // 40
  uint16_t nVersion;
  uint32_t dwFlags;
  uint8_t iPixelType;
  uint8_t cColorBits;
  uint8_t cRedBits;
  uint8_t cRedShift;
  uint8_t cGreenBits;
  uint8_t cGreenShift;
  uint8_t cBlueBits;
  uint8_t cBlueShift;
  uint8_t cAlphaBits;
  uint8_t cAlphaShift;
  uint8_t cAccumBits;
  uint8_t cAccumRedBits;
  uint8_t cAccumGreenBits;
  uint8_t cAccumBlueBits;
  uint8_t cAccumAlphaBits;
  uint8_t cDepthBits;
  uint8_t cStencilBits;
  uint8_t cAuxBuffers;
  uint8_t iLayerType;
  uint8_t bReserved;
  uint32_t dwLayerMask;
  uint32_t dwVisibleMask;
  uint32_t dwDamageMask;
};

constexpr uint32_t PFD_DOUBLEBUFFER = 0x00000001;
constexpr uint32_t PFD_STEREO = 0x00000002;
constexpr uint32_t PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr uint32_t PFD_DRAW_TO_BITMAP = 0x00000008;
constexpr uint32_t PFD_SUPPORT_GDI = 0x00000010;
constexpr uint32_t PFD_SUPPORT_OPENGL = 0x00000020;
constexpr uint32_t PFD_GENERIC_FORMAT = 0x00000040;
constexpr uint32_t PFD_NEED_PALETTE = 0x00000080;
constexpr uint32_t PFD_NEED_SYSTEM_PALETTE = 0x00000100;
constexpr uint32_t PFD_SWAP_EXCHANGE = 0x00000200;
constexpr uint32_t PFD_SWAP_COPY = 0x00000400;
constexpr uint32_t PFD_GENERIC_ACCELERATED = 0x00001000;
constexpr uint32_t PFD_DEPTH_DONTCARE = 0x20000000;
constexpr uint32_t PFD_DOUBLEBUFFER_DONTCARE = 0x40000000;
constexpr uint32_t PFD_STEREO_DONTCARE = 0x80000000;
constexpr uint8_t PFD_TYPE_RGBA = 0;
constexpr uint8_t PFD_TYPE_COLORINDEX = 1;
constexpr uint8_t PFD_MAIN_PLANE = 0;

// One entry of the pixel-format table. refuse_set makes wgl_set_pixel_format
// fail on it (for tests of that failure).
struct WglFormat {
  PIXELFORMATDESCRIPTOR pfd;
  bool refuse_set = false;
};

// The formats OSMesa serves: 1 double-buffered, 2 single-buffered with GDI
// support; both generic (software) RGBA, 32 colour bits (8 of alpha), 24
// depth bits, 8 stencil bits, copying swaps.
std::vector<WglFormat> wgl_default_formats();

// Replaces the table (formats are numbered from 1 in the order given; an
// empty table is allowed). Windows keep the numbers they were set to.
void wgl_test_set_formats(const std::vector<WglFormat>& formats);

// Deletes every context, forgets every window's format and restores the
// default table. Only for tests; no other thread may use the layer meanwhile.
void wgl_test_reset();

// ---- Pixel formats -------------------------------------------------------------
// The number of formats; with out (and size >= 40) the descriptor of index.
// 0 for an index outside 1 .. count or a bad context.
int wgl_describe_pixel_format(HDC hdc, int index, UINT size, PIXELFORMATDESCRIPTOR* out);
// The first format that has every capability flag asked (draw to window or
// bitmap, GDI, OpenGL), the same double-buffering and stereo (unless the
// request says it does not care), the same pixel type and at least the
// colour, depth and stencil bits asked; failing the bits, the first that
// matches the rest. 0 when none matches.
int wgl_choose_pixel_format(HDC hdc, const PIXELFORMATDESCRIPTOR* request);
// Sets the format of the context's window, once per window. Fails with
// ERROR_INVALID_PIXEL_FORMAT for an index outside the table, a stereo or
// colour-index format, one marked refuse_set, or a window whose format is
// already set; with ERROR_INVALID_HANDLE for a context that is not a window's.
BOOL wgl_set_pixel_format(HDC hdc, int index, const PIXELFORMATDESCRIPTOR* pfd);
int wgl_get_pixel_format(HDC hdc);  // 0 when not set

// ---- Contexts ----------------------------------------------------------------------
// A context for the window's format; 0 (ERROR_INVALID_PIXEL_FORMAT) when the
// window has none.
HGLRC wgl_create_context(HDC hdc);
// Releases it first when it is current on this thread; fails while it is
// current on another.
BOOL wgl_delete_context(HGLRC context);
// Makes the context current on this thread, drawing into the window of hdc
// (whose format must be the context's) through the buffer the context has
// chosen (at first the back buffer of a double-buffered format, else the
// front). wgl_make_current(0, 0) releases the current context. Fails with
// ERROR_BUSY while the context is current on another thread, with
// ERROR_INVALID_PIXEL_FORMAT for another format or when OSMesa refuses it,
// with ERROR_INVALID_PARAMETER for a window without client pixels.
BOOL wgl_make_current(HDC hdc, HGLRC context);
HGLRC wgl_get_current_context();
HDC wgl_get_current_dc();
// Shares the lists of source with target: both exist, target has never been
// current and shares with nothing yet, and source does not (through its own
// sharing) share with target.
BOOL wgl_share_lists(HGLRC source, HGLRC target);

// ---- Buffers -----------------------------------------------------------------------
// Chooses the buffer the current context draws into and reads from:
// GL_FRONT, GL_FRONT_LEFT, GL_FRONT_RIGHT for the front; GL_BACK,
// GL_BACK_LEFT, GL_BACK_RIGHT for the back (double-buffered formats only).
// The choice stays with the context. False without a current context or for
// other values.
BOOL wgl_draw_buffer(GLenum buffer);
GLenum wgl_get_draw_buffer();  // GL_FRONT or GL_BACK of the current context; GL_NONE without one
// Copies the back buffer of a double-buffered window to its front (pixels
// the back block does not cover stay). On a single-buffered window only
// finishes the current context's drawing. False for a bad context.
BOOL wgl_swap_buffers(HDC hdc);
