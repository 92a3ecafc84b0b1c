// App data: keys of the library context and value objects on graphics
// objects.
#include "tvr/tvrtoolkit/core/tvr_appdata.h"

#include <mutex>
#include <utility>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/wstr.h"
#include "basictk/ctmemmgr/xar.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

namespace {

// Both threads register and look up keys: the context's key table is only
// touched under this lock.
std::mutex& key_lock() {
  static std::mutex m;
  return m;
}

// Objects' tables and the values in them: one lock for all of them. The
// host and the background worker reach the same objects' tables (a model
// the worker creates is in the model manager before its load is merged; an
// existing model a load finds gets the load's app data), so every call that
// reads or changes a table holds it. It is recursive because the calls nest,
// and destroy functions run only once the outermost hold ends: they are the
// callers' code and may take other locks (the queue's) or come back here.
// Lock order: the table lock before the key lock.
std::recursive_mutex& table_mutex() {
  static std::recursive_mutex m;
  return m;
}

struct PendingDestroy {
  TvrAppdataDestroyFn fn;
  void* value;
};
thread_local int t_table_depth = 0;
thread_local std::vector<PendingDestroy>* t_pending = nullptr;

class TableLock {
 public:
  TableLock() {
    table_mutex().lock();
    ++t_table_depth;
  }
  ~TableLock() {
    std::vector<PendingDestroy>* run = nullptr;
    if (--t_table_depth == 0) std::swap(run, t_pending);
    table_mutex().unlock();
    if (!run) return;
    for (const PendingDestroy& d : *run) d.fn(d.value);
    delete run;
  }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
};

// Under the table lock: the destroy function runs when the outermost hold ends.
void destroy_later(TvrAppdataDestroyFn fn, void* value) {
  if (!t_pending) t_pending = new std::vector<PendingDestroy>;
  t_pending->push_back({fn, value});
}

int key_count(TvrLibraryContext* c) { return c && c->appdata_keys ? XAR_COUNT(&c->appdata_keys) : 0; }

// Under the key lock.
TvrAppdataKey* find_key_by_name(TvrLibraryContext* c, const wchar16* name) {
  for (int i = 0; i < key_count(c); ++i)
    if (wstr_cmp(c->appdata_keys[i]->name, name) == 0) return c->appdata_keys[i];
  return nullptr;
}

TvrAppdataKey* find_key_by_number(TvrLibraryContext* c, int16_t key) {
  for (int i = 0; i < key_count(c); ++i)
    if (c->appdata_keys[i]->key_index == key) return c->appdata_keys[i];
  return nullptr;
}

int table_count(const void* obj) {
  const TvrObjectHeader* h = static_cast<const TvrObjectHeader*>(obj);
  return h->appdata ? XAR_COUNT(&h->appdata) : 0;
}

int find_entry_index(const void* obj, int16_t key) {
  const TvrObjectHeader* h = static_cast<const TvrObjectHeader*>(obj);
  for (int i = 0; i < table_count(obj); ++i)
    if (h->appdata[i]->key_index == key) return i;
  return -1;
}

// Lets go of one association of the entry at index; 1001 for a count of 0.
TvrStatus detach_at(void* obj, int index) {
  TvrObjectHeader* h = tvrHeader(obj);
  TvrAppdata* value = h->appdata[index];
  if (value->num_associations == 0) return TVR_FAILED;
  if (value->num_associations == 1) {
    if (value->destroy_fn) destroy_later(value->destroy_fn, value->value.unknown_val);
    itvrObjectUncountInstance(value);
    rlsmem(value);
  } else {
    value->num_associations--;
  }
  xar_remove(&h->appdata, index, 1);
  return TVR_OK;
}

// The key number of a registered name; 1001 when not registered.
TvrStatus key_of(const wchar16* name, int16_t* key) {
  return itvrAppdataKeyFind(name, key) == TVR_OK ? TVR_OK : TVR_FAILED;
}

// The entry of a named key, for the calls that need one (1001 otherwise).
TvrStatus named_entry(const void* obj, const wchar16* name, TvrAppdata** out) {
  int16_t key = 0;
  if (key_of(name, &key) != TVR_OK) return TVR_FAILED;
  return itvrObjectFindAppdata(obj, key, out) == TVR_OK ? TVR_OK : TVR_FAILED;
}

TvrStatus add_entry(void* obj, const wchar16* name, int32_t type, TvrAppdataValue v) {
  int16_t key = 0;
  if (itvrAppdataKeyFind(name, &key) != TVR_OK) {
    if (TvrAppdataKeyCreate(name, &key) != TVR_OK) return TVR_FAILED;
  } else if (itvrObjectHasAppdataKey(obj, key) != TVR_OK) {
    return TVR_FAILED;
  }
  TvrAppdata* value = nullptr;
  if (itvrAppdataNewAttached(obj, key, type, &value) != TVR_OK) return TVR_FAILED;
  value->value = v;
  return TVR_OK;
}

TvrStatus write_gate(void* obj) {
  if (!obj || tvrGateChange() != TVR_OK) return TVR_FAILED;
  tvrHeader(obj)->change_count++;
  return TVR_OK;
}

TvrStatus read_gate(const void* obj) {
  return !obj || tvrGateRead() != TVR_OK ? TVR_FAILED : TVR_OK;
}

thread_local wchar16 t_key_name[81];

}  // namespace

// ---- Public calls ----

TvrStatus TvrObjectSetAppdataBool(void* obj, const wchar16* name, int16_t value) {
  TableLock hold;
  if (write_gate(obj) != TVR_OK) return TVR_FAILED;
  TvrAppdataValue v{};
  v.bool_val = value;
  return add_entry(obj, name, TVR_T_APPDATA_BOOL, v);
}

TvrStatus TvrObjectSetAppdataDword(void* obj, const wchar16* name, int32_t value) {
  TableLock hold;
  if (write_gate(obj) != TVR_OK) return TVR_FAILED;
  TvrAppdataValue v{};
  v.dword_val = value;
  return add_entry(obj, name, TVR_T_APPDATA_DWORD, v);
}

TvrStatus TvrObjectSetAppdataDouble(void* obj, const wchar16* name, double value) {
  TableLock hold;
  if (write_gate(obj) != TVR_OK) return TVR_FAILED;
  TvrAppdataValue v{};
  v.double_val = value;
  return add_entry(obj, name, TVR_T_APPDATA_DOUBLE, v);
}

TvrStatus TvrObjectSetAppdataPointer(void* obj, const wchar16* name, void* value) {
  TableLock hold;
  if (!obj) return TVR_FAILED;
  TvrAppdataValue v{};
  v.unknown_val = value;
  return add_entry(obj, name, TVR_T_APPDATA_UNKNOWN, v);
}

namespace {
template <class F>
TvrStatus set_existing(void* obj, const wchar16* name, F store) {
  TableLock hold;
  if (write_gate(obj) != TVR_OK) return TVR_FAILED;
  TvrAppdata* value = nullptr;
  if (named_entry(obj, name, &value) != TVR_OK) return TVR_FAILED;
  store(value);
  return TVR_OK;
}
template <class F>
TvrStatus get_existing(void* obj, const wchar16* name, void* out, F load) {
  TableLock hold;
  if (read_gate(obj) != TVR_OK) return TVR_FAILED;
  if (!out) return TVR_NULL_OUTPUT;
  TvrAppdata* value = nullptr;
  if (named_entry(obj, name, &value) != TVR_OK) return TVR_FAILED;
  return load(value);
}
}  // namespace

TvrStatus TvrObjectSetAppdataBoolValue(void* obj, const wchar16* name, int16_t value) {
  return set_existing(obj, name, [&](TvrAppdata* a) { a->value.bool_val = value; });
}
TvrStatus TvrObjectSetAppdataDwordValue(void* obj, const wchar16* name, int32_t value) {
  return set_existing(obj, name, [&](TvrAppdata* a) { a->value.dword_val = value; });
}
TvrStatus TvrObjectSetAppdataDoubleValue(void* obj, const wchar16* name, double value) {
  return set_existing(obj, name, [&](TvrAppdata* a) { a->value.double_val = value; });
}
TvrStatus TvrObjectSetAppdataPointerValue(void* obj, const wchar16* name, void* value) {
  return set_existing(obj, name, [&](TvrAppdata* a) { a->value.unknown_val = value; });
}

TvrStatus TvrObjectGetAppdataBool(void* obj, const wchar16* name, int16_t* out) {
  return get_existing(obj, name, out, [&](TvrAppdata* a) {
    *out = a->value.bool_val;
    return TVR_OK;
  });
}
TvrStatus TvrObjectGetAppdataDword(void* obj, const wchar16* name, int32_t* out) {
  return get_existing(obj, name, out, [&](TvrAppdata* a) {
    *out = a->value.dword_val;
    return TVR_OK;
  });
}
TvrStatus TvrObjectGetAppdataDouble(void* obj, const wchar16* name, double* out) {
  return get_existing(obj, name, out, [&](TvrAppdata* a) {
    *out = a->value.double_val;
    return TVR_OK;
  });
}
TvrStatus TvrObjectGetAppdataPointer(void* obj, const wchar16* name, void** out) {
  return get_existing(obj, name, out, [&](TvrAppdata* a) {
    // A 32-bit or double value is no pointer.
    if (a->obj_type != TVR_T_APPDATA_UNKNOWN) return static_cast<TvrStatus>(TVR_FAILED);
    *out = a->value.unknown_val;
    return static_cast<TvrStatus>(TVR_OK);
  });
}

TvrStatus TvrObjectSetAppdataDestroyFunc(void* obj, const wchar16* name, TvrAppdataDestroyFn fn) {
  TableLock hold;
  if (read_gate(obj) != TVR_OK) return TVR_FAILED;
  TvrAppdata* value = nullptr;
  if (named_entry(obj, name, &value) != TVR_OK) return TVR_FAILED;
  value->destroy_fn = fn;
  return TVR_OK;
}
TvrStatus TvrObjectSetAppdataCopyFunc(void* obj, const wchar16* name, TvrAppdataCopyFn fn) {
  TableLock hold;
  if (read_gate(obj) != TVR_OK) return TVR_FAILED;
  TvrAppdata* value = nullptr;
  if (named_entry(obj, name, &value) != TVR_OK) return TVR_FAILED;
  value->copy_fn = fn;
  return TVR_OK;
}
TvrStatus TvrObjectGetAppdataDestroyFunc(void* obj, const wchar16* name, TvrAppdataDestroyFn* out) {
  return get_existing(obj, name, out, [&](TvrAppdata* a) {
    *out = a->destroy_fn;
    return TVR_OK;
  });
}
TvrStatus TvrObjectGetAppdataCopyFunc(void* obj, const wchar16* name, TvrAppdataCopyFn* out) {
  return get_existing(obj, name, out, [&](TvrAppdata* a) {
    *out = a->copy_fn;
    return TVR_OK;
  });
}

TvrStatus TvrObjectDeleteAppdata(void* obj, const wchar16* name) {
  TableLock hold;
  if (write_gate(obj) != TVR_OK) return TVR_FAILED;
  int16_t key = 0;
  if (key_of(name, &key) != TVR_OK) return TVR_FAILED;
  return itvrObjectDetachAppdata(obj, key);
}

TvrStatus TvrObjectReleaseAppdata(void* obj) {
  TableLock hold;
  if (write_gate(obj) != TVR_OK) return TVR_FAILED;
  itvrObjectReleaseAppdata(obj);
  return TVR_OK;
}

// ---- Keys ----

TvrStatus itvrAppdataKeyFind(const wchar16* name, int16_t* out) {
  if (!name) return TVR_NOT_FOUND;
  std::lock_guard<std::mutex> hold(key_lock());
  TvrAppdataKey* k = find_key_by_name(itvrGetContext(), name);
  if (!k) return TVR_NOT_FOUND;
  if (out) *out = k->key_index;
  return TVR_OK;
}

TvrStatus TvrAppdataKeyCreate(const wchar16* name, int16_t* out) {
  if (!name || !*name) return TVR_FAILED;
  TvrLibraryContext* c = itvrGetContext();
  if (!c) return TVR_FAILED;
  std::lock_guard<std::mutex> hold(key_lock());
  if (find_key_by_name(c, name)) return TVR_FAILED;
  if (c->next_key_number < 0) return TVR_FAILED;  // all 32768 numbers given out
  void* made = nullptr;
  if (itvrObjectInit(c, &made, TVR_T_APPDATA_KEY) != TVR_OK) return TVR_FAILED;
  auto* key = static_cast<TvrAppdataKey*>(made);
  key->name = wstr_dup(name);
  key->key_index = c->next_key_number;
  c->next_key_number =
      key->key_index == TVR_APPDATA_MAX_KEYS - 1 ? -1 : static_cast<int16_t>(key->key_index + 1);
  xar_alloc_or_append(&c->appdata_keys, 1, sizeof(TvrAppdataKey*), 8, &key);
  if (out) *out = key->key_index;
  return TVR_OK;
}

TvrStatus itvrAppdataKeyGetName(int16_t key, const wchar16** out) {
  std::lock_guard<std::mutex> hold(key_lock());
  TvrAppdataKey* k = find_key_by_number(itvrGetContext(), key);
  if (!k) return TVR_NOT_FOUND;
  wstr_ncopy(t_key_name, k->name, 80);
  t_key_name[80] = 0;
  if (out) *out = t_key_name;
  return TVR_OK;
}

TvrStatus itvrAppdataKeyDelete(int16_t key) {
  TvrLibraryContext* c = itvrGetContext();
  void* doomed = nullptr;
  {
    std::lock_guard<std::mutex> hold(key_lock());
    for (int i = 0; i < key_count(c); ++i) {
      if (c->appdata_keys[i]->key_index != key) continue;
      doomed = c->appdata_keys[i];
      xar_remove(&c->appdata_keys, i, 1);
      break;
    }
  }
  if (doomed) itvrObjectDelete(&doomed);
  return TVR_OK;
}

TvrStatus itvrAppdataKeyLookup(int16_t key, TvrAppdataKey** out) {
  std::lock_guard<std::mutex> hold(key_lock());
  TvrAppdataKey* k = find_key_by_number(itvrGetContext(), key);
  if (out) *out = k;
  return k ? TVR_OK : TVR_FAILED;
}

// ---- Values ----

TvrStatus itvrAppdataCreate(int16_t key, int32_t type, TvrAppdata** out) {
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  if (type < TVR_T_APPDATA_BOOL || type > TVR_T_APPDATA_UNKNOWN) return TVR_FAILED;
  void* made = nullptr;
  if (itvrBaseInit(itvrGetContext(), &made, type) != TVR_OK) return TVR_FAILED;
  auto* value = static_cast<TvrAppdata*>(made);
  value->key_index = key;
  value->num_associations = 0;
  value->flag = 0;
  *out = value;
  return TVR_OK;
}

TvrStatus itvrObjectAttachAppdata(void* obj, TvrAppdata* value) {
  TableLock hold;
  if (!value) return TVR_NULL_OUTPUT;
  if (!obj) return TVR_FAILED;
  TvrObjectHeader* h = tvrHeader(obj);
  xar_alloc_or_append(&h->appdata, 1, sizeof(TvrAppdata*), 4, &value);
  value->num_associations++;
  return TVR_OK;
}

TvrStatus itvrAppdataNewAttached(void* obj, int16_t key, int32_t type, TvrAppdata** out) {
  TableLock hold;
  TvrAppdata* value = nullptr;
  TvrStatus rc = itvrAppdataCreate(key, type, &value);
  if (rc != TVR_OK) return rc;
  rc = itvrObjectAttachAppdata(obj, value);
  if (rc != TVR_OK) {
    itvrObjectUncountInstance(value);
    rlsmem(value);
    return rc;
  }
  if (out) *out = value;
  return TVR_OK;
}

TvrStatus itvrObjectFindAppdata(const void* obj, int16_t key, TvrAppdata** out) {
  TableLock hold;
  if (out) *out = nullptr;
  if (!obj) return TVR_NOT_FOUND;
  int i = find_entry_index(obj, key);
  if (i < 0) return TVR_NOT_FOUND;
  if (out) *out = static_cast<const TvrObjectHeader*>(obj)->appdata[i];
  return TVR_OK;
}

TvrStatus itvrObjectHasAppdataKey(const void* obj, int16_t key) {
  TableLock hold;
  return obj && find_entry_index(obj, key) >= 0 ? TVR_FAILED : TVR_OK;
}

TvrStatus itvrObjectDetachAppdata(void* obj, int16_t key) {
  TableLock hold;
  if (!obj) return TVR_OK;
  int i = find_entry_index(obj, key);
  return i < 0 ? TVR_OK : detach_at(obj, i);
}

TvrStatus itvrObjectReleaseAppdata(void* obj) {
  TableLock hold;
  if (!obj) return TVR_OK;
  TvrObjectHeader* h = tvrHeader(obj);
  for (int i = table_count(obj) - 1; i >= 0; --i)
    if (detach_at(obj, i) != TVR_OK) return TVR_FAILED;
  if (h->appdata) XAR_FREE(&h->appdata);
  return TVR_OK;
}

TvrStatus itvrAppdataAddRef(TvrAppdata* value) {
  TableLock hold;
  if (value) value->num_associations++;
  return TVR_OK;
}

TvrStatus itvrAppdataRelease(TvrAppdata* value) {
  TableLock hold;
  if (value && value->num_associations > 0) value->num_associations--;
  return TVR_OK;
}

TvrStatus itvrAppdataGetValue(const void* obj, const TvrAppdata* value, TvrAppdataValue* out) {
  TableLock hold;
  if (read_gate(obj) != TVR_OK || !value) return TVR_FAILED;
  if (out) *out = value->value;
  return TVR_OK;
}

TvrStatus itvrAppdataGetKeyName(const TvrAppdata* value, const wchar16** out) {
  if (!value) return TVR_FAILED;
  return itvrAppdataKeyGetName(value->key_index, out);
}

namespace {
// The checks shared by share and copy: key registered, obj without it,
// other with it.
TvrStatus share_checks(void* obj, void* other, const wchar16* name, TvrAppdata** source,
                       int16_t* key) {
  if (read_gate(other) != TVR_OK) return TVR_FAILED;
  if (write_gate(obj) != TVR_OK) return TVR_FAILED;
  if (key_of(name, key) != TVR_OK) return TVR_FAILED;
  if (itvrObjectHasAppdataKey(obj, *key) != TVR_OK) return TVR_FAILED;
  if (itvrObjectFindAppdata(other, *key, source) != TVR_OK) return TVR_FAILED;
  return TVR_OK;
}
}  // namespace

TvrStatus itvrObjectShareAppdata(void* obj, void* other, const wchar16* name) {
  TableLock hold;
  TvrAppdata* source = nullptr;
  int16_t key = 0;
  if (share_checks(obj, other, name, &source, &key) != TVR_OK) return TVR_FAILED;
  return itvrObjectAttachAppdata(obj, source);
}

TvrStatus itvrObjectCopyAppdataEntry(void* obj, void* other, const wchar16* name) {
  TableLock hold;
  TvrAppdata* source = nullptr;
  int16_t key = 0;
  if (share_checks(obj, other, name, &source, &key) != TVR_OK) return TVR_FAILED;
  TvrAppdata* copy = nullptr;
  if (itvrAppdataNewAttached(obj, key, source->obj_type, &copy) != TVR_OK) return TVR_FAILED;
  if (source->obj_type == TVR_T_APPDATA_UNKNOWN) {
    // A pointer is copied only by its copy function, which stores the copy
    // through the new entry's value word; only then does the copy own
    // something for the functions to copy and destroy.
    copy->value.unknown_val = nullptr;
    if (source->copy_fn) {
      copy->copy_fn = source->copy_fn;
      copy->destroy_fn = source->destroy_fn;
      source->copy_fn(source->value.unknown_val, &copy->value.unknown_val);
    }
  } else {
    copy->value = source->value;
  }
  return TVR_OK;
}

TvrStatus itvrObjectCopyAppdata(void* obj, void* other, int32_t mode) {
  TableLock hold;
  if (!obj || !other || (mode != 1 && mode != 2)) return TVR_OK;
  const TvrObjectHeader* h = tvrHeader(other);
  for (int i = 0; i < table_count(other); ++i) {
    const wchar16* name = nullptr;
    if (itvrAppdataKeyGetName(h->appdata[i]->key_index, &name) != TVR_OK) continue;
    wchar16 key_name[81];
    wstr_copy(key_name, name);
    if (mode == 1)
      itvrObjectShareAppdata(obj, other, key_name);
    else
      itvrObjectCopyAppdataEntry(obj, other, key_name);
  }
  return TVR_OK;
}

// ---- Life ----

TvrStatus itvrAppdataInit(TvrLibraryContext* context) {
  if (!context) return TVR_FAILED;
  std::lock_guard<std::mutex> hold(key_lock());
  context->appdata_keys = nullptr;
  context->next_key_number = 0;
  return TVR_OK;
}

TvrStatus itvrAppdataTerminate(TvrLibraryContext* context) {
  if (!context) return TVR_OK;
  TvrAppdataKey** keys = nullptr;
  {
    std::lock_guard<std::mutex> hold(key_lock());
    keys = context->appdata_keys;
    context->appdata_keys = nullptr;
    context->next_key_number = 0;
  }
  int n = keys ? XAR_COUNT(&keys) : 0;
  for (int i = 0; i < n; ++i) {
    void* k = keys[i];
    itvrObjectDelete(&k);
  }
  if (keys) XAR_FREE(&keys);
  return TVR_OK;
}

namespace {
int key_delete_handler(void** handle) {
  auto* key = static_cast<TvrAppdataKey*>(*handle);
  rlsmem_and_null(&key->name);
  return 0;
}
}  // namespace

void itvrAppdataRegisterTypes(TvrSession* session) {
  itvrTypeRowSet(session, TVR_T_APPDATA_KEY, "TVR_T_APPDATA_KEY", sizeof(TvrAppdataKey), 1);
  tvrTypeRow(TVR_T_APPDATA_KEY)->delete_handler = key_delete_handler;
  static const char* const kNames[] = {"TVR_T_APPDATA_BOOL", "TVR_T_APPDATA_DWORD",
                                       "TVR_T_APPDATA_DOUBLE", "TVR_T_APPDATA_UNKNOWN"};
  for (int t = TVR_T_APPDATA_BOOL; t <= TVR_T_APPDATA_UNKNOWN; ++t)
    itvrTypeRowSet(session, t, kNames[t - TVR_T_APPDATA_BOOL], sizeof(TvrAppdata), 0);
}
