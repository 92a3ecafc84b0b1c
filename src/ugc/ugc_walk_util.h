// Member measures shared by the walkers of both body encodings.
#pragma once

#include <cstdint>

#include "coretools/chunk_array.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_dl_block.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_walk.h"

namespace ugc_walk_util {

// A read hook that met data it cannot accept answers UGC_READ_FAULT: the
// read ends as after a report of the reader's own.
inline void hook_status(const char* hook, int rc) {
  if (rc == UGC_READ_FAULT) ugc_readstruct_crash_wrapper(hook, "corrupt data encountered");
}

inline bool is_value_kind(const DD_TABLE* m) { return dd_kind(m) != DD_RECORD; }
inline bool is_string(const DD_TABLE* m) { return dd_kind(m) == DD_STRING || dd_kind(m) == DD_WSTRING; }
inline bool is_string_ptr(const DD_TABLE* m) { return is_string(m) && (m->flags & DD_POINTER); }
inline bool is_string_in_place(const DD_TABLE* m) { return is_string(m) && !(m->flags & DD_POINTER); }

inline int declared_dims(const DD_TABLE* m) {
  int n = 0;
  while (n < 4 && m->dims[n]) ++n;
  return n;
}

// An in-place string whose only extent is its capacity is one value.
inline bool is_single_string(const DD_TABLE* m) {
  return is_string_in_place(m) && (m->flags & DD_FIXED) && declared_dims(m) <= 1;
}

inline bool is_array(const DD_TABLE* m) { return (m->flags & DD_ANY_ARRAY) && !is_single_string(m); }

inline int string_capacity(const DD_TABLE* m) {
  int n = declared_dims(m);
  return n > 0 ? m->dims[n - 1] : 1;
}

inline void* allocate_record(const DD_TABLE* target, const DD_TABLE* entry) {
  // A variant's alternative is the record carved, not the member holding it.
  if ((entry->flags | target->flags) & DD_DL_POOL)
    return ugc_get_dl_block_size(const_cast<DD_TABLE*>((entry->flags & DD_VARIANT) ? target : entry), nullptr);
  int size = target->size > 0 ? target->size : 1;
  if (entry->allocator) return entry->allocator(size);
  if (target->allocator) return target->allocator(size);
  return getmem(size);
}

// Runs the entry's prepare hook; one with DD_PREPARE_ONCE runs once per walk
// generation of the file.
void run_prepare(DD_TABLE* e, ugc_file* f);

// Starts a top-level operation on the file: counts the pass (ugc_settings.h)
// and begins a new walk generation of the file.
void new_walk_generation(ugc_file* f, int pass);

// Count and extents of an array member as written (strings in place: the
// capacity is not among them). Answers the number of extents.
inline int array_shape(DD_TABLE* rec, DD_TABLE* m, void* data, int32_t ext[4]) {
  ext[0] = ext[1] = ext[2] = ext[3] = 0;
  if (m->flags & (DD_XAR | DD_CHUNKED)) {
    void* holder = dd_field_address(m, data);
    if (!holder || !*static_cast<void**>(holder)) return 0;
    ext[0] = (m->flags & DD_XAR) ? XAR_COUNT(holder) : har_count(holder);
    return 1 + ugc_member_dims(m, ext);
  }
  ugc_get_effective_length(rec, m, data, ext);
  int n = 0;
  while (n < 4 && ext[n] > 0) ++n;
  if (is_string_in_place(m) && n > 1) --n;
  return n;
}

inline int64_t product(const int32_t* ext, int n) {
  int64_t p = 1;
  for (int i = 0; i < n; ++i) p *= ext[i];
  return p;
}

inline bool shape_ok(const DD_TABLE* m, int32_t* ext, int nd) {
  for (int i = 0; i < nd; ++i)
    if (ext[i] < 0) return false;
  int64_t total = product(ext, nd);
  if (total > UGC_MAX_ELEMENTS) return false;
  int64_t width = is_string_in_place(m) ? int64_t(string_capacity(m)) * dd_kind_size(dd_kind(m))
                                        : dd_element_size(m);
  if (m->flags & DD_XAR) {
    int64_t el = dd_element_size(m);
    if (el > 0 && total * el > XAR_MAX_BYTES) return false;
  }
  return total * (width > 0 ? width : 1) <= (int64_t(1) << 30);
}

}  // namespace ugc_walk_util
