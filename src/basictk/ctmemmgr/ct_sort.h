// Sorting, searching and merging.
//
// One quicksort of pointer arrays serves every sort; ORDER_ARRAY turns a
// sorted pointer array into sorted elements. Compare functions answer
// negative when the first argument goes first, 0 when equal, positive
// otherwise. Sorts that hold their compare or tolerance in a slot keep that
// slot per thread, so they may run in several threads at once.
#pragma once

#include <cstdint>

typedef int (*CtCompare)(const void* a, const void* b);
typedef int (*CtCompareUd)(const void* a, const void* b, void* user);
typedef int (*CtIntCompare)(int a, int b);

// ---- Sorting (in place, ascending) ----
void sort_ptr_array(int count, CtCompare compare, void** ptrs);
void sort_ptr_array_ud(int count, CtCompareUd compare, void** ptrs, void* user);
void sort_ptr_range(int first, int last, CtCompare compare, void** ptrs);
// compare receives element addresses.
void sort_elem_array(int count, CtCompare compare, void* elems, int elsize);
void sort_elem_array_ud(int count, CtCompareUd compare, void* elems, int elsize, void* user);
void sort_elem_array_stable(int count, CtCompare compare, void* elems, int elsize);
void sort_int_array_stable(int count, CtIntCompare compare, int* values);
// ptr_holder: address of a pointer expandable array; index_holder (may be
// null): address of an int expandable array receiving original positions.
void sort_ptr_array_with_index(int count, CtCompare compare, void* ptr_holder,
                               void* index_holder);
// Fills *holder (an expandable array of int*) with pointers to the ints,
// sorted by value.
void sort_int_ptrs(int count, CtIntCompare compare, int* values, void* holder);
void sort_pair_array(int count, double* values);
// points: count x 3 reals. ptrs null: the points are sorted; else ptrs
// (count entries) is filled with pointers to the points and sorted.
void sort_points_tol(int count, double* points, double** ptrs, double tolerance);
void int_array_shellsort(int* values, int count);
void uint_array_shellsort(unsigned* values, int count);
void int_xar_sort(void* holder);
void int_array_insertion_sort(int first, int last, int* values);
void int_xar_uniq(void* holder);
int int_xar_sort_dedupe(void* holder);  // new count
int xar_ptr_compact(void* holder);      // count
void xar_ptr_dedupe(void* holder, int count);
void xar_ptr_sort_unique(void* holder, CtCompare compare);
int array_rotate(void* elems, int elsize, int k, int count);  // 1 or 0
// Reorders elems so that element i is the one q[i] pointed at; afterwards
// q[i] points at position i.
void ORDER_ARRAY(int count, void* elems, void** q, int elsize);

// ---- Searching ----
// compare(key, element pointer). insertion (may be null) receives the hit or
// the insertion index.
int bsearch_ptr_array(int count, CtCompare compare, const void* key, void* const* ptrs,
                      int* insertion);
int bsearch_index(int count, CtCompare compare, const void* key, void* const* ptrs);
// compare(key, element address).
int bsearch_elem_array(int count, CtCompare compare, int elsize, const void* key,
                       const void* elems, int* insertion);
int bsearch_elem_array_ud(int count, CtCompareUd compare, int elsize, const void* key,
                          const void* elems, int* insertion, void* extra);
int bsearch_elem_index(int count, CtCompare compare, int elsize, const void* key,
                       const void* elems);
// compare(user, element address); the lowest index comparing equal, or -1.
int bsearch_elem_first(int count, CtCompare compare, const void* user, const void* elems,
                       int elsize);
// ptrs: sorted pointers into base; compare(user, value). Hit index in base or -1.
int bsearch_indirect(int count, int (*compare)(const void* user, int value), const void* user,
                     const int* base, const int* const* ptrs);
int int_array_find_sorted(const int* values, int count, int key);
int uint_array_find_sorted(const unsigned* values, int count, unsigned key);
int int_array_index(const int* values, int key, int count);
int int_array_contains(const int* values, int key, int count);
// 1 when a value lies within the tolerance (index: the hit); else 0 with the
// insertion index. Tolerances of 1e-9 or less become 1e-9.
int real_bsearch_tol(int count, const double* values, double key, double tolerance, int* index);
int real_interval_index(int count, const double* values, double x);

// ---- Compares ----
int int_compare(int a, int b);
int int_ptr_compare(const void* a, const void* b);
int uint_compare(unsigned a, unsigned b);
int real_compare(const void* a, const void* b);  // two doubles by address
int real_compare_tol(double a, double b, double tolerance);
int real_compare_1e9(double a, double b);
int bytes_compare(const void* a, const void* b, int len);
int point_compare_tol(const void* a, const void* b);  // tolerance of sort_points_tol

// ---- Merging (A and B: expandable arrays by data pointer, may be null) ----
// Result: the first word of each output element (4 bytes, or a whole
// pointer for pointer-sized elements).
int merge_sorted_xarrays(const void* a, const void* b, CtCompare compare, void* result_holder);
// Result: pointers to the output elements; cmp_holder (may be null) receives
// the compare result of each output.
int merge_sorted_ptrs(const void* a, const void* b, CtCompareUd compare, void* user,
                      void* result_holder, void* cmp_holder);
void* merge_sorted_copy(const void* a, const void* b, CtCompareUd compare, void* user);
int xar_insert_sorted_unique(void* holder, const void* element, int elsize, CtCompare compare);
int real_xar_merge_tol(void* holder, const double* values, int count, double tolerance);

// ---- Integer sets (ascending int expandable arrays) ----
int int_xar_insert_sorted_opt(void* holder, int value, int unique, int* index);
int int_xar_insert_sorted(void* holder, int value);
int int_xar_remove_sorted(void* holder, int value);
int int_xar_find_sorted(const void* holder, int value);
int int_xar_contains(int value, const int* array);  // index or -1
int int_xar_has(int value, const int* array);
int int_xar_subset(const int* a, const int* b);
int int_xar_compare(const int* a, const int* b);
void int_xar_subtract_sorted(void* holder, const int* b);
void int_xar_intersect(const int* a, const int* b, void* result_holder);
int int_xar_intersects(const int* a, const int* b);
void int_xar_fill(int* array, int value);
int int_array_is_prefix(const int* a, const int* b);

// ---- Keyed function tables ----
typedef void (*CtFunc)();
struct FuncTabEntry {
  int32_t key;
  CtFunc func;
};
CtFunc functab_find(const FuncTabEntry* table, int key);
CtFunc get_func_from_functab(const FuncTabEntry* table, int key);
FuncTabEntry* functab_to_xar(const FuncTabEntry* list);
