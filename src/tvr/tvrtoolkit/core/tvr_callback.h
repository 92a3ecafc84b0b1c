// Callback objects (type 110) and the callback manager (type 113).
//
// A callback object records a client function for window events (kind 0),
// 3-D device events (1), a further kind (2) or timer ticks (7), with client
// data, event mask, flags, priority and a name of at most 21 characters.
// The manager, inside the library context, lists every callback object so
// shutdown can free them; whoever created one deletes it.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"

struct TvrLibraryContext;

enum TvrCallbackKind {
  TVR_CB_WINDOW_EVENT = 0,
  TVR_CB_DEVICE = 1,
  TVR_CB_KIND2 = 2,
  TVR_CB_TIME = 7,
};
enum { TVR_CALLBACK_NAME_MAX = 21, TVR_CALLBACK_DEFAULT_PRIORITY = 50 };

// Client functions; the window code calls them with its own arguments.
typedef int (*TvrCallbackFn)(void* callback, void* event, void* client_data);

struct TvrCallback {
  TvrObjectHeader hdr;
  int32_t kind;
  TvrCallbackFn event_fn;
  TvrCallbackFn kind2_fn;
  TvrCallbackFn device_fn;
  TvrCallbackFn time_fn;
  void* client_data;
  int32_t event_mask;
  int32_t flags;
  int32_t priority;
  wchar16 name[TVR_CALLBACK_NAME_MAX + 1];
};

// 1023 for another kind, 1006 for a null output, 1001 when not made; the
// object goes into the manager's list (one use).
TvrStatus TvrCallbackCreate(TvrCallback** out, int32_t kind);
TvrStatus TvrCallbackDelete(TvrCallback* cb);  // 1009 for null
// Getters: read check; setters: write check and change_count + 1. A kind
// that does not carry the field: 1005. Null outputs: 1006 (function getters
// fill only the outputs given).
TvrStatus TvrCallbackGetEventFunction(TvrCallback* cb, TvrCallbackFn* fn, void** data);
TvrStatus TvrCallbackSetEventFunction(TvrCallback* cb, TvrCallbackFn fn, void* data);
TvrStatus TvrCallbackGetDeviceFunction(TvrCallback* cb, TvrCallbackFn* fn, void** data);
TvrStatus TvrCallbackSetDeviceFunction(TvrCallback* cb, TvrCallbackFn fn, void* data);
TvrStatus TvrCallbackGetKind2Function(TvrCallback* cb, TvrCallbackFn* fn, void** data);
TvrStatus TvrCallbackSetKind2Function(TvrCallback* cb, TvrCallbackFn fn, void* data);
TvrStatus TvrCallbackGetTimerFunction(TvrCallback* cb, TvrCallbackFn* fn, void** data);
TvrStatus TvrCallbackSetTimerFunction(TvrCallback* cb, TvrCallbackFn fn, void* data);
TvrStatus TvrCallbackGetData(TvrCallback* cb, void** out);
TvrStatus TvrCallbackSetData(TvrCallback* cb, void* data);
TvrStatus TvrCallbackGetEventMask(TvrCallback* cb, int32_t* out);
TvrStatus TvrCallbackSetEventMask(TvrCallback* cb, int32_t mask);
TvrStatus TvrCallbackGetPriority(TvrCallback* cb, int32_t* out);
TvrStatus TvrCallbackSetPriority(TvrCallback* cb, int32_t priority);
TvrStatus TvrCallbackGetFlags(TvrCallback* cb, int32_t* out);
// replace != 0: flags = bits; else flags &= bits.
TvrStatus TvrCallbackSetFlags(TvrCallback* cb, int32_t bits, int16_t replace);
TvrStatus TvrCallbackGetName(TvrCallback* cb, wchar16* buffer);  // 1009 for null buffer
// 1014 (name emptied) for 22+ characters; 1001 (emptied) for null or empty.
TvrStatus TvrCallbackSetName(TvrCallback* cb, const wchar16* name);

TvrStatus itvrCallbackAlloc(TvrCallback** out, int32_t kind);
TvrStatus itvrCallbackFree(TvrCallback** cb);
TvrStatus itvrCallbackMgrInit(TvrLibraryContext* context);
TvrStatus itvrCallbackMgrTerminate(TvrLibraryContext* context);
void itvrCallbackRegisterType(TvrSession* session);
