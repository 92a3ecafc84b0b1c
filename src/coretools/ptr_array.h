// Arrays of pointers, strings and structures: expandable arrays (xar.h)
// whose elements own something, with the per-element copy and release
// steps folded in.
//
// Holders are addresses of the variables that hold an array's data pointer
// (as in xar.h). Arrays of pointers hold getmem blocks (null elements are
// allowed and skipped); arrays of strings hold getmem strings. The
// keep-pointers switch (ctmemmgr.h) decides whether release steps clear what
// they released.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"

// Receives the address of an element (or of a copy of one).
typedef void (*ct_elem_fn)(void* element);
// Receives a source and a destination element address.
typedef void (*ct_elem_copy_fn)(const void* src, void* dst);
// Makes a new owned value from an old one (for deep copies).
typedef void* (*ct_ptr_copy_fn)(const void* p);
typedef void* (*ct_ptr_map_fn)(void* p);

// A (block, word) element of xar_pairs_free.
struct xar_block_pair {
  void* block;
  intptr_t word;
};

// ---- arrays of arrays ----
void* xar_of_xar_copy(const void* holder);  // new outer array; null for a null source
void xar_of_xar_free(void* holder);
void xar_of_xar_clear(void* holder);
void xar_pairs_free(void* holder);

// ---- arrays of pointers ----
// fn on the address of a copy of each non-null element, then the array is
// emptied unless keep-pointers is on.
void xar_apply(void* holder, ct_elem_fn fn);
void xar_apply_and_free(void* holder, ct_elem_fn fn);
void xar_ptr_clear(void* holder);
void xar_ptr_free_all(void* holder);
void xar_ptr_remove_with(void* holder, int index, int n, ct_elem_fn fn);
void xar_ptr_remove(void* holder, int index, int n);
void* xar_ptr_deep_copy(const void* holder, ct_ptr_copy_fn copy);
void* xar_ptr_copy_blocks(const void* holder, int bytes);
// Extends by n; new element i = fn(values[i]).
void xar_ptr_append_mapped(void* holder, int n, void* const* values, ct_ptr_map_fn fn);
// Appends source's elements (source: a data pointer), each through fn.
void xar_ptr_concat_mapped(void* holder, const void* source, ct_ptr_map_fn fn);
void xar_ptr_alloc_or_resize(void* holder, int n, int step, ct_ptr_map_fn make, ct_elem_fn fn);
void xar_ptr_free_offsprings(void* holder, ct_elem_fn fn);
void xar_ptr_free(void* holder, ct_elem_fn fn);
// fn on *pp when both exist, then rlsmem_and_null(pp).
void ptr_release_with(void* pp, ct_elem_fn fn);
void xar_ptr_release(void* holder);
void xar_blocks_free(void* holder);

// ---- arrays of strings ----
void str_xar_set(const char* const* strings, int count, char*** holder);
void wstr_xar_set(const wchar16* const* strings, int count, wchar16*** holder);
void resize_string_xarray(void* holder, int n);
void wstr_xar_copy_range(wchar16** const* src_holder, wchar16*** dst_holder, int step, int first,
                         int last);
void wstr_xar_copy(wchar16** const* src_holder, wchar16*** dst_holder, int step);
void str_to_wstr_append(const char* const* strings, int count, wchar16*** holder);
void wstr_to_str_append(const wchar16* const* strings, int count, char*** holder);

// ---- arrays of structures ----
enum { STR_MAX_RECORD = 20480 };
// Copies len bytes into dst or a new getmem block; null on a parameter error.
void* str_alloc_or_copy(const void* src, int len, void* dst);
void xar_str_free(void* holder, ct_elem_fn fn);
void xar_str_delete(void* holder, int index, int n, ct_elem_fn fn);
void xar_str_alloc_or_resize(void* holder, int count, int elsize, int step, ct_elem_fn fn);
// The destination's new count, 0 for a null source, -1 on a parameter error.
int xar_str_copy(const void* src_holder, void* dst_holder, int step, ct_elem_copy_fn copy);
int array_to_xar_str_copy(const void* array, int count, int elsize, int step, void* dst_holder,
                          ct_elem_copy_fn copy);
