// Primitive attribute arrays: sizes, packing, unpacking and the per-item form.
#include "tvr/tvrtoolkit/scene/tvr_primattr.h"

#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/parts/zom_parts.h"
#include "tvr/tvrtoolkit/core/tvr_memmgr.h"

namespace {

// What one element of an attribute belongs to. It decides the count in elements() and
// item_elements(), and kSet slots hold one word instead of an array, so the walks handle them in a
// branch of their own.
enum Basis { kVertex, kEdge, kSet };

// One attribute in packing order. comps: floats (or doubles) per vertex,
// 0 for 32-bit words. back: stored as its front twin under 0x10000.
struct Slot {
  uint32_t bit;
  Basis basis;
  int comps;
  bool back;
};
// The order here is the layout of the offset table. Packers and readers both walk this list and
// count an index k over the slots that are present, so moving a row would make existing records
// read the wrong arrays.
constexpr Slot kSlots[] = {
    {TVR_ATT_POSITIONS, kVertex, 3, false},  // or the interleaved array, see slot_of
    {TVR_ATT_FRONT_UV, kVertex, 2, false},
    {TVR_ATT_BACK_UV, kVertex, 2, true},
    {TVR_ATT_FRONT_COLORS, kVertex, 0, false},
    {TVR_ATT_BACK_COLORS, kVertex, 0, true},
    {TVR_ATT_EDGE_TYPES, kEdge, 0, false},
    {TVR_ATT_EDGE_VALUES2, kEdge, 0, false},
    {TVR_ATT_FRONT_SURFACE_COLOR, kSet, 0, false},
    {TVR_ATT_BACK_SURFACE_COLOR, kSet, 0, true},
};

// Either bit alone means that the first slot holds six floats per vertex instead of three.
constexpr uint32_t kInterleaved = TVR_ATT_NORMALS | TVR_ATT_NORMALS_IGNORED;

// Whether the slot is present under flags, and its components.
bool present(const Slot& s, uint32_t flags, int* comps) {
  *comps = s.comps;
  // The first slot stands for two layouts. Plain positions win when both kinds of flag are set,
  // and *comps then tells float_field and item_field which member to use: 3 for positions, 6 for
  // interleaved.
  if (s.bit == TVR_ATT_POSITIONS) {
    if (flags & TVR_ATT_POSITIONS) return true;
    *comps = 6;
    return (flags & kInterleaved) != 0;
  }
  return (flags & s.bit) != 0;
}

// True only for a back slot under the directive. Such a slot still takes a table entry, but no
// data of its own.
bool shared_back(const Slot& s, uint32_t directives) {
  return s.back && (directives & TVR_DIR_BACK_AS_FRONT);
}

// Rounds up to the next multiple of 8: 12 gives 19 / 8 * 8 = 16, and 16 stays 16.
int64_t round8(int64_t n) { return (n + 7) / 8 * 8; }

// Elements of a slot over a set: vertices, edges or 1.
int64_t elements(const Slot& s, int64_t vertices, int64_t edges) {
  return s.basis == kVertex ? vertices : s.basis == kEdge ? edges : 1;
}
// Bytes of one element in the packed form: 3 components take 12, 6 take 24, 2 take 8, and a 32-bit
// word (comps 0) takes 4.
int64_t element_bytes(int comps) { return comps ? 4 * comps : 4; }

// Address of the member that holds a slot's array, so that one loop over kSlots can read, set or
// free them all. Surface colours have no array and give null, so callers must branch off kSet
// slots before they dereference the result.
void** float_field(TvrStripAttributes* sa, uint32_t bit, int comps) {
  switch (bit) {
    case TVR_ATT_POSITIONS:
      return comps == 3 ? reinterpret_cast<void**>(&sa->positions)
                        : reinterpret_cast<void**>(&sa->interleaved);
    case TVR_ATT_FRONT_UV: return reinterpret_cast<void**>(&sa->front_uv);
    case TVR_ATT_BACK_UV: return reinterpret_cast<void**>(&sa->back_uv);
    case TVR_ATT_FRONT_COLORS: return reinterpret_cast<void**>(&sa->front_colors);
    case TVR_ATT_BACK_COLORS: return reinterpret_cast<void**>(&sa->back_colors);
    case TVR_ATT_EDGE_TYPES: return reinterpret_cast<void**>(&sa->edge_types);
    case TVR_ATT_EDGE_VALUES2: return reinterpret_cast<void**>(&sa->edge_values2);
    default: return nullptr;
  }
}
// For kSet slots only: every bit other than the front colour's selects the back colour.
uint32_t* set_word(TvrStripAttributes* sa, uint32_t bit) {
  return bit == TVR_ATT_FRONT_SURFACE_COLOR ? &sa->front_surface_color : &sa->back_surface_color;
}

// The per-item twin of float_field: the member holds an array of pointers, one per strip or
// polyline, hence one more level of indirection. It too gives null for the surface colours.
void*** item_field(TvrPrimAttrArray* aa, uint32_t bit, int comps) {
  switch (bit) {
    case TVR_ATT_POSITIONS:
      return comps == 3 ? reinterpret_cast<void***>(&aa->positions)
                        : reinterpret_cast<void***>(&aa->interleaved);
    case TVR_ATT_FRONT_UV: return reinterpret_cast<void***>(&aa->front_uv);
    case TVR_ATT_BACK_UV: return reinterpret_cast<void***>(&aa->back_uv);
    case TVR_ATT_FRONT_COLORS: return reinterpret_cast<void***>(&aa->front_colors);
    case TVR_ATT_BACK_COLORS: return reinterpret_cast<void***>(&aa->back_colors);
    case TVR_ATT_EDGE_TYPES: return reinterpret_cast<void***>(&aa->edge_types);
    case TVR_ATT_EDGE_VALUES2: return reinterpret_cast<void***>(&aa->edge_values2);
    default: return nullptr;
  }
}
uint32_t* item_set_word(TvrPrimAttrArray* aa, uint32_t bit) {
  return bit == TVR_ATT_FRONT_SURFACE_COLOR ? &aa->front_surface_color : &aa->back_surface_color;
}

// Negative counts add nothing, so a bad strip cannot shrink the total that sizes the arrays. The
// sum is 64-bit because many 32-bit counts can exceed 32 bits.
int64_t total_vertices(int32_t n, const int32_t* counts) {
  int64_t v = 0;
  for (int32_t i = 0; i < n; ++i) v += counts[i] > 0 ? counts[i] : 0;
  return v;
}
// Edges must be summed strip by strip, as each strip loses 3: counts 4 and 5 give 5 + 7 = 12,
// while one strip of 9 vertices would give 15.
int64_t total_edges(int32_t n, const int32_t* counts) {
  int64_t e = 0;
  for (int32_t i = 0; i < n; ++i) e += itvrStripEdgeCount(counts[i]);
  return e;
}
// Elements of one strip or polyline. Negative counts become 0 as in total_vertices, so the
// per-item steps add up to the same length as the whole array.
int64_t item_elements(const Slot& s, int32_t count) {
  if (count < 0) count = 0;
  return s.basis == kVertex ? count : s.basis == kEdge ? itvrStripEdgeCount(count) : 1;
}

// f(i, count) for each strip of a set, the counts taken from its running
// sums (a sum below the one before gives a negative count). Each count
// comes from the two sums alone, with nothing carried from one strip to
// the next: a set may have millions of strips, walked on every frame.
template <class F>
void each_strip_count(const TvrTriStripSet* set, F&& f) {
  // The sums are cumulative: 5, 9, 12 stand for strips of 5, 4 and 3 vertices. The subtraction is
  // unsigned and wraps, so 9 followed by 5 becomes -4 after the cast.
  const uint32_t* accum = set->p_accum_set_size;
  if (set->n_strips > 0) f(0, static_cast<int32_t>(accum[0]));
  for (int32_t i = 1; i < set->n_strips; ++i) f(i, static_cast<int32_t>(accum[i] - accum[i - 1]));
}

// Entry k's array: in the record, or (the first entry) in the block
// `first` when that is given.
const char* entry_array(const char* record, const uint32_t* table, const void* first, int k) {
  return k == 0 && first ? static_cast<const char*>(first) : record + table[k];
}

// A new block the caller owns, or null when there is nothing to store. With a null src the block
// is only allocated, and the caller fills it.
void* copy_block(const void* src, int64_t bytes) {
  if (bytes <= 0) return nullptr;
  void* p = getmem(static_cast<int>(bytes));
  if (src) memcpy(p, src, static_cast<size_t>(bytes));
  return p;
}

}  // namespace

TvrStatus itvrStripAttributesSize(const TvrStripAttributes* sa, int32_t vertices, int32_t strips,
                                  const int32_t* counts, int32_t* table_bytes, int32_t* data_bytes,
                                  int32_t* entries) {
  // A null counts is accepted only when there are no strips, since total_edges would read it
  // otherwise.
  if (!sa || vertices < 0 || strips < 0 || (strips > 0 && !counts)) return TVR_INVALID;
  return itvrStripAttributesSizeOfEdges(sa, vertices, total_edges(strips, counts), table_bytes,
                                        data_bytes, entries);
}

TvrStatus itvrStripAttributesSizeOfEdges(const TvrStripAttributes* sa, int32_t vertices,
                                         int64_t edges, int32_t* table_bytes, int32_t* data_bytes,
                                         int32_t* entries) {
  if (!sa || vertices < 0 || edges < 0) return TVR_INVALID;
  // Summed in 64 bits and compared with the limit before narrowing, so an oversized set is refused
  // instead of wrapping to a small size.
  int64_t data = 0, k = 0;
  for (const Slot& s : kSlots) {
    int comps = 0;
    if (!present(s, sa->flags, &comps)) continue;
    // Counted before the shared test, because a shared back slot needs a table entry even though
    // it adds no data.
    ++k;
    if (shared_back(s, sa->directives)) continue;
    // Example: one strip of 4 vertices with positions and edge types has 5 edges, so the data is
    // 48 + round8(20) = 72 bytes, with 2 entries and an 8-byte table.
    data += s.basis == kSet ? 8 : round8(elements(s, vertices, edges) * element_bytes(comps));
  }
  // On refusal none of the outputs is written. Each output pointer may be null when the caller
  // does not need that value.
  if (data > TVR_MEM_LARGEST_BLOCK) return TVR_INVALID;
  if (table_bytes) *table_bytes = static_cast<int32_t>(4 * k);
  if (data_bytes) *data_bytes = static_cast<int32_t>(data);
  if (entries) *entries = static_cast<int32_t>(k);
  return TVR_OK;
}

void itvrStripAttributesPack(const TvrStripAttributes* sa, void* record, uint32_t* table,
                             char* data, int32_t vertices, int32_t strips, const int32_t* counts) {
  itvrStripAttributesPackCorners(sa, record, table, data, vertices, total_edges(strips, counts),
                                 false, false);
}

namespace {

// Per-vertex data of separate triangles with each triangle's second and
// third vertex swapped, written straight to its place (one pass). The
// element's size is a constant of each instance, so that the copies are
// moves of registers, not library calls.
template <size_t Element>
void copy_swapped_as(char* to, const char* from, int64_t vertices) {
  // Only whole triangles are swapped. With 7 vertices the source order becomes 0 2 1 3 5 4, and
  // the seventh is copied as it stands after the loop. The two arrays must not overlap.
  const int64_t whole = vertices / 3 * 3;
  for (int64_t v = 0; v < whole; v += 3, to += 3 * Element, from += 3 * Element) {
    memcpy(to, from, Element);
    memcpy(to + Element, from + 2 * Element, Element);
    memcpy(to + 2 * Element, from + Element, Element);
  }
  memcpy(to, from, static_cast<size_t>(vertices - whole) * Element);
}

// A large array is copied in parts at once: one thread's copy of tens of
// megabytes is several milliseconds of a large set's load.
constexpr size_t kCopyPartsMin = size_t{8} << 20;
constexpr int kCopyParts = 8;
void copy_array(char* to, const char* from, size_t bytes) {
  if (bytes < kCopyPartsMin) {
    memcpy(to, from, bytes);
    return;
  }
  // The parts are disjoint, so they can run in any order. The last one runs to the end and takes
  // the remainder of the division: 8388611 bytes make seven parts of 1048576 and a last one of
  // 1048579.
  zom_run_parts(kCopyParts, [=](int i) {
    const size_t first = bytes / kCopyParts * i, last = i == kCopyParts - 1 ? bytes : bytes / kCopyParts * (i + 1);
    memcpy(to + first, from + first, last - first);
  });
}

// Edge types made straight into the record by the holder's fill; a large
// set's in parts at once (the fill does more than a copy: from a smaller
// size on).
constexpr int64_t kFillPartsMin = 3 << 16;
void fill_edge_types(const TvrStripAttributes* sa, char* to, int64_t edges) {
  auto* out = reinterpret_cast<int32_t*>(to);
  // The fill gets a half-open range of edges and a pointer to the place of the range's first edge,
  // not to the start of the array.
  if (edges < kFillPartsMin) return sa->edge_types_fill(sa->edge_types_from, out, 0, edges);
  zom_run_parts(kCopyParts, [=](int i) {
    // Multiplying before dividing makes one part's end the next part's start, so no edge is missed
    // or written twice. The fill must therefore cope with calls for separate ranges at the same
    // time.
    const int64_t first = edges * i / kCopyParts, last = edges * (i + 1) / kCopyParts;
    sa->edge_types_fill(sa->edge_types_from, out + first, first, last);
  });
}

void copy_swapped(char* to, const char* from, int64_t vertices, size_t element) {
  // The cases are the sizes element_bytes can return for vertex slots. A new slot with another
  // size needs its own case here, or it would be copied as 4-byte words.
  switch (element) {
    case 24: return copy_swapped_as<24>(to, from, vertices);  // interleaved
    case 12: return copy_swapped_as<12>(to, from, vertices);  // positions
    case 8: return copy_swapped_as<8>(to, from, vertices);    // coordinates
    default: return copy_swapped_as<4>(to, from, vertices);   // colours
  }
}

}  // namespace

// Walks the slots in the same order and with the same flags as the size call, so a table and data
// area sized there are large enough. Offsets are relative to record, which keeps them valid when
// the record is moved as a whole.
void itvrStripAttributesPackCorners(const TvrStripAttributes* sa, void* record, uint32_t* table,
                                    char* data, int32_t vertices, int64_t edges,
                                    bool swapped_corners, bool vertices_outside) {
  // The cast only lets float_field and set_word be reused; the source is read and not changed.
  auto* self = const_cast<TvrStripAttributes*>(sa);
  char* base = static_cast<char*>(record);
  int k = 0;
  for (const Slot& s : kSlots) {
    int comps = 0;
    if (!present(s, sa->flags, &comps)) continue;
    // The first slot present keeps its table entry so that later indexes do not shift. Its 0 is no
    // usable offset: readers must pass the separate block as `first`, as itvrStripAttributesOfSet
    // does.
    if (k == 0 && vertices_outside) {
      table[k++] = 0;
      continue;
    }
    if (shared_back(s, sa->directives)) {
      // Repeating the previous offset works because each back slot directly follows its front twin
      // in kSlots. The test on k keeps table[-1] from being read when nothing precedes it.
      table[k] = k > 0 ? table[k - 1] : static_cast<uint32_t>(data - base);
      ++k;
      continue;
    }
    table[k++] = static_cast<uint32_t>(data - base);
    if (s.basis == kSet) {
      uint32_t w = *set_word(self, s.bit);
      memcpy(data, &w, 4);
      data += 4;
      continue;
    }
    size_t bytes = static_cast<size_t>(elements(s, vertices, edges) * element_bytes(comps));
    const void* src = *float_field(self, s.bit, comps);
    // The fill comes first, so with it set the edge_types pointer is not used. Swapping applies to
    // per-vertex arrays alone; edge arrays are copied in their own order.
    if (s.bit == TVR_ATT_EDGE_TYPES && sa->edge_types_fill)
      fill_edge_types(sa, data, edges);
    else if (src && swapped_corners && s.basis == kVertex)
      copy_swapped(data, static_cast<const char*>(src), vertices,
                   static_cast<size_t>(element_bytes(comps)));
    else if (src)
      copy_array(data, static_cast<const char*>(src), bytes);
    else
      memset(data, 0, bytes);
    // Arrays lie end to end with their exact length. The size call rounds each one up, so its
    // figure is an upper bound on what is written here.
    data += bytes;
  }
}

namespace {

// The record's arrays as strip attributes: private copies, or (copy false)
// pointers into the record. first: where the first entry's array lives
// when not in the record.
TvrStatus from_record(const void* record, const uint32_t* table, const void* first,
                      uint32_t directives, uint32_t flags, int64_t vertices, int64_t edges,
                      TvrStripAttributes* out, bool copy) {
  if (!record || !table || !out) return TVR_FAILED;
  // Zeroed first so that every array the flags do not name is null.
  memset(out, 0, sizeof *out);
  out->directives = directives;
  out->flags = flags;
  const char* base = static_cast<const char*>(record);
  int k = 0;
  for (const Slot& s : kSlots) {
    int comps = 0;
    if (!present(s, flags, &comps)) continue;
    // k must advance for every present slot, shared or not. Flags other than those used for
    // packing would shift each later entry to a wrong array.
    const char* src = entry_array(base, table, first, k++);
    if (s.basis == kSet) {
      memcpy(set_word(out, s.bit), src, 4);
      continue;
    }
    // A shared back entry leads to the same bytes as its front, and with copy set it gets a second
    // block of its own. That lets itvrStripAttributesFree release both without freeing one block
    // twice.
    const int64_t bytes = elements(s, vertices, edges) * element_bytes(comps);
    *float_field(out, s.bit, comps) =
        copy ? copy_block(src, bytes) : bytes > 0 ? const_cast<char*>(src) : nullptr;
  }
  return TVR_OK;
}

}  // namespace

TvrStatus itvrStripAttributesFromRecord(const void* record, const uint32_t* table,
                                        uint32_t directives, uint32_t flags, int32_t strips,
                                        const int32_t* counts, TvrStripAttributes* out) {
  return from_record(record, table, nullptr, directives, flags, total_vertices(strips, counts),
                     total_edges(strips, counts), out, true);
}

TvrStatus itvrStripAttributesOfSet(const TvrTriStripSet* set, int32_t strips,
                                   const int32_t* counts, bool copy, TvrStripAttributes* out) {
  // Checked here because the set is dereferenced for its offsets and flags before from_record can
  // test it.
  if (!set) return TVR_FAILED;
  int64_t vertices = 0, edges = 0;
  if (counts) {
    vertices = total_vertices(strips, counts);
    edges = total_edges(strips, counts);
  } else {
    // The strips argument is not used on this path; the set's own n_strips rules. The one-strip
    // totals apply the same handling of negative counts as the branch above, without an array of
    // counts being built.
    each_strip_count(set, [&](int32_t, int32_t count) {
      vertices += total_vertices(1, &count);
      edges += total_edges(1, &count);
    });
  }
  return from_record(set, tvrTriStripOffsets(set), set->vertex_block, set->coloring_directives,
                     set->oa_bit_mask, vertices, edges, out, copy);
}

// Relies on sa->flags being those the arrays were made with, since they pick the members to free.
// Do not call it on attributes read in place (copy false), whose pointers lead into the record.
void itvrStripAttributesFree(TvrStripAttributes* sa) {
  if (!sa) return;
  for (const Slot& s : kSlots) {
    int comps = 0;
    if (s.basis == kSet || !present(s, sa->flags, &comps)) continue;
    rlsmem_and_null(float_field(sa, s.bit, comps));
  }
}

TvrStatus itvrStripAttributesFromAttrArray(const TvrPrimAttrArray* aa, int32_t items,
                                           const int32_t* counts, TvrStripAttributes* out) {
  if (!aa || !out || items < 0 || (items > 0 && !counts)) return TVR_FAILED;
  memset(out, 0, sizeof *out);
  out->directives = aa->directives;
  out->flags = aa->flags;
  auto* src = const_cast<TvrPrimAttrArray*>(aa);
  int64_t vertices = total_vertices(items, counts);
  int64_t edges = total_edges(items, counts);
  for (const Slot& s : kSlots) {
    int comps = 0;
    // The skipped back arrays stay null from the memset, although their flags remain set in the
    // result.
    if (!present(s, aa->flags, &comps) || shared_back(s, aa->directives)) continue;
    if (s.basis == kSet) {
      *set_word(out, s.bit) = *item_set_word(src, s.bit);
      continue;
    }
    int64_t bytes = elements(s, vertices, edges) * element_bytes(comps);
    // The limit is tested for each array before the length is narrowed to int for getmem. Arrays
    // already made are released, and the members not reached yet are still null.
    if (bytes > TVR_MEM_LARGEST_BLOCK) {
      itvrStripAttributesFree(out);
      return TVR_INVALID;
    }
    void* dst = copy_block(nullptr, bytes);
    *float_field(out, s.bit, comps) = dst;
    void** item_ptrs = *item_field(src, s.bit, comps);
    char* at = static_cast<char*>(dst);
    for (int32_t i = 0; i < items; ++i) {
      int64_t n = item_elements(s, counts[i]);
      const void* item = item_ptrs ? item_ptrs[i] : nullptr;
      // Items hold doubles and strip attributes hold floats, so component slots are converted one
      // value at a time. Slots of 32-bit words have the same form on both sides and are copied.
      if (comps) {
        auto* f = reinterpret_cast<float*>(at);
        const auto* d = static_cast<const double*>(item);
        for (int64_t j = 0; item && j < n * comps; ++j) f[j] = static_cast<float>(d[j]);
      } else if (item) {
        memcpy(at, item, static_cast<size_t>(4 * n));
      }
      // Moves on even when the item is null, so the following items keep their places in the
      // joined array.
      at += n * element_bytes(comps);
    }
  }
  return TVR_OK;
}

namespace {

TvrStatus attr_array_from(const void* record, const uint32_t* table, const void* first,
                          uint32_t directives, uint32_t flags, int32_t items,
                          const int32_t* counts, TvrPrimAttrArray* out) {
  if (!record || !table || !out || items < 0 || (items > 0 && !counts)) return TVR_FAILED;
  memset(out, 0, sizeof *out);
  const uint32_t stored_flags = flags;
  // The result names the interleaved arrays with the one normals flag. present() treats both flags
  // alike, so itvrPrimAttrArrayFree still finds the arrays under the changed flags.
  if (flags & TVR_ATT_NORMALS_IGNORED) flags = (flags & ~TVR_ATT_NORMALS_IGNORED) | TVR_ATT_NORMALS;
  out->directives = directives;
  out->flags = flags;
  const char* base = static_cast<const char*>(record);
  int k = 0;
  for (const Slot& s : kSlots) {
    int comps = 0;
    if (!present(s, stored_flags, &comps)) continue;
    const char* src = entry_array(base, table, first, k++);
    if (s.basis == kSet) {
      memcpy(item_set_word(out, s.bit), src, 4);
      continue;
    }
    // One pointer per item. The block belongs to the result, as does each array it points to.
    void** ptrs = items > 0 ? static_cast<void**>(getmem(static_cast<int>(items * sizeof(void*))))
                            : nullptr;
    *item_field(out, s.bit, comps) = ptrs;
    for (int32_t i = 0; i < items; ++i) {
      int64_t n = item_elements(s, counts[i]);
      if (comps) {
        // Widening doubles the size: a strip of 4 vertices with positions reads 48 bytes and gets
        // a block of 96. An empty item gets a null pointer and the loop does not run.
        auto* d = static_cast<double*>(copy_block(nullptr, n * comps * 8));
        const auto* f = reinterpret_cast<const float*>(src);
        for (int64_t j = 0; j < n * comps; ++j) d[j] = f[j];
        ptrs[i] = d;
      } else {
        ptrs[i] = copy_block(src, 4 * n);
      }
      // Steps by the packed float size, not by the size of the doubles just written.
      src += n * element_bytes(comps);
    }
  }
  return TVR_OK;
}

}  // namespace

TvrStatus itvrPrimAttrArrayFromRecord(const void* record, const uint32_t* table,
                                      uint32_t directives, uint32_t flags, int32_t items,
                                      const int32_t* counts, TvrPrimAttrArray* out) {
  return attr_array_from(record, table, nullptr, directives, flags, items, counts, out);
}

// items must be the count the array was built with: a smaller one leaves item blocks behind, and a
// larger one reads past the pointer array.
void itvrPrimAttrArrayFree(TvrPrimAttrArray* aa, int32_t items) {
  if (!aa) return;
  for (const Slot& s : kSlots) {
    int comps = 0;
    if (s.basis == kSet || !present(s, aa->flags, &comps)) continue;
    void*** field = item_field(aa, s.bit, comps);
    if (!*field) continue;
    // The item arrays go first, because their addresses are held only in the pointer array freed
    // after them.
    for (int32_t i = 0; i < items; ++i) rlsmem_and_null(&(*field)[i]);
    rlsmem_and_null(field);
  }
}

TvrStatus itvrPrimAttrArrayToCounts(TvrTriStripSet* set, int32_t* strips, int32_t** counts,
                                    TvrPrimAttrArray** out) {
  if (!set || !strips || !counts) return TVR_NULL_OUTPUT;
  int32_t n = set->n_strips > 0 ? set->n_strips : 0;
  *strips = n;
  *counts = n ? static_cast<int32_t*>(getmem(static_cast<int>(4 * n))) : nullptr;
  // The counts must be complete before attr_array_from runs, as it reads them to split the packed
  // arrays. Without strips the lambda is not called, so the null *counts is not touched.
  each_strip_count(set, [counts](int32_t i, int32_t count) { (*counts)[i] = count; });
  if (!out) return TVR_OK;
  *out = static_cast<TvrPrimAttrArray*>(getmem(sizeof(TvrPrimAttrArray)));
  return attr_array_from(set, tvrTriStripOffsets(set), set->vertex_block, set->coloring_directives,
                         set->oa_bit_mask, n, *counts, *out);
}

TvrStatus itvrPrimAttrArrayFromMultiPolyline(TvrPrimMultiPolylineWithAtt* record, int32_t* items,
                                             int32_t** counts, TvrPrimAttrArray** out,
                                             float* center, float* radius) {
  if (!record || !items || !counts || !out) return TVR_NULL_OUTPUT;
  int32_t n = record->n_polylines > 0 ? record->n_polylines : 0;
  *items = n;
  *counts = static_cast<int32_t*>(copy_block(record->counts, 4 * static_cast<int64_t>(n)));
  *out = static_cast<TvrPrimAttrArray*>(getmem(sizeof(TvrPrimAttrArray)));
  if (center) memcpy(center, record->bounding_center, sizeof record->bounding_center);
  if (radius) *radius = record->bounding_radius;
  // Directives are passed as 0, so no entry is treated as shared. The caller owns *counts and
  // *out, and *items is the count to pass to itvrPrimAttrArrayFree.
  return itvrPrimAttrArrayFromRecord(record, tvrMplAttOffsets(record), 0, record->flags, n,
                                     *counts, *out);
}
