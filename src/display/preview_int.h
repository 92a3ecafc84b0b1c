// Helpers shared by the Preview layer's files.
#pragma once

#include "display/preview.h"
#include "tvr/tvrtoolkit/core/tvr_callback.h"
#include "tvr/tvrtoolkit/activity/tvr_events.h"

extern const wchar16 kPreviewLoadedKey[];  // "TVR_LOADED_BY_PREVIEW"

// 1 when the object carries "TVR_LOADED_BY_PREVIEW" with value 1.
bool preview_loaded(void* object);
// The file-type kind of a file name (-1 without extension, -2 when it cannot
// be parsed); name_part (260 units) and base (260 units) may be null.
int preview_kind_of(const wchar16* file, wchar16* name_part, wchar16* base);
// The document of that name, or a new one marked as the layer's with the
// view "QJDEFVIEW" (given the default colours); created reports which.
int preview_find_or_make_document(const wchar16* name, TvrDocument** doc, TvrView** view,
                                  bool* created);

// Application 4x3 (12 doubles, rows: axes then origin) to a 4x4 for row
// vectors, and back.
void preview_app_to_m4(const double* app, double* m4);
void preview_m4_to_app(const double* m4, double* app);

// A window-event function as the callback object stores it (through a
// plain function pointer, as the event layer calls it back).
inline TvrCallbackFn preview_event_fn(TvrInputCallbackFn fn) {
  return reinterpret_cast<TvrCallbackFn>(reinterpret_cast<void (*)()>(fn));
}
