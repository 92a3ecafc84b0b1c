// Member measures shared by the walkers of both body encodings.
#pragma once

#include <cstdint>
#include <vector>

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

inline int64_t product(const int32_t* ext, int n) {
  int64_t p = 1;
  for (int i = 0; i < n; ++i) p *= ext[i];
  return p;
}

// Elements of dd_element_size an array in place has room for in its record.
inline int64_t room_in_place(const DD_TABLE* m) { return product(m->dims, declared_dims(m)); }

// Count and extents of an array member as written (strings in place: the
// capacity is not among them). Answers the number of extents. A length
// member never takes an array past its room in the record (in place) or
// the room its dictionary gives it (DD_ROOM_PTR), whatever it says.
inline int array_shape(DD_TABLE* rec, DD_TABLE* m, void* data, int32_t ext[4]) {
  ext[0] = ext[1] = ext[2] = ext[3] = 0;
  if (m->flags & (DD_XAR | DD_CHUNKED)) {
    void* holder = dd_field_address(m, data);
    if (!holder || !*static_cast<void**>(holder)) return 0;
    ext[0] = (m->flags & DD_XAR) ? XAR_COUNT(holder) : har_count(holder);
    return 1 + ugc_member_dims(m, ext);
  }
  ugc_get_effective_length(rec, m, data, ext);
  int64_t room = -1;
  if (m->flags & DD_COUNTED) room = room_in_place(m);
  else if (m->flags & DD_ROOM_PTR) room = dd_room(m, data);
  if (room >= 0 && ext[0] > room) ext[0] = static_cast<int32_t>(room);
  int n = 0;
  while (n < 4 && ext[n] > 0) ++n;
  if (is_string_in_place(m) && n > 1) --n;
  return n;
}

// The shape the writers and the compare walk take: an array through a
// pointer that has no storage has no elements, whatever its length says
// (a shape without its values could not be read back).
inline int stored_shape(DD_TABLE* rec, DD_TABLE* m, void* data, int32_t ext[4]) {
  if (m->flags & DD_PTR_ARRAY) {
    void* const* slot = static_cast<void* const*>(dd_field_address(m, data));
    if (!slot || !*slot) {
      ext[0] = ext[1] = ext[2] = ext[3] = 0;
      return 0;
    }
  }
  return array_shape(rec, m, data, ext);
}

// What a record's read gave the arrays with a length member that are
// reached through a pointer: the elements allocated for each, so that the
// length can be checked against them once all the record's fields are in
// (a file may give the length after the array, or give it again).
class CountedExtents {
 public:
  void note(const DD_TABLE* m, int64_t allocated) {
    for (Row& r : rows_)
      if (r.m == m || !r.m) {
        r = {m, allocated};
        return;
      }
    for (Row& r : more_)
      if (r.m == m) {
        r.n = allocated;
        return;
      }
    more_.push_back({m, allocated});
  }
  // -1: the read gave the member no storage.
  int64_t allocated(const DD_TABLE* m) const {
    for (const Row& r : rows_)
      if (r.m == m) return r.n;
    for (const Row& r : more_)
      if (r.m == m) return r.n;
    return -1;
  }

 private:
  struct Row {
    const DD_TABLE* m;
    int64_t n;
  };
  Row rows_[4] = {};
  std::vector<Row> more_;
};

// Ends a record's read (also one that failed, before the record is freed):
// each array with a length member gets a length no larger than what was
// allocated for it, else the read ends damaged (99, the reason naming the
// record, the length and both numbers) and the length is set to what was
// allocated. Elements allocated past a smaller length are released, so
// freeing the record by its length leaves nothing behind. An array
// through a pointer whose storage the read did not make is the caller's
// and left alone.
void settle_counted_arrays(ugc_file* f, DD_TABLE* rec, void* mem, const CountedExtents& counted);

// Releases what the elements from..to-1 of an array through a pointer own
// (records, strings through pointers), leaving them null; values own
// nothing. The array's own storage stays.
void release_array_elements(DD_TABLE* m, void* record, int64_t from, int64_t to);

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
