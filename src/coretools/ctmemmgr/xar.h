// Expandable arrays.
//
// An expandable array is one block: an 8-byte header, the elements, padding
// to a multiple of 8 and an 8-byte trailer. The program holds it by the
// pointer to its first element, so elements are indexed like a plain array.
// The "holder" is the variable that contains that pointer; operations that can
// grow take its address (any T** converts to void*) and rewrite it, because
// growing may move the block. A null holder content means "no array".
//
// Arrays live in the default zone (getmem blocks with the array mark) or in a
// numbered memory area (coretools/clump.h), which owns and frees them.
// Misuse (bad holder, damaged marks, invalid counts) ends the program through
// serious_error_exit; exhaustion raises error_break("Memory error.").
// An array has no lock; its owner guards it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

enum {
  XAR_MAX_BYTES = 2047984,  // largest element space of one array
  XAR_MAX_STEP = 8191,
  XAR_HEADER_MARK = 0x4858,   // "XH"
  XAR_TRAILER_MARK = 0x5458,  // "XT"
  XAR_DEFAULT_ZONE = -1,
  E_NO_SPACE = 65,
  E_INVALID_INPUT = 92,
};

// Creation: a new array of count zeroed elements of elsize bytes, growth step
// step. zone < 0: default zone; zone >= 0: that memory area. count 0 with
// step 0 gives null.
void* XAR_ALLOC(int zone, int count, int elsize, int step);
void* xar_alloc(int count, int elsize, int step);

// Core operations on a holder (address of the data-pointer variable).
void* XAR_EXTEND(void* holder, int n);                    // first new element
inline void* XAR_APPEND(void* holder, int n, const void* source);  // source may be null; below
void* XAR_SHRINK(void* holder, int n);  // new last element, null when empty
int XAR_RESIZE(void* holder, int n);
int xar_resize_checked(void* holder, int n);  // 0 or E_NO_SPACE
int XAR_COUNT(const void* holder);
void* XAR_LAST(const void* holder);
// Outputs may be null: element size, step, count, maximum count.
void XAR_PARAMS(const void* holder, int* elsize, int* step, int* count, int* max_count);
void* XAR_FREE(void* holder);  // returns holder; *holder becomes null
void* xar_insert(void* holder, int index, int n, const void* source);
void xar_remove(void* holder, int index, int n);
void XAR_REPLICATE(void* holder, int a, int b);  // copy of element a inserted at b
int xar_check_bad(const void* holder);           // 1 when unusable
int xar_max_elems(int elsize);

// Convenience operations.
void xar_alloc_or_resize(void* holder, int count, int elsize, int step);
void* xar_alloc_or_extend(void* holder, int n, int elsize, int step);
void* xar_alloc_or_append(void* holder, int n, int elsize, int step, const void* source);
void* xar_copy(const void* src_holder, void* dst_holder);  // dst_holder may be null
void xar_clone(const void* src_holder, int elsize, int step, void* dst_holder);
void xar_from_buffer(const void* buffer, int count, int elsize, int step, void* dst_holder);
void xar_concat(void* holder, const void* second);  // second: a data pointer
void xar_inject(void* holder, const void* second, int index);
void* xar_delete(void* holder, int index, int n, void* destination);
void xar_swap(void* array, int i, int j);  // array: a data pointer
int xar_move_elem(void* holder, int from, int to);  // 0 or E_INVALID_INPUT
void xar_fill_append(void* holder, int n, const void* element);
void xar_reverse(void* array);  // array: a data pointer
int xar_sort(void* holder, int (*compare)(const void*, const void*));

// Memory use of one array: element size, count, capacity, overhead bytes.
int debug_xar_hdr_memusage(const void* holder, int* elsize, int* count, int* capacity,
                           int* overhead);
// Checks a block start (header address) as an array; 1 when valid.
int xar_frame_info(const void* block_start, int* elsize, int* count, int* capacity);

// Block facts of an array by its data pointer: the trailer's zone field
// (-(1 + moves) in the default zone, else the area) and the whole block size.
int xar_zone(const void* array);
int xar_block_bytes(const void* array);

// Per-thread switches; each prints its new state when a debug code is set.
int xar_set_ext_ignore(int on);    // previous
int xar_ext_ignored();
int xar_set_reloc_ignore(int on);  // previous
int xar_reloc_ignored();

// Misuse / exhaustion reports of the array layer (also used by its peers).
// xar_fatal_error returns only when serious_error_exit does.
void xar_fatal_error(const char* operation, const char* problem);
void xar_memory_error(const char* operation, const char* problem);

// An expandable array of 4-byte ints written to a file-access object as
// label "[" values "]\n" (report_print_int_list); "<NULL>" / "<INVALID>"
// lines otherwise.
struct VykFile;
void report_print_int_xarray(VykFile* target, const char* label, const int* array);

// XAR_APPEND while the array has room for n more, as a vector's push_back:
// both marks are checked, the count raised and the elements copied in place.
// Everything else (growth, a source inside the array, n <= 0, a null or
// damaged array) takes xar_append_slow, which is XAR_APPEND in full.
void* xar_append_slow(void* holder, int n, const void* source);
inline void* XAR_APPEND(void* holder, int n, const void* source) {
  static_assert(std::endian::native == std::endian::little, "header and trailer read as words");
  char* data = holder && n > 0 ? *static_cast<char**>(holder) : nullptr;
  if (data) {
    uint64_t header;
    memcpy(&header, data - 8, sizeof header);
    const int64_t block = static_cast<int64_t>(header & ((1u << 19) - 1)) * 8;
    const int elsize = static_cast<int>((header >> 32) & 0xFFFF);
    char* trailer = data + block - 16;
    if ((header >> 48) == XAR_HEADER_MARK && elsize != 0 && block >= 16) {
      // Mark and count apart: a word load over the count just stored by the
      // previous append would wait for the store to reach the cache.
      uint16_t trailer_mark;
      int32_t count;
      memcpy(&trailer_mark, trailer, sizeof trailer_mark);
      memcpy(&count, trailer + 4, sizeof count);
      const int64_t used = int64_t{count} * elsize;
      const int64_t bytes = int64_t{n} * elsize;
      const auto at = reinterpret_cast<uintptr_t>(source);
      const auto lo = reinterpret_cast<uintptr_t>(data);
      if (trailer_mark == XAR_TRAILER_MARK && count >= 0 && used + bytes <= block - 16 &&
          (!source || at < lo || at >= lo + static_cast<uintptr_t>(used))) {
        const int32_t raised = count + n;
        memcpy(trailer + 4, &raised, sizeof raised);
        char* first = data + used;
        if (source) {
          // The usual element sizes as fixed moves, not a library call (the
          // other branches are dead for a source of one size).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
          if (bytes == 4) memcpy(first, source, 4);
          else if (bytes == 8) memcpy(first, source, 8);
          else memcpy(first, source, static_cast<size_t>(bytes));
#pragma GCC diagnostic pop
        }
        return first;
      }
    }
  }
  return xar_append_slow(holder, n, source);
}
