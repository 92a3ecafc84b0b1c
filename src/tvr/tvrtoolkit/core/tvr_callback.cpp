// Callback objects and the callback manager.
#include "tvr/tvrtoolkit/core/tvr_callback.h"

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/wstr.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

namespace {

// The kinds are not one run: 0, 1, 2 and 7 pass, while 3 to 6 are refused, so a plain range test
// would not do.
bool kind_valid(int32_t kind) {
  return kind == TVR_CB_WINDOW_EVENT || kind == TVR_CB_DEVICE || kind == TVR_CB_KIND2 ||
         kind == TVR_CB_TIME;
}

// Kinds that carry mask and priority.
bool kind_has_mask(int32_t kind) { return kind >= TVR_CB_WINDOW_EVENT && kind <= TVR_CB_KIND2; }

// Getters run this before they touch a field and return its status unchanged when it is not
// TVR_OK.
TvrStatus read_check(TvrCallback* cb) { return itvrObjectCheckReadable(cb, TVR_T_CALLBACK); }
TvrStatus write_check(TvrCallback* cb) { return itvrObjectBeginChange(cb, TVR_T_CALLBACK); }

// Finds the field that holds the function for kind, or nullptr when the object was made as another
// kind. A device callback (1) asked for its timer slot (7) gives nullptr, which the callers turn
// into TVR_WRONG_TYPE.
TvrCallbackFn* function_slot(TvrCallback* cb, int32_t kind) {
  if (cb->kind != kind) return nullptr;
  switch (kind) {
    case TVR_CB_WINDOW_EVENT: return &cb->event_fn;
    case TVR_CB_DEVICE: return &cb->device_fn;
    case TVR_CB_KIND2: return &cb->kind2_fn;
    case TVR_CB_TIME: return &cb->time_fn;
  }
  return nullptr;
}

TvrStatus get_function(TvrCallback* cb, int32_t kind, TvrCallbackFn* fn, void** data) {
  TvrStatus rc = read_check(cb);
  if (rc != TVR_OK) return rc;
  TvrCallbackFn* slot = function_slot(cb, kind);
  if (!slot) return TVR_WRONG_TYPE;
  // One output may be missing; only a call that asks for neither is an error.
  if (!fn && !data) return TVR_NULL_OUTPUT;
  if (data) *data = cb->client_data;
  if (fn) *fn = *slot;
  return TVR_OK;
}

TvrStatus set_function(TvrCallback* cb, int32_t kind, TvrCallbackFn fn, void* data) {
  TvrStatus rc = write_check(cb);
  if (rc != TVR_OK) return rc;
  TvrCallbackFn* slot = function_slot(cb, kind);
  if (!slot) return TVR_WRONG_TYPE;
  *slot = fn;
  // Every kind shares this one data field with TvrCallbackSetData, so setting a function also
  // replaces data stored earlier, even with null.
  cb->client_data = data;
  return TVR_OK;
}

// The manager is a member of the library context, so the pointer is good only as long as that
// context, and there is none without a context.
TvrCallbackMgr* manager() {
  TvrLibraryContext* c = itvrGetContext();
  return c ? &c->callback_mgr : nullptr;
}

}  // namespace

TvrStatus itvrCallbackAlloc(TvrCallback** out, int32_t kind) {
  // The kind is tested before the output, so a call with both wrong answers TVR_UNKNOWN_KIND.
  if (!kind_valid(kind)) return TVR_UNKNOWN_KIND;
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  auto* cb = static_cast<TvrCallback*>(getmem(sizeof(TvrCallback)));
  // Nothing else refers to the block yet, so a failed header has to release it here; *out is
  // already null.
  if (itvrObjectInitHeader(cb, TVR_T_CALLBACK) != TVR_OK) {
    rlsmem(cb);
    return TVR_FAILED;
  }
  // Timer callbacks get the default of 50 too, although the priority accessors refuse that kind.
  cb->priority = TVR_CALLBACK_DEFAULT_PRIORITY;
  cb->kind = kind;
  *out = cb;
  return TVR_OK;
}

TvrStatus itvrCallbackFree(TvrCallback** cb) {
  if (!cb || !*cb) return TVR_OK;
  void* handle = *cb;
  TvrStatus rc = itvrObjectFree(&handle);
  // The caller's pointer is cleared only after a successful free; on failure it still names the
  // object.
  if (rc == TVR_OK) *cb = nullptr;
  return rc;
}

TvrStatus TvrCallbackCreate(TvrCallback** out, int32_t kind) {
  // Cleared first, so each failure below leaves the caller with null.
  if (out) *out = nullptr;
  TvrCallbackMgr* mgr = manager();
  if (!mgr) return TVR_FAILED;
  TvrCallback* cb = nullptr;
  // A null out is passed on as null so that the allocator reports it before it takes memory; the
  // store through out below is then reached only with a real pointer.
  TvrStatus rc = itvrCallbackAlloc(out ? &cb : nullptr, kind);
  if (rc != TVR_OK) return rc;
  itvrObjectAddChild(mgr, cb);
  *out = cb;
  return TVR_OK;
}

TvrStatus TvrCallbackDelete(TvrCallback* cb) {
  if (!cb) return TVR_INVALID;
  TvrStatus rc = write_check(cb);
  if (rc != TVR_OK) return rc;
  TvrCallbackMgr* mgr = manager();
  // The object leaves the manager's list before it is freed. Otherwise the list would keep a
  // dangling pointer, which itvrCallbackMgrTerminate would free again.
  if (mgr) itvrObjectRemoveChild(mgr, cb);
  // This clears only the local parameter; the caller's own copy of the pointer is stale
  // afterwards.
  itvrCallbackFree(&cb);
  return TVR_OK;
}

TvrStatus TvrCallbackGetEventFunction(TvrCallback* cb, TvrCallbackFn* fn, void** data) {
  return get_function(cb, TVR_CB_WINDOW_EVENT, fn, data);
}
TvrStatus TvrCallbackSetEventFunction(TvrCallback* cb, TvrCallbackFn fn, void* data) {
  return set_function(cb, TVR_CB_WINDOW_EVENT, fn, data);
}
TvrStatus TvrCallbackGetDeviceFunction(TvrCallback* cb, TvrCallbackFn* fn, void** data) {
  return get_function(cb, TVR_CB_DEVICE, fn, data);
}
TvrStatus TvrCallbackSetDeviceFunction(TvrCallback* cb, TvrCallbackFn fn, void* data) {
  return set_function(cb, TVR_CB_DEVICE, fn, data);
}
TvrStatus TvrCallbackGetKind2Function(TvrCallback* cb, TvrCallbackFn* fn, void** data) {
  return get_function(cb, TVR_CB_KIND2, fn, data);
}
TvrStatus TvrCallbackSetKind2Function(TvrCallback* cb, TvrCallbackFn fn, void* data) {
  return set_function(cb, TVR_CB_KIND2, fn, data);
}
TvrStatus TvrCallbackGetTimerFunction(TvrCallback* cb, TvrCallbackFn* fn, void** data) {
  return get_function(cb, TVR_CB_TIME, fn, data);
}
TvrStatus TvrCallbackSetTimerFunction(TvrCallback* cb, TvrCallbackFn fn, void* data) {
  return set_function(cb, TVR_CB_TIME, fn, data);
}

TvrStatus TvrCallbackGetData(TvrCallback* cb, void** out) {
  TvrStatus rc = read_check(cb);
  if (rc != TVR_OK) return rc;
  // There is no kind test here, because client data belongs to callbacks of every kind.
  if (!out) return TVR_NULL_OUTPUT;
  *out = cb->client_data;
  return TVR_OK;
}

TvrStatus TvrCallbackSetData(TvrCallback* cb, void* data) {
  TvrStatus rc = write_check(cb);
  if (rc != TVR_OK) return rc;
  cb->client_data = data;
  return TVR_OK;
}

TvrStatus TvrCallbackGetEventMask(TvrCallback* cb, int32_t* out) {
  TvrStatus rc = read_check(cb);
  if (rc != TVR_OK) return rc;
  // Timer callbacks (7) fall outside the range 0 to 2 and are refused, even before a null output
  // is reported.
  if (!kind_has_mask(cb->kind)) return TVR_WRONG_TYPE;
  if (!out) return TVR_NULL_OUTPUT;
  *out = cb->event_mask;
  return TVR_OK;
}

TvrStatus TvrCallbackSetEventMask(TvrCallback* cb, int32_t mask) {
  TvrStatus rc = write_check(cb);
  if (rc != TVR_OK) return rc;
  if (!kind_has_mask(cb->kind)) return TVR_WRONG_TYPE;
  cb->event_mask = mask;
  return TVR_OK;
}

TvrStatus TvrCallbackGetPriority(TvrCallback* cb, int32_t* out) {
  TvrStatus rc = read_check(cb);
  if (rc != TVR_OK) return rc;
  if (!kind_has_mask(cb->kind)) return TVR_WRONG_TYPE;
  if (!out) return TVR_NULL_OUTPUT;
  *out = cb->priority;
  return TVR_OK;
}

TvrStatus TvrCallbackSetPriority(TvrCallback* cb, int32_t priority) {
  TvrStatus rc = write_check(cb);
  if (rc != TVR_OK) return rc;
  if (!kind_has_mask(cb->kind)) return TVR_WRONG_TYPE;
  cb->priority = priority;
  return TVR_OK;
}

TvrStatus TvrCallbackGetFlags(TvrCallback* cb, int32_t* out) {
  TvrStatus rc = read_check(cb);
  if (rc != TVR_OK) return rc;
  // Like client data, flags are open to every kind, timers included.
  if (!out) return TVR_NULL_OUTPUT;
  *out = cb->flags;
  return TVR_OK;
}

TvrStatus TvrCallbackSetFlags(TvrCallback* cb, int32_t bits, int16_t replace) {
  TvrStatus rc = write_check(cb);
  if (rc != TVR_OK) return rc;
  cb->flags = replace ? bits : (cb->flags & bits);
  return TVR_OK;
}

TvrStatus TvrCallbackGetName(TvrCallback* cb, wchar16* buffer) {
  TvrStatus rc = read_check(cb);
  if (rc != TVR_OK) return rc;
  if (!buffer) return TVR_INVALID;
  // No length is passed, so the buffer must have room for 22 elements: the longest name of 21 and
  // its terminator.
  wstr_copy(buffer, cb->name);
  return TVR_OK;
}

TvrStatus TvrCallbackSetName(TvrCallback* cb, const wchar16* name) {
  TvrStatus rc = write_check(cb);
  if (rc != TVR_OK) return rc;
  // Emptied before the new name is examined, so a rejected name leaves the object unnamed instead
  // of keeping the old name.
  cb->name[0] = 0;
  if (!name || !*name) return TVR_FAILED;
  int n = 0;
  while (name[n] && n <= TVR_CALLBACK_NAME_MAX) ++n;
  // The count stops at 22, so a very long name is not read to its end. A name of 21 passes and
  // fills the array exactly with its terminator; one of 22 is refused.
  if (n > TVR_CALLBACK_NAME_MAX) return TVR_NAME_TOO_LONG;
  wstr_copy(cb->name, name);
  return TVR_OK;
}

TvrStatus itvrCallbackMgrInit(TvrLibraryContext* context) {
  if (!context) return TVR_FAILED;
  TvrCallbackMgr* mgr = &context->callback_mgr;
  if (itvrObjectInitHeader(mgr, TVR_T_CALLBACK_MGR) != TVR_OK) return TVR_FAILED;
  return itvrChildListInit(&mgr->callbacks, mgr, TVR_T_ANY);
}

TvrStatus itvrCallbackMgrTerminate(TvrLibraryContext* context) {
  if (!context) return TVR_OK;
  TvrCallbackMgr* mgr = &context->callback_mgr;
  // Works from the end of the list and unlists each callback before freeing it. The loop ends only
  // because the removal lowers count, which it gets by address.
  while (mgr->callbacks.count > 0) {
    auto* cb = static_cast<TvrCallback*>(mgr->callbacks.array[mgr->callbacks.count - 1]);
    itvrRefarrayRemove(&mgr->callbacks.array, &mgr->callbacks.count, cb);
    if (itvrCallbackFree(&cb) != TVR_OK) return TVR_FAILED;
  }
  itvrChildListFree(&mgr->callbacks);
  // The manager lives inside the context: uncount it, nothing to free.
  itvrObjectUncountInstance(mgr);
  return TVR_OK;
}

void itvrCallbackRegisterType(TvrSession* session) {
  itvrTypeRowSet(session, TVR_T_CALLBACK, "TVR_T_CALLBACK", sizeof(TvrCallback), 1);
  // The list is registered by its byte offset within the manager, so it must stay a direct member
  // of TvrCallbackMgr.
  itvrChildListRegister(TVR_T_CALLBACK_MGR, TVR_T_ANY, offsetof(TvrCallbackMgr, callbacks));
}
