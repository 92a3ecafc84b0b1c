// Arrays of pointers, strings and structures.
#include "coretools/ptr_array.h"

#include <cstring>

#include "coretools/codeset.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/wstr.h"
#include "coretools/ptr_array_int.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"

namespace {

// Builds, copies, resizes and frees expandable arrays whose elements are arrays, pointers, strings
// or structures, and handles the memory those elements own. A holder is the address of the
// variable that points to the array; a null variable means there is no array, and the address lets
// a call store a new pointer back. data_of reads the array through the holder, and must be asked
// again after a call that may move the array. Callbacks for pointer arrays get the address of a
// pointer, those for structure arrays the address of the element itself.
template <typename T>
T* data_of(const void* holder) {
  return holder ? *static_cast<T* const*>(holder) : nullptr;
}

void release_fn(void* element) { rlsmem_and_null(element); }

}  // namespace

// ---- arrays of arrays ----

void* xar_of_xar_copy(const void* holder) {
  void** src = data_of<void*>(holder);
  if (!src) return nullptr;
  int n = xar_count_of(src);
  void** out = static_cast<void**>(xar_alloc(n, sizeof(void*), 10));
  // Inner arrays are duplicated, so the copy can be changed or freed apart from the source. A null
  // entry stays null and keeps its index.
  for (int i = 0; i < n; ++i) out[i] = src[i] ? xar_copy(&src[i], nullptr) : nullptr;
  return out;
}

void xar_of_xar_clear(void* holder) {
  void** a = data_of<void*>(holder);
  if (!a) return;
  for (int i = 0; i < xar_count_of(a); ++i)
    if (a[i]) XAR_FREE(&a[i]);
  // The inner arrays must go first, because with a count of zero they can no longer be reached.
  // The outer array itself stays for reuse.
  XAR_RESIZE(holder, 0);
}

void xar_of_xar_free(void* holder) {
  if (!data_of<void*>(holder)) return;
  xar_of_xar_clear(holder);
  XAR_FREE(holder);
}

void xar_pairs_free(void* holder) {
  xar_block_pair* a = data_of<xar_block_pair>(holder);
  if (!a) return;
  for (int i = 0; i < xar_count_of(a); ++i) {
    rlsmem_and_null(&a[i].block);
    // When mem_keep_pointers() is true, word keeps its old value.
    if (!mem_keep_pointers()) a[i].word = 0;
  }
  XAR_FREE(holder);
}

// ---- arrays of pointers ----

void xar_apply(void* holder, ct_elem_fn fn) {
  void** a = data_of<void*>(holder);
  if (!a) return;
  for (int i = 0; i < xar_count_of(a); ++i) {
    if (!a[i]) continue;
    // fn gets the address of a local copy, so a callback that nulls its pointer does not change
    // the slot in the array.
    void* copy = a[i];
    fn(&copy);
  }
  // When mem_keep_pointers() is true the count and the slots stay as they were. After a releasing
  // fn, those addresses must not be used.
  if (!mem_keep_pointers()) XAR_RESIZE(holder, 0);
}

void xar_apply_and_free(void* holder, ct_elem_fn fn) {
  if (!data_of<void*>(holder)) return;
  xar_apply(holder, fn);
  XAR_FREE(holder);
}

void xar_ptr_clear(void* holder) { xar_apply(holder, release_fn); }
void xar_ptr_free_all(void* holder) { xar_apply_and_free(holder, release_fn); }

// A range outside the array is ignored without a report, whereas xar_str_delete treats one as a
// fatal error.
void xar_ptr_remove_with(void* holder, int index, int n, ct_elem_fn fn) {
  void** a = data_of<void*>(holder);
  if (!a || n <= 0 || index < 0 || index + n > xar_count_of(a)) return;
  for (int i = index; i < index + n; ++i) {
    void* copy = a[i];
    if (copy) fn(&copy);
  }
  xar_remove(holder, index, n);
}

void xar_ptr_remove(void* holder, int index, int n) { xar_ptr_remove_with(holder, index, n, release_fn); }

void* xar_ptr_deep_copy(const void* holder, ct_ptr_copy_fn copy) {
  if (!data_of<void*>(holder)) return nullptr;
  // The new array starts with the source's pointers, and the loop replaces them one by one. How
  // deep the copy goes depends on the callback.
  void** out = static_cast<void**>(xar_copy(holder, nullptr));
  for (int i = 0; i < xar_count_of(out); ++i)
    if (out[i]) out[i] = copy(out[i]);
  return out;
}

// One size serves the whole array, so each non-null entry must point to at least that many
// readable bytes.
void* xar_ptr_copy_blocks(const void* holder, int bytes) {
  if (!data_of<void*>(holder)) return nullptr;
  void** out = static_cast<void**>(xar_copy(holder, nullptr));
  for (int i = 0; i < xar_count_of(out); ++i) {
    if (!out[i]) continue;
    void* block = getmem(bytes);
    std::memcpy(block, out[i], static_cast<size_t>(bytes));
    out[i] = block;
  }
  return out;
}

// With values null, fn is called n times with null, so it can serve as a maker of new entries.
// Null values are passed to fn as well.
void xar_ptr_append_mapped(void* holder, int n, void* const* values, ct_ptr_map_fn fn) {
  if (n <= 0) return;
  void** first = static_cast<void**>(xar_alloc_or_extend(holder, n, sizeof(void*), n));
  for (int i = 0; i < n; ++i) first[i] = fn(values ? values[i] : nullptr);
}

// source is the array pointer itself, not a holder. The raw pointers are appended first and then
// replaced by fn's results: with 3 entries before and 2 added, slots 3 and 4 are rewritten.
void xar_ptr_concat_mapped(void* holder, const void* source, ct_ptr_map_fn fn) {
  void* const* src = static_cast<void* const*>(source);
  int n = xar_count_of(src);
  if (n <= 0) return;
  int before = XAR_COUNT(holder);
  xar_concat(holder, source);
  void** a = data_of<void*>(holder);
  for (int i = 0; i < n; ++i) a[before + i] = fn(src[i]);
}

void ptr_release_with(void* pp, ct_elem_fn fn) {
  void** p = static_cast<void**>(pp);
  if (!p) return;
  // fn releases what the block owns, so it must run while the block still exists.
  if (*p && fn) fn(p);
  rlsmem_and_null(p);
}

void xar_ptr_alloc_or_resize(void* holder, int n, int step, ct_ptr_map_fn make, ct_elem_fn fn) {
  if (!holder) {
    report_fatal_error("xar_ptr_alloc_or_resize", "bad parameter: p_xar");
    return;
  }
  void** a = data_of<void*>(holder);
  int old = xar_count_of(a);
  // Entries past the new size are released before the resize, which would put them out of reach.
  for (int i = n; i < old; ++i) ptr_release_with(&a[i], fn);
  xar_alloc_or_resize(holder, n, sizeof(void*), step);
  // The resize may move the array, so the pointer is read again.
  a = data_of<void*>(holder);
  if (make)
    for (int i = old; i < n; ++i) a[i] = make(nullptr);
  // fn also runs on entries that survive or were just made, so it must leave them usable. Going
  // from 5 to 3 releases entries 3 and 4 and passes 0 to 2; going from 2 to 4 makes entries 2 and
  // 3 and passes all four, nulls excepted.
  if (fn)
    for (int i = 0; i < xar_count_of(a); ++i)
      if (a[i]) fn(&a[i]);
}

// Runs fn on the entries but keeps their blocks and the array; xar_ptr_free releases those too.
void xar_ptr_free_offsprings(void* holder, ct_elem_fn fn) {
  void** a = data_of<void*>(holder);
  for (int i = 0; i < xar_count_of(a); ++i)
    if (a[i]) fn(&a[i]);
}

void xar_ptr_free(void* holder, ct_elem_fn fn) {
  void** a = data_of<void*>(holder);
  if (!a) return;
  for (int i = 0; i < xar_count_of(a); ++i)
    if (a[i]) ptr_release_with(&a[i], fn);
  XAR_FREE(holder);
}

// No callback runs here, so anything the blocks own must be released beforehand or it leaks.
void xar_ptr_release(void* holder) {
  void** a = data_of<void*>(holder);
  if (!a) return;
  for (int i = 0; i < xar_count_of(a); ++i) rlsmem(a[i]);
  XAR_FREE(holder);
}

void xar_blocks_free(void* holder) { xar_ptr_release(holder); }

// ---- arrays of strings ----

namespace {

template <typename C>
C* copy_text(const C* s) {
  if (!s) return nullptr;
  size_t n = 0;
  while (s[n]) ++n;
  C* d = static_cast<C*>(getmem(static_cast<int>((n + 1) * sizeof(C))));
  // The terminator is not copied; the string's end depends on getmem returning zeroed memory.
  std::memcpy(d, s, n * sizeof(C));
  return d;
}

template <typename C>
void xar_set(const C* const* strings, int count, C*** holder) {
  if (!holder) return;
  // The old strings go before the new ones are read, so strings must not be the array being
  // replaced.
  if (*holder) xar_ptr_clear(holder);
  if (count < 0) count = 0;
  xar_alloc_or_resize(holder, count, sizeof(C*), 2);
  // A null strings gives count null entries.
  for (int i = 0; i < count; ++i) (*holder)[i] = copy_text<C>(strings ? strings[i] : nullptr);
}

}  // namespace

void str_xar_set(const char* const* strings, int count, char*** holder) { xar_set(strings, count, holder); }
void wstr_xar_set(const wchar16* const* strings, int count, wchar16*** holder) {
  xar_set(strings, count, holder);
}

void resize_string_xarray(void* holder, int n) {
  if (!holder || n < 0) {
    dbg_err_crash("resize_string_xarray", "invalid call");
    return;
  }
  void** a = data_of<void*>(holder);
  if (!a) {
    if (n > 0) *static_cast<void**>(holder) = xar_alloc(n, sizeof(void*), 1);
    return;
  }
  // Strings past n are released before the count drops; when the array grows, this loop does
  // nothing.
  for (int i = n; i < xar_count_of(a); ++i) rlsmem_and_null(&a[i]);
  XAR_RESIZE(holder, n);
}

// Copies entries first to last inclusive, clamped to the array: with 5 entries, -1 to 9 becomes 0
// to 4. The old value of *dst_holder is overwritten without being freed, so it must not own an
// array.
void wstr_xar_copy_range(wchar16** const* src_holder, wchar16*** dst_holder, int step, int first,
                         int last) {
  wchar16** src = src_holder ? *src_holder : nullptr;
  int n = xar_count_of(src);
  if (first < 0) first = 0;
  if (last >= n) last = n - 1;
  if (!src || first > last) {
    *dst_holder = nullptr;
    return;
  }
  wchar16** out = static_cast<wchar16**>(xar_alloc(last - first + 1, sizeof(wchar16*), step > 0 ? step : 1));
  for (int i = first; i <= last; ++i) out[i - first] = copy_text<wchar16>(src[i]);
  *dst_holder = out;
}

void wstr_xar_copy(wchar16** const* src_holder, wchar16*** dst_holder, int step) {
  wchar16** src = src_holder ? *src_holder : nullptr;
  // A null source gives last = -1, which the range copy turns into a null result.
  wstr_xar_copy_range(src_holder, dst_holder, step, 0, xar_count_of(src) - 1);
}

// Null strings are appended as null, so positions in the added part match those in strings.
void str_to_wstr_append(const char* const* strings, int count, wchar16*** holder) {
  for (int i = 0; i < count; ++i) {
    wchar16* w = nullptr;
    if (strings[i]) {
      // Room for one 16-bit unit per source byte plus the terminator: "abc" gets 8 bytes.
      w = static_cast<wchar16*>(getmem(static_cast<int>(2 * std::strlen(strings[i]) + 2)));
      strtows(w, strings[i]);
    }
    xar_alloc_or_append(holder, 1, sizeof(wchar16*), 4, &w);
  }
}

void wstr_to_str_append(const wchar16* const* strings, int count, char*** holder) {
  for (int i = 0; i < count; ++i) {
    char* s = nullptr;
    if (strings[i]) {
      // Three bytes per 16-bit unit, the most a unit needs in UTF-8, plus the terminator: 4 units
      // get 13 bytes.
      s = static_cast<char*>(getmem(3 * wstr_len(strings[i]) + 1));
      wstostr(s, strings[i]);
    }
    xar_alloc_or_append(holder, 1, sizeof(char*), 4, &s);
  }
}

// ---- arrays of structures ----

void* str_alloc_or_copy(const void* src, int len, void* dst) {
  if (len > STR_MAX_RECORD) {
    report_fatal_error("str_alloc_or_copy", "too big structure");
    return nullptr;
  }
  if (!src || src == dst || len < 0) {
    report_fatal_error("str_alloc_or_copy", "bad parametres: p_str_from or p_str_to");
    return nullptr;
  }
  // A null dst gets a new block, which the caller then owns. A given dst must hold len bytes and
  // must not overlap src, because memcpy is used.
  if (!dst) dst = getmem(len);
  if (len > 0) std::memcpy(dst, src, static_cast<size_t>(len));
  return dst;
}

void xar_str_free(void* holder, ct_elem_fn fn) {
  if (!holder) {
    report_fatal_error("xar_str_free", "bad parameter: xar");
    return;
  }
  char* a = data_of<char>(holder);
  if (!a) return;
  int size = xar_elem_size(a);
  // fn gets the address of an element inside the array, so it may release what the element owns
  // but not the element itself.
  if (fn)
    for (int i = 0; i < xar_count_of(a); ++i) fn(a + static_cast<size_t>(i) * size);
  XAR_FREE(holder);
}

void xar_str_delete(void* holder, int index, int n, ct_elem_fn fn) {
  char* a = data_of<char>(holder);
  if (!a || index < 0 || n < 0 || index + n > xar_count_of(a)) {
    report_fatal_error("xar_str_delete", "bad parameters: idx or n_elems");
    return;
  }
  int size = xar_elem_size(a);
  // Must run before the removal, while the elements are still at their old indices.
  if (fn)
    for (int i = index; i < index + n; ++i) fn(a + static_cast<size_t>(i) * size);
  xar_remove(holder, index, n);
}

void xar_str_alloc_or_resize(void* holder, int count, int elsize, int step, ct_elem_fn fn) {
  char* a = data_of<char>(holder);
  // Offsets are computed from elsize, so it must equal the size the array was made with.
  if (a && xar_elem_size(a) != elsize) {
    report_fatal_error("xar_str_alloc_or_resize",
                       "inconsistent size: old (%d) != request (%d) - SERIOUS ERROR.",
                       xar_elem_size(a), elsize);
    return;
  }
  // fn runs on all old elements, including those that survive the resize, so it must leave them
  // fit for reuse.
  if (a && fn)
    for (int i = 0; i < xar_count_of(a); ++i) fn(a + static_cast<size_t>(i) * elsize);
  xar_alloc_or_resize(holder, count, elsize, step);
}

int xar_str_copy(const void* src_holder, void* dst_holder, int step, ct_elem_copy_fn copy) {
  if (!src_holder || !dst_holder ||
      (data_of<char>(src_holder) && data_of<char>(src_holder) == data_of<char>(dst_holder))) {
    report_fatal_error("xar_str_copy", "bad parameters");
    return -1;
  }
  const char* src = data_of<char>(src_holder);
  // A null source array leaves the destination as it was; its old elements are not cleared.
  if (!src) return 0;
  int size = xar_elem_size(src), n = xar_count_of(src);
  // No cleanup callback is passed, so whatever the destination's old elements own must be released
  // by the caller first.
  xar_str_alloc_or_resize(dst_holder, n, size, step, nullptr);
  char* dst = data_of<char>(dst_holder);
  for (int i = 0; i < n; ++i) {
    const char* s = src + static_cast<size_t>(i) * size;
    char* d = dst + static_cast<size_t>(i) * size;
    // Without copy the elements are copied byte by byte, and pointers inside them are then shared
    // with the source.
    if (copy)
      copy(s, d);
    else
      std::memcpy(d, s, static_cast<size_t>(size));
  }
  return n;
}

int array_to_xar_str_copy(const void* array, int count, int elsize, int step, void* dst_holder,
                          ct_elem_copy_fn copy) {
  if (!dst_holder || (array && array == data_of<char>(dst_holder)) || (count > 0 && !array) ||
      count < 0 || elsize <= 0 || step < 0) {
    report_fatal_error("array_to_xar_str_copy", "bad parameters");
    return -1;
  }
  // A count of zero accepts a null array and does not empty the destination.
  if (count == 0) return 0;
  // As in xar_str_copy, old destination elements are overwritten without a cleanup callback.
  xar_str_alloc_or_resize(dst_holder, count, elsize, step, nullptr);
  char* dst = data_of<char>(dst_holder);
  const char* src = static_cast<const char*>(array);
  for (int i = 0; i < count; ++i) {
    if (copy)
      copy(src + static_cast<size_t>(i) * elsize, dst + static_cast<size_t>(i) * elsize);
    else
      std::memcpy(dst + static_cast<size_t>(i) * elsize, src + static_cast<size_t>(i) * elsize,
                  static_cast<size_t>(elsize));
  }
  return count;
}
