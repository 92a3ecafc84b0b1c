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
#include <type_traits>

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
// source may be null; inline, below
inline void* XAR_APPEND(void* holder, int n, const void* source);
void* XAR_SHRINK(void* holder, int n);  // new last element, null when empty
int XAR_RESIZE(void* holder, int n);
int xar_resize_checked(void* holder, int n);  // 0 or E_NO_SPACE
int XAR_COUNT(const void* holder);
void* XAR_LAST(const void* holder);
// Outputs may be null: element size, step, count, maximum count.
void XAR_PARAMS(const void* holder, int* elsize, int* step, int* count, int* max_count);
// Returns holder; *holder becomes null. Inline, below: only the array's
// pointer reaches the release, so a local holder stays a plain variable.
inline void* XAR_FREE(void* holder);
void xar_release(void* array);  // XAR_FREE of a holder that holds array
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
// A typed source whose object is the whole append is copied at its
// compile-time width; one element from a typed source has a path of its own
// (xar_append_one, below).
void* xar_append_slow(void* holder, int n, const void* source);

// An append's bytes into place: the usual element sizes as fixed moves, not
// a library call.
inline void xar_copy_in(char* first, const void* source, int64_t bytes) {
  if (bytes == 4) memcpy(first, source, 4);
  else if (bytes == 8) memcpy(first, source, 8);
  else memcpy(first, source, static_cast<size_t>(bytes));
}

// width: bytes of one source object when known at compile time, else 0.
template <size_t width>
inline void* xar_append_inline(void* holder, int n, const void* source) {
  static_assert(std::endian::native == std::endian::little, "header and trailer read as words");
  char* data = holder ? *static_cast<char**>(holder) : nullptr;
  if (data) [[likely]] {
    uint32_t word, high;  // units and step; element size and header mark
    memcpy(&word, data - 8, sizeof word);
    memcpy(&high, data - 4, sizeof high);
    const int64_t elsize = high & 0xFFFF;
    const int64_t bytes = int64_t{n} * elsize;
    // bytes == width (not 0) implies n > 0 and a nonzero element size; one
    // element of that width is one compare of the header's upper word.
    bool shape;
    if constexpr (width != 0)
      shape = (high >> 16) == XAR_HEADER_MARK && bytes == static_cast<int64_t>(width);
    else
      shape = (high >> 16) == XAR_HEADER_MARK && n > 0 && elsize != 0;
    if (shape) [[likely]] {
      char* trailer = data + int64_t{word & ((1u << 19) - 1)} * 8 - 16;
      // Below two units the trailer would lie in the header or just before
      // it (the allocator's own prefix, readable): its mark or the room
      // test below sends such a block to the full path.
      uint16_t trailer_mark;
      uint32_t count;  // unsigned: a negative count fails the room test
      memcpy(&trailer_mark, trailer, sizeof trailer_mark);
      memcpy(&count, trailer + 4, sizeof count);
      const uint64_t used = uint64_t{count} * static_cast<uint64_t>(elsize);
      const auto lo = reinterpret_cast<uintptr_t>(data);
      // One unsigned test for "source outside the elements" (null included).
      const bool outside = reinterpret_cast<uintptr_t>(source) - lo >= used;
      if (trailer_mark == XAR_TRAILER_MARK &&
          lo + used + static_cast<uint64_t>(bytes) <= reinterpret_cast<uintptr_t>(trailer) &&
          outside) [[likely]] {
        const uint32_t raised = count + static_cast<uint32_t>(n);
        memcpy(trailer + 4, &raised, sizeof raised);
        char* first = data + used;
        if (source) {
          if constexpr (width != 0)
            memcpy(first, source, width);
          else
            xar_copy_in(first, source, bytes);
        }
        return first;
      }
    }
  }
  return xar_append_slow(holder, n, source);
}

// One element from a typed source, the usual append of a variable. Neither
// the holder nor the source is handed to a called function: growth gets the
// array's pointer (and, for a source inside the array, the source's offset)
// and answers the new pointer, which is stored here. A holder and a source
// that are local variables therefore stay out of reach of every other store,
// and a loop of appends can keep them in registers. A scalar source is stored
// as its own type, which tells the optimiser that the element cannot be the
// header or the trailer: the array's elements are taken to be of the
// source's type (another type's bytes are appended through a const void*).
struct XarGrown {
  char* data;   // the array after growth
  char* first;  // its new element
};
// The growth of a one-element append, XAR_APPEND in full for it: data is the
// holder's content (checked here), inside_offset the source's offset in the
// elements or -1. A source inside is copied in before the answer; any other
// source is the caller's to copy.
XarGrown xar_append_one_slow(char* data, int64_t inside_offset);

template <class T>
constexpr bool xar_typed_store =
    ((std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) || std::is_pointer_v<T>) &&
    alignof(T) <= 8;

template <class T>
inline void* xar_append_one(void* holder, const T* source) {
  static_assert(std::endian::native == std::endian::little, "header and trailer read as words");
  if (!holder) return xar_append_slow(holder, 1, source);
  char*& slot = *static_cast<char**>(holder);
  char* data = slot;
  int64_t inside_offset = -1;
  if (data) [[likely]] {
    // The header as one word: units and step, element size, mark.
    const uint64_t head = *reinterpret_cast<const uint64_t*>(data - 8);
    const auto high = static_cast<uint32_t>(head >> 32);
    // Below two units the trailer would lie in the header or the allocator's
    // prefix before it (readable): its mark or the room test sends such a
    // block to the full path, which rejects it.
    char* trailer = data + int64_t{static_cast<uint32_t>(head) & ((1u << 19) - 1)} * 8 - 16;
    const auto lo = reinterpret_cast<uintptr_t>(data);
    const uint64_t offset = reinterpret_cast<uintptr_t>(source) - lo;  // null: outside
    // The trailer is read only behind a valid header mark.
    if (sizeof(T) <= 0xFFFF && high == ((uint32_t{XAR_HEADER_MARK} << 16) | (sizeof(T) & 0xFFFF)) &&
        *reinterpret_cast<const uint16_t*>(trailer) == XAR_TRAILER_MARK) [[likely]] {
      // Bytes before the trailer that the elements may fill; negative below
      // two units.
      const int64_t room = (trailer - data) - static_cast<int64_t>(sizeof(T));
      const uint32_t count = *reinterpret_cast<const uint32_t*>(trailer + 4);
      const uint64_t used = uint64_t{count} * sizeof(T);
      if (static_cast<int64_t>(used) <= room && offset >= used) [[likely]] {
        *reinterpret_cast<uint32_t*>(trailer + 4) = count + 1;
        char* first = data + used;
        if (source) {
          if constexpr (xar_typed_store<T>) {
            T value;
            memcpy(&value, source, sizeof value);
            *reinterpret_cast<T*>(first) = value;
          } else {
            memcpy(first, source, sizeof(T));
          }
        }
        return first;
      }
      if (offset < used) inside_offset = static_cast<int64_t>(offset);
    } else if ((high >> 16) == XAR_HEADER_MARK) {
      const uint32_t count = *reinterpret_cast<const uint32_t*>(trailer + 4);
      if (offset < uint64_t{count} * (high & 0xFFFF)) inside_offset = static_cast<int64_t>(offset);
    }
  }
  const XarGrown grown = xar_append_one_slow(data, inside_offset);
  slot = grown.data;
  if (source && inside_offset < 0)
    memcpy(grown.first, source, *reinterpret_cast<const uint16_t*>(grown.data - 4));
  return grown.first;
}

inline void* XAR_FREE(void* holder) {
  if (!holder) {
    xar_release(nullptr);  // reports the invalid holder
    return holder;
  }
  void*& slot = *static_cast<void**>(holder);
  if (slot) xar_release(slot);
  slot = nullptr;
  return holder;
}

inline void* XAR_APPEND(void* holder, int n, const void* source) {
  return xar_append_inline<0>(holder, n, source);
}
template <class T>
  requires std::is_object_v<T> && requires { sizeof(T); }
inline void* XAR_APPEND(void* holder, int n, const T* source) {
  if (n == 1) return xar_append_one(holder, source);
  return xar_append_inline<sizeof(T)>(holder, n, source);
}
