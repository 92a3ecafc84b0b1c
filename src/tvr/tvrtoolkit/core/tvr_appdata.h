// App data: typed values hung on any graphics object under a named key.
//
// Key names are registered once per library context and become 16-bit key
// numbers (0-32767, never reused within a start). Each object holds a table
// of value objects, at most one per key; a value may be shared by several
// objects and counts its associations; its destroy function, when set, is
// called with the value word when the last association goes.
//
// Threads: the host and the background worker both register keys and both
// reach the same objects' tables (a model a load creates is in the model
// manager before the load is merged), so the key table and every object's
// table are locked: each call holds the lock for its whole work. A destroy
// function runs after the lock is let go, before the call returns. What a
// pointer value points to is its owner's to guard (the background queue's
// records go by its task-list and merge locks).
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"

struct TvrLibraryContext;

// Copy function: (source value word, address of the new entry's value word).
typedef int (*TvrAppdataCopyFn)(void* source_value, void** new_value);
// Destroy function: called with the value word of the last association.
typedef void (*TvrAppdataDestroyFn)(void* value);

struct TvrAppdataKey {
  TvrObjectHeader hdr;   // type 79
  wchar16* name;         // private copy (getmem)
  int16_t key_index;
};

union TvrAppdataValue {
  int16_t bool_val;
  int32_t dword_val;
  double double_val;
  void* unknown_val;
};

struct TvrAppdata {
  int32_t obj_type;       // 80-83
  TvrAppdataValue value;
  int32_t num_associations;
  int16_t flag;
  int16_t key_index;
  TvrAppdataCopyFn copy_fn;
  TvrAppdataDestroyFn destroy_fn;
};

enum { TVR_APPDATA_MAX_KEYS = 32768 };

// ---- Public calls on named entries (returns: see each group) ----
// Adders: write gate (1001; change_count + 1); 1001 when the object has the
// key already. The pointer adder has no handle check and counts no change,
// but refuses a null object with 1001.
TvrStatus TvrObjectSetAppdataBool(void* obj, const wchar16* name, int16_t value);
TvrStatus TvrObjectSetAppdataDword(void* obj, const wchar16* name, int32_t value);
TvrStatus TvrObjectSetAppdataDouble(void* obj, const wchar16* name, double value);
TvrStatus TvrObjectSetAppdataPointer(void* obj, const wchar16* name, void* value);
// Value setters: write gate; 1001 when the key or the entry is missing.
TvrStatus TvrObjectSetAppdataBoolValue(void* obj, const wchar16* name, int16_t value);
TvrStatus TvrObjectSetAppdataDwordValue(void* obj, const wchar16* name, int32_t value);
TvrStatus TvrObjectSetAppdataDoubleValue(void* obj, const wchar16* name, double value);
TvrStatus TvrObjectSetAppdataPointerValue(void* obj, const wchar16* name, void* value);
// Getters: read gate; read the value word at the asked width, whatever the
// entry's type, except the pointer getter: 1001 for an entry not of type 83.
TvrStatus TvrObjectGetAppdataBool(void* obj, const wchar16* name, int16_t* out);
TvrStatus TvrObjectGetAppdataDword(void* obj, const wchar16* name, int32_t* out);
TvrStatus TvrObjectGetAppdataDouble(void* obj, const wchar16* name, double* out);
TvrStatus TvrObjectGetAppdataPointer(void* obj, const wchar16* name, void** out);
TvrStatus TvrObjectSetAppdataDestroyFunc(void* obj, const wchar16* name, TvrAppdataDestroyFn fn);
TvrStatus TvrObjectSetAppdataCopyFunc(void* obj, const wchar16* name, TvrAppdataCopyFn fn);
TvrStatus TvrObjectGetAppdataDestroyFunc(void* obj, const wchar16* name, TvrAppdataDestroyFn* out);
TvrStatus TvrObjectGetAppdataCopyFunc(void* obj, const wchar16* name, TvrAppdataCopyFn* out);
// Detaches one entry (0 when the object has none of a registered key).
TvrStatus TvrObjectDeleteAppdata(void* obj, const wchar16* name);
TvrStatus TvrObjectReleaseAppdata(void* obj);

// ---- Keys ----
TvrStatus itvrAppdataKeyFind(const wchar16* name, int16_t* out);  // 1011 when absent
// 1001 for a null or empty name, a registered name, or past key 32767.
TvrStatus TvrAppdataKeyCreate(const wchar16* name, int16_t* out);
// Copies the name into the calling thread's buffer (valid until its next call).
TvrStatus itvrAppdataKeyGetName(int16_t key, const wchar16** out);
TvrStatus itvrAppdataKeyDelete(int16_t key);
TvrStatus itvrAppdataKeyLookup(int16_t key, TvrAppdataKey** out);

// ---- Values ----
TvrStatus itvrAppdataCreate(int16_t key, int32_t type, TvrAppdata** out);
TvrStatus itvrObjectAttachAppdata(void* obj, TvrAppdata* value);
TvrStatus itvrAppdataNewAttached(void* obj, int16_t key, int32_t type, TvrAppdata** out);
TvrStatus itvrObjectFindAppdata(const void* obj, int16_t key, TvrAppdata** out);
TvrStatus itvrObjectHasAppdataKey(const void* obj, int16_t key);  // 1001 when present
TvrStatus itvrObjectDetachAppdata(void* obj, int16_t key);
TvrStatus itvrObjectReleaseAppdata(void* obj);
TvrStatus itvrAppdataAddRef(TvrAppdata* value);
TvrStatus itvrAppdataRelease(TvrAppdata* value);
TvrStatus itvrAppdataGetValue(const void* obj, const TvrAppdata* value, TvrAppdataValue* out);
TvrStatus itvrAppdataGetKeyName(const TvrAppdata* value, const wchar16** out);
TvrStatus itvrObjectShareAppdata(void* obj, void* other, const wchar16* name);
TvrStatus itvrObjectCopyAppdataEntry(void* obj, void* other, const wchar16* name);
// Mode 1 shares, mode 2 copies every entry of other; other modes nothing.
TvrStatus itvrObjectCopyAppdata(void* obj, void* other, int32_t mode);

// ---- Life (start-up step and type rows) ----
TvrStatus itvrAppdataInit(TvrLibraryContext* context);
TvrStatus itvrAppdataTerminate(TvrLibraryContext* context);
void itvrAppdataRegisterTypes(TvrSession* session);
