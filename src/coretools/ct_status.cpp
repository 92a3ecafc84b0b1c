// Core status names, float packing, integer-array utilities and the core's
// callback list.
#include "coretools/ct_status.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "coretools/chunk_array.h"
#include "basictk/ctmemmgr/ct_sort.h"
#include "coretools/ptr_array_int.h"
#include "basictk/report/dbg_err.h"

namespace {

struct StatusName {
  int code;
  const char* name;
};

#define CT_STATUS_ROW(name, value) {value, #name},
constexpr StatusName kStatusNames[] = {CT_STATUS_LIST(CT_STATUS_ROW, CT_STATUS_ROW)};
#undef CT_STATUS_ROW

}  // namespace

const char* error_macro_name(int code) {
  for (const StatusName& s : kStatusNames)
    if (s.code == code) return s.name;
  return "Unknown error macro.";
}

// ---- float packing ----

void float4_pack(double value, unsigned char out[4], int swap) {
  float f = static_cast<float>(value);
  std::memcpy(out, &f, 4);
  if (swap) {
    std::swap(out[0], out[3]);
    std::swap(out[1], out[2]);
  }
}

void float4_unpack(const unsigned char in[4], double* out, int swap) {
  unsigned char b[4] = {in[0], in[1], in[2], in[3]};
  if (swap) {
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
  }
  float f;
  std::memcpy(&f, b, 4);
  *out = f;
}

// ---- plain integer arrays ----

int int_array_equal(const int* a, const int* b, int n) {
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return 0;
  return 1;
}

int int_array_find(const int* a, int n, int value) {
  for (int i = 0; i < n; ++i)
    if (a[i] == value) return i;
  return -1;
}

int int_array_has(const int* a, int value, int n) { return int_array_find(a, n, value) >= 0; }

// ---- integer expandable arrays ----

int int_xar_find(const int* array, int value) { return int_array_find(array, xar_count_of(array), value); }

int int_xar_position(int value, const int* array) { return int_xar_find(array, value) + 1; }

int int_xar_has_value(int* const* slot, int value) { return slot && int_xar_find(*slot, value) >= 0; }

int int_xar_list_find(int* const* list, int value, int* which) {
  for (int i = 0; i < xar_count_of(list); ++i) {
    int at = int_xar_find(list[i], value);
    if (at >= 0) {
      if (which) *which = i;
      return at;
    }
  }
  return -1;
}

int int_xar_list_find_equal(int* const* list, const int* array) {
  int n = xar_count_of(array);
  for (int i = 0; i < xar_count_of(list); ++i)
    if (xar_count_of(list[i]) == n && int_array_equal(list[i], array, n)) return i;
  return -1;
}

int int_xar_union(int** slot, const int* other) {
  int n = xar_count_of(other);
  for (int i = 0; i < n; ++i)
    if (int_xar_find(*slot, other[i]) < 0) xar_alloc_or_append(slot, 1, sizeof(int), 5, &other[i]);
  return n;
}

void int_xar_add_unique(int value, int** slot) {
  if (!*slot) *slot = static_cast<int*>(xar_alloc(0, sizeof(int), 5));
  if (int_xar_find(*slot, value) < 0) XAR_APPEND(slot, 1, &value);
}

int int_xar_remove_value(int value, int** slot) {
  if (!slot || !*slot) return E_NOT_FOUND;
  int at = int_xar_find(*slot, value);
  if (at < 0) return E_NOT_FOUND;
  xar_remove(slot, at, 1);
  return E_NO_ERROR;
}

int int_xar_remove_all(int** slot, const int* other) {
  if (!slot || !*slot || !other) return 0;
  int* a = *slot;
  int n = xar_count_of(a), k = 0;
  if (n == 0 || xar_count_of(other) == 0) return 0;
  for (int i = 0; i < n; ++i)
    if (int_xar_find(other, a[i]) < 0) a[k++] = a[i];
  if (k != n) XAR_RESIZE(slot, k);
  return n - k;
}

void int_xar_sort_unique(int** slot) {
  if (!slot || !*slot) return;
  int* a = *slot;
  int n = xar_count_of(a);
  if (n < 1) return;
  int_array_shellsort(a, n);
  int w = 0;
  for (int i = 1; i < n; ++i) {
    if (a[w] >= 0 && a[w] == a[i]) continue;
    if (a[w] >= 0)
      a[++w] = a[i];
    else
      a[w] = a[i];  // negative values, all sorted first, are dropped
  }
  int kept = w + (a[w] >= 0 ? 1 : 0);
  if (kept == n) return;
  int* fresh = static_cast<int*>(xar_alloc(kept, sizeof(int), 1));
  if (kept) std::memcpy(fresh, a, sizeof(int) * static_cast<size_t>(kept));
  XAR_FREE(slot);
  *slot = fresh;
}

void int_xar_free(int** slot) {
  if (slot && *slot) XAR_FREE(slot);
}

int check_xar_access(const void* slot, int index) {
  int n = slot ? XAR_COUNT(slot) : 0;
  if (index >= 0 && index < n) return 0;
  dbg_err_crash("check_xar_access", "array access out of bounds");
  return QOR_E_ABORT;
}

// ---- pointer expandable arrays ----

int ptr_xar_count_set(void* const* array) {
  int k = 0;
  for (int i = 0; i < xar_count_of(array); ++i) k += array[i] != nullptr;
  return k;
}

int ptr_xar_first_set(void* const* array) {
  for (int i = 0; i < xar_count_of(array); ++i)
    if (array[i]) return i;
  return -1;
}

void ptr_xar_clear(void** array) {
  for (int i = 0; i < xar_count_of(array); ++i) array[i] = nullptr;
}

void ptr_xar_destroy_all(void*** slot, void (*destroy)(void*)) {
  if (!slot || !*slot) return;
  void** outer = *slot;
  for (int i = 0; i < xar_count_of(outer); ++i) {
    void** inner = static_cast<void**>(outer[i]);
    if (!inner) continue;
    for (int j = 0; j < xar_count_of(inner); ++j)
      if (inner[j]) destroy(inner[j]);
    XAR_FREE(&outer[i]);
  }
  XAR_FREE(slot);
}

// ---- chunked arrays ----

void harray_destroy_all(void* holder, void (*destroy)(void*)) {
  void*** chunks = static_cast<void***>(holder);
  if (!chunks || !*chunks) return;
  int n = xar_count_of(*chunks);
  for (int c = 0; c < n; ++c) {
    void** chunk = static_cast<void**>((*chunks)[c]);
    for (int i = 0; i < xar_count_of(chunk); ++i)
      if (chunk[i]) destroy(chunk[i]);
  }
  har_resize(holder, 0);
}

void harray_remove_value(void* holder, int value) {
  int*** chunks = static_cast<int***>(holder);
  if (!chunks || !*chunks) return;
  int base = 0;
  for (int c = 0; c < xar_count_of(*chunks); ++c) {
    int* chunk = (*chunks)[c];
    int at = int_xar_find(chunk, value);
    if (at >= 0) {
      har_remove(holder, base + at, 1);
      return;
    }
    base += xar_count_of(chunk);
  }
}

// ---- the core's callback list ----

namespace {

struct CallbackList {
  std::mutex lock;
  std::vector<core_callback_triple> triples;
};
CallbackList& callbacks() {
  static CallbackList list;
  return list;
}

bool matches(const core_callback_triple& t, core_callback_fn fn, intptr_t a1, intptr_t a2) {
  const core_callback_fn any = reinterpret_cast<core_callback_fn>(static_cast<intptr_t>(-1));
  return (fn == any || t.fn == fn) && (a1 == -1 || t.argument1 == a1) && (a2 == -1 || t.argument2 == a2);
}

bool same(const core_callback_triple& a, const core_callback_triple& b) {
  return a.fn == b.fn && a.argument1 == b.argument1 && a.argument2 == b.argument2;
}

}  // namespace

void core_callbacks_add(core_callback_fn fn, intptr_t argument1, intptr_t argument2) {
  CallbackList& l = callbacks();
  std::lock_guard<std::mutex> g(l.lock);
  core_callback_triple t{fn, argument1, argument2};
  std::erase_if(l.triples, [&](const core_callback_triple& e) { return same(e, t); });
  l.triples.push_back(t);
}

void core_callbacks_remove(core_callback_fn fn, intptr_t argument1, intptr_t argument2) {
  CallbackList& l = callbacks();
  std::lock_guard<std::mutex> g(l.lock);
  std::erase_if(l.triples,
                [&](const core_callback_triple& e) { return matches(e, fn, argument1, argument2); });
}

int core_callbacks_collect(void* destination_slot, core_callback_fn fn, intptr_t argument1,
                           intptr_t argument2) {
  CallbackList& l = callbacks();
  std::vector<core_callback_triple> snapshot;
  {
    std::lock_guard<std::mutex> g(l.lock);
    snapshot = l.triples;
  }
  core_callback_triple t{fn, argument1, argument2};
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
    if (matches(*it, fn, argument1, argument2))
      xar_alloc_or_append(destination_slot, 1, sizeof t, 5, &t);
  return *static_cast<void**>(destination_slot) ? XAR_COUNT(destination_slot) : 0;
}

void core_callbacks_run(intptr_t argument) {
  CallbackList& l = callbacks();
  std::vector<core_callback_triple> snapshot;
  {
    std::lock_guard<std::mutex> g(l.lock);
    snapshot = l.triples;
  }
  // Called without the lock: a callback may add or remove triples.
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
    if (it->fn(argument, it->argument1, it->argument2) == 0) continue;
    std::lock_guard<std::mutex> g(l.lock);
    for (auto e = l.triples.begin(); e != l.triples.end(); ++e)
      if (same(*e, *it)) {
        l.triples.erase(e);
        break;
      }
  }
}
