// Window accessors and settings: name, document, extent and view mapping,
// real-time and level-of-detail settings, masks, switches and per-space
// culling, trail functions, the draw batch, device values and the current
// render state.
//
// Every call checks the window first: null 1001; the recorded status above
// 2000 (setters) or 3000 (getters) 1001; not of the window base type 1005.
// Setters then raise the revision counter, even when they refuse an
// argument (1009). None records a message.
#pragma once

#include <cstdint>

#include "numerics/tvrdmat.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"

struct TvrWindow;
struct TvrDocument;
struct TvrAppearance;
struct TvrImage;

constexpr double kTvrKeepExtent = -99999.0;  // keeps the extent in that direction

// Names: 1009 for null or 80 characters and more.
TvrStatus TvrWindowSetName(TvrWindow* window, const wchar16* name);
TvrStatus TvrWindowGetName(TvrWindow* window, wchar16* buffer);  // 80 units; 1006 null
TvrStatus TvrWindowGetDocument(TvrWindow* window, TvrDocument** out);  // 1011 when none
TvrStatus TvrWindowSetDocument(TvrWindow* window, TvrDocument* document);
TvrStatus TvrWindowSetExtent(TvrWindow* window, double x, double y);
TvrStatus TvrWindowResize(TvrWindow* window, double x, double y);
TvrStatus TvrWindowGetViewport(TvrWindow* window, TvrViewMap* out);
TvrStatus TvrWindowSetViewport(TvrWindow* window, const TvrViewMap* map);
// rect: corners; the view references whose picture overlaps it.
TvrStatus TvrWindowGetViewrefsInRect(TvrWindow* window, const double* rect, int32_t* count,
                                     TvrArray* array);

TvrStatus TvrWindowGetRealTimeFps(TvrWindow* window, int32_t* target, int16_t* wait);
TvrStatus TvrWindowSetRealTimeFps(TvrWindow* window, int32_t target, int16_t wait);  // 0-30
TvrStatus TvrWindowGetRealTimeMode(TvrWindow* window, int16_t* mode);
TvrStatus TvrWindowSetRealTimeMode(TvrWindow* window, int16_t mode);
TvrStatus TvrWindowGetLodScale(TvrWindow* window, double* out);
TvrStatus TvrWindowSetLodScale(TvrWindow* window, double scale);
TvrStatus TvrWindowGetFrameRate(TvrWindow* window, double* out);
TvrStatus itvrWindowResetRateControl(TvrWindow* window, double lod);

TvrStatus TvrWindowSetSelectMode(TvrWindow* window, uint32_t mode);  // 1009 unless bit 1 or 2
TvrStatus TvrWindowGetSelectMode(TvrWindow* window, uint32_t* out);
TvrStatus TvrWindowSetClassMask(TvrWindow* window, uint32_t mask);
TvrStatus TvrWindowGetClassMask(TvrWindow* window, uint32_t* out);
TvrStatus TvrWindowSetAppearanceMask(TvrWindow* window, uint32_t mask);
TvrStatus TvrWindowGetAppearanceMask(TvrWindow* window, uint32_t* out);
TvrStatus TvrWindowSetTextureMask(TvrWindow* window, uint32_t mask);
TvrStatus TvrWindowGetTextureMask(TvrWindow* window, uint32_t* out);
TvrStatus TvrWindowSetLineSmooth(TvrWindow* window, int16_t on);
TvrStatus TvrWindowGetLineSmooth(TvrWindow* window, int16_t* out);
// Levels 0-3 of the view-volume, clip-plane, projected-size and pixel-size
// tests; a space above 10 sets the entries of every space but the scene.
TvrStatus TvrWindowSetSpaceCulling(TvrWindow* window, int32_t space, int16_t first, int16_t second,
                                   int32_t a, int32_t b, int32_t c, int32_t d);
TvrStatus TvrWindowGetSpaceCulling(TvrWindow* window, int32_t space, int16_t* first,
                                   int16_t* second, int32_t* a, int32_t* b, int32_t* c, int32_t* d);
TvrStatus TvrWindowSetShadowMode(TvrWindow* window, int32_t mode);
TvrStatus TvrWindowGetShadowMode(TvrWindow* window, int32_t* out);
TvrStatus TvrWindowSetMirrorMode(TvrWindow* window, int32_t mode);
TvrStatus TvrWindowGetMirrorMode(TvrWindow* window, int32_t* out);
TvrStatus TvrWindowSetTransparencyMode(TvrWindow* window, int16_t mode);
TvrStatus TvrWindowGetTransparencyMode(TvrWindow* window, int16_t* out);
TvrStatus TvrWindowSetSpareSwitch(TvrWindow* window, int16_t value);
TvrStatus TvrWindowGetSpareSwitch(TvrWindow* window, int16_t* out);
TvrStatus TvrWindowSetSpareSwitch2(TvrWindow* window, int16_t value);
TvrStatus TvrWindowGetSpareSwitch2(TvrWindow* window, int16_t* out);

// Trail functions of the window (kept for the trail layer).
typedef void (*TvrTrailFn)();
typedef void (*TvrWindowTrailLineFn)(TvrWindow* window, const wchar16* line, void* data);
TvrStatus TvrWindowSetTrailEncodeFunc(TvrWindow* window, TvrTrailFn fn);
TvrStatus TvrWindowSetTrailRescaleFunc(TvrWindow* window, TvrTrailFn fn);
TvrStatus TvrWindowSetTrailDecodeFunc(TvrWindow* window, TvrTrailFn fn);
TvrStatus TvrWindowSetTrailCallback(TvrWindow* window, TvrWindowTrailLineFn fn, void* data);

TvrStatus TvrWindowBeginDrawBatch(TvrWindow* window);  // 1001 empty stack or open batch
TvrStatus TvrWindowEndDrawBatch(TvrWindow* window);    // 1001 without a batch
TvrStatus TvrWindowInDrawBatch(TvrWindow* window, int16_t* out);
TvrStatus TvrWindowGetActivityStack(TvrWindow* window, int32_t* count, TvrArray* array);
// 0-15 capability words, 16-18 colour bits, 19-21 buffer, double-buffer
// and stereo levels; 1009 other indices; 1001 empty stack.
TvrStatus TvrWindowGetDeviceInfo(TvrWindow* window, int32_t index, int32_t* out);
TvrStatus TvrWindowGetImage(TvrWindow* window, TvrImage** out);
TvrStatus TvrWindowGetPixelMatrix(TvrWindow* window, double* out);         // 16 doubles
TvrStatus TvrWindowGetInversePixelMatrix(TvrWindow* window, double* out);  // 16 doubles

TvrStatus TvrWindowGetTransparency(TvrWindow* window, double* out);
TvrStatus TvrWindowGetAppearance(TvrWindow* window, TvrAppearance** out);
TvrStatus TvrWindowGetModelMatrix(TvrWindow* window, double* out);      // 12 doubles
TvrStatus TvrWindowGetCompositeMatrix(TvrWindow* window, double* out);  // 16 doubles
TvrStatus TvrWindowGetClipPlanes(TvrWindow* window, int32_t* count, double* planes);
// 1 unless the current activity's output is suppressed; 1006 null output.
TvrStatus TvrWindowGetOutputEnabled(TvrWindow* window, int16_t* out);
