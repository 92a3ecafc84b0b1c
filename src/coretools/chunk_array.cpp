// Chunked arrays.
#include "coretools/chunk_array.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/ptr_array_int.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"

namespace {

// A view of a chunked array through its holder.
struct Har {
  // The address of the caller's pointer, not the outer array itself. Growing the outer array can
  // move it, and since each access reads the holder again, a view stays usable across har_append
  // and har_shrink.
  void*** holder;
  void** outer() const { return *holder; }
  int chunks() const { return xar_count_of(outer()); }
  char* chunk(int c) const { return static_cast<char*>(outer()[c]); }
  void** chunk_slot(int c) const { return &outer()[c]; }
  int count(int c) const { return xar_count_of(chunk(c)); }
  // Reads chunk 0, which exists even in an empty array: har_alloc creates it and har_shrink never
  // frees it.
  int elsize() const { return xar_elem_size(chunk(0)); }
  int step() const {
    int s = 0;
    void* c0 = chunk(chunks() - 1);
    XAR_PARAMS(&c0, nullptr, &s, nullptr, nullptr);
    return s;
  }
  // Elements a full chunk holds. It depends on the element size alone, so index arithmetic needs
  // no table of chunk sizes.
  int max() const { return XAR_MAX_BYTES / elsize(); }
  char* at(int c, int off) const { return chunk(c) + static_cast<size_t>(off) * elsize(); }
  // Every chunk but the last is full, so the count needs no walk.
  int total() const {
    // With 100 elements to a chunk, three chunks and 50 in the last, this gives 2 * 100 + 50 =
    // 250.
    int last = chunks() - 1;
    return last == 0 ? count(0) : last * max() + count(last);
  }
  // Global index to chunk and offset (index known to be an element).
  void split(int index, int* c, int* off) const {
    if (index < count(0)) {
      *c = 0;
      *off = index;
      return;
    }
    *c = index / max();
    *off = index - *c * max();
  }
  char* elem(int index) const {
    int c, off;
    split(index, &c, &off);
    return at(c, off);
  }
};

// True when the holder exists and points to an array. The public functions test this before they
// use a view, which does no checks of its own.
bool valid(const void* holder) { return holder && *static_cast<void* const*>(holder); }

Har view(const void* holder) { return Har{static_cast<void***>(const_cast<void*>(holder))}; }

}  // namespace

// Growth step in elements, limited so that one step stays within HAR_MAX_STEP_BYTES. An element
// larger than that limit would divide to 0, hence the final minimum of 1.
int har_chunk_step(int elsize, int per_step) {
  if (elsize <= 0) return 1;
  if (per_step < 1) per_step = 1;
  if (static_cast<long>(per_step) * elsize > HAR_MAX_STEP_BYTES) per_step = HAR_MAX_STEP_BYTES / elsize;
  return per_step < 1 ? 1 : per_step;
}

// An empty array is one outer slot with one empty chunk, not a null pointer; the chunk records
// element size and step for later calls. The result must be stored in a variable whose address
// then serves as the holder.
void* har_alloc(int elsize, int per_step) {
  if (elsize <= 0) return nullptr;
  void* chunk = xar_alloc(0, elsize, har_chunk_step(elsize, per_step));
  void** outer = static_cast<void**>(xar_alloc(1, sizeof(void*), 2));
  outer[0] = chunk;
  return outer;
}

int har_count(const void* holder) { return valid(holder) ? view(holder).total() : 0; }

int har_chunk_max(const void* holder) { return valid(holder) ? view(holder).max() : 0; }

// Bounds-checked lookup: outside the array it returns null and sets chunk and offset to -1. With
// 100 to a chunk and 250 elements, index 230 gives chunk 2, offset 30; index 250 also falls in
// chunk 2, but 50 is not below its count of 50.
void* har_locate(const void* holder, int index, int* chunk, int* offset) {
  int c = -1, off = -1;
  void* p = nullptr;
  if (valid(holder) && index >= 0) {
    Har h = view(holder);
    const int elsize = h.elsize();
    const int max = XAR_MAX_BYTES / elsize;
    const int last = h.chunks() - 1;
    const int at = index / max;
    // Full chunks before the last: only the last one's count is read.
    if (at < last || (at == last && index - at * max < h.count(last))) {
      c = at;
      off = index - at * max;
      p = h.chunk(c) + static_cast<size_t>(off) * elsize;
    }
  }
  if (chunk) *chunk = c;
  if (offset) *offset = off;
  return p;
}

// Fills the last chunk before opening another, which keeps all earlier chunks full. With 100 to a
// chunk and 90 present, adding 25 puts 10 in the old chunk and 15 in a new one. The result is the
// last element added, not the first; a null source adds elements without copying anything into
// them.
void* har_append(void* holder, int n, const void* source) {
  if (!valid(holder) || n <= 0) return nullptr;
  Har h = view(holder);
  int elsize = h.elsize(), step = h.step(), max = h.max();
  const char* src = static_cast<const char*>(source);
  void* last = nullptr;
  while (n > 0) {
    int c = h.chunks() - 1;
    int room = max - h.count(c);
    if (room <= 0) {
      // The new chunk takes over element size and step. The next pass sees its room and fills it,
      // so no empty chunk is left at the end.
      void* fresh = xar_alloc(0, elsize, step);
      XAR_APPEND(holder, 1, &fresh);
      continue;
    }
    int k = std::min(room, n);
    XAR_APPEND(h.chunk_slot(c), k, src);
    last = XAR_LAST(h.chunk_slot(c));
    if (src) src += static_cast<size_t>(k) * elsize;
    n -= k;
  }
  return last;
}

void* har_extend_one(void* holder) { return har_append(holder, 1, nullptr); }

void* har_last(const void* holder) {
  if (!valid(holder)) return nullptr;
  Har h = view(holder);
  int c = h.chunks() - 1;
  return h.count(c) ? XAR_LAST(h.chunk_slot(c)) : nullptr;
}

// Drops n elements from the end. With 100 to a chunk and 250 elements, n = 120 frees the chunk of
// 50, then...
void har_shrink(void* holder, int n) {
  if (!valid(holder)) return;
  Har h = view(holder);
  while (n > 0) {
    int c = h.chunks() - 1;
    int cnt = h.count(c);
    if (c > 0 && n >= cnt) {
      XAR_FREE(h.chunk_slot(c));
      XAR_RESIZE(holder, c);
      n -= cnt;
      continue;
    }
    int k = std::min(n, cnt);
    XAR_RESIZE(h.chunk_slot(c), cnt - k);
    n -= k;
    // Chunk 0 is only emptied, never freed. When n exceeds the count, the loop would otherwise go
    // on forever taking 0 elements from it.
    if (c == 0) break;
  }
}

void har_resize(void* holder, int n) {
  int count = har_count(holder);
  if (n > count)
    har_append(holder, n - count, nullptr);
  else if (n < count)
    har_shrink(holder, count - n);
}

void har_free(void* holder) {
  if (!valid(holder)) return;
  Har h = view(holder);
  // The chunks go first, since their addresses are found only through the outer array.
  for (int c = 0; c < h.chunks(); ++c) XAR_FREE(h.chunk_slot(c));
  XAR_FREE(holder);
}

void har_apply_and_free(void* holder, ct_elem_fn fn) {
  if (!valid(holder)) return;
  Har h = view(holder);
  for (int c = 0; c < h.chunks(); ++c) {
    if (h.chunk(c))
      xar_apply_and_free(h.chunk_slot(c), fn);
  }
  XAR_FREE(holder);
}

void har_ptr_free_all(void* holder) {
  if (!valid(holder)) return;
  Har h = view(holder);
  for (int c = 0; c < h.chunks(); ++c)
    if (h.chunk(c)) xar_ptr_free_all(h.chunk_slot(c));
  XAR_FREE(holder);
}

// Copies chunk by chunk, so the chunk boundaries stay the same. Elements that are pointers still
// share their targets; har_ptr_deep_copy is the one that copies those. The destination's old value
// is overwritten without being freed, and an invalid source sets it to null.
void* har_copy(const void* src_holder, void* dst_holder) {
  void** out = nullptr;
  if (valid(src_holder)) {
    Har h = view(src_holder);
    out = static_cast<void**>(xar_alloc(h.chunks(), sizeof(void*), 1));
    for (int c = 0; c < h.chunks(); ++c) out[c] = xar_copy(h.chunk_slot(c), nullptr);
  }
  if (dst_holder) *static_cast<void**>(dst_holder) = out;
  return out;
}

void* har_ptr_deep_copy(const void* holder, ct_ptr_copy_fn copy) {
  if (!valid(holder)) return nullptr;
  Har h = view(holder);
  void** out = static_cast<void**>(xar_alloc(h.chunks(), sizeof(void*), 1));
  for (int c = 0; c < h.chunks(); ++c) out[c] = xar_ptr_deep_copy(h.chunk_slot(c), copy);
  return out;
}

// Both arrays must have the same element size, because source chunks are read with the
// destination's. The chunks are appended, not linked in, as the destination's last chunk must be
// filled up first.
void har_concat(void* dst_holder, const void* src_holder) {
  if (!dst_holder || !valid(src_holder)) return;
  if (!valid(dst_holder)) {
    har_copy(src_holder, dst_holder);
    return;
  }
  Har s = view(src_holder);
  for (int c = 0; c < s.chunks(); ++c)
    if (s.count(c)) har_append(dst_holder, s.count(c), s.chunk(c));
}

void* har_insert(void* holder, int index, const void* source) {
  int count = har_count(holder);
  if (!valid(holder) || index < 0 || index > count) {
    dbg_err_crash("har_insert", "Wrong index(%d)\n", index);
    return nullptr;
  }
  Har h = view(holder);
  int elsize = h.elsize();
  // The element is saved before anything moves: source may point into this very array, where
  // growing or shifting would change what it points to.
  std::vector<char> copy(static_cast<size_t>(elsize), 0);
  if (source) std::memcpy(copy.data(), source, copy.size());
  har_append(holder, 1, nullptr);
  // Runs from the end down so that each element is read before it is overwritten. Single steps
  // also carry elements across chunk boundaries. With index equal to count nothing moves and the
  // element lands at the end.
  for (int g = count; g > index; --g) std::memcpy(h.elem(g), h.elem(g - 1), copy.size());
  char* at = h.elem(index);
  std::memcpy(at, copy.data(), copy.size());
  return at;
}

void har_remove(void* holder, int index, int n) {
  int count = har_count(holder);
  if (!valid(holder) || index < 0 || n < 0 || index + n > count) {
    dbg_err_crash("har_remove", "Wrong range(%d, %d)\n", index, n);
    return;
  }
  if (n == 0) return;
  Har h = view(holder);
  if (h.chunks() == 1) {
    xar_remove(h.chunk_slot(0), index, n);
    return;
  }
  // Block moves bounded by the chunk boundaries of source and destination.
  int elsize = h.elsize(), max = h.max();
  int dst = index, src = index + n;
  while (src < count) {
    int dc, doff, sc, soff;
    h.split(dst, &dc, &doff);
    h.split(src, &sc, &soff);
    // With 100 to a chunk and 250 elements, removing 20 at index 90 moves blocks of 10, 80, 20 and
    // 30: each stops where the source or the destination chunk ends. Source and destination can
    // overlap within a chunk, hence memmove.
    int k = std::min({max - doff, h.count(sc) - soff, count - src});
    std::memmove(h.at(dc, doff), h.at(sc, soff), static_cast<size_t>(k) * elsize);
    dst += k;
    src += k;
  }
  har_shrink(holder, n);
}

// Copies a run into one plain expandable array, which the caller owns. It holds fewer than n
// elements when the array ends earlier. A step of 0 makes n the growth step, so n and step may not
// both be 0.
void* har_extract(const void* holder, int start, int n, int step) {
  if ((n == 0 && step == 0) || !valid(holder) || har_count(holder) == 0) return nullptr;
  Har h = view(holder);
  if (n < 0 || n > h.max() || start < 0 || start >= har_count(holder)) return nullptr;
  int c, off;
  h.split(start, &c, &off);
  int elsize = h.elsize();
  void* out = xar_alloc(0, elsize, step ? step : n);
  // As n is at most one chunk's capacity, the run touches at most two chunks. With 100 to a chunk,
  // start 90 and n 25 take 10 from the first and 15 from the next.
  int first = std::min(n, h.count(c) - off);
  if (first > 0) XAR_APPEND(&out, first, h.at(c, off));
  int rest = n - first;
  if (rest > 0 && c + 1 < h.chunks()) {
    rest = std::min(rest, h.count(c + 1));
    if (rest > 0) XAR_APPEND(&out, rest, h.chunk(c + 1));
  }
  return out;
}

void har_ptr_sort(void* holder, CtCompare compare) {
  if (!valid(holder)) return;
  Har h = view(holder);
  if (h.chunks() == 1) {
    int n = h.count(0);
    if (n > 1) sort_ptr_array(n, compare, reinterpret_cast<void**>(h.chunk(0)));
    return;
  }
  // The pointers are gathered, sorted by the core's pointer sort and put
  // back, so no accessor state is shared between sorting threads.
  int n = h.total();
  std::vector<void*> all(static_cast<size_t>(n));
  for (int g = 0; g < n; ++g) std::memcpy(&all[g], h.elem(g), sizeof(void*));
  sort_ptr_array(n, compare, all.data());
  for (int g = 0; g < n; ++g) std::memcpy(h.elem(g), &all[g], sizeof(void*));
}

// Does the same work as har_ptr_sort, and the gathering and putting back run on the calling
// thread.
void har_ptr_sort_mt(void* holder, CtCompare compare) { har_ptr_sort(holder, compare); }

void har_sort_elems(void* holder, CtCompare compare, int elsize) {
  if (!valid(holder)) return;
  Har h = view(holder);
  if (h.chunks() == 1) {
    int n = h.count(0);
    if (n > 1) sort_elem_array(n, compare, h.chunk(0), elsize);
    return;
  }
  int n = h.total();
  // Sorting indices instead of elements lets std::stable_sort work across chunks, and equal
  // elements keep their order. The elements must stay in place until the sort is done, as the
  // comparison reads them through these indices.
  std::vector<int> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return compare(h.elem(a), h.elem(b)) < 0; });
  // Position i receives element order[i]: follow the cycles with one
  // element of scratch.
  std::vector<char> scratch(static_cast<size_t>(elsize));
  std::vector<bool> done(static_cast<size_t>(n), false);
  for (int i = 0; i < n; ++i) {
    if (done[i] || order[i] == i) continue;
    std::memcpy(scratch.data(), h.elem(i), scratch.size());
    int j = i;
    // For elements C A B the order is 1, 2, 0: C goes to scratch, A moves to slot 0, B to slot 1,
    // and the cycle closes with C in slot 2. The done marks keep later passes from rotating it
    // again.
    while (order[j] != i) {
      std::memcpy(h.elem(j), h.elem(order[j]), scratch.size());
      done[j] = true;
      j = order[j];
    }
    std::memcpy(h.elem(j), scratch.data(), scratch.size());
    done[j] = true;
  }
}

// Needs an array sorted by compare, which gets the key as its first argument. It picks a chunk by
// comparing the key with the chunks' first elements, then searches inside that chunk. For first
// elements 10, 50 and 90, key 60 stops at 90 and searches chunk 1.
int har_bsearch(CtCompare compare, const void* key, const void* holder, int elsize, int* index,
                int* chunk, int* offset) {
  int g = 0, c = 0, off = 0, found = 0;
  if (valid(holder)) {
    Har h = view(holder);
    c = h.chunks() - 1;
    for (int k = 0; k < h.chunks(); ++k) {
      if (h.count(k) == 0) {
        c = k > 0 ? k - 1 : 0;
        break;
      }
      int r = compare(key, h.chunk(k));
      // A match on a chunk's first element ends the search at offset 0, even if equal elements
      // also end the chunk before it.
      if (r == 0) {
        c = k;
        found = 1;
        break;
      }
      if (r < 0) {
        c = k > 0 ? k - 1 : 0;
        break;
      }
    }
    if (!found) found = bsearch_elem_array(h.count(c), compare, elsize, key, h.chunk(c), &off);
    for (int k = 0; k < c; ++k) g += h.count(k);
    g += off;
  }
  if (index) *index = g;
  if (chunk) *chunk = c;
  if (offset) *offset = off;
  return found;
}

// Gives -1 when the key is not found; chunk and offset are still set to where the search ended.
int har_bsearch_index(CtCompare compare, const void* key, const void* holder, int elsize, int* chunk,
                      int* offset) {
  int g = -1;
  return har_bsearch(compare, key, holder, elsize, &g, chunk, offset) ? g : -1;
}

// The result holds pointers into the two inputs, not copies, so it is usable only while those stay
// unchanged. Equal elements give one entry, taken from a. Merging 1, 3 with 3, 4 yields 1, a's 3
// and 4, with codes negative, 0 and 1.
int merge_sorted_harrays(const void* a_holder, const void* b_holder, CtCompareUd compare, void* user,
                         void* result_holder, void* codes_holder) {
  int na = har_count(a_holder), nb = har_count(b_holder);
  Har a = view(a_holder), b = view(b_holder);
  if (na && nb && a.elsize() != b.elsize()) {
    xar_fatal_error("merge_sorted_harrays", "unequal size");
    return 0;
  }
  int step = std::max(valid(a_holder) ? a.step() : 1, valid(b_holder) ? b.step() : 1);
  if (!valid(result_holder)) *static_cast<void**>(result_holder) = har_alloc(sizeof(void*), step);
  // Sized for the case without equal elements, so the loop can write by index; the unused tail is
  // cut off at the end.
  har_resize(result_holder, na + nb);
  if (codes_holder) {
    if (!valid(codes_holder)) *static_cast<void**>(codes_holder) = har_alloc(sizeof(int), step);
    har_resize(codes_holder, na + nb);
  }
  Har out = view(result_holder);
  int i = 0, j = 0, k = 0;
  while (i < na || j < nb) {
    // Once one input has run out, the fixed code -1 or 1 takes from the other, and compare is not
    // called with an element that does not exist.
    int c = (i < na && j < nb) ? compare(a.elem(i), b.elem(j), user) : (i < na ? -1 : 1);
    if (codes_holder) std::memcpy(view(codes_holder).elem(k), &c, sizeof c);
    void* p = c <= 0 ? a.elem(i) : b.elem(j);
    std::memcpy(out.elem(k), &p, sizeof p);
    ++k;
    if (c >= 0) ++j;
    if (c <= 0) ++i;
  }
  har_resize(result_holder, k);
  if (codes_holder) har_resize(codes_holder, k);
  return k;
}

// Unlike merge_sorted_harrays, this returns an array of element copies that no longer depends on
// the inputs. The temporary pointer array is freed here, the result belongs to the caller. Two
// empty inputs give an empty array with element size 4.
void* har_merge_copy(const void* a_holder, const void* b_holder, CtCompareUd compare, void* user) {
  void* ptrs = nullptr;
  int n = merge_sorted_harrays(a_holder, b_holder, compare, user, &ptrs, nullptr);
  int elsize = har_count(a_holder) ? view(a_holder).elsize()
                                   : (har_count(b_holder) ? view(b_holder).elsize() : 4);
  void* out = har_alloc(elsize, 1000);
  Har p = view(&ptrs);
  for (int k = 0; k < n; ++k) {
    void* e;
    std::memcpy(&e, p.elem(k), sizeof e);
    har_append(&out, 1, e);
  }
  har_free(&ptrs);
  return out;
}
