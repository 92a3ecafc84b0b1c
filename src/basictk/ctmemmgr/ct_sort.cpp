// Sorting, searching and merging.
#include "basictk/ctmemmgr/ct_sort.h"

#include <cmath>
#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"

namespace {

// Compare slots of the sorts that cannot pass user data through; one set
// per thread so that sorts in several threads do not disturb each other.
thread_local CtCompare t_stable_compare = nullptr;
thread_local CtIntCompare t_int_compare = nullptr;
thread_local CtCompare t_index_compare = nullptr;
thread_local double t_point_tolerance = 0.0;

// Scratch that lives on the stack up to N bytes, else in a getmem block.
template <size_t N>
class Scratch {
 public:
  explicit Scratch(int64_t bytes) {
    if (bytes > static_cast<int64_t>(N)) {
      data_ = static_cast<unsigned char*>(getmem(static_cast<int>(bytes)));
      owned_ = true;
    } else {
      data_ = small_;
    }
  }
  ~Scratch() {
    if (owned_) rlsmem(data_);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  unsigned char* get() { return data_; }
  void** ptrs() { return reinterpret_cast<void**>(data_); }

 private:
  alignas(16) unsigned char small_[N];
  unsigned char* data_;
  bool owned_ = false;
};

template <class Cmp>
void insertion_sort(int first, int last, Cmp& cmp, void** p) {
  for (int k = first + 1; k <= last; ++k) {
    void* v = p[k];
    int m = k;
    while (m > first && cmp(v, p[m - 1]) < 0) {
      p[m] = p[m - 1];
      --m;
    }
    p[m] = v;
  }
}

// The one quicksort: ranges of up to 9 elements are insertion-sorted; the
// smaller part is sorted by recursion, the larger by the loop.
template <class Cmp>
void quick_sort(int first, int last, Cmp& cmp, void** p) {
  while (last - first > 0) {
    if (last - first <= 8) {
      insertion_sort(first, last, cmp, p);
      return;
    }
    void* pivot = p[(first + last) / 2];
    int i = first, j = last;
    do {
      while (p[i] != pivot && cmp(p[i], pivot) < 0) ++i;
      while (p[j] != pivot && cmp(pivot, p[j]) < 0) --j;
      if (i <= j) {
        void* t = p[i];
        p[i] = p[j];
        p[j] = t;
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - first < last - i) {
      if (j > first) quick_sort(first, j, cmp, p);
      first = i;
    } else {
      if (last > i) quick_sort(i, last, cmp, p);
      last = j;
    }
  }
}

struct PlainCmp {
  CtCompare f;
  int operator()(const void* a, const void* b) const { return f(a, b); }
};
struct UdCmp {
  CtCompareUd f;
  void* user;
  int operator()(const void* a, const void* b) const { return f(a, b, user); }
};

template <class Cmp>
void sort_elems(int count, Cmp cmp, void* elems, int elsize) {
  if (count <= 1) return;
  Scratch<12 * sizeof(void*)> buffer(int64_t{count} * static_cast<int64_t>(sizeof(void*)));
  void** q = buffer.ptrs();
  for (int i = 0; i < count; ++i) q[i] = static_cast<char*>(elems) + int64_t{i} * elsize;
  quick_sort(0, count - 1, cmp, q);
  ORDER_ARRAY(count, elems, q, elsize);
}

int stable_compare(const void* a, const void* b) {
  int c = t_stable_compare(a, b);
  if (c != 0) return c;
  return a < b ? -1 : a > b ? 1 : 0;
}

int int_value_compare(const void* a, const void* b) {
  return t_int_compare(*static_cast<const int*>(a), *static_cast<const int*>(b));
}

struct IndexedPtr {
  int index;
  void* ptr;
};

int with_index_ptr_compare_func(const void* a, const void* b) {
  if (!t_index_compare) {
    dbg_err_crash("with_index_ptr_compare_func", "No compare function");
    return 0;
  }
  return t_index_compare(static_cast<const IndexedPtr*>(a)->ptr,
                         static_cast<const IndexedPtr*>(b)->ptr);
}

template <class Cmp>
int binary_search(int count, Cmp cmp, int* insertion) {
  if (count <= 0) {
    if (insertion) *insertion = 0;
    return 0;
  }
  int lo = 0, hi = count - 1, mid = 0, c = 0;
  do {
    mid = (lo + hi) / 2;
    c = cmp(mid);
    if (c <= 0) hi = mid - 1; else lo = mid + 1;
  } while (c != 0 && hi >= lo);
  if (insertion) *insertion = mid + (c > 0 ? 1 : 0);
  return c == 0;
}

int elsize_of(const void* array) {
  int s = 0;
  XAR_PARAMS(&array, &s, nullptr, nullptr, nullptr);
  return s;
}
int step_of(const void* array) {
  int s = 0;
  XAR_PARAMS(&array, nullptr, &s, nullptr, nullptr);
  return s;
}

// Empties (or creates) a result array with the given element size and step.
void start_result(void* holder, int elsize, int step) {
  void** slot = static_cast<void**>(holder);
  if (*slot) XAR_FREE(holder);
  *slot = xar_alloc(0, elsize, step > 0 ? step : 1);
}

}  // namespace

// ---- Sorting ----

void sort_ptr_array(int count, CtCompare compare, void** ptrs) {
  PlainCmp cmp{compare};
  if (count > 1) quick_sort(0, count - 1, cmp, ptrs);
}

void sort_ptr_array_ud(int count, CtCompareUd compare, void** ptrs, void* user) {
  UdCmp cmp{compare, user};
  if (count > 1) quick_sort(0, count - 1, cmp, ptrs);
}

void sort_ptr_range(int first, int last, CtCompare compare, void** ptrs) {
  PlainCmp cmp{compare};
  if (last > first) quick_sort(first, last, cmp, ptrs);
}

void sort_elem_array(int count, CtCompare compare, void* elems, int elsize) {
  sort_elems(count, PlainCmp{compare}, elems, elsize);
}

void sort_elem_array_ud(int count, CtCompareUd compare, void* elems, int elsize, void* user) {
  sort_elems(count, UdCmp{compare, user}, elems, elsize);
}

void sort_elem_array_stable(int count, CtCompare compare, void* elems, int elsize) {
  if (!compare) {
    serious_error_exit();
    return;
  }
  CtCompare saved = t_stable_compare;
  t_stable_compare = compare;
  sort_elems(count, PlainCmp{stable_compare}, elems, elsize);
  t_stable_compare = saved;
}

void sort_int_array_stable(int count, CtIntCompare compare, int* values) {
  CtIntCompare saved = t_int_compare;
  t_int_compare = compare ? compare : int_compare;
  sort_elem_array_stable(count, int_value_compare, values, sizeof(int));
  t_int_compare = saved;
}

void sort_ptr_array_with_index(int count, CtCompare compare, void* ptr_holder,
                               void* index_holder) {
  void** ptrs = *static_cast<void***>(ptr_holder);
  if (!index_holder) {
    sort_ptr_array(count, compare, ptrs);
    return;
  }
  if (count <= 0) {
    xar_alloc_or_resize(index_holder, 0, sizeof(int), 1);
    return;
  }
  auto* pairs = static_cast<IndexedPtr*>(getmem(count * static_cast<int>(sizeof(IndexedPtr))));
  auto** order = static_cast<void**>(getmem(count * static_cast<int>(sizeof(void*))));
  for (int i = 0; i < count; ++i) {
    pairs[i] = {i, ptrs[i]};
    order[i] = &pairs[i];
  }
  CtCompare saved = t_index_compare;
  t_index_compare = compare;
  sort_ptr_array(count, with_index_ptr_compare_func, order);
  t_index_compare = saved;
  xar_alloc_or_resize(index_holder, count, sizeof(int), count);
  int* index = *static_cast<int**>(index_holder);
  for (int i = 0; i < count; ++i) {
    auto* pair = static_cast<IndexedPtr*>(order[i]);
    ptrs[i] = pair->ptr;
    index[i] = pair->index;
  }
  rlsmem(order);
  rlsmem(pairs);
}

void sort_int_ptrs(int count, CtIntCompare compare, int* values, void* holder) {
  xar_alloc_or_resize(holder, count, sizeof(int*), count > 0 ? count : 1);
  int** ptrs = *static_cast<int***>(holder);
  for (int i = 0; i < count; ++i) ptrs[i] = &values[i];
  CtIntCompare saved = t_int_compare;
  t_int_compare = compare ? compare : int_compare;
  sort_ptr_array(count, int_value_compare, reinterpret_cast<void**>(ptrs));
  t_int_compare = saved;
}

void sort_pair_array(int count, double* values) {
  if (count <= 1) return;
  Scratch<32 * sizeof(void*)> buffer(int64_t{count} * static_cast<int64_t>(sizeof(void*)));
  void** q = buffer.ptrs();
  for (int i = 0; i < count; ++i) q[i] = &values[i];
  sort_ptr_array(count, real_compare, q);
  ORDER_ARRAY(count, values, q, sizeof(double));
}

void sort_points_tol(int count, double* points, double** ptrs, double tolerance) {
  double saved = t_point_tolerance;
  t_point_tolerance = tolerance;
  if (!ptrs) {
    sort_elem_array(count, point_compare_tol, points, 3 * sizeof(double));
  } else {
    for (int i = 0; i < count; ++i) ptrs[i] = points + 3 * int64_t{i};
    sort_ptr_array(count, point_compare_tol, reinterpret_cast<void**>(ptrs));
  }
  t_point_tolerance = saved;
}

void int_array_shellsort(int* values, int count) {
  for (int gap = count / 2; gap > 0; gap /= 2)
    for (int i = gap; i < count; ++i)
      for (int j = i - gap; j >= 0 && values[j] > values[j + gap]; j -= gap) {
        int t = values[j];
        values[j] = values[j + gap];
        values[j + gap] = t;
      }
}

void uint_array_shellsort(unsigned* values, int count) {
  for (int gap = count / 2; gap > 0; gap /= 2)
    for (int i = gap; i < count; ++i)
      for (int j = i - gap; j >= 0 && values[j] > values[j + gap]; j -= gap) {
        unsigned t = values[j];
        values[j] = values[j + gap];
        values[j + gap] = t;
      }
}

void int_xar_sort(void* holder) {
  int* values = *static_cast<int**>(holder);
  int_array_shellsort(values, XAR_COUNT(holder));
}

void int_array_insertion_sort(int first, int last, int* values) {
  for (int k = first + 1; k <= last; ++k) {
    int v = values[k];
    int m = k;
    while (m > first && values[m - 1] > v) {
      values[m] = values[m - 1];
      --m;
    }
    values[m] = v;
  }
}

void int_xar_uniq(void* holder) {
  int* values = *static_cast<int**>(holder);
  int count = XAR_COUNT(holder);
  if (count < 2) return;
  int_array_insertion_sort(0, count - 1, values);
  int kept = 1;
  for (int i = 1; i < count; ++i)
    if (values[i] != values[kept - 1]) values[kept++] = values[i];
  XAR_RESIZE(holder, kept);
}

int int_xar_sort_dedupe(void* holder) {
  int* values = *static_cast<int**>(holder);
  int count = XAR_COUNT(holder);
  if (count == 0) return 0;
  int_array_shellsort(values, count);
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (values[i] == -1) continue;
    if (kept > 0 && values[kept - 1] == values[i]) continue;
    values[kept++] = values[i];
  }
  XAR_RESIZE(holder, kept);
  return kept;
}

int xar_ptr_compact(void* holder) {
  void** ptrs = *static_cast<void***>(holder);
  int count = XAR_COUNT(holder);
  int kept = 0;
  for (int i = 0; i < count; ++i)
    if (ptrs[i]) ptrs[kept++] = ptrs[i];
  XAR_RESIZE(holder, kept);
  return kept;
}

void xar_ptr_dedupe(void* holder, int count) {
  void** ptrs = *static_cast<void***>(holder);
  int n = XAR_COUNT(holder);
  if (count > n) count = n;
  for (int i = 0; i + 1 < count; ++i)
    if (ptrs[i] == ptrs[i + 1]) ptrs[i] = nullptr;
  xar_ptr_compact(holder);
}

void xar_ptr_sort_unique(void* holder, CtCompare compare) {
  int count = XAR_COUNT(holder);
  sort_ptr_array(count, compare, *static_cast<void***>(holder));
  xar_ptr_dedupe(holder, count);
}

int array_rotate(void* elems, int elsize, int k, int count) {
  if (k < 0 || k >= count) return 0;
  if (k == 0) return 1;
  int64_t head = int64_t{k} * elsize;
  int64_t total = int64_t{count} * elsize;
  Scratch<400> scratch(head);
  char* base = static_cast<char*>(elems);
  memcpy(scratch.get(), base, static_cast<size_t>(head));
  memmove(base, base + head, static_cast<size_t>(total - head));
  memcpy(base + total - head, scratch.get(), static_cast<size_t>(head));
  return 1;
}

void ORDER_ARRAY(int count, void* elems, void** q, int elsize) {
  if (count < 0 || elsize <= 0) {
    out_printf("%s:  %s\n", "ORDER_ARRAY", "invalid input");
    return;
  }
  Scratch<512> scratch(elsize);
  char* base = static_cast<char*>(elems);
  int64_t moves = 0;  // each valid move places one element: at most count
  for (int i = 0; i < count; ++i) {
    char* home = base + int64_t{i} * elsize;
    if (q[i] == home) continue;
    memcpy(scratch.get(), home, static_cast<size_t>(elsize));
    int k = i;
    for (;;) {
      char* src = static_cast<char*>(q[k]);
      if (src == home) break;
      int64_t off = src - base;
      if (off < 0 || off % elsize != 0 || off / elsize >= count || src == base + int64_t{k} * elsize ||
          ++moves > count) {
        out_printf("%s:  %s\n", "ORDER_ARRAY", "invalid data");
        // Put the saved element somewhere sane: back into the slot last vacated.
        memcpy(base + int64_t{k} * elsize, scratch.get(), static_cast<size_t>(elsize));
        q[k] = base + int64_t{k} * elsize;
        return;
      }
      memcpy(base + int64_t{k} * elsize, src, static_cast<size_t>(elsize));
      q[k] = base + int64_t{k} * elsize;
      k = static_cast<int>(off / elsize);
    }
    memcpy(base + int64_t{k} * elsize, scratch.get(), static_cast<size_t>(elsize));
    q[k] = base + int64_t{k} * elsize;
  }
}

// ---- Searching ----

int bsearch_ptr_array(int count, CtCompare compare, const void* key, void* const* ptrs,
                      int* insertion) {
  return binary_search(count, [&](int m) { return compare(key, ptrs[m]); }, insertion);
}

int bsearch_index(int count, CtCompare compare, const void* key, void* const* ptrs) {
  int at = 0;
  return bsearch_ptr_array(count, compare, key, ptrs, &at) ? at : -1;
}

int bsearch_elem_array(int count, CtCompare compare, int elsize, const void* key,
                       const void* elems, int* insertion) {
  auto* base = static_cast<const char*>(elems);
  return binary_search(count, [&](int m) { return compare(key, base + int64_t{m} * elsize); },
                       insertion);
}

int bsearch_elem_array_ud(int count, CtCompareUd compare, int elsize, const void* key,
                          const void* elems, int* insertion, void* extra) {
  auto* base = static_cast<const char*>(elems);
  return binary_search(
      count, [&](int m) { return compare(key, base + int64_t{m} * elsize, extra); }, insertion);
}

int bsearch_elem_index(int count, CtCompare compare, int elsize, const void* key,
                       const void* elems) {
  int at = 0;
  return bsearch_elem_array(count, compare, elsize, key, elems, &at) ? at : -1;
}

int bsearch_elem_first(int count, CtCompare compare, const void* user, const void* elems,
                       int elsize) {
  auto* base = static_cast<const char*>(elems);
  int lo = 0, hi = count;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (compare(user, base + int64_t{mid} * elsize) > 0) lo = mid + 1; else hi = mid;
  }
  return lo < count && compare(user, base + int64_t{lo} * elsize) == 0 ? lo : -1;
}

int bsearch_indirect(int count, int (*compare)(const void* user, int value), const void* user,
                     const int* base, const int* const* ptrs) {
  int at = 0;
  if (!binary_search(count, [&](int m) { return compare(user, *ptrs[m]); }, &at)) return -1;
  return static_cast<int>(ptrs[at] - base);
}

int int_array_find_sorted(const int* values, int count, int key) {
  int at = 0;
  return binary_search(count, [&](int m) { return int_compare(key, values[m]); }, &at) ? at : -1;
}

int uint_array_find_sorted(const unsigned* values, int count, unsigned key) {
  int at = 0;
  return binary_search(count, [&](int m) { return uint_compare(key, values[m]); }, &at) ? at
                                                                                      : -1;
}

int int_array_index(const int* values, int key, int count) {
  for (int i = 0; i < count; ++i)
    if (values[i] == key) return i;
  return -1;
}

int int_array_contains(const int* values, int key, int count) {
  return int_array_index(values, key, count) >= 0;
}

int real_bsearch_tol(int count, const double* values, double key, double tolerance, int* index) {
  if (tolerance <= 1e-9) tolerance = 1e-9;
  return binary_search(count, [&](int m) { return real_compare_tol(key, values[m], tolerance); },
                       index);
}

int real_interval_index(int count, const double* values, double x) {
  if (count <= 0 || x < values[0]) return -1;
  if (x >= values[count - 1]) return count - 1;
  int lo = 0, hi = count - 1;  // values[lo] <= x < values[hi]
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    if (values[mid] <= x) lo = mid; else hi = mid;
  }
  return lo;
}

// ---- Compares ----

int int_compare(int a, int b) { return a < b ? -1 : a > b ? 1 : 0; }
int int_ptr_compare(const void* a, const void* b) {
  return int_compare(*static_cast<const int*>(a), *static_cast<const int*>(b));
}
int uint_compare(unsigned a, unsigned b) { return a < b ? -1 : a > b ? 1 : 0; }
int real_compare(const void* a, const void* b) {
  double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}
int real_compare_tol(double a, double b, double tolerance) {
  if (std::fabs(a - b) < tolerance) return 0;
  return a < b ? -1 : 1;
}
int real_compare_1e9(double a, double b) { return real_compare_tol(a, b, 1e-9); }
int bytes_compare(const void* a, const void* b, int len) {
  auto* x = static_cast<const signed char*>(a);
  auto* y = static_cast<const signed char*>(b);
  for (int i = 0; i < len; ++i)
    if (x[i] != y[i]) return x[i] - y[i];
  return 0;
}
int point_compare_tol(const void* a, const void* b) {
  auto* p = static_cast<const double*>(a);
  auto* q = static_cast<const double*>(b);
  double tol = t_point_tolerance;
  for (int k = 0; k < 3; ++k) {
    if (q[k] - tol > p[k]) return -1;
    if (p[k] > q[k] + tol) return 1;
  }
  return 0;
}

// ---- Merging ----

namespace {
// Walks two sorted arrays, calling out(element, c) once per output element.
template <class Cmp, class Out>
int merge_walk(const void* a, const void* b, int elsize, Cmp cmp, Out out) {
  int na = a ? XAR_COUNT(&a) : 0, nb = b ? XAR_COUNT(&b) : 0;
  auto* pa = static_cast<const char*>(a);
  auto* pb = static_cast<const char*>(b);
  int i = 0, j = 0, n = 0;
  while (i < na || j < nb) {
    const char* ea = i < na ? pa + int64_t{i} * elsize : nullptr;
    const char* eb = j < nb ? pb + int64_t{j} * elsize : nullptr;
    int c = ea && eb ? cmp(ea, eb) : (ea ? -1 : 1);
    out(c <= 0 ? ea : eb, c);
    ++n;
    if (c >= 0) ++j;
    if (c <= 0) ++i;
  }
  return n;
}

int merge_elsize(const char* operation, const void* a, const void* b) {
  int na = a ? XAR_COUNT(&a) : 0, nb = b ? XAR_COUNT(&b) : 0;
  int sa = a ? elsize_of(a) : 0, sb = b ? elsize_of(b) : 0;
  if (na > 0 && nb > 0 && sa != sb) xar_fatal_error(operation, "unequal size");
  return a ? sa : sb;
}
}  // namespace

int merge_sorted_xarrays(const void* a, const void* b, CtCompare compare, void* result_holder) {
  int s = merge_elsize("merge_sorted_xarrays", a, b);
  int sa = a ? step_of(a) : 0, sb = b ? step_of(b) : 0;
  // The first word of each element: 4 bytes, or a whole pointer.
  int word = s >= static_cast<int>(sizeof(void*)) ? static_cast<int>(sizeof(void*)) : 4;
  start_result(result_holder, word, sa > sb ? sa : sb);
  if (!a && !b) return 0;
  return merge_walk(a, b, s, compare, [&](const char* e, int) {
    char* slot = static_cast<char*>(XAR_EXTEND(result_holder, 1));
    memcpy(slot, e, static_cast<size_t>(s < word ? s : word));
  });
}

int merge_sorted_ptrs(const void* a, const void* b, CtCompareUd compare, void* user,
                      void* result_holder, void* cmp_holder) {
  int s = merge_elsize("merge_sorted_ptrs", a, b);
  start_result(result_holder, sizeof(void*), 8);
  if (cmp_holder) start_result(cmp_holder, sizeof(int), 8);
  if (!a && !b) return 0;
  return merge_walk(
      a, b, s, [&](const char* x, const char* y) { return compare(x, y, user); },
      [&](const char* e, int c) {
        const void* p = e;
        XAR_APPEND(result_holder, 1, &p);
        if (cmp_holder) XAR_APPEND(cmp_holder, 1, &c);
      });
}

void* merge_sorted_copy(const void* a, const void* b, CtCompareUd compare, void* user) {
  if (!a && !b) return nullptr;
  int s = merge_elsize("merge_sorted_ptrs", a, b);
  void** ptrs = nullptr;
  int n = merge_sorted_ptrs(a, b, compare, user, &ptrs, nullptr);
  char* out = static_cast<char*>(xar_alloc(n, s, 1));
  for (int i = 0; i < n; ++i) memcpy(out + int64_t{i} * s, ptrs[i], static_cast<size_t>(s));
  XAR_FREE(&ptrs);
  return out;
}

int xar_insert_sorted_unique(void* holder, const void* element, int elsize, CtCompare compare) {
  void** slot = static_cast<void**>(holder);
  if (!*slot) *slot = xar_alloc(0, elsize, 2);
  int at = 0;
  if (bsearch_elem_array(XAR_COUNT(holder), compare, elsize, element, *slot, &at)) return 1;
  xar_insert(holder, at, 1, element);
  return 0;
}

int real_xar_merge_tol(void* holder, const double* values, int count, double tolerance) {
  double** slot = static_cast<double**>(holder);
  if (!*slot) *slot = static_cast<double*>(xar_alloc(0, sizeof(double), count > 0 ? count : 1));
  int existing = XAR_COUNT(holder);
  // Decide against the existing values only, then build the merged array.
  double* merged = static_cast<double*>(xar_alloc(0, sizeof(double), existing + count + 1));
  const double* old = *slot;
  int j = 0;
  for (int i = 0; i < existing; ++i) {
    while (j < count && values[j] < old[i]) {
      bool near = std::fabs(old[i] - values[j]) < tolerance ||
                  (i > 0 && std::fabs(old[i - 1] - values[j]) < tolerance);
      if (!near) XAR_APPEND(&merged, 1, &values[j]);
      ++j;
    }
    XAR_APPEND(&merged, 1, &old[i]);
  }
  for (; j < count; ++j) {
    bool near = existing > 0 && std::fabs(old[existing - 1] - values[j]) < tolerance;
    if (!near) XAR_APPEND(&merged, 1, &values[j]);
  }
  XAR_FREE(holder);
  *slot = merged;
  return XAR_COUNT(holder);
}

// ---- Integer sets ----

int int_xar_insert_sorted_opt(void* holder, int value, int unique, int* index) {
  int** slot = static_cast<int**>(holder);
  if (!*slot) *slot = static_cast<int*>(xar_alloc(0, sizeof(int), 2));
  int at = 0;
  int present = bsearch_elem_array(XAR_COUNT(holder), int_ptr_compare, sizeof(int), &value, *slot,
                                   &at);
  if (!(present && unique)) xar_insert(holder, at, 1, &value);
  if (index) *index = at;
  return present;
}

int int_xar_insert_sorted(void* holder, int value) {
  return int_xar_insert_sorted_opt(holder, value, 1, nullptr);
}

int int_xar_remove_sorted(void* holder, int value) {
  int* values = *static_cast<int**>(holder);
  int at = 0;
  if (!bsearch_elem_array(XAR_COUNT(holder), int_ptr_compare, sizeof(int), &value, values, &at))
    return 0;
  xar_remove(holder, at, 1);
  return 1;
}

int int_xar_find_sorted(const void* holder, int value) {
  const int* values = *static_cast<int* const*>(holder);
  return bsearch_elem_array(XAR_COUNT(holder), int_ptr_compare, sizeof(int), &value, values,
                            nullptr);
}

int int_xar_contains(int value, const int* array) {
  return array ? int_array_index(array, value, XAR_COUNT(&array)) : -1;
}

int int_xar_has(int value, const int* array) { return int_xar_contains(value, array) >= 0; }

int int_xar_subset(const int* a, const int* b) {
  int na = a ? XAR_COUNT(&a) : 0, nb = b ? XAR_COUNT(&b) : 0;
  if (nb < na) return 0;
  for (int i = 0; i < na; ++i)
    if (int_array_find_sorted(b, nb, a[i]) < 0) return 0;
  return 1;
}

int int_xar_compare(const int* a, const int* b) {
  int na = a ? XAR_COUNT(&a) : 0, nb = b ? XAR_COUNT(&b) : 0;
  if (na != nb) return nb - na;
  for (int i = 0; i < na; ++i)
    if (a[i] != b[i]) return b[i] - a[i];
  return 0;
}

void int_xar_subtract_sorted(void* holder, const int* b) {
  int* a = *static_cast<int**>(holder);
  int na = XAR_COUNT(holder), nb = b ? XAR_COUNT(&b) : 0;
  int kept = 0, j = 0;
  for (int i = 0; i < na; ++i) {
    while (j < nb && b[j] < a[i]) ++j;
    if (j < nb && b[j] == a[i]) continue;
    a[kept++] = a[i];
  }
  if (a) XAR_RESIZE(holder, kept);
}

void int_xar_intersect(const int* a, const int* b, void* result_holder) {
  start_result(result_holder, sizeof(int), 4);
  int na = a ? XAR_COUNT(&a) : 0, nb = b ? XAR_COUNT(&b) : 0;
  for (int i = 0, j = 0; i < na && j < nb;) {
    if (a[i] < b[j]) ++i;
    else if (b[j] < a[i]) ++j;
    else {
      XAR_APPEND(result_holder, 1, &a[i]);
      ++i;
      ++j;
    }
  }
}

int int_xar_intersects(const int* a, const int* b) {
  int na = a ? XAR_COUNT(&a) : 0, nb = b ? XAR_COUNT(&b) : 0;
  for (int i = 0, j = 0; i < na && j < nb;) {
    if (a[i] < b[j]) ++i;
    else if (b[j] < a[i]) ++j;
    else return 1;
  }
  return 0;
}

void int_xar_fill(int* array, int value) {
  int n = array ? XAR_COUNT(&array) : 0;
  for (int i = 0; i < n; ++i) array[i] = value;
}

int int_array_is_prefix(const int* a, const int* b) {
  int na = a ? XAR_COUNT(&a) : 0, nb = b ? XAR_COUNT(&b) : 0;
  if (na >= nb) return 0;
  for (int i = 0; i < na; ++i)
    if (a[i] != b[i]) return 0;
  return 1;
}

// ---- Keyed function tables ----

CtFunc functab_find(const FuncTabEntry* table, int key) {
  if (!table) return nullptr;
  for (const FuncTabEntry* e = table; e->func; ++e)
    if (e->key == key) return e->func;
  return nullptr;
}

CtFunc get_func_from_functab(const FuncTabEntry* table, int key) {
  if (!table) return nullptr;
  // The table ends with key -1: never index past that record.
  int i = 0;
  while (i < key && table[i].key != -1) ++i;
  if (key >= 0 && i == key && table[i].key == key) return table[i].func;
  dbg_err_crash("get_func_from_functab", "functable[key].key != key:  fix the fucntable.");
  for (const FuncTabEntry* e = table; e->key != -1; ++e)
    if (e->key == key) return e->func;
  return nullptr;
}

FuncTabEntry* functab_to_xar(const FuncTabEntry* list) {
  if (!list) return nullptr;
  int n = 0;
  while (list[n].func) ++n;
  auto* out = static_cast<FuncTabEntry*>(xar_alloc(n + 1, sizeof(FuncTabEntry), 1));
  memcpy(out, list, sizeof(FuncTabEntry) * static_cast<size_t>(n + 1));
  return out;
}
