// Trail lines: the input events that reach a window's callback objects,
// written as lines of text and replayed into the same callbacks.
//
// A line is ">", a kind letter (M window event, K key, 3 3-D device,
// G generic), the callback object's name, the window's name and the
// kind's fields, blank-separated, ending in "\n". Mouse lines carry device
// pixels and the nine integers of the window's pixel mapping, so a replay
// lands on the same spot of a window of another size.
//
// Lines go to the window's own trail function, else to the one global sink.
// The reader is published as "StTrailProcessLine" by the library's start-up
// registrations (itvrTrailPublishReader), before the background worker runs:
// nothing binds a name while the worker may read the registry.
// Lines hold at most 259 characters: a longer one is refused (1009), never
// cut; names are bounded on reading (40 characters of the callback's name
// compared, 39 of the window's kept).
//
// The global sink is a process-wide word: host thread only.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/core/tvr_callback.h"
#include "tvr/tvrtoolkit/activity/tvr_events.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrWindow;

enum { TVR_TRAIL_LINE_SIZE = 260, TVR_TRAIL_NAME_COMPARED = 40, TVR_TRAIL_WINDOW_NAME_KEPT = 39 };

// What the reader calls, by kind; the callback object's stored function is
// of the kind's type. Window and 3-D lines reach the same functions the
// window's dispatchers call, so their types are the dispatchers'.
typedef TvrInputCallbackFn TvrTrailMouseFn;
typedef int (*TvrTrailKeyFn)(TvrWindow* window, uint16_t key, uint32_t word1, uint32_t word2,
                             TvrCallback* callback);
typedef TvrDeviceCallbackFn TvrTrail3DFn;
typedef int (*TvrTrailGenericFn)(TvrWindow* window, const wchar16* text, int32_t value,
                                 double real, TvrCallback* callback);

// The window's trail functions (its trail slots 0-2).
typedef TvrStatus (*TvrTrailEncodeFn)(TvrWindow* window, const double* point, int32_t* pixel,
                                      int32_t* mapping);
typedef TvrStatus (*TvrTrailRescaleFn)(TvrWindow* window, const double* point, double width,
                                       double height, double* out);
typedef TvrStatus (*TvrTrailDecodeFn)(TvrWindow* window, double* point, const int32_t* pixel,
                                      const int32_t* mapping);
typedef void (*TvrTrailSinkFn)(const wchar16* line);

TvrStatus StTrailSetSink(TvrTrailSinkFn sink);  // 0; null clears
// Binds "StTrailProcessLine" when the name is free (start-up registration).
void itvrTrailPublishReader();
// 0 when a callback was called; 1001 otherwise (1009 for an overlong line).
TvrStatus StTrailProcessLine(const wchar16* line);

TvrStatus itvrTrailWriteMouse(TvrWindow* window, TvrCallback* callback, const double* point,
                              uint32_t flags, uint32_t state);
TvrStatus itvrTrailWriteKey(TvrWindow* window, TvrCallback* callback, uint16_t key,
                            uint32_t word1, uint32_t word2);
TvrStatus itvrTrailWrite3D(TvrWindow* window, TvrCallback* callback, uint32_t first,
                           const double* six, uint32_t second, uint32_t third);
TvrStatus itvrTrailWriteGeneric(TvrWindow* window, TvrCallback* callback, const wchar16* text,
                                int32_t value, double real);
// The window's trail function, else the sink: 0; neither: 1001, dropped.
TvrStatus itvrTrailEmitLine(TvrWindow* window, const wchar16* line);

// The defaults every window starts with.
TvrStatus itvrTrailDefaultEncoder(TvrWindow* window, const double* point, int32_t* pixel,
                                  int32_t* mapping);
// The point rebuilt through the recorded mapping, then rescaled.
TvrStatus itvrTrailDefaultDecoder(TvrWindow* window, double* point, const int32_t* pixel,
                                  const int32_t* mapping);
// Both coordinates times the ratio of the window's shorter side now to the
// same side recorded; 1001 for a recorded side not above 0.
TvrStatus itvrTrailScalePoint(TvrWindow* window, const double* point, double width,
                              double height, double* out);

// ---- Trail window points ----
// point in window units -> device pixel and the nine mapping integers.
TvrStatus itvrTrailEncodeWindowPoint(TvrWindow* window, const double* point, int32_t* pixel,
                                     int32_t* mapping);
// The reverse through the recorded mapping, with the recorded extents;
// 1009 for a mapping that would divide by zero.
TvrStatus itvrTrailDecodeWindowPoint(TvrWindow* window, double* point, const int32_t* pixel,
                                     const int32_t* mapping, double* extent_x, double* extent_y);
