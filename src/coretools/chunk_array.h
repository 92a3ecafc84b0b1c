// Chunked arrays: an expandable array of chunks, each an expandable array
// of the elements, lifting the byte limit of one array (XAR_MAX_BYTES).
// Every chunk but the last is full (XAR_MAX_BYTES / element size
// elements), so a global index splits into chunk and offset by one
// division. The first chunk always exists, possibly empty.
//
// The holder is the address of the variable holding the outer array's data
// pointer (as in xar.h). A chunked array has no lock.
#pragma once

#include "basictk/ctmemmgr/ct_sort.h"
#include "coretools/ptr_array.h"

enum { HAR_MAX_STEP_BYTES = 0x30000 };  // one growth step of a chunk at most

void* har_alloc(int elsize, int per_step);  // the outer data pointer
int har_count(const void* holder);
int har_chunk_max(const void* holder);      // elements per full chunk
int har_chunk_step(int elsize, int per_step);  // the capped step har_alloc uses
// Element address or null; chunk and offset (may be null) get -1 then.
void* har_locate(const void* holder, int index, int* chunk, int* offset);
// Appends n elements copied from source (zeroed when null); the last
// address written, null for n <= 0.
void* har_append(void* holder, int n, const void* source);
void* har_extend_one(void* holder);
void* har_last(const void* holder);
void har_shrink(void* holder, int n);
void har_resize(void* holder, int n);
void har_free(void* holder);
void har_apply_and_free(void* holder, ct_elem_fn fn);
void har_ptr_free_all(void* holder);
// New outer array stored in *dst_holder and returned; null for a null
// source.
void* har_copy(const void* src_holder, void* dst_holder);
void* har_ptr_deep_copy(const void* holder, ct_ptr_copy_fn copy);
void har_concat(void* dst_holder, const void* src_holder);
// Inserts a copy of *source at index (0..count); another index is reported
// and refused (null). The address of the inserted element.
void* har_insert(void* holder, int index, const void* source);
void har_remove(void* holder, int index, int n);
// New expandable array of n elements from start (step: its growth step, n
// when 0); null for bad arguments.
void* har_extract(const void* holder, int start, int n, int step);
// Chunked arrays of pointers, sorted by compare (as sort_ptr_array).
void har_ptr_sort(void* holder, CtCompare compare);
void har_ptr_sort_mt(void* holder, CtCompare compare);
// Sorts the elements; compare receives element addresses.
void har_sort_elems(void* holder, CtCompare compare, int elsize);
// compare(key, element address). 1 found / 0 not; the outputs (may be null)
// give the hit or the insertion point.
int har_bsearch(CtCompare compare, const void* key, const void* holder, int elsize, int* index,
                int* chunk, int* offset);
int har_bsearch_index(CtCompare compare, const void* key, const void* holder, int elsize, int* chunk,
                      int* offset);
// Merges two sorted chunked arrays (holders, either may hold null) into a
// chunked array of element pointers in *result_holder; equal elements are
// output once (A's). codes_holder (may be null) receives each compare
// result. The number of outputs.
int merge_sorted_harrays(const void* a_holder, const void* b_holder, CtCompareUd compare, void* user,
                         void* result_holder, void* codes_holder);
// The same, copied into a new chunked array of elements.
void* har_merge_copy(const void* a_holder, const void* b_holder, CtCompareUd compare, void* user);
